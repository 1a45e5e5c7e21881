#pragma once

#include "questionmodel.h"
#include "sectionchoice.h"
#include "sectiondata.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class DatabaseConnection;
class DatabaseSource;
class FhirQuestionnaireSource;
class QuestionSource;
class SourceWatcher;

// What a section is read from and how, without any widget: the source (a connection given or
// opened, a FHIR questionnaire read into memory, else the compiled-in bank), the reader roles, the
// choice of questions, the sources opened before, and reading the section, again when an SQLite
// source's file changes. The main window shows what it reads; --export exports it.
class SectionSession : public QObject {
    Q_OBJECT
public:
    explicit SectionSession(QObject *parent = nullptr);
    ~SectionSession() override;

    // The connection the section is read through; nullptr for the compiled-in bank. Not owned:
    // it must outlive the session. An SQLite source's file is followed from now on. Ends a
    // questionnaire source.
    void setConnection(DatabaseConnection *connection);
    DatabaseConnection *connection() const { return m_connection; }
    // Makes a questionnaire read before the source, which the session then owns, in place of a
    // connection. With `followedPath` (the file it was read from) Reload and changes to that file
    // read it again; without (one fetched from a server, say) it stays as it was read.
    void setQuestionnaire(std::unique_ptr<FhirQuestionnaireSource> questionnaire,
                          const QString &followedPath = QString());
    // The questionnaire source, or nullptr when the source is a database or the bank.
    FhirQuestionnaireSource *questionnaire() const { return m_questionnaire.get(); }
    // The questionnaire, else the source over the connection, else the compiled-in bank.
    QuestionSource &source() const;

    void setRoleSet(TQroleSet roleSet) { m_roleSet = roleSet; }
    TQroleSet roleSet() const { return m_roleSet; }
    // The role set the reader chose last (kDefaultRoleSet the first time), and remembering one.
    static TQroleSet savedRoleSet();
    static void saveRoleSet(TQroleSet roleSet);

    void setSectionChoice(const SectionChoice &choice) { m_choice = choice; }
    const SectionChoice &sectionChoice() const { return m_choice; }

    // Reads the chosen section for the roles (SectionChoice::loadFrom), over an SQLite file in one
    // read transaction, so that an author's write in the middle is seen whole or not at all.
    SectionData load() const;

    // Opens the database at url and makes it the source, which the session then owns. With
    // `withSection` the section is read from it first (load()); a source that fails to open or
    // to read raises the error and leaves the session as it was. Puts the source first among
    // recentSources(). Returns the section read.
    // A location ending in .json is a FHIR questionnaire file (openQuestionnaireFile()).
    std::optional<SectionData> open(const QString &url, bool withSection);
    // Reads the FHIR questionnaire file at `path` and makes it the source, followed as an SQLite
    // file is; as open(), but the recent sources stay as they are.
    std::optional<SectionData> openQuestionnaireFile(const QString &path, bool withSection);
    // The same for a Questionnaire's bytes read elsewhere (a server's answer), named by
    // `location` in messages and the status line; Reload keeps what was read.
    std::optional<SectionData> openQuestionnaireBytes(const QByteArray &json,
                                                      const QString &location, bool withSection);
    // The sources opened before, most recent first, as they may be shown (without a password).
    static QStringList recentSources();

    // Opens an SQLite source again when another file is now at its path, and reads a followed
    // questionnaire file again (raising its error, with the source as it was, when it is no
    // longer a questionnaire Brivane reads). False, with problem() emitted, while the path holds
    // no readable file. True for any other source.
    bool reopenReplacedSource();

    // Whether a change to the source's file reads the section again (reloaded() or
    // reloadFailed()); without, the connection still follows the file.
    void setReloadsOnChange(bool reloads) { m_reloadsOnChange = reloads; }

signals:
    // The SQLite file changed and the section was read again from it.
    void reloaded(const SectionData &section);
    // The file changed but reading it failed; `reason` is the error's message.
    void reloadFailed(const QString &reason);
    // The path holds no readable file, or its changes can no longer be followed.
    void problem(const QString &reason);

private:
    void watchSource();
    std::optional<SectionData> useQuestionnaire(std::unique_ptr<FhirQuestionnaireSource> source,
                                                const QString &followedPath, bool withSection);
    void reloadAfterFileChange();

    DatabaseConnection *m_connection = nullptr;
    std::unique_ptr<DatabaseSource> m_databaseSource;
    std::unique_ptr<DatabaseConnection> m_ownedConnection;
    std::unique_ptr<FhirQuestionnaireSource> m_questionnaire;
    QString m_questionnairePath; // the file it is read again from; empty: none
    TQroleSet m_roleSet = kDefaultRoleSet;
    SectionChoice m_choice;
    SourceWatcher *m_sourceWatcher = nullptr;
    bool m_reloadsOnChange = false;
};
