/*
 * Reads one questionnaire at a time from a FHIR server and hands its bytes to the window. A
 * QuestionnaireAddress decides the request: either a plain read of a resource URL or a search by
 * canonical URL. It also decides the location under which the result is named. start() connects
 * the reply's signals to the on* handlers, and each of the three that end a read calls end()
 * first, which lets go of the reply and clears the Cancel action and the status line. The
 * installed address and location change only after the window opened the bytes, and readsAgain()
 * compares against them.
 */
#include "questionnairedownload.h"

#include "brivaneapplication.h"
#include "commandlinefhir.h"
#include "errors.h"
#include "fhirclient.h"
#include "fhirquestionnairesource.h"
#include "printabletext.h"
#include "readersettings.h"
#include "statusline.h"
#include "tfbrivane.h"
#include "windowcommands.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrlQuery>

QUrl QuestionnaireAddress::serverBase() const {
    QUrl base = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    if (!canonical.isEmpty())
        return base;
    const QString path = base.path();
    const qsizetype at = path.lastIndexOf(QStringLiteral("/Questionnaire/"));
    if (at < 0)
        return {};
    base.setPath(path.left(at));
    return base;
}

// Bytes that are not a JSON object, or have no string "id", leave id empty. The location then
// becomes the search [base]/Questionnaire?url=CANONICAL rather than [base]/Questionnaire/ID.
QString QuestionnaireAddress::locationOf(const QByteArray &json) const {
    if (canonical.isEmpty())
        return url.toString();
    const QString id = QJsonDocument::fromJson(json).object().value(QLatin1String("id")).toString();
    QUrl resource = url.adjusted(QUrl::StripTrailingSlash);
    if (!id.isEmpty()) {
        resource.setPath(resource.path() + QStringLiteral("/Questionnaire/") + id);
        return resource.toString();
    }
    resource.setPath(resource.path() + QStringLiteral("/Questionnaire"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), canonical.text());
    resource.setQuery(query);
    return resource.toString();
}

// The action belongs to this object and is added to the window so that its window-wide shortcut
// works. It stays disabled until start() runs a read.
QuestionnaireDownload::QuestionnaireDownload(TfBrivane &window)
    : QObject(&window)
    , m_window(window)
    , m_cancel(new QAction(tr("Cancel"), this)) {
    m_cancel->setObjectName(QStringLiteral("actionCancelReading"));
    m_cancel->setToolTip(tr("Stop reading the questionnaire (Escape)"));
    m_cancel->setShortcutContext(Qt::WindowShortcut);
    m_cancel->setEnabled(false);
    connect(m_cancel, &QAction::triggered, this, &QuestionnaireDownload::cancel);
    window.addAction(m_cancel);
    // Escape closes an open find bar first: two actions on one key would both be dead.
    QAction *closeFind = window.commands()->closeFindAction();
    const auto placeEscape = [this, closeFind] {
        m_cancel->setShortcut(closeFind->isEnabled() ? QKeySequence()
                                                     : QKeySequence(Qt::Key_Escape));
    };
    connect(closeFind, &QAction::enabledChanged, this, placeEscape);
    // The lambda runs once here because enabledChanged reports only later changes, not the state
    // the find action has now.
    placeEscape();
}

// The reply is disconnected first so that nothing it emits while it is deleted reaches this object
// as it is destroyed. QPointer makes m_reply null if the reply is already gone.
QuestionnaireDownload::~QuestionnaireDownload() {
    if (m_reply) {
        m_reply->disconnect(this);
        delete m_reply;
    }
}

// The caller owns the reply returned. readNow() holds it in a unique_ptr, and start() keeps it in
// m_reply until end() or the destructor deletes it.
FhirReply *QuestionnaireDownload::request(FhirClient &client, const QuestionnaireAddress &address) {
    return address.canonical.isEmpty() ? client.read(address.url)
                                       : client.findQuestionnaire(address.url, address.canonical);
}

// The unique_ptr deletes the reply both on return and when awaitFhirReply raises.
std::unique_ptr<FhirQuestionnaireSource>
QuestionnaireDownload::readNow(FhirClient &client, const QuestionnaireAddress &address) {
    std::unique_ptr<FhirReply> reply(request(client, address));
    const QByteArray json = awaitFhirReply(*reply);
    return std::make_unique<FhirQuestionnaireSource>(json, address.locationOf(json));
}

