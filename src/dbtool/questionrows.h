#pragma once

#include "questionform.h"

#include <QList>
#include <QString>

#include <optional>

struct FhirImportRows;
class WritableDatabase;

// The rows of the five question tables and of the form tables beside them, as brivane-db writes
// them: filled from the compiled-in bank (init) or from a FHIR questionnaire (import-fhir), then
// written with one prepared statement per table. A null QString is written as NULL, an empty one as
// ''.
class QuestionRows {
public:
    struct Text { // dbo.txtf
        qint32 txtfID = 0;
        QString html;
        QString text;
        QString locale;
    };
    struct Question { // dbo.Q
        qint32 QID = 0;
        qint32 txtfID = 0;
        qint32 QtID = 0;
        std::optional<qint32> catID;
    };
    struct Comment { // dbo.QC; no QSID: a comment on the question itself
        qint32 QCID = 0;
        qint32 QID = 0;
        qint32 QRID = 0;
        std::optional<qint32> QSID;
        qint32 txtfID = 0;
    };
    struct Label { // dbo.txt
        qint32 txtID = 0;
        QString fullText;
        QString shortText;
        QString locale;
    };
    struct Answer { // dbo.QS
        qint32 QSID = 0;
        qint32 QID = 0;
        qint32 QSSN = 0;
        qint32 txtID = 0;
        qint32 QSdefault = 0;
        std::optional<qint32> catID;
        QString IPCC;
    };

    struct Condition { // dbo.Qenable
        qint32 QEID = 0;
        qint32 QID = 0;
        bool all = false;
        EnableCondition condition;
    };

    static QuestionRows fromBank();
    static QuestionRows fromFhir(const FhirImportRows &rows);

    // Inserts every row; raises DatabaseError naming the statement the database refused.
    void writeTo(WritableDatabase &db) const;
    // The form tables' rows alone (part of writeTo).
    void writeFormTo(WritableDatabase &db) const;

    QList<Text> texts;
    QList<Question> questions;
    QList<Comment> comments;
    QList<Label> labels;
    QList<Answer> answers;
    // The tables beside the five (FormStatements): none of them for the bank.
    // dbo.Qnaire, one row when any is given.
    QString title;
    QString url;
    QString version;
    QList<qint32> headings;
    QList<Condition> conditions;
};
