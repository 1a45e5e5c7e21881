/*
 * Draws a bordered panel with a header button across its top and children placed by a
 * PanelStackLayout, plus an optional footer strip at the bottom. Folding hides every visible
 * stacked child, records it in m_hiddenByFolding and shrinks the panel to the header height.
 * Unfolding shows only those recorded children again and restores m_expandedHeight. The header is
 * placed again at full width whenever the width, the header font or heading mode changes. A left
 * press and release on the panel itself, or the header's own click, emits clicked().
 */
#include "foldablepanel.h"

#include "colors.h"
#include "fonts.h"
#include "offscreenupdate.h"
#include "panelaccessibility.h"
#include "panelheaderbutton.h"
#include "panelstacklayout.h"

#include <QAccessible>
#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Height in pixels of the footer strip at the bottom of the panel.
constexpr int kFooterHeight = 24;
// Left and right inset of the footer text inside the strip.
constexpr int kTextPadding = 8;
} // namespace

// m_expandedHeight starts at the height the widget has during construction; setPanelHeight()
// normally sets it afterwards.
FoldablePanel::FoldablePanel(QWidget *parent)
    : QWidget(parent)
    , m_header(new PanelHeaderButton(this))
    , m_stack(new PanelStackLayout)
    , m_headerFill(Colors::toQColor(Colors::clBlue))
    , m_headerFontColor(Colors::toQColor(Colors::clWhite))
    , m_footerFill(Colors::toQColor(Colors::clFooterGrey))
    , m_footerFontColor(Colors::toQColor(Colors::clWindowText))
    , m_footerFont(Fonts::font(QStringLiteral("Segoe UI"), 11, false))
    , m_expandedHeight(height()) {
    // setLayout() gives the panel ownership of the stack layout created above; the header is
    // handed to the stack as its header item.
    setLayout(m_stack);
    m_stack->setHeader(m_header);
    // The header is placed by hand at the top; the same call recurs after every change to the
    // width or header height.
    m_header->setGeometry(0, 0, width(), headerHeight());
    connect(m_header, &QAbstractButton::clicked, this, &FoldablePanel::clicked);
    connect(m_stack, &PanelStackLayout::restacked, this, &FoldablePanel::childrenRestacked);
}

FoldablePanel::~FoldablePanel() = default;

QString FoldablePanel::headerText() const {
    return m_header->text();
}

void FoldablePanel::setHeaderText(const QString &text) {
    m_header->setText(text);
    // The name event is raised on the panel itself, whose accessible name follows the header text.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString FoldablePanel::accessibleTitle() const {
    return headerText();
}

void FoldablePanel::setHeaderFillColor(const QColor &color) {
    m_headerFill = color;
    m_header->update();
}

void FoldablePanel::setHeaderFontColor(const QColor &color) {
    m_headerFontColor = color;
    m_header->update();
}

QFont FoldablePanel::headerFont() const {
    return m_header->font();
}

void FoldablePanel::setHeaderFont(const QFont &font) {
    m_header->setFont(font);
    m_header->setGeometry(0, 0, width(), headerHeight());
    // A new font changes the header's size hint and so headerHeight(); the stack must place its
    // children below the new header.
    m_stack->invalidate();
}

void FoldablePanel::setHeaderFocusable(bool on) {
    m_header->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    m_header->update();
}

QWidget *FoldablePanel::headerWidget() const {
    return m_header;
}

int FoldablePanel::headerHeight() const {
    // A hidden header, as in a heading panel, takes no space, so the client area starts at 0.
    return m_header->isHidden() ? 0 : m_header->sizeHint().height();
}

void FoldablePanel::setHeading(bool on) {
    m_heading = on;
    m_header->setHidden(on);
    m_header->setGeometry(0, 0, width(), headerHeight());
    m_stack->invalidate();
}

void FoldablePanel::setFooterText(const QString &text) {
    m_footerText = text;
    update();
}

void FoldablePanel::setFooterFillColor(const QColor &color) {
    m_footerFill = color;
    update();
}

void FoldablePanel::setFooterFontColor(const QColor &color) {
    m_footerFontColor = color;
    update();
}

void FoldablePanel::setFooterFont(const QFont &font) {
    m_footerFont = font;
    update();
}

void FoldablePanel::setFooterVisible(bool on) {
    m_footerVisible = on;
    update();
}

