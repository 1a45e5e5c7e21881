/*
 * Runs FHIR client calls to completion for the command line. configureFhirClient applies the
 * launch options' certificate and token files. sendResponseNow chooses between creating and
 * updating a response, then blocks in awaitFhirReply. awaitFhirReply's private event loop turns
 * the reply's three outcome signals into a returned body or a thrown BrivaneError. sentNote words
 * where the response went.
 */
#include "commandlinefhir.h"

#include "errors.h"
#include "fhirclient.h"
#include "fhirreply.h"
#include "printabletext.h"

#include <QEventLoop>

#include <memory>

void configureFhirClient(FhirClient &client, const LaunchOptions &options) {
    if (!options.caFile.isEmpty())
        client.setExtraCaFile(options.caFile);
    if (!options.tokenFile.isEmpty())
        client.setTokenFile(options.tokenFile);
}

QByteArray awaitFhirReply(FhirReply &reply) {
    QEventLoop loop;
    QByteArray body;
    QString failure;
    bool cancelled = false;
    // Each lambda captures locals by reference and uses the loop as its context object, so the
    // connections go away with the loop when the function returns.
    QObject::connect(&reply, &FhirReply::finished, &loop, [&](const QByteArray &resource) {
        body = resource;
        loop.quit();
    });
    QObject::connect(&reply, &FhirReply::failed, &loop, [&](const QString &message) {
        failure = message;
        loop.quit();
    });
    QObject::connect(&reply, &FhirReply::cancelled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    loop.exec();
    if (cancelled)
        throw BrivaneError(QStringLiteral("The request was cancelled."));
    if (!failure.isEmpty())
        throw BrivaneError(failure);
    return body;
}

QuestionnaireResponse sendResponseNow(FhirClient &client, const QUrl &base,
                                      QuestionnaireResponse response) {
    const QString server = base.adjusted(QUrl::StripTrailingSlash).toString();
    const bool update = response.sent.server == server && !response.sent.id.isEmpty();
    std::unique_ptr<FhirReply> reply(update
                                         ? client.updateResponse(base, response.sent.id, response)
                                         : client.createResponse(base, response));
    // The body is discarded; only the reply's resourceId is used. A throw here leaves `sent` of
    // the caller's response untouched, since `response` is a copy.
    awaitFhirReply(*reply);
    response.sent = ResponseServerCopy{server, reply->resourceId(), QDateTime::currentDateTime()};
    return response;
}

QString sentNote(const QuestionnaireResponse &response) {
    return QStringLiteral("sent to %1 as QuestionnaireResponse/%2")
        .arg(printableText(QUrl(response.sent.server).host()), response.sent.id);
}
