#pragma once

#include "canonicalreference.h"
#include "fhirreply.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class FhirClient;
class FhirQuestionnaireSource;
class QAction;
class StatusLine;
class TfBrivane;

// Where a questionnaire is read from on a FHIR server.
struct QuestionnaireAddress {
    QUrl url;                     // [base]/Questionnaire/ID, or the base with a canonical
    CanonicalReference canonical; // empty: url names the resource itself

    bool isEmpty() const { return url.isEmpty(); }
    // The questionnaire read, as messages and the status line name it: the resource's own URL
    // when the server gave its id.
    QString locationOf(const QByteArray &json) const;
    // The server's base URL: the address without "/Questionnaire/ID" (or the base itself).
    QUrl serverBase() const;
};

// Reads a questionnaire from a FHIR server into the main window without holding it up: the
// window goes on while the request runs, the status line says "Reading the questionnaire from
// HOST…" with the bytes received, and Escape or the line's Cancel command stops it. The section
// changes only when the whole questionnaire has been read and checked; a failure or a cancel
// leaves the section and its source as they were, and the status line says why.
class QuestionnaireDownload : public QObject {
    Q_OBJECT
public:
    explicit QuestionnaireDownload(TfBrivane &window);
    ~QuestionnaireDownload() override;

    // Starts reading, through the window's FHIR client; one that runs is cancelled first.
    void start(const QuestionnaireAddress &address);
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }
    QAction *cancelAction() const { return m_cancel; }

    // Whether the window's questionnaire is the one read last from a server; Reload then reads
    // it from the server again (readAgain), as the same request.
    bool readsAgain(const FhirQuestionnaireSource *shown) const;
    void readAgain() { start(m_installedAddress); }
    // Where the questionnaire shown was read last; empty when none was.
    const QuestionnaireAddress &installedAddress() const { return m_installedAddress; }

    // For the command line: reads the questionnaire, waiting in an event loop of its own.
    // Raises BrivaneError with the client's message (the server's OperationOutcome text when it
    // sent one) when it cannot be read or is no questionnaire Brivane reads.
    static std::unique_ptr<FhirQuestionnaireSource> readNow(FhirClient &client,
                                                            const QuestionnaireAddress &address);

signals:
    // The questionnaire is the window's source now (and its section, when one was loaded).
    void loaded();
    void failed(const QString &message);
    void cancelled();

private:
    static FhirReply *request(FhirClient &client, const QuestionnaireAddress &address);
    void onProgress(qint64 received, qint64 total);
    void onFinished(const QByteArray &json);
    void onFailed(const QString &reason);
    void onCancelled();
    void end();
    StatusLine &line() const;
    QString host() const;

    TfBrivane &m_window;
    QPointer<FhirReply> m_reply;
    QuestionnaireAddress m_address;          // of the running request
    QuestionnaireAddress m_installedAddress; // of the questionnaire the window shows
    QString m_installedLocation;
    QAction *m_cancel;
};
