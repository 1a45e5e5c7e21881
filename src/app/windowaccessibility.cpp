/*
 * Gives the main window and its top bar their own accessible interfaces (ShownChildrenAccessible,
 * with the roles Window and ToolBar). For every other object the factory returns null, so Qt's
 * default interface applies. The function-local static runs installFactory only once, however
 * often it is called.
 */
#include "windowaccessibility.h"

#include "shownchildrenaccessible.h"

#include <QAccessible>
#include <QFrame>

namespace {

QAccessibleInterface *windowAccessibleFactory(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("TfBrivane"))
        return new ShownChildrenAccessible(widget, QAccessible::Window);
    // Only the frame named PanelTop whose parent is a TfBrivane qualifies; other QFrames keep Qt's
    // default.
    if (className == QLatin1String("QFrame") && object->objectName() == QLatin1String("PanelTop") &&
        object->parent() && object->parent()->inherits("TfBrivane"))
        return new ShownChildrenAccessible(widget, QAccessible::ToolBar);
    return nullptr;
}

} // namespace

void installWindowAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(windowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
