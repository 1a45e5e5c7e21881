#pragma once

#include "questionform.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rows of the five question tables that a FHIR R4 Questionnaire stands for, and what of it
// could not be represented. Reading touches no database: brivane-db writes the rows.
struct FhirImportRows {
    struct Text { // dbo.txtf
        qint32 txtfID = 0;
        QString html;
        QString text;
        QString locale;
        bool operator==(const Text &) const = default;
    };
    struct Question { // dbo.Q
        qint32 QID = 0;
        qint32 txtfID = 0;
        qint32 QtID = 0;
        bool operator==(const Question &) const = default;
    };
    struct Comment { // dbo.QC; no QSID: a comment on the question itself
        qint32 QCID = 0;
        qint32 QID = 0;
        qint32 QRID = 0;
        std::optional<qint32> QSID;
        qint32 txtfID = 0;
        bool operator==(const Comment &) const = default;
    };
    struct Label { // dbo.txt
        qint32 txtID = 0;
        QString fullText;
        QString locale;
        bool operator==(const Label &) const = default;
    };
    struct Answer { // dbo.QS
        qint32 QSID = 0;
        qint32 QID = 0;
        qint32 QSSN = 0;
        qint32 txtID = 0;
        bool operator==(const Answer &) const = default;
    };

    struct Condition { // dbo.Qenable: question QID shows while any (all) of its rows hold
        qint32 QEID = 0;
        qint32 QID = 0;
        bool all = false;
        EnableCondition condition;
        bool operator==(const Condition &) const = default;
    };

    QList<Text> texts;
    QList<Question> questions;
    QList<Comment> comments;
    QList<Label> labels;
    QList<Answer> answers;
    QString title; // dbo.Qnaire; empty: the questionnaire has none
    QString url;   // its canonical URL and version; empty: none given
    QString version;
    QList<qint32> headings; // dbo.Qheading: the questions that stand for a group's heading
    QList<Condition> conditions;
    // One line for each item not imported as it stands: naming it, what became of it and why.
    QStringList skipped;
};

// Larger files are refused unread.
inline constexpr qsizetype kMaxFhirImportBytes = 8 * 1024 * 1024;

// Reads a Questionnaire written by Brivane (every id and stored text as it was) or by another
// program (ids of our own, markup from rendering-xhtml or the escaped text). Items that cannot be
// represented are left out and listed in `skipped`. A group becomes a heading followed by its
// items; an enableWhen of a question on a single-choice question ("=", "!=" on a coding, "exists")
// is kept, any other is listed and the question then always shows. Raises InputError, naming what
// was wrong, for input that is not a usable questionnaire: not JSON, not a Questionnaire, larger
// than kMaxFhirImportBytes, ids outside our integer columns, duplicate linkIds or ids, markup that
// would load something, run a script, take input or link elsewhere (legacyHtmlRefusedPart), or
// nothing that could be read.
FhirImportRows readFhirQuestionnaire(const QByteArray &json);

// The bytes of the Questionnaire file at `path`, at most one more than kMaxFhirImportBytes (enough
// for readFhirQuestionnaire to refuse a larger one). Raises InputError naming the file when it
// cannot be read.
QByteArray readFhirQuestionnaireFile(const QString &path);
