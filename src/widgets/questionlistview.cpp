#include "questionlistview.h"

#include "checkedint.h"
#include "colors.h"
#include "databasesource.h"
#include "errorreporting.h"
#include "foldablepanel.h"
#include "fonts.h"
#include "htmltext.h"
#include "questionbank.h"
#include "questionitemview.h"

#include <QEvent>

#include <QKeyEvent>
#include <QLayout>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace {
constexpr int kInitialPanelMainHeight = 1034;
constexpr int kPanelMainExtraHeight = 100;
constexpr int kSectionHeaderFontSize = 16;
// The section's size in the default main window, so that items added before the window lays
// it out are already laid out at the width they will be shown at.
constexpr QSize kDefaultSectionSize(464, 822);
} // namespace

TQlist::BuildScope::BuildScope(TQlist &section)
    : m_section(section) {
    if (m_section.m_buildDepth == 0) {
        m_section.m_builtHeights = m_section.m_shownHeights;
        m_section.m_panelMain->holdLayout();
    }
    ++m_section.m_buildDepth;
}

TQlist::BuildScope::~BuildScope() {
    // Conditions are weighed once for all the questions added, not once per question; still in
    // the scope, so that the fit below follows what they hid.
    bool conditionsChanged = false;
    if (m_section.m_buildDepth == 1 && std::exchange(m_section.m_conditionsOnScopeEnd, false))
        ErrorReporting::guarded(
            [&] { conditionsChanged = m_section.applyConditions(m_section.m_firstAdded); });
    if (--m_section.m_buildDepth > 0)
        return;
    // appendItem checked the sums this fit takes, so it can fail only on a height changed since.
    // Questions added at the end are fitted alone; what the conditions hid may be anywhere.
    if (std::exchange(m_section.m_fitOnScopeEnd, false)) {
        ErrorReporting::guarded([this, conditionsChanged] {
            if (conditionsChanged)
                m_section.AdjustPanelMainHeight();
            else
                m_section.fitAddedItems();
        });
    }
    m_section.m_firstAdded = -1;
    m_section.m_panelMain->releaseLayout();
}

TQlist::TQlist(QWidget *aOwner, const QString &aTitle)
    : QScrollArea(aOwner) {
    setUp(aTitle);
}

TQlist::TQlist(QWidget *aOwner, const SectionData &aSection)
    : QScrollArea(aOwner) {
    setUp(aSection.title);
    {
        BuildScope scope(*this);
        for (const QuestionData &question : aSection.questions)
            appendItem(new TQitem(m_panelMain, question), question);
    }
    m_section = aSection;
}

void TQlist::setUp(const QString &title) {
    m_section.title = title;
    resize(kDefaultSectionSize);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(true);
    setWidgetResizable(false);

    m_panelMain = new FoldablePanel;
    m_panelMain->setHeaderText(title);
    m_panelMain->setHeaderFont(
        Fonts::font(QStringLiteral("Segoe UI Semibold"), kSectionHeaderFontSize, true));
    m_panelMain->setHeaderFontColor(Colors::toQColor(Colors::clWhite));
    m_panelMain->setHeaderFillColor(Colors::toQColor(Colors::clBlue));
    m_panelMain->setFooterText(QStringLiteral("Footer"));
    m_panelMain->setFooterFont(Fonts::font(QStringLiteral("Segoe UI"), 11, false));
    m_panelMain->setFooterFontColor(Colors::toQColor(Colors::clWindowText));
    m_panelMain->setFooterFillColor(Colors::toQColor(Colors::clFooterGrey));
    m_panelMain->setFooterVisible(false);
    m_panelMain->resize(estimatedViewportWidth(), kInitialPanelMainHeight);
    m_panelMain->setPanelHeight(kInitialPanelMainHeight);
    setWidget(m_panelMain);
    connect(m_panelMain, &FoldablePanel::childrenRestacked, this, [this](int fromIndex) {
        ErrorReporting::guarded([this, fromIndex] { followItemHeights(fromIndex); });
    });
}

TQlist::~TQlist() {
    disconnect(m_panelMain, nullptr, this, nullptr);
    for (const Entry &entry : std::as_const(m_items))
        delete entry.item.data();
    m_items.clear();
}

