#pragma once

#include "fhirimport.h"
#include "questionsource.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

// A FHIR R4 Questionnaire as a question source, held in memory: read by the import's own step
// (readFhirQuestionnaire), so it shows what a database made by "brivane-db import-fhir" of the
// same file shows, lookup for lookup, and refuses what the import refuses. Nothing is written.
class FhirQuestionnaireSource : public QuestionSource {
public:
    // Reads the Questionnaire in `json`; `location` names where it came from (a file's path, a
    // server's URL) in messages and in the section's description. Raises InputError naming the
    // location and what was wrong.
    FhirQuestionnaireSource(const QByteArray &json, const QString &location);
    // Reads the file at `path` (at most kMaxFhirImportBytes); the location is its absolute path.
    static std::unique_ptr<FhirQuestionnaireSource> fromFile(const QString &path);
    // Whether `location` names a questionnaire file rather than a database: a name ending in
    // .json that is no database URL (sqlite:, odbc:, postgresql:).
    static bool isQuestionnaireFile(const QString &location);

    Kind kind() const override { return Kind::Questionnaire; }
    QString location() const override { return m_location; }
    // What of the Questionnaire was left out, one line each (as the import reports it).
    const QStringList &skipped() const { return m_skipped; }
    // The first line of that report, counting the items ("3 items of the questionnaire are not
    // shown as they stand"); empty when nothing was left out.
    QString skippedSummary() const;

    bool GetQ(TQ &aQ) override;
    bool GetQComment(TQ &aQ) override;
    QList<RoleComment> GetQRoleComments(const TQ &aQ) override;
    bool SetQListEditorItems(qint32 aQID, AnswerList &aLE) override;
    bool GetQListEditorComments(TQ &aQ, AnswerList &aLE) override;
    QList<qint32> questionIds() override;
    QString questionnaireTitle() const override;
    CanonicalReference questionnaireCanonical() const override;
    QuestionForm questionForm(qint32 aQID) override;

private:
    // The comment rows of aQID for the roles of aRole, on the question itself or on its
    // answers, ordered by role as a database orders them (rows of one role in the file's order).
    QList<FhirImportRows::Comment> commentRows(qint32 aQID, const QString &aRole,
                                               bool onAnswers) const;
    QString textHtml(qint32 txtfID) const;
    [[noreturn]] void tooMany(qint32 aQID, qsizetype limit, const QString &what) const;

    QString m_location;
    QStringList m_skipped;
    QString m_title;
    CanonicalReference m_canonical;
    QHash<qint32, FhirImportRows::Text> m_texts;
    QMap<qint32, FhirImportRows::Question> m_questions;
    QHash<qint32, FhirImportRows::Label> m_labels;
    QHash<qint32, QList<FhirImportRows::Answer>> m_answers;   // by QSSN
    QHash<qint32, QList<FhirImportRows::Comment>> m_comments; // by QCID
    QHash<qint32, QuestionForm> m_forms;
};
