#pragma once

#include "commandline.h"
#include "questionnaireresponse.h"

#include <QByteArray>
#include <QUrl>

class FhirClient;
class FhirReply;

// Gives the client the authority (--ca-file) and the token file (--token-file) asked for. Raises
// FileError or InputError naming the file.
void configureFhirClient(FhirClient &client, const LaunchOptions &options);

// Waits for `reply` in an event loop of its own (for the command line only: the window never
// waits) and returns what it finished with. Raises BrivaneError with its message when it failed.
QByteArray awaitFhirReply(FhirReply &reply);

// Sends `response` to the FHIR server at `base` and waits for it: a response sent to this base
// before (response.sent) updates that resource (PUT), any other is created (POST). Returns the
// response with `sent` naming the base, the id and now. Raises BrivaneError with the server's
// message.
QuestionnaireResponse sendResponseNow(FhirClient &client, const QUrl &base,
                                      QuestionnaireResponse response);

// "sent to HOST as QuestionnaireResponse/ID".
QString sentNote(const QuestionnaireResponse &response);