void TQlist::setConnection(DatabaseConnection *aConnection) {
    if (aConnection == m_connection)
        return;
    m_connection = aConnection;
    m_databaseSource.reset(aConnection ? new DatabaseSource(*aConnection) : nullptr);
    // Described by its source even before a question is added.
    m_section.sourceKind = source().kind();
    m_section.sourceLocation = source().location();
}

void TQlist::setSource(QuestionSource *source) {
    m_source = source;
    m_section.sourceKind = this->source().kind();
    m_section.sourceLocation = this->source().location();
}

QuestionSource &TQlist::source() const {
    if (m_source)
        return *m_source;
    if (m_databaseSource)
        return *m_databaseSource;
    return QuestionBank::instance();
}

int TQlist::AddQitem(qint32 aQID, TQroleSet aQroleSet) {
    BuildScope scope(*this);
    // One source serves the whole add, whatever happens to the properties meanwhile.
    QuestionSource &from = source();
    DatabaseConnection *connection =
        m_databaseSource && &from == m_databaseSource.get() ? m_connection : nullptr;
    // The section was asked for these roles from this source, whether or not the id is found.
    m_section.roleSet = aQroleSet;
    m_section.sourceKind = from.kind();
    m_section.sourceLocation = from.location();
    const std::optional<QuestionData> question =
        loadQuestion(from, aQID, aQroleSet, Checked::add(questionCount(), 1));
    if (!question)
        return -1;
    auto *item = new TQitem(m_panelMain, *question);
    item->setConnection(connection);
    return appendItem(item, *question);
}

int TQlist::AddQitem(TQuestionType aQuestionType, const QString &aTitle) {
    BuildScope scope(*this);
    const QuestionData question = bareQuestion(aQuestionType, aTitle);
    return appendItem(new TQitem(m_panelMain, question), question);
}

int TQlist::appendQuestion(const QuestionData &question) {
    BuildScope scope(*this);
    return appendItem(new TQitem(m_panelMain, question), question);
}

// The item stacked itself below every earlier one, so the section keeps the order of adding. The
// section is fitted when the scope ends; a height it could not hold fails here, at its add.
int TQlist::appendItem(TQitem *aItem, const QuestionData &question) {
    Q_ASSERT(m_buildDepth > 0);
    aItem->setZoom(m_zoomPercent / 100.0);
    if (m_firstAdded < 0)
        m_firstAdded = int(m_items.size());
    m_items.append(Entry{question.title, aItem});
    m_section.questions.append(question);
    connect(aItem, &TQitem::answerChosen, this,
            [this] { ErrorReporting::guarded([this] { showQuestionsOnTheirConditions(); }); });
    m_hasConditions = m_hasConditions || question.enableWhen.isConditional();
    m_conditionsOnScopeEnd = m_conditionsOnScopeEnd || m_hasConditions;
    m_fitOnScopeEnd = true;
    m_builtHeights = Checked::add(m_builtHeights, aItem->height());
    Checked::add(m_builtHeights, kPanelMainExtraHeight);
    emit sectionChanged();
    return int(m_items.size()) - 1;
}

void TQlist::setBottomMargin(int height) {
    m_bottomMargin = qMax(0, height);
    setViewportMargins(0, 0, 0, m_bottomMargin);
}

QString TQlist::Title() const {
    return m_panelMain->headerText();
}

void TQlist::setTitle(const QString &aTitle) {
    m_panelMain->setHeaderText(aTitle);
    // Exports and printouts read the title from the section's data.
    m_section.title = aTitle;
}

int TQlist::itemCount() const {
    return Checked::count(std::size_t(m_items.size()));
}

int TQlist::questionCount() const {
    return Checked::count(std::size_t(::questionCount(m_section)));
}

void TQlist::showQuestionsOnTheirConditions() {
    if (!applyConditions() || m_buildDepth > 0)
        return;
    m_panelMain->ensureLayout();
    followItemHeights();
    emit questionsShownChanged();
}

