/*
 * Ties the answers chosen on the shown section (a TQlist) to a ResponseRecorder, which keeps them
 * as a FHIR QuestionnaireResponse, and runs the commands on them: save, open, clear, complete,
 * edit details, send to a server and restore a draft. setSection hooks the section's signals: a
 * change marks the section to be read, and readSection gives the recorder the section and its
 * questionnaire reference, then reconciles the answers in both directions. m_placing is set while
 * this object itself chooses answers on the views, so the echo of those choices is not recorded
 * again. Most commands call ensureWhole first, so a section still being read slice by slice is
 * finished and read before the recorder is used.
 */
#include "windowanswers.h"

#include "canonicalreference.h"
#include "errors.h"
#include "fhirclient.h"
#include "fhirreply.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "responsedetailsdialog.h"
#include "responserecorder.h"
#include "sectionreading.h"
#include "sectionresponse.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Settings keys for the reader's name, the folder last used for answer files and the server the
// answers were last sent to.
const QString kAuthorKey = QStringLiteral("answers/author");
const QString kFolderKey = QStringLiteral("answers/folder");
const QString kServerKey = QStringLiteral("answers/server");

// The reader's name as given last: who gives the next response too, until changed.
QString rememberedAuthor() {
    // Empty when nothing was stored, because an invalid QVariant converts to an empty string.
    return QSettings().value(kAuthorKey).toString();
}

QString fileFilter() {
    return WindowAnswers::tr("FHIR QuestionnaireResponse (*.response.json);;JSON (*.json)");
}

// A message box marked for tests, which answer it by its mark.
QMessageBox *makeBox(QWidget &parent, QMessageBox::Icon icon, const QString &mark,
                     const QString &text, const QString &detail) {
    // The window is its parent; the caller runs exec and then deletes the box.
    auto *box = new QMessageBox(icon, QGuiApplication::applicationDisplayName(), text,
                                QMessageBox::NoButton, &parent);
    // Kept alive after exec so the caller can still read clickedButton before deleting it.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setProperty(WindowAnswers::kDialogProperty, mark);
    box->setInformativeText(detail);
    return box;
}

// Falls back to the Documents folder when no folder was remembered or the remembered one no longer
// exists.
QString startFolder() {
    const QString folder = QSettings().value(kFolderKey).toString();
    return !folder.isEmpty() && QDir(folder).exists()
               ? folder
               : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

// Parented to the window, so Qt deletes it with the window; the recorder is parented to this
// object. A replaced set of answers (open, restore) is pushed onto the views through
// showAnswersOnSection.
WindowAnswers::WindowAnswers(QWidget &window, FhirClient &client)
    : QObject(&window)
    , m_window(window)
    , m_client(client)
    , m_recorder(new ResponseRecorder(this)) {
    m_recorder->presetAuthor(rememberedAuthor());
    connect(m_recorder, &ResponseRecorder::changed, this, &WindowAnswers::changed);
    connect(m_recorder, &ResponseRecorder::answersReplaced, this,
            &WindowAnswers::showAnswersOnSection);
}

// Finishes and reads the section first, so the caller sees the recorder for every question.
ResponseRecorder &WindowAnswers::recorder() {
    ensureWhole();
    return *m_recorder;
}

// Drops every connection from the old section to this object, so a replaced section no longer
// drives the recorder; a pending read is forgotten with it.
void WindowAnswers::setSection(TQlist *section) {
    if (m_section)
        disconnect(m_section, nullptr, this, nullptr);
    m_section = section;
    m_readQueued = false;
    if (!m_section)
        return;
    // Questions come one at a time while a section is built: read them once it is complete.
    connect(m_section, &TQlist::answerChosen, this, [this](int index) {
        // Set while this object chooses the recorder's answers on the views; recording them would
        // only write back what the recorder already holds.
        if (m_placing)
            return;
        try {
            // Reads the section first when a change is pending, so the index means the same
            // question in the recorder as on the view.
            ensureRead();
            m_recorder->setAnswer(index, m_section->chosenAnswer(index));
        } catch (const BrivaneError &error) {
            // An error becomes a message rather than leaving a signal handler as an exception.
            emit message(error.message());
        }
    });
    connect(m_section, &TQlist::sectionChanged, this, [this] {
        m_readQueued = true;
        // A long section being read grows slice by slice: read it once it is complete, or
        // when an answer or a command needs it before.
        if (SectionReading::isReading(*m_section) || std::exchange(m_readPosted, true))
            return;
        // Queued so that the read runs after the current burst of changes. m_readQueued is tested
        // again because ensureRead may already have read the section.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_readPosted = false;
                if (m_readQueued)
                    readSection();
            },
            Qt::QueuedConnection);
    });
    // A section that is already complete when it is set is read at once.
    readSection();
}

