// Times Brivane building a section in its main window, shown on the current platform.
//
//   bench-section [--database URL] [--count N] [--repeat N] [--load all|whole]
//
// Without --count: "Load Questions" (the four questions of the main window; with --load all,
// every question of the source: the build ends at the first screen of the section; with --load
// whole, once the section has read its last question). With
// --count N: "Add Qlist", then questions 1..N added one by one to the section, as "Add Qitem"
// adds its four.
// Each build runs in a new window, which is made and shown before the clock starts; a build ends
// when everything it queued has run and the window has painted once.
// Prints build_cold_ms (the first build in the process) and build_ms (median of the builds after
// it), each also as CPU time (build_cold_cpu_ms, build_cpu_ms). With --repeat 0 only the first
// build runs: the process's peak memory is then that of one section on screen.
#include "benchclock.h"
#include "databaseconnection.h"
#include "errors.h"
#include "fonts.h"
#include "questionlistview.h"
#include "sectionchoice.h"
#include "sectionreading.h"
#include "tfbrivane.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    installFontSubstitutions();
    const SectionOptions options = parseSectionOptions(QCoreApplication::arguments());
    try {
        std::unique_ptr<DatabaseConnection> connection;
        if (!options.databaseUrl.isEmpty())
            connection = DatabaseConnection::open(options.databaseUrl);

        QList<Elapsed> builds;
        for (int run = 0; run <= options.repeat; ++run) {
            auto window = std::make_unique<TfBrivane>();
            window->setConnection(connection.get());
            if (options.loadAll) {
                SectionChoice all;
                all.questions = SectionChoice::Questions::All;
                window->setSectionChoice(all);
            }
            window->show();
            settleAndPaint(window.get());
            builds.append(elapsedOf([&] {
                if (options.count == 0) {
                    window->btnLoadQuestionsClick();
                    // A long section reads the rest of its questions between events.
                    while (options.wholeSection &&
                           SectionReading::isReading(*window->questionList()))
                        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                } else {
                    window->btnAddQlistClick();
                    for (qint32 id = 1; id <= options.count; ++id)
                        window->questionList()->AddQitem(id, window->roleSet());
                }
                settleAndPaint(window.get());
            }));
            const int expected = options.count == 0 ? 4 : options.count;
            if (!options.loadAll && window->questionList()->itemCount() != expected)
                throw InputError(QStringLiteral("the section holds %1 questions, not %2")
                                     .arg(window->questionList()->itemCount())
                                     .arg(expected));
        }
        printFigures(QStringLiteral("build"), builds);
    } catch (const BrivaneError &error) {
        std::fprintf(stderr, "bench-section: %s\n", error.what());
        return 1;
    }
    return 0;
}