// Whether any question was shown or hidden; with addedFrom, whether any before the entries added
// from that index on was. Questions only added since the last pass chose no answer: they change
// no one's conditions, and only their own need weighing against the answers of that pass.
bool TQlist::applyConditions(int addedFrom) {
    if (!m_hasConditions)
        return false;
    const auto chosenAnswer = [this](qint32 QID) { return m_answerOf.value(QID); };
    if (addedFrom >= 0 && m_answersWeighed) {
        for (qsizetype i = addedFrom; i < m_items.size(); ++i) {
            ++m_entriesVisited;
            TQitem *item = m_items.at(i).item;
            const EnableRule &rule = m_section.questions.at(i).enableWhen;
            if (item && rule.isConditional())
                m_panelMain->setChildHidden(item, !rule.holds(chosenAnswer));
        }
        return false;
    }
    // A question hidden on its conditions hides those that look at its answer in turn: repeat
    // until nothing changes, at most once for each question. Held, the section is placed once
    // for all of them rather than once for each question shown.
    m_panelMain->holdLayout();
    const auto release = qScopeGuard([this] { m_panelMain->releaseLayout(); });
    bool changed = false;
    for (qsizetype pass = 0; pass <= m_items.size(); ++pass) {
        // The answer of the first shown question with that id, looked up once per pass.
        m_answerOf.clear();
        m_entriesVisited += 2 * m_items.size();
        for (const Entry &entry : std::as_const(m_items)) {
            const TQitem *item = entry.item;
            if (!item || item->isHidden())
                continue;
            const int chosen = item->chosenAnswer();
            if (chosen >= 0 && item->answers() && !m_answerOf.value(item->question().QID))
                m_answerOf.insert(item->question().QID,
                                  item->answers()->items().value(chosen).DataInteger);
        }
        bool changedNow = false;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            TQitem *item = m_items.at(i).item;
            const EnableRule &rule = m_section.questions.at(i).enableWhen;
            if (!item || !rule.isConditional())
                continue;
            const bool shown = rule.holds(chosenAnswer);
            if (item->isHidden() == shown) {
                item->setHidden(!shown);
                changedNow = true;
            }
        }
        changed = changed || changedNow;
        if (!changedNow)
            break;
    }
    m_answersWeighed = true;
    return changed;
}

TQitem *TQlist::item(int index) const {
    if (index < 0 || index >= m_items.size())
        throw RangeError(QStringLiteral("Item index %1 is outside the section of %2 items.")
                             .arg(index)
                             .arg(m_items.size()));
    return m_items[index].item;
}

QString TQlist::itemName(int index) const {
    if (index < 0 || index >= m_items.size())
        throw RangeError(QStringLiteral("Item index %1 is outside the section of %2 items.")
                             .arg(index)
                             .arg(m_items.size()));
    return m_items[index].name;
}

int TQlist::panelMainHeight() const {
    return m_panelMain->height();
}