void WindowAnswers::readSection() {
    m_readQueued = false;
    if (!m_section)
        return;
    // Starts from the recorder's current reference, so a failed read below can keep it.
    CanonicalReference canonical = m_recorder->questionnaire();
    try {
        const SourceQuestionnaire questionnaire = questionnaireOf(m_section->source());
        canonical = questionnaire.canonical;
        // Remembered for statusText, which notes a questionnaire URL made from the source.
        m_derived = questionnaire.derived;
    } catch (const BrivaneError &) {
        // A source that cannot be read now (its file being replaced) keeps the questionnaire it
        // had; the window says why the section could not be read.
        if (canonical.isEmpty())
            return;
    }
    m_recorder->setSection(m_section->section(), canonical);
    // Answers the reader chose before the section was read are recorded; those the recorder
    // kept from the section read before are chosen on the views.
    const QScopedValueRollback placing(m_placing, true);
    // Reconciles each question. A view showing 2 while the recorder holds 1 gives the recorder 2;
    // a view showing nothing (-1) while the recorder holds 3 gets 3 chosen on it; -1 on both sides
    // stays as it is.
    for (int i = 0; i < m_section->itemCount(); ++i) {
        const int shown = m_section->chosenAnswer(i);
        if (shown >= 0 && shown != m_recorder->answer(i))
            m_recorder->setAnswer(i, shown);
        else if (shown < 0 && m_recorder->answer(i) >= 0)
            m_section->chooseAnswer(i, m_recorder->answer(i));
    }
}

// Reads only when a section change is pending since the last read.
void WindowAnswers::ensureRead() {
    if (m_readQueued)
        readSection();
}

// Takes a section still being built slice by slice to its end before reading it, so the recorder
// covers every question.
void WindowAnswers::ensureWhole() {
    if (m_section)
        SectionReading::readToEnd(*m_section);
    ensureRead();
}

// Copies each differing answer, -1 included, from the recorder onto the views, under m_placing so
// that answerChosen does not record it again.
void WindowAnswers::showAnswersOnSection() {
    if (!m_section)
        return;
    const QScopedValueRollback placing(m_placing, true);
    for (int i = 0; i < m_section->itemCount(); ++i) {
        const int chosen = m_recorder->answer(i);
        if (m_section->chosenAnswer(i) != chosen)
            m_section->chooseAnswer(i, chosen);
    }
}

// With no file yet this becomes Save As. An error from saveTo is not caught here and reaches the
// caller.
bool WindowAnswers::save() {
    ensureWhole();
    if (m_recorder->filePath().isEmpty())
        return saveAs();
    m_recorder->saveTo(m_recorder->filePath());
    emit message(tr("Answers saved to %1").arg(QDir::toNativeSeparators(m_recorder->filePath())));
    return true;
}

