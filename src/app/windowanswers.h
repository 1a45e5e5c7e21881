#pragma once

#include "exportformat.h"
#include "fhirreply.h"
#include "questionnaireresponse.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <optional>

class FhirClient;
class ResponseRecorder;
class TQlist;
class QWidget;

// The reader's answers in the main window: the chosen answers of the section shown, recorded as
// a response (ResponseRecorder) and followed both ways, and the commands on them: save, open,
// clear, mark as complete, who the response is about and who gives it. A command that would set
// unsaved answers aside asks Save / Discard / Cancel first.
class WindowAnswers : public QObject {
    Q_OBJECT
public:
    // Dialogs open over `window`; answers are sent through `client`.
    WindowAnswers(QWidget &window, FhirClient &client);

    // The response, with the section's questions read.
    ResponseRecorder &recorder();

    // The section whose answers are recorded; nullptr: none. Its questions are read again
    // whenever it changes.
    void setSection(TQlist *section);

    // "Save Answers…" (Ctrl+S): to the file the answers were saved to or opened from, else to one
    // the reader names. False when the reader cancelled.
    bool save();
    // Asks for a file and saves there.
    bool saveAs();
    // "Open Answers…" (Ctrl+Shift+O): asks for a response file, then open().
    void openWithDialog();
    // Chooses the answers of the response at `path` on the section. A response to another
    // questionnaire, or one that cannot be read, raises the error and changes nothing; answers to
    // questions the section does not show are listed on the status line and in a details box.
    void open(const QString &path);
    // Chooses answers by question and answer id on the section, as the reader's clicks. Raises
    // InputError naming both ids when the section has no such question or answer.
    void choose(const QList<QPair<qint32, qint32>> &ids);
    // "Clear Answers": no answer chosen, no one named; asks first when they are not saved.
    void clear();
    // "Mark as Complete": asks first when questions are unanswered.
    void markComplete();
    // "Patient and Author…": who the response is about and who gives it.
    void editDetails();

    // "Send Answers…": to the FHIR server they were sent to before (an update of the same
    // resource), else to one the reader names (remembered). Asynchronous: the status line says
    // when they were sent, or why not; answers not sent stay in the draft, marked so.
    void sendWithDialog();
    // Sends to the FHIR server whose base URL is `base`: a new resource the first time, an update
    // of the one the server gave after that.
    void send(const QUrl &base);
    bool isSending() const { return m_sending != nullptr; }
    // The FHIR server the questionnaire shown came from (empty: none): what Send Answers…
    // offers first, as the answers most likely belong there.
    void setQuestionnaireServer(const QUrl &base) { m_questionnaireServer = base; }

    // When the answers are not saved, asks whether to save them before `doing` ("closing the
    // window"). False: the reader cancelled, or the save failed or was cancelled.
    bool maySetAside(const QString &doing);

    // Offers the draft a run left unsaved: the reader restores it (true: the caller loads the
    // section and calls restoreDraft()), keeps it for later or discards it.
    bool offerDraft();
    // Lays the unsaved draft onto the section loaded. Raises the error (the draft is kept) when
    // it answers another questionnaire.
    void restoreDraft();

    // "3 of 4 answered · not saved" for the status line; empty while there is nothing to say.
    QString statusText() const;
    // The answers for a filled printout or export; none while no question is answered.
    std::optional<FilledAnswers> filledAnswers();

    // What a message or question box shows; tests answer them without a person.
    static constexpr const char *kDialogProperty = "brivaneAnswersDialog";

signals:
    // The answers or their saved state changed: the status line says it again.
    void changed();
    // A send ended: taken by the server, or not (`error` says why).
    void sendFinished(bool sent, const QString &error);
    // A message for the status line.
    void message(const QString &text);
    // An error for the status line, standing until the next command.
    void error(const QString &text);

private:
    void readSection();
    // Reads the section now when a read is still queued.
    void ensureRead();
    // The same once every question of the section is read.
    void ensureWhole();
    void showAnswersOnSection();
    void reportNotShown(const QStringList &notShown);
    QString askSavePath();

    QWidget &m_window;
    FhirClient &m_client;
    ResponseRecorder *m_recorder;
    QPointer<FhirReply> m_sending; // the send under way
    bool m_sendFailed = false;     // the last send failed: the answers are not on the server
    QPointer<TQlist> m_section;
    QUrl m_questionnaireServer;
    bool m_placing = false;    // answers chosen on the views by the recorder, not by the reader
    bool m_readQueued = false; // the section changed since it was read
    bool m_readPosted = false; // a read of the section waits in the event queue
    bool m_derived = false;    // the source stores no questionnaire URL; one was made for it
};
