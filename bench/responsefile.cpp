// Times saving the reader's answers to a section as a response file and restoring them.
//
//   bench-response --database URL --count N [--repeat N]
//
// The section holds questions 1..N of the database, each answered. Saving is what Save Answers
// does: the response made from the section, its JSON and the owner-only file written (synced and
// renamed into place). Restoring is what Open Answers does: the file read and checked, and its
// answers placed onto the section. Prints save_ms and restore_ms (medians of the runs after the
// first), their CPU times and the first runs (save_cold_ms, ...), and the file's size (bytes).
#include "benchclock.h"
#include "canonicalreference.h"
#include "checkedfilewriter.h"
#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "questionnaireresponse.h"
#include "sectionchoice.h"
#include "sectionresponse.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const SectionOptions options = parseSectionOptions(QCoreApplication::arguments());
    try {
        if (options.databaseUrl.isEmpty() || options.count == 0)
            throw InputError(QStringLiteral("give --database URL and --count N"));
        const std::unique_ptr<DatabaseConnection> connection =
            DatabaseConnection::open(options.databaseUrl);
        DatabaseSource source(*connection);
        SectionChoice choice;
        choice.questions = SectionChoice::Questions::Listed;
        for (qint32 id = 1; id <= options.count; ++id)
            choice.ids.append(id);
        const SectionData section = choice.loadFrom(source, kDefaultRoleSet);
        if (section.questions.size() != options.count)
            throw InputError(QStringLiteral("the section holds %1 questions, not %2")
                                 .arg(section.questions.size())
                                 .arg(options.count));
        const CanonicalReference questionnaire = questionnaireOf(source).canonical;
        QList<int> chosen;
        for (const QuestionData &question : section.questions)
            chosen.append(
                question.answers.isEmpty() ? -1 : int(chosen.size() % question.answers.size()));

        QTemporaryDir dir;
        if (!dir.isValid())
            throw FileError(QStringLiteral("no temporary folder: %1").arg(dir.errorString()));
        const QString path = dir.filePath(QStringLiteral("answers.response.json"));
        QList<Elapsed> saves, restores;
        for (int run = 0; run <= options.repeat; ++run) {
            saves.append(elapsedOf([&] {
                QuestionnaireResponse response = responseForSection(section, chosen, questionnaire);
                response.authored = QDateTime::currentDateTime();
                CheckedFileWriter::writeFile(path, questionnaireResponseBytes(response), 0600);
            }));
            PlacedResponse placed;
            restores.append(elapsedOf([&] {
                placed = placeResponse(readQuestionnaireResponseFile(path), section, questionnaire);
            }));
            if (placed.chosen != chosen || !placed.notShown.isEmpty())
                throw InputError(QStringLiteral("the answers restored are not those saved"));
        }
        printFigures(QStringLiteral("save"), saves);
        printFigures(QStringLiteral("restore"), restores);
        printFigure(QStringLiteral("bytes"), double(QFileInfo(path).size()));
    } catch (const BrivaneError &error) {
        std::fprintf(stderr, "bench-response: %s\n", error.what());
        return 1;
    }
    return 0;
}
