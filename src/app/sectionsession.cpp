/*
 * Keeps which source sections are read from: a borrowed or owned database connection, an owned
 * questionnaire, or else the built-in bank. It also holds the roles and section choice used for
 * reading. Opening a new source reads its section before swapping it in, so an exception from
 * opening or reading leaves the previous source in place. A SourceWatcher, created only once there
 * is a file to follow, reports changes. On a change the session reopens a replaced file and, when
 * reloads are on, reads the section again and emits reloaded or reloadFailed.
 */
#include "sectionsession.h"

#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "fhirquestionnairesource.h"
#include "fileidentity.h"
#include "questionbank.h"
#include "readersettings.h"
#include "readsnapshot.h"
#include "sourcewatcher.h"

SectionSession::SectionSession(QObject *parent)
    : QObject(parent) {}

SectionSession::~SectionSession() = default;

void SectionSession::setConnection(DatabaseConnection *connection) {
    m_connection = connection;
    // A null connection leaves no DatabaseSource, so source() falls through to the questionnaire
    // or the bank.
    m_databaseSource.reset(connection ? new DatabaseSource(*connection) : nullptr);
    // A connection and a questionnaire are never sources at once: choosing a connection drops any
    // questionnaire and its followed path.
    m_questionnaire.reset();
    m_questionnairePath.clear();
    watchSource();
}

void SectionSession::setQuestionnaire(std::unique_ptr<FhirQuestionnaireSource> questionnaire,
                                      const QString &followedPath) {
    // This must come before the move below, because setConnection clears m_questionnaire. It also
    // drops the DatabaseSource before the owned connection it was built over is freed.
    setConnection(nullptr);
    m_ownedConnection.reset();
    m_questionnaire = std::move(questionnaire);
    // A followed path is kept only alongside a questionnaire, so watchSource never follows a file
    // for a null one.
    m_questionnairePath = m_questionnaire ? followedPath : QString();
    watchSource();
}

QuestionSource &SectionSession::source() const {
    if (m_questionnaire)
        return *m_questionnaire;
    if (m_databaseSource)
        return *m_databaseSource;
    return QuestionBank::instance();
}

TQroleSet SectionSession::savedRoleSet() {
    return ReaderSettings::roles();
}

void SectionSession::saveRoleSet(TQroleSet roleSet) {
    ReaderSettings::setRoles(roleSet);
}

SectionData SectionSession::load() const {
    // The snapshot lives until loadFrom returns, so the whole read sits inside it; a null
    // connection is passed when reading a questionnaire or the bank.
    const ReadSnapshot snapshot(m_connection);
    return m_choice.loadFrom(source(), m_roleSet);
}

std::optional<SectionData> SectionSession::open(const QString &url, bool withSection) {
    if (FhirQuestionnaireSource::isQuestionnaireFile(url)) {
        std::optional<SectionData> section = openQuestionnaireFile(url, withSection);
        // This is reached only if opening and reading did not throw; the questionnaire's own
        // location is recorded, not the url as given.
        ReaderSettings::addRecentSource(m_questionnaire->location());
        return section;
    }
    std::unique_ptr<DatabaseConnection> opened = DatabaseConnection::open(url);
    std::optional<SectionData> section;
    if (withSection) {
        // The snapshot is taken on the newly opened connection, since the session still points at
        // the old one.
        const ReadSnapshot snapshot(opened.get());
        DatabaseSource from(*opened);
        section = m_choice.loadFrom(from, m_roleSet);
    }
    // m_ownedConnection is assigned last, so the previously owned connection is freed only after
    // setConnection has replaced the DatabaseSource built over it.
    setConnection(opened.get());
    ReaderSettings::addRecentSource(opened->displayUrl());
    m_ownedConnection = std::move(opened);
    return section;
}

std::optional<SectionData> SectionSession::openQuestionnaireFile(const QString &path,
                                                                 bool withSection) {
    std::unique_ptr<FhirQuestionnaireSource> source = FhirQuestionnaireSource::fromFile(path);
    // The location is taken before the source is moved away, and it becomes the path that is
    // followed and reread.
    const QString followed = source->location();
    return useQuestionnaire(std::move(source), followed, withSection);
}

