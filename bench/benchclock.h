#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>

// The CPU time of the whole process so far, in milliseconds.
inline double processCpuMilliseconds() {
    return double(std::clock()) * 1e3 / CLOCKS_PER_SEC;
}

// What one timed piece of work took: wall-clock time, and the CPU time the process spent, which
// load from other processes on a shared machine does not inflate.
struct Elapsed {
    double wallMs = 0;
    double cpuMs = 0;
};

template<class Function> Elapsed elapsedOf(Function &&f) {
    QElapsedTimer timer;
    const double cpuStart = processCpuMilliseconds();
    timer.start();
    f();
    return {double(timer.nsecsElapsed()) / 1e6, processCpuMilliseconds() - cpuStart};
}

inline double medianOf(QList<double> values) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lets everything that building a view queued happen (layout requests, deferred restacking),
// then paints the window once, as its next frame would: the end of a timed build.
inline void settleAndPaint(QWidget *window) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window->repaint();
    QCoreApplication::processEvents();
}

// One figure for bench-run, which collects "NAME VALUE" lines.
inline void printFigure(const QString &name, double value) {
    std::printf("%s %.3f\n", qPrintable(name), value);
    std::fflush(stdout);
}

// Prints NAME_cold_ms and NAME_cold_cpu_ms for the first run, and NAME_ms and NAME_cpu_ms, the
// medians of the runs after it.
inline void printFigures(const QString &name, const QList<Elapsed> &runs) {
    if (runs.isEmpty())
        return;
    printFigure(name + QLatin1String("_cold_ms"), runs.first().wallMs);
    printFigure(name + QLatin1String("_cold_cpu_ms"), runs.first().cpuMs);
    if (runs.size() < 2)
        return;
    QList<double> wall, cpu;
    for (qsizetype i = 1; i < runs.size(); ++i) {
        wall.append(runs[i].wallMs);
        cpu.append(runs[i].cpuMs);
    }
    printFigure(name + QLatin1String("_ms"), medianOf(wall));
    printFigure(name + QLatin1String("_cpu_ms"), medianOf(cpu));
}

// The options the section benchmarks share.
struct SectionOptions {
    QString databaseUrl;       // empty: the compiled-in bank
    int count = 0;             // 0: the main window's four questions, else ids 1..count
    int repeat = 5;            // timed builds after the first (cold) one
    bool loadAll = false;      // "Load Questions" with every question of the source chosen
    bool wholeSection = false; // with loadAll: until every question is read, not the first screen
};

// Reads --database URL, --count N, --repeat N and --load all|whole; exits with status 2 on anything
// else.
inline SectionOptions parseSectionOptions(const QStringList &arguments) {
    SectionOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        const QString value = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        bool ok = true;
        if (arg == QLatin1String("--database"))
            options.databaseUrl = value;
        else if (arg == QLatin1String("--count"))
            options.count = value.toInt(&ok);
        else if (arg == QLatin1String("--repeat"))
            options.repeat = value.toInt(&ok);
        else if (arg == QLatin1String("--load")) {
            options.wholeSection = value == QLatin1String("whole");
            options.loadAll = ok = options.wholeSection || value == QLatin1String("all");
        } else
            ok = false;
        if (!ok || value.isEmpty() || options.count < 0 || options.repeat < 0) {
            std::fprintf(stderr,
                         "usage: %s [--database URL] [--count N] [--repeat N] [--load all|whole] "
                         "(bad: %s)\n",
                         qPrintable(arguments.first()), qPrintable(arg));
            std::exit(2);
        }
        ++i;
    }
    return options;
}
