// Times choosing an answer in a loaded section of N questions: in the window, where the choice
// is recorded as the reader's response and the status line follows it, and in the bare section
// alone (the same views, nothing recorded), the floor.
//
//   bench-choose --database URL --count N [--repeat N] --in window|section
//
// Each run chooses one answer on each of 200 questions spread over the section, and lets the
// events the choices posted run. Prints choose_ms (median of a run after the first, per choice)
// and its CPU time.
#include "benchclock.h"
#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectionchoice.h"
#include "tfbrivane.h"

#include <QApplication>

#include <memory>

namespace {

constexpr int kChoicesPerRun = 200;

QList<Elapsed> timeChoices(TQlist &section, int repeat) {
    QList<Elapsed> runs;
    const int count = section.itemCount();
    for (int run = 0; run <= repeat; ++run) {
        Elapsed elapsed = elapsedOf([&] {
            for (int c = 0; c < kChoicesPerRun; ++c) {
                TQitem *item = section.item(int(qint64(c) * count / kChoicesPerRun));
                item->chooseAnswer((run + c) % 2);
                QCoreApplication::sendPostedEvents();
            }
        });
        elapsed.wallMs /= kChoicesPerRun;
        elapsed.cpuMs /= kChoicesPerRun;
        runs.append(elapsed);
    }
    return runs;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const qsizetype in = arguments.indexOf(QStringLiteral("--in"));
    const QString where = in >= 0 ? arguments.value(in + 1) : QString();
    if (in >= 0)
        arguments.remove(in, qMin<qsizetype>(2, arguments.size() - in));
    const SectionOptions options = parseSectionOptions(arguments);
    try {
        if (options.databaseUrl.isEmpty() || options.count == 0 ||
            (where != u"window" && where != u"section"))
            throw InputError(
                QStringLiteral("give --database URL, --count N and --in window|section"));
        const std::unique_ptr<DatabaseConnection> connection =
            DatabaseConnection::open(options.databaseUrl);
        SectionChoice choice;
        choice.questions = SectionChoice::Questions::Listed;
        for (qint32 id = 1; id <= options.count; ++id)
            choice.ids.append(id);
        QList<Elapsed> runs;
        if (where == u"window") {
            TfBrivane window;
            window.setConnection(connection.get());
            window.setSectionChoice(choice);
            window.show();
            window.btnLoadQuestionsClick();
            settleAndPaint(&window);
            runs = timeChoices(*window.questionList(), options.repeat);
        } else {
            DatabaseSource source(*connection);
            TQlist section(nullptr, choice.loadFrom(source, kDefaultRoleSet));
            section.resize(TfBrivane::kDesignedSize);
            section.show();
            settleAndPaint(&section);
            runs = timeChoices(section, options.repeat);
        }
        printFigures(QStringLiteral("choose"), runs);
    } catch (const BrivaneError &error) {
        std::fprintf(stderr, "bench-choose: %s\n", error.what());
        return 1;
    }
    return 0;
}
