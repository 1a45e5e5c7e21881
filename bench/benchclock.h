#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdio>

// Milliseconds that f takes.
template<class Function> double millisecondsOf(Function &&f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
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
inline void printFigure(const char *name, double value) {
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

// The options the section benchmarks share.
struct SectionOptions {
    QString databaseUrl; // empty: the compiled-in bank
    int count = 0;       // 0: the main window's four questions, else ids 1..count
    int repeat = 5;      // timed builds after the first (cold) one
};

// Reads --database URL, --count N and --repeat N; exits with status 2 on anything else.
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
        else
            ok = false;
        if (!ok || value.isEmpty() || options.count < 0 || options.repeat < 0) {
            std::fprintf(stderr, "usage: %s [--database URL] [--count N] [--repeat N] (bad: %s)\n",
                         qPrintable(arguments.first()), qPrintable(arg));
            std::exit(2);
        }
        ++i;
    }
    return options;
}
