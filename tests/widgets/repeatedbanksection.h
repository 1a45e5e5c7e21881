#pragma once

#include "questionbank.h"
#include "sectiondata.h"

// The bank's questions over and over, numbered on as a long section's are.
inline SectionData repeatedBankSection(int count) {
    SectionData section;
    section.title = QStringLiteral("Long");
    section.roleSet = kDefaultRoleSet;
    const QList<qint32> ids = QuestionBank::instance().questionIds();
    for (int i = 0; i < count; ++i)
        section.questions.append(
            *loadQuestion(QuestionBank::instance(), ids[i % ids.size()], kDefaultRoleSet, i + 1));
    return section;
}
