/*
 * Turns the --answers file or the --choose pairs into answers for the shown section, or into
 * nothing when neither was given. The response is rebuilt from the section's chosen answers; it
 * takes only status, subject and author from the file, if any, and the current time as its
 * authored time.
 */
#include "commandlineanswers.h"

#include "questionnaireresponse.h"
#include "sectionresponse.h"

#include <QDateTime>

CommandLineAnswers answersFromCommandLine(const LaunchOptions &options, const SectionData &section,
                                          const CanonicalReference &shown) {
    CommandLineAnswers result;
    QuestionnaireResponse given;
    QList<int> chosen;
    if (!options.answersPath.isEmpty()) {
        given = readQuestionnaireResponseFile(options.answersPath);
        const PlacedResponse placed = placeResponse(given, section, shown);
        chosen = placed.chosen;
        result.warnings = placed.notShown;
    } else if (!options.chosenAnswers.isEmpty()) {
        chosen = chooseAnswers(section, options.chosenAnswers);
    } else {
        // Neither option was given, so the result keeps its defaults.
        return result;
    }
    // Written from the section, so that it holds exactly what the export shows.
    QuestionnaireResponse response = responseForSection(section, chosen, shown);
    response.status = given.status;
    response.subject = given.subject;
    response.author = given.author;
    response.authored = QDateTime::currentDateTime();
    result.answers = FilledAnswers{response, chosen};
    return result;
}