std::optional<SectionData> SectionSession::openQuestionnaireBytes(const QByteArray &json,
                                                                  const QString &location,
                                                                  bool withSection) {
    // An empty followed path means the questionnaire is never reread from a file: the watcher gets
    // no path and reopenReplacedSource leaves it as it is.
    return useQuestionnaire(std::make_unique<FhirQuestionnaireSource>(json, location), QString(),
                            withSection);
}

// Read whole before it replaces the source, so that a failure leaves the session as it was.
std::optional<SectionData>
SectionSession::useQuestionnaire(std::unique_ptr<FhirQuestionnaireSource> source,
                                 const QString &followedPath, bool withSection) {
    std::optional<SectionData> section;
    if (withSection)
        section = m_choice.loadFrom(*source, m_roleSet);
    setQuestionnaire(std::move(source), followedPath);
    return section;
}

QStringList SectionSession::recentSources() {
    return ReaderSettings::recentSources();
}

// Made with the first SQLite source, so that a session on the bank or a server starts without it.
void SectionSession::watchSource() {
    // The questionnaire's path is followed first, then the connection's SQLite file; otherwise the
    // path is empty.
    const QString path = m_questionnaire ? m_questionnairePath
                         : m_connection  ? m_connection->sqlitePath()
                                         : QString();
    // The watcher is created once, on the first non-empty path, and from then on only its path
    // changes.
    if (!m_sourceWatcher) {
        if (path.isEmpty())
            return;
        // An author saving the database file sees the result shortly after, once the writes
        // settle.
        m_sourceWatcher = new SourceWatcher(this);
        connect(m_sourceWatcher, &SourceWatcher::changed, this,
                &SectionSession::reloadAfterFileChange);
        connect(m_sourceWatcher, &SourceWatcher::problem, this, &SectionSession::problem);
    }
    m_sourceWatcher->setPath(path);
}

bool SectionSession::reopenReplacedSource() {
    if (m_questionnaire) {
        // A questionnaire read from bytes has no file to reread, so there is nothing to reopen.
        if (m_questionnairePath.isEmpty())
            return true;
        const QString reason = SourceWatcher::problemWith(m_questionnairePath);
        if (!reason.isEmpty()) {
            emit problem(reason);
            return false;
        }
        // In place: the shown section's views hold the source.
        *m_questionnaire = *FhirQuestionnaireSource::fromFile(m_questionnairePath);
        watchSource();
        return true;
    }
    // Only an SQLite connection has a file to reopen; other databases and the bank report success
    // unchanged.
    if (!m_connection || m_connection->kind() != DatabaseKind::SQLite)
        return true;
    const QString path = m_connection->sqlitePath();
    const QString reason = SourceWatcher::problemWith(path);
    if (!reason.isEmpty()) {
        emit problem(reason);
        return false;
    }
    // A connection keeps reading the file it opened, even once another is renamed over it; an
    // immutable one sees no change at all.
    if (FileIdentity::of(path) != m_connection->fileIdentity() || m_connection->isImmutable()) {
        // The reopen happens in place, so m_databaseSource and the views keep the same connection
        // object.
        m_connection->reopen();
        // A folder that was gone and is back has lost its watch.
        watchSource();
    }
    return true;
}

void SectionSession::reloadAfterFileChange() {
    SectionData section;
    try {
        // Without a section shown the connection still follows the file.
        if (!reopenReplacedSource() || !m_reloadsOnChange)
            return;
        // A reopen failure has already emitted problem(), so only successful reopens go on to
        // read.
        section = load();
    } catch (const BrivaneError &error) {
        // A BrivaneError from reopening the questionnaire or from reading is reported with its
        // message instead of propagating.
        emit reloadFailed(error.message());
        return;
    }
    // This is emitted outside the try, so an error thrown by a receiver of reloaded is not turned
    // into reloadFailed.
    emit reloaded(section);
}
