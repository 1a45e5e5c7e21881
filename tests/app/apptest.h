#pragma once

#include "brivaneapplication.h"
#include "fonts.h"

#include <QStandardPaths>
#include <QStringList>
#include <QTest>

// Collects the messages the application would show in error boxes, for one test.
class InterceptedErrors {
public:
    InterceptedErrors() {
        m_previous = BrivaneApplication::setErrorReporter(
            [this](const QString &message) { messages << message; });
    }
    ~InterceptedErrors() { BrivaneApplication::setErrorReporter(m_previous); }
    InterceptedErrors(const InterceptedErrors &) = delete;
    InterceptedErrors &operator=(const InterceptedErrors &) = delete;

    QStringList messages;

private:
    BrivaneApplication::ErrorReporter m_previous;
};

// A test main with the program's own application object, so that its error handling is under
// test too. Any error box a test forgets to intercept fails the test instead of blocking it.
#define BRIVANE_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char **argv) {                                                              \
        BrivaneApplication app(argc, argv);                                                        \
        /* Settings and drafts go to a test folder, never the user's. */                           \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        installFontSubstitutions();                                                                \
        BrivaneApplication::setErrorReporter([](const QString &message) {                          \
            QTest::qFail(qPrintable(QStringLiteral("unexpected error box: ") + message), __FILE__, \
                         __LINE__);                                                                \
        });                                                                                        \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
