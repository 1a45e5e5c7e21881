/*
 * Paints a panel's header bar in its panel's colours and fold state, and makes Enter and Return
 * click it as Space does. It starts with no focus, so it counts as a heading until given a focus
 * policy, which makes isFoldable() true and reserves room for the chevron.
 */
#include "panelheaderbutton.h"

#include "foldablepanel.h"
#include "fonts.h"
#include "offscreenupdate.h"
#include "panelaccessibility.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kTextPadding = 8;
} // namespace

PanelHeaderButton::PanelHeaderButton(FoldablePanel *panel)
    : QAbstractButton(panel)
    , m_panel(panel) {
    installPanelAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setFont(Fonts::font(QStringLiteral("Segoe UI"), 14, false));
}

QSize PanelHeaderButton::sizeHint() const {
    // At least 28 pixels, otherwise the font's line height plus 10: a 22-pixel line gives 32.
    return {100, qMax(28, QFontMetrics(font()).height() + 10)};
}

void PanelHeaderButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PanelHeaderButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, m_panel->headerFillColor());
    const QColor ink = m_panel->headerFontColor();
    p.setPen(ink);
    const bool foldable = isFoldable();
    // A foldable header keeps 24 pixels at the right for the chevron, so long text is elided
    // before it.
    const int arrowSpace = foldable ? 24 : 0;
    const QRect textRect = r.adjusted(kTextPadding, 0, -kTextPadding - arrowSpace, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    if (foldable) {
        // A chevron that points down when the panel is open and right when it is folded.
        const QPointF c(r.right() - kTextPadding - 8, r.center().y() + 0.5);
        QPainterPath arrow;
        if (m_panel->isExpanded()) {
            arrow.moveTo(c + QPointF(-5, -2.5));
            arrow.lineTo(c + QPointF(0, 2.5));
            arrow.lineTo(c + QPointF(5, -2.5));
        } else {
            arrow.moveTo(c + QPointF(-2.5, -5));
            arrow.lineTo(c + QPointF(2.5, 0));
            arrow.lineTo(c + QPointF(-2.5, 5));
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink, 1.8));
        p.drawPath(arrow);
    }
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(ink, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel unantialiased pen makes drawRect cover one more pixel to the right and below,
        // so -3 there against 2 at the left and top leaves an even 2-pixel gap.
        p.drawRect(r.adjusted(2, 2, -3, -3));
    }
}

bool PanelHeaderButton::event(QEvent *event) {
    // A show-time paint request for a header lying wholly outside its ancestors' view is consumed
    // without painting.
    if (isUnseenShowUpdate(this, event))
        return true;
    return QAbstractButton::event(event);
}
