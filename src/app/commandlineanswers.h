#pragma once

#include "commandline.h"
#include "exportformat.h"
#include "sectiondata.h"

#include <QStringList>

#include <optional>

// The answers an export started from the command line fills in.
struct CommandLineAnswers {
    std::optional<FilledAnswers> answers; // none: neither --answers nor --choose was given
    QStringList warnings; // answers of the file to questions the section does not show
};

// The answers of --answers (a response file, its status, subject and author kept) or of --choose
// (a new response, in progress), laid onto `section`, whose questionnaire is `shown`; either is
// written now. Raises InputError or FileError naming what is wrong: the file cannot be read, is
// no response or answers another questionnaire, or an answer is not one of its question's; a
// question or answer id of --choose the section does not have.
CommandLineAnswers answersFromCommandLine(const LaunchOptions &options, const SectionData &section,
                                          const CanonicalReference &shown);
