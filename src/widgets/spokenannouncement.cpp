#include "spokenannouncement.h"

#include <QAccessible>
#include <QPointer>
#include <QQueue>
#include <QWidget>
#include <QWindow>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
namespace {

// A notification of the window, named by its message, that has no widget and takes no room.
class AnnouncementAccessible : public QAccessibleInterface {
public:
    AnnouncementAccessible(QWidget *window, const QString &message)
        : m_window(window)
        , m_message(message) {}

    bool isValid() const override { return !m_window.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_window ? m_window->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        return m_window ? QAccessible::queryAccessibleInterface(m_window.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? m_message : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = !isValid();
        return s;
    }

private:
    QPointer<QWidget> m_window;
    QString m_message;
};

// A screen reader reads an announcement's name after the event arrives: the last few stay
// registered until then. Each is a new object, so that no reader speaks a name it cached.
constexpr int kKeptAnnouncements = 32;

} // namespace
#endif

void SpokenAnnouncement::announce(QWidget *source, const QString &message) {
    if (!source || message.trimmed().isEmpty() || !QAccessible::isActive())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(source, message.simplified());
    QAccessible::updateAccessibility(&event);
#else
    static QQueue<QAccessible::Id> kept;
    auto *announcement = new AnnouncementAccessible(source->window(), message.simplified());
    kept.enqueue(QAccessible::registerAccessibleInterface(announcement));
    while (kept.size() > kKeptAnnouncements)
        QAccessible::deleteAccessibleInterface(kept.dequeue());
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
