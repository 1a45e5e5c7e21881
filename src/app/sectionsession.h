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
class QuestionSource;
class SourceWatcher;

// What a section is read from and how, without any widget: the source (a connection given or
// opened, else the compiled-in bank), the reader roles, the choice of questions, the sources
// opened before, and reading the section, again when an SQLite source's file changes. The main
// window shows what it reads; --export exports it.
class SectionSession : public QObject {
    Q_OBJECT
public:
    explicit SectionSession(QObject *parent = nullptr);
    ~SectionSession() override;

    // The connection the section is read through; nullptr for the compiled-in bank. Not owned:
    // it must outlive the session. An SQLite source's file is followed from now on.
    void setConnection(DatabaseConnection *connection);
    DatabaseConnection *connection() const { return m_connection; }
    // The source over the connection, or the compiled-in bank.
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
    std::optional<SectionData> open(const QString &url, bool withSection);
    // The sources opened before, most recent first, as they may be shown (without a password).
    static QStringList recentSources();

    // Opens an SQLite source again when another file is now at its path. False, with problem()
    // emitted, while the path holds no readable file. True for any other source.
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
    void reloadAfterFileChange();

    DatabaseConnection *m_connection = nullptr;
    std::unique_ptr<DatabaseSource> m_databaseSource;
    std::unique_ptr<DatabaseConnection> m_ownedConnection;
    TQroleSet m_roleSet = kDefaultRoleSet;
    SectionChoice m_choice;
    SourceWatcher *m_sourceWatcher = nullptr;
    bool m_reloadsOnChange = false;
};