// The old reply is disconnected before it is cancelled, so a cancelled signal from it can't reach
// onCancelled() and end the read started below. m_address is set before the request, so host()
// names the new server.
void QuestionnaireDownload::start(const QuestionnaireAddress &address) {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->cancel();
        m_reply->deleteLater();
    }
    m_address = address;
    m_reply = request(*m_window.fhirClient(), address);
    connect(m_reply, &FhirReply::progress, this, &QuestionnaireDownload::onProgress);
    connect(m_reply, &FhirReply::finished, this, &QuestionnaireDownload::onFinished);
    connect(m_reply, &FhirReply::failed, this, &QuestionnaireDownload::onFailed);
    connect(m_reply, &FhirReply::cancelled, this, &QuestionnaireDownload::onCancelled);
    m_cancel->setEnabled(true);
    line().setCommand(m_cancel);
    line().showLasting(tr("Reading the questionnaire from %1…").arg(host()));
}

// Nothing is ended here: the reply's cancelled signal leads to onCancelled(). Without a running
// read this does nothing.
void QuestionnaireDownload::cancel() {
    if (m_reply)
        m_reply->cancel();
}

// False for a null source, and false before any read has opened a questionnaire.
bool QuestionnaireDownload::readsAgain(const FhirQuestionnaireSource *shown) const {
    return shown && !m_installedAddress.isEmpty() && shown->location() == m_installedLocation;
}

// A total of zero or less means the size is unknown, so only the bytes received are shown.
// Otherwise both amounts are shown, formatted for the current locale.
void QuestionnaireDownload::onProgress(qint64 received, qint64 total) {
    const QLocale locale;
    const QString amount =
        total > 0 ? tr("%1 of %2")
                        .arg(locale.formattedDataSize(received), locale.formattedDataSize(total))
                  : locale.formattedDataSize(received);
    line().showLasting(tr("Reading the questionnaire from %1… %2").arg(host(), amount));
}

// The address is copied before anything else runs, so the address recorded below is this read's.
// end() runs before opening, so Cancel and the lasting message are gone before the result is
// reported.
void QuestionnaireDownload::onFinished(const QByteArray &json) {
    const QuestionnaireAddress address = m_address;
    end();
    const QString location = address.locationOf(json);
    // A false return and an exception both leave m_installedAddress and m_installedLocation as
    // they were, so readsAgain() still refers to the questionnaire read before.
    try {
        if (!m_window.openQuestionnaireBytes(json, location)) {
            line().showError(tr("The questionnaire from %1 was read but not opened: the answers "
                                "were kept.")
                                 .arg(host()));
            emit failed(line().text());
            return;
        }
    } catch (...) {
        const QString message = tr("%1 The section is shown as it was.")
                                    .arg(BrivaneApplication::messageOf(std::current_exception()));
        line().showError(message);
        emit failed(message);
        return;
    }
    // Recorded only here, after the window opened the bytes.
    m_installedAddress = address;
    m_installedLocation = location;
    // Offered again by Open… as it may be shown: a resource's address holds no token or password.
    if (address.canonical.isEmpty()) {
        // Only plain reads become recent sources, and user info, query and fragment are removed
        // first. Searches by canonical are not added.
        ReaderSettings::addRecentSource(
            address.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                .toString());
        m_window.commands()->showRecentSources();
    }
    emit loaded();
}

void QuestionnaireDownload::onFailed(const QString &reason) {
    end();
    const QString message =
        tr("Could not read the questionnaire: %1 The section is shown as it was.").arg(reason);
    line().showError(message);
    emit failed(message);
}

void QuestionnaireDownload::onCancelled() {
    end();
    line().showMessage(tr("Reading the questionnaire from %1 was cancelled; the section is shown "
                          "as it was.")
                           .arg(host()));
    emit cancelled();
}

// Each ending of a read comes through here. With no reply, only the action and the status line are
// reset. The line's command is cleared only while it is still m_cancel, so a command set since by
// other code stays.
void QuestionnaireDownload::end() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_cancel->setEnabled(false);
    if (line().command() == m_cancel)
        line().setCommand(nullptr);
    line().endLasting();
}

// The window's status line must be a StatusLine: a failed cast would be dereferenced.
StatusLine &QuestionnaireDownload::line() const {
    return *qobject_cast<StatusLine *>(m_window.statusLine());
}

// The host is passed through printableText before it goes into the status line messages.
QString QuestionnaireDownload::host() const {
    return printableText(m_address.url.host());
}
