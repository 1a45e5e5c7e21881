#include "qlist.h"

#include "checkedint.h"
#include "colors.h"
#include "databasesource.h"
#include "foldablepanel.h"
#include "fonts.h"
#include "qitem.h"
#include "questionbank.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>

namespace {
constexpr int kInitialPanelMainHeight = 1034;
constexpr int kPanelMainExtraHeight = 100;
// The section's size in the default main window, so that items added before the window lays
// it out are already laid out at the width they will be shown at.
constexpr QSize kDefaultSectionSize(464, 822);

class ScopedFlag {
public:
    explicit ScopedFlag(bool &flag)
        : m_flag(flag) {
        m_flag = true;
    }
    ~ScopedFlag() { m_flag = false; }

private:
    bool &m_flag;
};
} // namespace

TQlist::TQlist(QWidget *aOwner, const QString &aTitle)
    : QScrollArea(aOwner) {
    resize(kDefaultSectionSize);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(true);
    setWidgetResizable(false);

    FPanelMain = new FoldablePanel;
    FPanelMain->setHeaderText(aTitle);
    FPanelMain->setHeaderFont(Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true));
    FPanelMain->setHeaderFontColor(Colors::toQColor(Colors::clWhite));
    FPanelMain->setHeaderFillColor(Colors::toQColor(Colors::clBlue));
    FPanelMain->setFooterText(QStringLiteral("Footer"));
    FPanelMain->setFooterFont(Fonts::font(QStringLiteral("Segoe UI"), 11, false));
    FPanelMain->setFooterFontColor(Colors::toQColor(Colors::clWindowText));
    FPanelMain->setFooterFillColor(Colors::toQColor(Colors::clFooterGrey));
    FPanelMain->setFooterVisible(false);
    FPanelMain->resize(estimatedViewportWidth(), kInitialPanelMainHeight);
    FPanelMain->setPanelHeight(kInitialPanelMainHeight);
    setWidget(FPanelMain);
    connect(FPanelMain, &FoldablePanel::childrenRestacked, this, &TQlist::followItemHeights);
}

TQlist::~TQlist() {
    disconnect(FPanelMain, nullptr, this, nullptr);
    for (const Entry &entry : std::as_const(FQItems))
        delete entry.item.data();
    FQItems.clear();
}

int TQlist::AddQitem(qint32 aQID, TQroleSet aQroleSet) {
    // One connection serves the whole add, whatever happens to the property meanwhile.
    DatabaseConnection *connection = FConnection;
    TQ q;
    q.QID = aQID;
    const bool found = connection ? GetQ(q, *connection) : GetQ(q);
    if (!found)
        return -1;
    q.RoleSet = aQroleSet;
    q.QTitle = QStringLiteral("Question %1 [%2]").arg(Checked::add(itemCount(), 1)).arg(q.QID);
    TQitem *item = connection ? new TQitem(FPanelMain, q, connection) : new TQitem(FPanelMain, q);
    return appendItem(item, q.QTitle);
}

int TQlist::AddQitem(TQuestionType aQuestionType, const QString &aTitle) {
    return appendItem(new TQitem(FPanelMain, aQuestionType, aTitle), aTitle);
}

int TQlist::appendItem(TQitem *aItem, const QString &aName) {
    FQItems.append(Entry{aName, aItem});
    AdjustPanelMainHeight();
    // Below every earlier item, so the section keeps the order of adding.
    FPanelMain->setChildTop(aItem, Checked::sub(FPanelMain->panelHeight(), 10));
    return int(FQItems.size()) - 1;
}

QString TQlist::Title() const {
    return FPanelMain->headerText();
}

void TQlist::setTitle(const QString &aTitle) {
    FPanelMain->setHeaderText(aTitle);
}

int TQlist::itemCount() const {
    return Checked::count(std::size_t(FQItems.size()));
}

TQitem *TQlist::item(int index) const {
    if (index < 0 || index >= FQItems.size())
        throw RangeError(QStringLiteral("Item index %1 is outside the section of %2 items.")
                             .arg(index)
                             .arg(FQItems.size()));
    return FQItems[index].item;
}

QString TQlist::itemName(int index) const {
    if (index < 0 || index >= FQItems.size())
        throw RangeError(QStringLiteral("Item index %1 is outside the section of %2 items.")
                             .arg(index)
                             .arg(FQItems.size()));
    return FQItems[index].name;
}

int TQlist::panelMainHeight() const {
    return FPanelMain->height();
}

QSize TQlist::layoutWholeSection(int width) {
    for (const Entry &entry : std::as_const(FQItems)) {
        if (entry.item && entry.item->ExpandState() == pesCollapsed)
            entry.item->OnPanelClick();
    }
    FPanelMain->resize(width, FPanelMain->height());
    FPanelMain->ensureLayout();
    AdjustPanelMainHeight();
    FPanelMain->ensureLayout();
    return FPanelMain->size();
}

void TQlist::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    syncPanelWidth();
}

bool TQlist::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Resize)
        syncPanelWidth();
    return QScrollArea::viewportEvent(event);
}

// Every item is asked to fit its content again, then the main panel takes their total.
void TQlist::AdjustPanelMainHeight() {
    ScopedFlag adjusting(m_adjusting);
    qint32 sum = 0;
    for (const Entry &entry : std::as_const(FQItems)) {
        if (!entry.item)
            continue;
        entry.item->AdjustPanelHeight();
        sum = Checked::add(sum, entry.item->height());
    }
    FPanelMain->setPanelHeight(Checked::add(sum, kPanelMainExtraHeight));
}

// When an item changes height on its own (folded, unfolded, an answer's comment shown), the main
// panel follows, so that nothing is cut off at its bottom.
void TQlist::followItemHeights() {
    if (m_adjusting || FQItems.isEmpty())
        return;
    qint32 sum = 0;
    for (const Entry &entry : std::as_const(FQItems)) {
        if (entry.item)
            sum = Checked::add(sum, entry.item->height());
    }
    const qint32 height = Checked::add(sum, kPanelMainExtraHeight);
    if (height != FPanelMain->panelHeight())
        FPanelMain->setPanelHeight(height);
}

void TQlist::showEvent(QShowEvent *event) {
    QScrollArea::showEvent(event);
    syncPanelWidth();
}

// The main panel is as wide as the visible area; a hidden list keeps the width it was given
// (at construction, or by layoutWholeSection for an export).
void TQlist::syncPanelWidth() {
    if (!isVisible())
        return;
    const int width = viewport()->width();
    if (width > 0 && width != FPanelMain->width())
        FPanelMain->resize(width, FPanelMain->height());
}

int TQlist::estimatedViewportWidth() const {
    const int frame = 2 * frameWidth();
    const int panelHeight = FPanelMain ? FPanelMain->height() : kInitialPanelMainHeight;
    const bool scrollBar = panelHeight > height() - frame;
    const int bar = scrollBar ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    return qMax(1, width() - frame - bar);
}