bool WindowAnswers::saveAs() {
    ensureWhole();
    const QString path = askSavePath();
    // A cancelled dialog saves nothing and returns false, so maySetAside keeps the answers as
    // well.
    if (path.isEmpty())
        return false;
    m_recorder->saveTo(path);
    emit message(tr("Answers saved to %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

QString WindowAnswers::askSavePath() {
    QFileDialog dialog(&m_window, tr("Save Answers"), startFolder(), fileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("response.json"));
    dialog.setProperty(kDialogProperty, QStringLiteral("save"));
    if (!m_recorder->filePath().isEmpty())
        dialog.selectFile(m_recorder->filePath());
    // A cancelled dialog or an empty selection gives an empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    // A name typed without the ending gets it, as the filter promises.
    if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        path += QStringLiteral(".response.json");
    // The folder is remembered as the next dialog's starting point.
    QSettings().setValue(kFolderKey, QFileInfo(path).absolutePath());
    return path;
}

void WindowAnswers::openWithDialog() {
    if (!m_section) {
        emit message(tr("Nothing to answer yet: press Load Questions first."));
        return;
    }
    // Unsaved answers are asked about first; choosing Cancel there stops before the file dialog
    // opens.
    if (!maySetAside(tr("opening other answers")))
        return;
    QFileDialog dialog(&m_window, tr("Open Answers"), startFolder(), fileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setProperty(kDialogProperty, QStringLiteral("open"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    QSettings().setValue(kFolderKey, QFileInfo(path).absolutePath());
    open(path);
}

// Unlike openWithDialog, this throws when no section is loaded. openFrom returns the answers that
// fit no shown question, and reportNotShown lists them.
void WindowAnswers::open(const QString &path) {
    if (!m_section)
        throw BrivaneError(tr("There is no section to answer: press Load Questions first."));
    ensureWhole();
    const QStringList notShown = m_recorder->openFrom(path);
    emit message(tr("Answers opened from %1").arg(QDir::toNativeSeparators(path)));
    reportNotShown(notShown);
}

// Chooses the answers on the views, and answerChosen then records them. An entry below 0 chooses
// nothing, and the loop stops at the shorter of the section and the list.
void WindowAnswers::choose(const QList<QPair<qint32, qint32>> &ids) {
    if (!m_section)
        throw BrivaneError(tr("There is no section to answer: press Load Questions first."));
    ensureWhole();
    const QList<int> chosen = chooseAnswers(m_section->section(), ids);
    for (int i = 0; i < m_section->itemCount() && i < chosen.size(); ++i)
        if (chosen[i] >= 0)
            m_section->chooseAnswer(i, chosen[i]);
}

// A modal box that lists the questions in its details; it is deleted after exec.
void WindowAnswers::reportNotShown(const QStringList &notShown) {
    if (notShown.isEmpty())
        return;
    const QString text = tr("%n answer(s) of the file are for questions this section does not "
                            "show; they stay in the file.",
                            nullptr, int(notShown.size()));
    emit message(text);
    QMessageBox *box = makeBox(m_window, QMessageBox::Information, QStringLiteral("notShown"), text,
                               tr("Show the details for the questions."));
    box->setDetailedText(notShown.join(QLatin1Char('\n')));
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
    delete box;
}

// After clear the remembered name is preset again, so the next response keeps the reader as its
// author.
void WindowAnswers::clear() {
    ensureWhole();
    if (!maySetAside(tr("clearing them")))
        return;
    m_recorder->clear();
    m_recorder->presetAuthor(rememberedAuthor());
    emit message(tr("Answers cleared"));
}

void WindowAnswers::markComplete() {
    ensureWhole();
    if (!m_section) {
        emit message(tr("Nothing to complete yet: press Load Questions first."));
        return;
    }
    // For example, 10 answerable questions with 7 answered leaves 3 unanswered, and the reader is
    // asked to confirm first.
    const int unanswered = m_recorder->answerableCount() - m_recorder->answeredCount();
    if (unanswered > 0) {
        QMessageBox *box = makeBox(
            m_window, QMessageBox::Question, QStringLiteral("complete"),
            tr("%n question(s) not answered.", nullptr, unanswered),
            tr("Mark the response as complete all the same? A change afterwards marks it as "
               "amended."));
        QPushButton *complete = box->addButton(tr("Mark as Complete"), QMessageBox::AcceptRole);
        box->addButton(QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Cancel);
        box->exec();
        // Only the Mark as Complete button confirms; Cancel, Escape or closing the box return
        // without marking.
        const bool confirmed = box->clickedButton() == complete;
        delete box;
        if (!confirmed)
            return;
    }
    m_recorder->markComplete();
    emit message(tr("The response is marked as complete."));
}

// No ensureWhole here, because only the response's subject and author change.
void WindowAnswers::editDetails() {
    ResponseDetailsDialog dialog(m_recorder->subject(), m_recorder->author(), &m_window);
    dialog.setProperty(kDialogProperty, QStringLiteral("details"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_recorder->setSubject(dialog.subject());
    m_recorder->setAuthor(dialog.author());
    // The reader's own name is remembered; the patient's never is.
    QSettings().setValue(kAuthorKey, dialog.author());
}

// The reader is asked for a server only before the first send; after that the answers go again to
// the server they were sent to. The field is prefilled with the server the questionnaire came
// from, or else the last server used.
void WindowAnswers::sendWithDialog() {
    ensureWhole();
    if (!m_section || m_recorder->answeredCount() == 0) {
        emit message(tr("No answers to send yet: choose some first."));
        return;
    }
    QString server = m_recorder->sent().server;
    if (server.isEmpty()) {
        QInputDialog dialog(&m_window);
        dialog.setWindowTitle(tr("Send Answers"));
        dialog.setLabelText(tr("The FHIR server's address (its base URL, https://…):"));
        dialog.setTextValue(m_questionnaireServer.isEmpty()
                                ? QSettings().value(kServerKey).toString()
                                : m_questionnaireServer.toString());
        dialog.setProperty(kDialogProperty, QStringLiteral("server"));
        dialog.resize(qMax(dialog.width(), 420), dialog.height());
        if (dialog.exec() != QDialog::Accepted)
            return;
        server = dialog.textValue().trimmed();
        while (server.endsWith(QLatin1Char('/')))
            server.chop(1);
        if (server.isEmpty())
            return;
    }
    send(QUrl(server, QUrl::StrictMode));
}

void WindowAnswers::send(const QUrl &base) {
    ensureWhole();
    // Only one send runs at a time; m_sending holds the reply until it ends.
    if (m_sending) {
        emit message(tr("The answers are being sent already."));
        return;
    }
    const QString server = base.toString();
    const ResponseServerCopy before = m_recorder->sent();
    QuestionnaireResponse response = m_recorder->response();
    // Where it was sent is Brivane's own note, not part of what the server keeps.
    response.sent = {};
    // Sent to A before as id 5 and sent to A again: id 5 is updated. Sent to B instead: a new
    // response is created. The servers are compared as strings.
    const bool update = !before.isEmpty() && before.server == server;
    FhirReply *reply = update ? m_client.updateResponse(base, before.id, response)
                              : m_client.createResponse(base, response);
    m_sending = reply;
    // authored is captured so that a change made while the answers are on their way can be
    // detected when the reply finishes.
    const QDateTime authored = response.authored;
    // The file is rewritten after the send only when it matched the answers before the send.
    const bool savedBefore = !m_recorder->isModified() && !m_recorder->filePath().isEmpty();
    emit message(tr("Sending the answers to %1…").arg(base.host()));
    emit changed();
    connect(reply, &FhirReply::finished, this, [=, this] {
        m_sending = nullptr;
        m_sendFailed = false;
        // A change made while the answers were on their way is not on the server yet.
        const bool changedMeanwhile = m_recorder->lastChange() != authored;
        const QDateTime now = QDateTime::currentDateTime();
        // When the answers changed meanwhile, the stored send time is the time of the answers that
        // were actually sent rather than now.
        m_recorder->setSent({server, reply->resourceId(), changedMeanwhile ? authored : now});
        // The server is remembered only after a successful send.
        QSettings().setValue(kServerKey, server);
        try {
            // The file holds what the server holds, with the id that a later send updates.
            if (savedBefore && !changedMeanwhile)
                m_recorder->saveTo(m_recorder->filePath());
        } catch (const BrivaneError &error) {
            emit message(error.message());
        }
        emit message(tr("Sent to %1 at %2 as QuestionnaireResponse/%3")
                         .arg(base.host(), QLocale().toString(now.time(), QLocale::ShortFormat),
                              reply->resourceId()));
        emit changed();
        emit sendFinished(true, {});
        // Each of the three endings releases the reply with deleteLater and clears m_sending.
        reply->deleteLater();
    });
    connect(reply, &FhirReply::failed, this, [this, reply](const QString &why) {
        m_sending = nullptr;
        // Makes statusText say "not sent" until the next successful send.
        m_sendFailed = true;
        const QString text = tr("The answers were not sent (they stay in the draft; Send Answers "
                                "tries again): %1")
                                 .arg(why);
        emit error(text);
        emit changed();
        emit sendFinished(false, why);
        reply->deleteLater();
    });
    // A cancelled send leaves m_sendFailed as it was.
    connect(reply, &FhirReply::cancelled, this, [this, reply] {
        m_sending = nullptr;
        emit message(tr("Sending cancelled; the answers were not sent."));
        emit changed();
        emit sendFinished(false, tr("cancelled"));
        reply->deleteLater();
    });
}

// True when nothing unsaved is at stake. Save returns the result of save, which is false when Save
// As was cancelled; Discard clears the answers; Cancel or closing the box returns false.
bool WindowAnswers::maySetAside(const QString &doing) {
    ensureRead();
    if (!m_recorder->isModified() || m_recorder->isEmpty())
        return true;
    QMessageBox *box =
        makeBox(m_window, QMessageBox::Warning, QStringLiteral("unsaved"),
                tr("The answers are not saved."), tr("Save them before %1?").arg(doing));
    box->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Save);
    const int choice = box->exec();
    delete box;
    switch (choice) {
    case QMessageBox::Save:
        return save();
    case QMessageBox::Discard:
        m_recorder->clear();
        m_recorder->presetAuthor(rememberedAuthor());
        return true;
    default:
        return false;
    }
}

// True only for Restore. Discard deletes the draft; Later keeps it for the next start.
bool WindowAnswers::offerDraft() {
    const std::optional<QuestionnaireResponse> draft = ResponseRecorder::unsavedDraft();
    if (!draft)
        return false;
    const QString when = QLocale().toString(draft->authored.toLocalTime(), QLocale::ShortFormat);
    QMessageBox *box = makeBox(
        m_window, QMessageBox::Question, QStringLiteral("draft"),
        tr("Answers from %1 were not saved.").arg(when),
        tr("%n question(s) answered. Restore them on the section? Later keeps them for the next "
           "start.",
           nullptr, int(draft->items.size())));
    QPushButton *restore = box->addButton(tr("Restore"), QMessageBox::AcceptRole);
    QPushButton *discard = box->addButton(QMessageBox::Discard);
    box->addButton(tr("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(restore);
    box->exec();
    const QAbstractButton *clicked = box->clickedButton();
    delete box;
    if (clicked == discard)
        ResponseRecorder::discardDraft();
    return clicked == restore;
}

void WindowAnswers::restoreDraft() {
    const std::optional<QuestionnaireResponse> draft = ResponseRecorder::unsavedDraft();
    // Nothing happens without a draft or a loaded section.
    if (!draft || !m_section)
        return;
    ensureWhole();
    const QStringList notShown =
        m_recorder->restore(*draft, ResponseRecorder::unsavedDraftFile(), true);
    emit message(tr("Unsaved answers restored"));
    reportNotShown(notShown);
}

// Empty while there is no section, or while nothing is answered and no file was used. Otherwise it
// gives progress, then the status code unless in progress, saved or not saved, and the send state
// (sending, a send time, or not sent).
QString WindowAnswers::statusText() const {
    if (!m_section || (m_recorder->answeredCount() == 0 && m_recorder->filePath().isEmpty()))
        return {};
    QString state = m_recorder->isModified() ? tr("not saved") : tr("saved");
    if (m_recorder->status() != QuestionnaireResponse::Status::InProgress)
        state = responseStatusCode(m_recorder->status()) + QStringLiteral(", ") + state;
    if (m_sending)
        state += QStringLiteral(", ") + tr("sending");
    else if (m_recorder->isSentAsIs())
        state += QStringLiteral(", ") +
                 tr("sent %1").arg(
                     QLocale().toString(m_recorder->sent().sentAt.time(), QLocale::ShortFormat));
    else if (!m_recorder->sent().isEmpty() || m_sendFailed)
        state += QStringLiteral(", ") + tr("not sent");
    QString text = tr("%1, %2").arg(m_recorder->progressText(), state);
    // The response names its questionnaire by a URL the source did not give.
    if (m_derived)
        text += QStringLiteral(" ") + tr("(questionnaire URL made from the source)");
    return text;
}

std::optional<FilledAnswers> WindowAnswers::filledAnswers() {
    ensureWhole();
    // Nothing is returned while no section is loaded or nothing is answered.
    if (!m_section || m_recorder->answeredCount() == 0)
        return std::nullopt;
    return FilledAnswers{m_recorder->response(), m_recorder->answers()};
}