QSize TQlist::layoutWholeSection(int width) {
    {
        BuildScope scope(*this);
        for (const Entry &entry : std::as_const(m_items)) {
            if (entry.item && entry.item->ExpandState() == pesCollapsed)
                entry.item->toggle();
        }
    }
    // All of the section is drawn next: each text draws from the document this layout makes
    // instead of parsing and laying out its text again.
    for (HtmlText *text : m_panelMain->findChildren<HtmlText *>())
        text->keepDocument();
    m_panelMain->resize(width, m_panelMain->height());
    m_panelMain->ensureLayout();
    AdjustPanelMainHeight();
    m_panelMain->ensureLayout();
    return m_panelMain->size();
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

void TQlist::setAllExpanded(bool expanded) {
    BuildScope scope(*this);
    for (const Entry &entry : std::as_const(m_items)) {
        if (entry.item && (entry.item->ExpandState() == pesExpanded) != expanded)
            entry.item->toggle();
    }
}

QList<int> TQlist::zoomSteps() {
    return {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
}

void TQlist::setZoomPercent(int percent) {
    percent = qBound(zoomSteps().first(), percent, zoomSteps().last());
    if (percent == m_zoomPercent)
        return;
    // The reader stays at the same place of the section.
    const qreal along = verticalScrollBar()->maximum() > 0
                            ? qreal(verticalScrollBar()->value()) / verticalScrollBar()->maximum()
                            : 0;
    m_zoomPercent = percent;
    const qreal zoom = percent / 100.0;
    m_panelMain->setHeaderFont(Fonts::font(QStringLiteral("Segoe UI Semibold"),
                                           qRound(kSectionHeaderFontSize * zoom), true));
    {
        BuildScope scope(*this);
        for (const Entry &entry : std::as_const(m_items)) {
            if (entry.item)
                entry.item->setZoom(zoom);
        }
    }
    AdjustPanelMainHeight();
    m_panelMain->ensureLayout();
    verticalScrollBar()->setValue(qRound(along * verticalScrollBar()->maximum()));
    emit zoomChanged(percent);
}

int TQlist::zoomStepFrom(int percent, int steps) {
    const QList<int> all = zoomSteps();
    // The first step at or above percent, then as many steps on as asked.
    qsizetype at = std::lower_bound(all.cbegin(), all.cend(), percent) - all.cbegin();
    if (steps < 0 || (at < all.size() && all[at] == percent))
        at += steps;
    else
        at += steps - 1;
    return all[qBound<qsizetype>(0, at, all.size() - 1)];
}

void TQlist::zoomIn() {
    setZoomPercent(zoomStepFrom(m_zoomPercent, 1));
}

void TQlist::zoomOut() {
    setZoomPercent(zoomStepFrom(m_zoomPercent, -1));
}

void TQlist::wheelEvent(QWheelEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    ErrorReporting::guarded([this, event] {
        // One notch (120) is one step; a touchpad's small turns add up to one.
        m_wheelZoomDelta += event->angleDelta().y();
        while (m_wheelZoomDelta >= 120) {
            m_wheelZoomDelta -= 120;
            zoomIn();
        }
        while (m_wheelZoomDelta <= -120) {
            m_wheelZoomDelta += 120;
            zoomOut();
        }
    });
}

void TQlist::keyPressEvent(QKeyEvent *event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        verticalScrollBar()->triggerAction(event->key() == Qt::Key_Home
                                               ? QAbstractSlider::SliderToMinimum
                                               : QAbstractSlider::SliderToMaximum);
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

// Every item is asked to fit its content again, then the main panel takes their total.
void TQlist::AdjustPanelMainHeight() {
    const QScopedValueRollback adjusting(m_adjusting, true);
    for (const Entry &entry : std::as_const(m_items)) {
        ++m_entriesVisited;
        if (entry.item)
            entry.item->AdjustPanelHeight();
    }
    countHeightsFrom(0);
    m_panelMain->setPanelHeight(Checked::add(m_shownHeights, kPanelMainExtraHeight));
}

// The items added in the scope ending are fitted, and the main panel takes the total: the
// earlier items were fitted when they were added and followed since.
void TQlist::fitAddedItems() {
    const QScopedValueRollback adjusting(m_adjusting, true);
    const int first = m_firstAdded < 0 ? int(m_items.size()) : m_firstAdded;
    for (qsizetype i = first; i < m_items.size(); ++i) {
        ++m_entriesVisited;
        if (TQitem *item = m_items[i].item)
            item->AdjustPanelHeight();
    }
    countHeightsFrom(first);
    m_panelMain->setPanelHeight(Checked::add(m_shownHeights, kPanelMainExtraHeight));
}

// The running sum of the shown items' heights takes the entries from index on as they are now.
void TQlist::countHeightsFrom(int index) {
    qint32 sum = m_shownHeights;
    for (qsizetype i = qMax(0, index); i < m_items.size(); ++i) {
        ++m_entriesVisited;
        Entry &entry = m_items[i];
        const qint32 height = entry.item && !entry.item->isHidden() ? entry.item->height() : 0;
        sum = Checked::add(Checked::sub(sum, entry.counted), height);
        entry.counted = height;
    }
    m_shownHeights = sum;
}

// When an item changes height on its own (folded, unfolded, an answer's comment shown), the main
// panel follows, so that nothing is cut off at its bottom. The main panel's stack holds the items
// in the order of m_items (less those deleted), and placed those from fromIndex on: the others
// kept their heights. Any other widget stacked there moves the items down the stack.
void TQlist::followItemHeights(int fromIndex) {
    if (m_adjusting || m_items.isEmpty())
        return;
    const qsizetype others = m_panelMain->layout()->count() - m_items.size();
    countHeightsFrom(int(fromIndex - qMax<qsizetype>(0, others)));
    const qint32 height = Checked::add(m_shownHeights, kPanelMainExtraHeight);
    if (height != m_panelMain->panelHeight())
        m_panelMain->setPanelHeight(height);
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
    if (width > 0 && width != m_panelMain->width())
        m_panelMain->resize(width, m_panelMain->height());
}

int TQlist::estimatedViewportWidth() const {
    const int frame = 2 * frameWidth();
    const int panelHeight = m_panelMain ? m_panelMain->height() : kInitialPanelMainHeight;
    const bool scrollBar = panelHeight > height() - frame - m_bottomMargin;
    const int bar = scrollBar ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    return qMax(1, width() - frame - bar);
}
