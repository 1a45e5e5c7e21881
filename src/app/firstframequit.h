#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Ends the event loop right after the first paint of a shown top-level widget. The quit is
// queued, so it runs once that paint has reached the screen. Start-up benchmarks time the program
// from its start to this exit.
class QuitAfterFirstFrame : public QObject {
public:
    explicit QuitAfterFirstFrame(QCoreApplication *app)
        : QObject(app) {
        app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->isVisible()) {
                m_done = true;
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool m_done = false;
};
