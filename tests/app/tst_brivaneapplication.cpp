#include "apptest.h"

#include "errors.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A widget whose mouse handler fails, like a handler whose data source fails; it catches
// nothing itself, so only the application's notify() stands between it and Qt.
class FailingWidget : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override {
        ++presses;
        throw DatabaseError(QStringLiteral("The question table is missing."));
    }
};

} // namespace

class TestBrivaneApplication : public QObject {
    Q_OBJECT
private slots:
    void messageOf_data();
    void messageOf();
    void exceptionFromEventHandlerIsShownAndLoopGoesOn();
    void guardedHandlerReportsAndReturns();
    void failingReporterDoesNotEscape();
};

void TestBrivaneApplication::messageOf_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("message");

    QTest::addRow("input error") << std::make_exception_ptr(InputError("Role 9 does not exist."))
                                 << "Role 9 does not exist.";
    QTest::addRow("overflow error")
        << std::make_exception_ptr(OverflowError("2147483647 + 1 leaves the 32-bit range."))
        << "2147483647 + 1 leaves the 32-bit range.";
    QTest::addRow("standard exception, UTF-8 text")
        << std::make_exception_ptr(std::runtime_error("disk full")) << "disk full";
    QTest::addRow("out of memory")
        << std::make_exception_ptr(std::bad_alloc()) << "The program ran out of memory.";
    QTest::addRow("something that is no exception class")
        << std::make_exception_ptr(42) << "An unexpected error occurred.";
}

void TestBrivaneApplication::messageOf() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, message);
    QCOMPARE(BrivaneApplication::messageOf(error), message);
}

void TestBrivaneApplication::exceptionFromEventHandlerIsShownAndLoopGoesOn() {
#if defined(__SANITIZE_ADDRESS__)
    // Qt's event code is built without exception cleanup: the mouse event that QApplication
    // copies on its stack is never destroyed when an exception unwinds through it. The program's
    // own handlers catch before Qt's frames; only this test throws through Qt, on purpose.
    __lsan::ScopedDisabler qtFramesLeakWhenUnwound;
#endif
    InterceptedErrors errors;
    QWidget window;
    auto *failing = new FailingWidget;
    failing->setParent(&window);
    failing->setGeometry(0, 0, 100, 40);
    auto *button = new QPushButton(QStringLiteral("Next"), &window);
    button->setGeometry(0, 50, 100, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(failing, Qt::LeftButton);
    QCOMPARE(failing->presses, 1);
    QCOMPARE(errors.messages, QStringList{"The question table is missing."});

    // Sent straight to the widget, the event comes back handled: notify() caught the exception
    // and reported it, instead of letting it out of sendEvent.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), failing->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    bool handled = false;
    try {
        handled = QCoreApplication::sendEvent(failing, &press);
    } catch (const BrivaneError &) {
        QFAIL("the exception went past the application's notify()");
    }
    QVERIFY(handled);
    QCOMPARE(failing->presses, 2);
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(errors.messages.last(), QStringLiteral("The question table is missing."));

    // The program goes on: the next event, and the next queued call, are handled as usual.
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    bool queuedRan = false;
    QMetaObject::invokeMethod(
        &window, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(queuedRan);
    QCOMPARE(errors.messages.size(), 2);
}

void TestBrivaneApplication::guardedHandlerReportsAndReturns() {
    InterceptedErrors errors;
    QStringList steps;
    BrivaneApplication::guarded([&] {
        steps << "first";
        throw RangeError(QStringLiteral("Index 7 is outside the table of 7 rows."));
        steps << "second";
    });
    BrivaneApplication::guarded([&] { steps << "next handler"; });
    QCOMPARE(steps, (QStringList{"first", "next handler"}));
    QCOMPARE(errors.messages, QStringList{"Index 7 is outside the table of 7 rows."});
}

void TestBrivaneApplication::failingReporterDoesNotEscape() {
    const auto previous = BrivaneApplication::setErrorReporter(
        [](const QString &) { throw std::runtime_error("no message box today"); });
    QTest::ignoreMessage(QtCriticalMsg, "The database went away.");
    BrivaneApplication::showError(QStringLiteral("The database went away."));
    BrivaneApplication::setErrorReporter(previous);
}

BRIVANE_TEST_MAIN(TestBrivaneApplication)
#include "tst_brivaneapplication.moc"