void FoldablePanel::setExpanded(bool expanded) {
    // Setting the current state again does nothing and emits no signal.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (expanded) {
        // Only children this panel hid are shown again, so a child hidden for some other reason
        // stays hidden.
        for (QWidget *w : std::as_const(m_hiddenByFolding))
            w->show();
        m_hiddenByFolding.clear();
    } else {
        // Hidden rather than clipped, so that Tab skips what cannot be seen.
        for (QWidget *w : m_stack->stackedWidgets()) {
            // Children that are already hidden are not recorded, so unfolding will not show them.
            if (!w->isHidden()) {
                m_hiddenByFolding.append(w);
                w->hide();
            }
        }
    }
    // Example: folding a panel 300 high whose header hint is 24 resizes it to 24; unfolding goes
    // back to 300 from m_expandedHeight.
    applyHeight(expanded ? m_expandedHeight : headerHeight());
    updateHeaderAccessibility();
    emit expandedChanged(expanded);
}

void FoldablePanel::setPanelHeight(int height) {
    // Stored even while folded, so the next unfolding uses it.
    m_expandedHeight = height;
    if (m_expanded)
        applyHeight(height);
}

void FoldablePanel::addTopAligned(QWidget *child, const QMargins &margins) {
    Q_ASSERT(child->parentWidget() == this);
    // Adding a child that is already stacked is ignored.
    if (m_stack->isStacked(child))
        return;
    // A child added to a folded panel starts hidden and is recorded, so unfolding shows it with
    // the others.
    if (!m_expanded) {
        child->hide();
        m_hiddenByFolding.append(child);
    }
    m_stack->addStacked(child, margins, m_expanded);
}

void FoldablePanel::setChildTop(QWidget *child, int top) {
    m_stack->moveToTop(child, top);
}

void FoldablePanel::setChildHidden(QWidget *child, bool hidden) {
    m_stack->setStackedHidden(child, hidden);
}

QList<QWidget *> FoldablePanel::topAlignedChildren() const {
    return m_stack->stackedWidgets();
}

void FoldablePanel::ensureLayout() {
    // A folded panel's stacked children are hidden, so it places nothing now.
    if (m_expanded)
        m_stack->layoutNow();
}

void FoldablePanel::holdLayout() {
    m_stack->hold();
}

void FoldablePanel::releaseLayout() {
    m_stack->release();
}

void FoldablePanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // A one-pixel pen's drawRect covers one pixel past the right and bottom edges, hence the -1
    // adjustment to keep the border inside.
    p.fillRect(rect(), Colors::toQColor(Colors::clWindow));
    p.setPen(Colors::toQColor(Colors::clSilver));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Example: a panel 300 high gets a footer from y 276 to 299; a folded panel, only header-high,
    // gets none.
    if (m_footerVisible && m_expanded) {
        const QRect footer(0, height() - kFooterHeight, width(), kFooterHeight);
        p.fillRect(footer, m_footerFill);
        p.setPen(m_footerFontColor);
        p.setFont(m_footerFont);
        p.drawText(footer.adjusted(kTextPadding, 0, -kTextPadding, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, m_footerText);
    }
}

void FoldablePanel::resizeEvent(QResizeEvent *event) {
    m_header->setGeometry(0, 0, width(), headerHeight());
    QWidget::resizeEvent(event);
}

void FoldablePanel::mousePressEvent(QMouseEvent *event) {
    // A left press that no child took starts a click; other buttons go on to QWidget.
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FoldablePanel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // A release outside the panel ends the press without emitting clicked().
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FoldablePanel::childEvent(QChildEvent *event) {
    // A child that is deleted or reparented while the panel is folded must leave
    // m_hiddenByFolding, or unfolding would call show() on it.
    if (event->type() == QEvent::ChildRemoved) {
        const QObject *gone = event->child();
        // Compared by address without a cast, because a child being deleted may already have lost
        // its widget part.
        m_hiddenByFolding.removeIf([gone](const QWidget *w) { return w == gone; });
    }
    QWidget::childEvent(event);
}

void FoldablePanel::applyHeight(int height) {
    // No resize and no geometry update when the height is unchanged.
    if (height == this->height())
        return;
    resize(width(), height);
    // A parent's layout places the panel again. A parent without one (a scroll area's viewport)
    // follows the resize itself; telling it too would queue an event that Qt compares with its
    // whole queue on every new height, while a long section is built with no event loop running.
    if (parentWidget() && parentWidget()->layout())
        updateGeometry();
}

void FoldablePanel::updateHeaderAccessibility() {
    m_header->update();
    if (!QAccessible::isActive())
        return;
    // Both flags are marked as changed, since a fold turns one on and the other off.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(m_header, changed);
    QAccessible::updateAccessibility(&event);
    announceFoldOfFocusedHeader(m_header);
}

bool FoldablePanel::event(QEvent *event) {
    // Events that isUnseenShowUpdate() picks out are consumed here and never reach QWidget.
    if (isUnseenShowUpdate(this, event))
        return true;
    return QWidget::event(event);
}
