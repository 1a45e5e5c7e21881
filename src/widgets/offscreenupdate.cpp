#include "offscreenupdate.h"

#include <QEvent>
#include <QWidget>

bool isUnseenShowUpdate(const QWidget *widget, const QEvent *event) {
    if (event->type() != QEvent::UpdateLater || !widget->isVisible())
        return false;
    // The widget's rectangle clipped by each ancestor in turn, up to the window.
    QRect shown = widget->rect();
    for (const QWidget *w = widget; !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        if (!parent)
            return false;
        shown = shown.translated(w->pos()) & parent->rect();
        if (shown.isEmpty())
            return true;
    }
    return false;
}
