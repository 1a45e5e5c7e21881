// Times reading a section from a question database as data, without any view: what Load
// Questions and an export read before they build or lay anything out.
//
//   bench-read --database URL [--count N] [--repeat N]
//
// The section holds questions 1..N of the database (every question without --count), read in
// one read transaction as the session reads it. Prints read_ms and read_cpu_ms (medians of the
// runs after the first), the first run (read_cold_ms, read_cold_cpu_ms), the questions read and
// the process's peak resident memory (rss_kib).
#include "benchclock.h"
#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "sectionchoice.h"
#include "sectiondata.h"

#include <QCoreApplication>
#include <QSqlDatabase>

#include <sys/resource.h>

#include <memory>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const SectionOptions options = parseSectionOptions(QCoreApplication::arguments());
    try {
        if (options.databaseUrl.isEmpty())
            throw InputError(QStringLiteral("give --database URL"));
        const std::unique_ptr<DatabaseConnection> connection =
            DatabaseConnection::open(options.databaseUrl);
        DatabaseSource source(*connection);
        SectionChoice choice;
        if (options.count > 0) {
            choice.questions = SectionChoice::Questions::Listed;
            for (qint32 id = 1; id <= options.count; ++id)
                choice.ids.append(id);
        } else {
            choice.questions = SectionChoice::Questions::All;
        }
        qsizetype read = 0;
        QList<Elapsed> runs;
        for (int run = 0; run <= options.repeat; ++run) {
            runs.append(elapsedOf([&] {
                QSqlDatabase db = connection->database();
                const bool snapshot =
                    connection->kind() == DatabaseKind::SQLite && db.transaction();
                read = choice.loadFrom(source, kDefaultRoleSet).questions.size();
                if (snapshot)
                    db.rollback();
            }));
        }
        printFigures(QStringLiteral("read"), runs);
        printFigure(QStringLiteral("questions"), double(read));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        printFigure(QStringLiteral("rss_kib"), double(usage.ru_maxrss));
    } catch (const BrivaneError &e) {
        std::fprintf(stderr, "bench-read: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
