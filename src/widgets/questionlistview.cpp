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
#include "sectioncanvas.h"

#include <QApplication>
#include <QElapsedTimer>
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
// Built in sight: views are built a screen around what is in sight, and released past three.
constexpr int kBuiltScreens = 1;
constexpr int kKeptScreens = 3;
// Before any height is measured.
constexpr qint32 kFirstQuestionEstimate = 300;
constexpr qint32 kFirstHeadingEstimate = 60;
// Heights are measured while the reader reads, in slices short enough to go unnoticed.
constexpr int kMeasureSliceMs = 12;
constexpr int kScrollStep = 20;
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
    const bool range = std::exchange(m_section.m_rangeOnScopeEnd, false);
    // Once for all the questions the scope added: whoever describes the section does it once.
    const bool changed = std::exchange(m_section.m_changedOnScopeEnd, false);
    if (std::exchange(m_section.m_placeOnScopeEnd, false))
        ErrorReporting::guarded([this] { m_section.placeInSight(); });
    else if (range)
        m_section.updateScrollRange();
    if (changed)
        emit m_section.sectionChanged();
}

TQlist::TQlist(QWidget *aOwner, const QString &aTitle)
    : QScrollArea(aOwner) {
    setUp(aTitle);
}

TQlist::TQlist(QWidget *aOwner, const SectionData &aSection, BuildPolicy policy)
    : QScrollArea(aOwner) {
    setBuildPolicy(policy);
    setUp(aSection.title);
    {
        BuildScope scope(*this);
        if (aSection.questions.size() > kAllBuiltLimit && !m_buildsEveryItem)
            enterInSight();
        for (const QuestionData &question : aSection.questions) {
            if (m_inSight)
                appendEntry(question, nullptr);
            else
                appendItem(new TQitem(m_panelMain, question), question);
        }
    }
    m_section = aSection;
    m_questionCount = Checked::count(std::size_t(::questionCount(m_section)));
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
    m_measureTimer.setSingleShot(true);
    m_measureTimer.setInterval(0);
    connect(&m_measureTimer, &QTimer::timeout, this,
            [this] { ErrorReporting::guarded([this] { measureSome(); }); });
}

TQlist::~TQlist() {
    disconnect(m_panelMain, nullptr, this, nullptr);
    if (m_inSight) {
        disconnect(qApp, nullptr, this, nullptr);
        for (const Entry &entry : std::as_const(m_items)) {
            if (entry.item)
                entry.item->removeEventFilter(this);
        }
        for (const Entry &entry : std::as_const(m_items))
            delete entry.item.data();
        m_items.clear();
        return;
    }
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
    if (!m_inSight && !m_buildsEveryItem && m_items.size() >= kAllBuiltLimit)
        enterInSight();
    if (m_inSight)
        return appendEntry(*question, connection);
    auto *item = new TQitem(m_panelMain, *question);
    item->setConnection(connection);
    return appendItem(item, *question);
}

int TQlist::AddQitem(TQuestionType aQuestionType, const QString &aTitle) {
    return appendQuestion(bareQuestion(aQuestionType, aTitle));
}

int TQlist::appendQuestion(const QuestionData &question) {
    BuildScope scope(*this);
    if (!m_inSight && !m_buildsEveryItem && m_items.size() >= kAllBuiltLimit)
        enterInSight();
    if (m_inSight)
        return appendEntry(question, nullptr);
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
    m_questionCount += question.heading ? 0 : 1;
    connectItem(aItem, int(m_items.size()) - 1);
    m_hasConditions = m_hasConditions || question.enableWhen.isConditional();
    m_conditionsOnScopeEnd = m_conditionsOnScopeEnd || m_hasConditions;
    m_fitOnScopeEnd = true;
    m_builtHeights = Checked::add(m_builtHeights, aItem->height());
    Checked::add(m_builtHeights, kPanelMainExtraHeight);
    m_changedOnScopeEnd = true;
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
    return m_questionCount;
}

void TQlist::showQuestionsOnTheirConditions() {
    if (!applyConditions() || m_buildDepth > 0)
        return;
    if (m_inSight) {
        placeInSight();
        emit questionsShownChanged();
        return;
    }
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
            const EnableRule &rule = m_section.questions.at(i).enableWhen;
            if (rule.isConditional())
                setEntryShown(i, rule.holds(chosenAnswer), true);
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
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const Entry &entry = m_items.at(i);
            const TQitem *item = entry.item;
            if (item ? item->isHidden() : !m_inSight || entry.hidden)
                continue;
            const int chosen = item ? item->chosenAnswer() : entry.chosen;
            const qint32 QID = m_section.questions.at(i).record.QID;
            if (chosen < 0 || m_answerOf.value(QID))
                continue;
            if (item && item->answers())
                m_answerOf.insert(QID, item->answers()->items().value(chosen).DataInteger);
            else if (!item)
                m_answerOf.insert(QID, m_section.questions.at(i).answers.value(chosen).DataInteger);
        }
        bool changedNow = false;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const EnableRule &rule = m_section.questions.at(i).enableWhen;
            if (!rule.isConditional() || (!m_inSight && !m_items.at(i).item))
                continue;
            const bool shown = rule.holds(chosenAnswer);
            if (isItemShown(int(i)) != shown) {
                setEntryShown(i, shown, false);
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
    if (m_inSight && !m_items[index].item) {
        // Built on request: the view the caller holds stays until the event loop runs.
        // Placed where its entry lies; the views below follow its height when the event loop
        // runs, so that a caller going through many entries does not place them each time.
        auto *self = const_cast<TQlist *>(this);
        TQitem *built = self->buildEntry(index);
        self->m_pinned.insert(index);
        self->unpinLater();
        return built;
    }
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
    if (m_inSight)
        return int(qMin<qint64>(std::numeric_limits<int>::max(),
                                m_heights.total() + kPanelMainExtraHeight));
    return m_panelMain->height();
}

QSize TQlist::layoutWholeSection(int width) {
    if (m_inSight)
        throw BrivaneError(tr("A section of %1 entries is not laid out whole on screen; it is "
                              "drawn from its data.")
                               .arg(m_items.size()));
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
    if (m_inSight) {
        for (qsizetype i = 0; i < m_items.size(); ++i)
            setItemExpanded(int(i), expanded);
        return;
    }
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
    const int previousPercent = std::exchange(m_zoomPercent, percent);
    const qreal zoom = percent / 100.0;
    m_panelMain->setHeaderFont(Fonts::font(QStringLiteral("Segoe UI Semibold"),
                                           qRound(kSectionHeaderFontSize * zoom), true));
    {
        BuildScope scope(*this);
        for (const Entry &entry : std::as_const(m_items)) {
            if (entry.item)
                entry.item->setZoom(zoom);
        }
        if (m_inSight) {
            // Heights not measured at this zoom are estimated from those of the last until
            // measured again.
            const qreal ratio = zoom / (previousPercent / 100.0);
            QList<qint32> heights;
            heights.reserve(m_items.size());
            m_foldedHeight = qRound(m_foldedHeight * ratio);
            for (Entry &entry : m_items) {
                if (!entry.item) {
                    entry.unfoldedHeight = qRound(entry.unfoldedHeight * ratio);
                    entry.measured = false;
                }
                heights.append(entryHeight(entry));
            }
            m_questionEstimate = qRound(m_questionEstimate * ratio);
            m_headingEstimate = qRound(m_headingEstimate * ratio);
            m_heights.assign(heights);
            m_measureFrom = 0;
            m_placeOnScopeEnd = true;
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
    if (m_inSight) {
        placeInSight();
        return;
    }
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
    if (m_inSight) {
        placeInSight();
        return;
    }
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
    if (m_inSight || m_adjusting || m_items.isEmpty())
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
    if (m_inSight) {
        placeInSight();
        return;
    }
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

// Each entry tells the section of the reader's choices, by its index.
int TQlist::connectItem(TQitem *item, int index) {
    connect(item, &TQitem::answerChosen, this, [this, index] {
        ErrorReporting::guarded([this, index] {
            if (m_inSight && m_items[index].item)
                m_items[index].chosen = m_items[index].item->chosenAnswer();
            showQuestionsOnTheirConditions();
        });
        emit answerChosen(index);
    });
    return index;
}

void TQlist::setEntryShown(qsizetype index, bool shown, bool added) {
    Entry &entry = m_items[index];
    if (!m_inSight) {
        if (!entry.item)
            return;
        if (added)
            m_panelMain->setChildHidden(entry.item, !shown);
        else
            entry.item->setHidden(!shown);
        return;
    }
    entry.hidden = !shown;
    if (entry.item)
        entry.item->setHidden(!shown);
    countEntry(int(index), entryHeight(entry));
}

bool TQlist::heightsMeasured() const {
    return !m_inSight || std::all_of(m_items.cbegin(), m_items.cend(), [](const Entry &entry) {
        return entry.measured || entry.item;
    });
}

void TQlist::holdMeasuring(bool hold) {
    m_measuringHeld = hold;
    if (!hold && m_inSight && m_measureFrom < m_items.size())
        m_measureTimer.start();
}

TQitem *TQlist::builtItem(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index].item.data() : nullptr;
}

int TQlist::builtItemCount() const {
    if (m_inSight)
        return int(m_built.size());
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
                             [](const Entry &entry) { return entry.item; }));
}

int TQlist::indexOfItem(const QWidget *widget) const {
    const QWidget *parent = m_inSight ? static_cast<QWidget *>(m_canvas) : m_panelMain;
    while (widget && widget->parentWidget() != parent)
        widget = widget->parentWidget();
    if (!widget)
        return -1;
    if (m_inSight) {
        for (int index : m_built) {
            if (m_items[index].item == widget)
                return index;
        }
        return -1;
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].item == widget)
            return int(i);
    }
    return -1;
}

const QuestionData &TQlist::question(int index) const {
    if (index < 0 || index >= m_section.questions.size())
        throw RangeError(QStringLiteral("Item index %1 is outside the section of %2 items.")
                             .arg(index)
                             .arg(m_section.questions.size()));
    return m_section.questions[index];
}

bool TQlist::isItemExpanded(int index) const {
    question(index);
    const Entry &entry = m_items[index];
    return entry.item ? entry.item->isExpanded() : entry.expanded;
}

void TQlist::setItemExpanded(int index, bool expanded) {
    if (question(index).heading || isItemExpanded(index) == expanded)
        return;
    Entry &entry = m_items[index];
    if (entry.item) {
        entry.item->toggle();
        return;
    }
    if (!m_inSight)
        return;
    entry.expanded = expanded;
    countEntry(index, entryHeight(entry));
    if (m_buildDepth > 0)
        m_placeOnScopeEnd = true;
    else
        placeInSight();
}

int TQlist::chosenAnswer(int index) const {
    question(index);
    const Entry &entry = m_items[index];
    return entry.item ? entry.item->chosenAnswer() : entry.chosen;
}

void TQlist::chooseAnswer(int index, int answer) {
    const QuestionData &asked = question(index);
    Entry &entry = m_items[index];
    if (entry.item) {
        entry.item->chooseAnswer(answer);
        return;
    }
    if (!m_inSight || asked.type != qtRadio)
        return;
    const int chosen = answer >= 0 && answer < asked.answers.size() ? answer : -1;
    if (chosen == entry.chosen)
        return;
    // The answer's comment changes the entry's height: measured again when next needed.
    entry.chosen = chosen;
    entry.measured = false;
    m_measureFrom = qMin<qsizetype>(m_measureFrom, index);
    showQuestionsOnTheirConditions();
    m_measureTimer.start();
    emit answerChosen(index);
}

bool TQlist::isItemShown(int index) const {
    question(index);
    const Entry &entry = m_items[index];
    return entry.item ? !entry.item->isHidden() : m_inSight && !entry.hidden;
}

QRect TQlist::itemRect(int index) const {
    question(index);
    if (!m_inSight) {
        const TQitem *item = m_items[index].item;
        return item ? item->geometry() : QRect();
    }
    const qint64 top = m_panelMain->headerHeight() + m_heights.before(index);
    return QRect(0, int(qMin<qint64>(std::numeric_limits<int>::max(), top)), sectionWidth(),
                 m_heights.at(index));
}

int TQlist::indexAt(int depth) const {
    if (m_inSight) {
        const qsizetype index = m_heights.indexAt(qint64(depth) - m_panelMain->headerHeight());
        return depth < m_panelMain->headerHeight() || index >= m_items.size() ? -1 : int(index);
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const TQitem *item = m_items[i].item;
        if (item && !item->isHidden() && item->y() <= depth && depth < item->y() + item->height())
            return int(i);
    }
    return -1;
}

void TQlist::ensureItemAreaVisible(int index, const QRect &area) {
    TQitem *shown = item(index);
    const QRect within = area.isEmpty() ? QRect(0, 0, shown->width(), shown->headerHeight()) : area;
    if (!m_inSight) {
        m_panelMain->ensureLayout();
        const QPoint center = shown->mapTo(m_panelMain, within.center());
        ensureVisible(center.x(), center.y(), 20, within.height() / 2 + 40);
        return;
    }
    // The views built around it measure heights that were estimates, which can move it again:
    // round again until it stays.
    QScrollBar *bar = verticalScrollBar();
    const int room = 40;
    for (int round = 0; round < 4; ++round) {
        const qint64 top = itemRect(index).top() + within.top();
        const qint64 bottom = top + within.height();
        const int seen = viewport()->height();
        if (round > 0 && top >= bar->value() && qMin(bottom, top + seen) <= bar->value() + seen)
            break;
        qint64 value = bar->value();
        if (bottom + room > value + seen)
            value = bottom + room - seen;
        if (top - room < value)
            value = top - room;
        bar->setValue(int(qBound(qint64(0), value, qint64(bar->maximum()))));
        placeInSight();
    }
}

// From here on, only the views in sight are built: the views built so far give their state and
// heights to their entries and go; the main panel leaves the scroll area, which no longer sizes
// it, and covers what is in sight.
void TQlist::enterInSight() {
    if (m_inSight)
        return;
    m_inSight = true;
    m_panelMain->ensureLayout();
    QList<qint32> heights;
    heights.reserve(m_items.size());
    for (Entry &entry : m_items) {
        if (TQitem *item = entry.item) {
            entry.connection = item->Connection();
            entry.expanded = item->isExpanded();
            entry.hidden = item->isHidden();
            entry.chosen = item->chosenAnswer();
            entry.unfoldedHeight = item->panelHeight();
            entry.measured = true;
            m_foldedHeight = item->headerHeight();
            delete item;
        }
        heights.append(entryHeight(entry));
    }
    m_heightsWidth = m_panelMain->width();
    m_heights.assign(heights);
    const int scrolled = verticalScrollBar()->value();
    takeWidget();
    m_panelMain->setParent(viewport());
    m_canvas = new SectionCanvas(this, m_panelMain);
    m_canvas->show();
    m_panelMain->show();
    m_measureHost = new QWidget(this);
    m_measureHost->setAttribute(Qt::WA_DontShowOnScreen);
    m_measureHost->hide();
    verticalScrollBar()->setValue(scrolled);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        ErrorReporting::guarded([this, now] { followFocus(now); });
    });
    m_placeOnScopeEnd = true;
}

int TQlist::appendEntry(const QuestionData &question, DatabaseConnection *connection) {
    Q_ASSERT(m_buildDepth > 0);
    if (m_firstAdded < 0)
        m_firstAdded = int(m_items.size());
    Entry entry{question.title, nullptr};
    entry.connection = connection;
    entry.unfoldedHeight = estimatedHeight(question);
    m_items.append(entry);
    m_section.questions.append(question);
    m_questionCount += question.heading ? 0 : 1;
    const qint32 height = entryHeight(entry);
    m_heights.append(height);
    ++m_entriesVisited;
    // An entry added below what is built only lengthens the scroll bar.
    const qint64 top = m_panelMain->headerHeight() + m_heights.total() - height;
    if (top < verticalScrollBar()->value() + qint64(2 + kBuiltScreens) * viewport()->height())
        m_placeOnScopeEnd = true;
    else
        m_rangeOnScopeEnd = true;
    Checked::add(qint32(qMin<qint64>(std::numeric_limits<qint32>::max(), m_heights.total())),
                 kPanelMainExtraHeight);
    m_hasConditions = m_hasConditions || question.enableWhen.isConditional();
    m_conditionsOnScopeEnd = m_conditionsOnScopeEnd || m_hasConditions;
    m_measureTimer.start();
    m_changedOnScopeEnd = true;
    return int(m_items.size()) - 1;
}

qint32 TQlist::estimatedHeight(const QuestionData &question) const {
    if (question.heading)
        return m_headingEstimate > 0 ? m_headingEstimate : kFirstHeadingEstimate;
    return m_questionEstimate > 0 ? m_questionEstimate : kFirstQuestionEstimate;
}

qint32 TQlist::entryHeight(const Entry &entry) const {
    if (entry.item)
        return entry.item->isHidden() ? 0 : entry.item->height();
    if (entry.hidden)
        return 0;
    return entry.expanded ? entry.unfoldedHeight : m_foldedHeight;
}

// An entry's height changed: what lies below it moves, and what is in sight stays in sight when
// the change is above it.
void TQlist::countEntry(int index, qint32 height) {
    const qint32 before = m_heights.at(index);
    if (height == before)
        return;
    const qint64 top = m_panelMain->headerHeight() + m_heights.before(index);
    if (top + before <= verticalScrollBar()->value() && index < m_heights.size())
        m_scrollShift += height - before;
    m_heights.set(index, height);
    m_placeAgain = true;
}

TQitem *TQlist::buildEntry(int index) {
    Entry &entry = m_items[index];
    if (entry.item)
        return entry.item;
    // Its first show and resize place nothing yet: the caller places what is in sight.
    const QScopedValueRollback placing(m_placing, true);
    auto *item = new TQitem(m_canvas, m_section.questions.at(index));
    // A section read before holds no connection per entry: the section's database is theirs.
    item->setConnection(entry.connection                      ? entry.connection
                        : &source() == m_databaseSource.get() ? m_connection
                                                              : nullptr);
    item->setZoom(m_zoomPercent / 100.0);
    if (entry.chosen >= 0)
        item->chooseAnswer(entry.chosen);
    if (!entry.expanded)
        item->toggle();
    entry.item = item;
    m_built.insert(index);
    connectItem(item, index);
    item->installEventFilter(this);
    entry.unfoldedHeight = item->panelHeight();
    entry.measured = true;
    m_foldedHeight = item->headerHeight();
    item->setGeometry(0, itemRect(index).top() - m_canvas->y(), sectionWidth(), item->height());
    item->setVisible(!entry.hidden);
    countEntry(index, entryHeight(entry));
    emit itemBuilt(index);
    return item;
}

void TQlist::releaseEntry(int index) {
    Entry &entry = m_items[index];
    TQitem *item = entry.item;
    m_built.erase(index);
    if (!item)
        return;
    entry.expanded = item->isExpanded();
    entry.chosen = item->chosenAnswer();
    entry.hidden = item->isHidden();
    entry.unfoldedHeight = item->panelHeight();
    item->removeEventFilter(this);
    disconnect(item, nullptr, this, nullptr);
    entry.item = nullptr;
    delete item;
}

void TQlist::unpinLater() {
    if (std::exchange(m_unpinQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_unpinQueued = false;
        m_pinned.clear();
        ErrorReporting::guarded([this] { placeInSight(); });
    });
}

int TQlist::sectionWidth() const {
    return isVisible() ? qMax(1, viewport()->width()) : m_panelMain->width();
}

// Places the views in sight, building those that came into sight; the heights that building
// measures can move what is in sight, so it goes round until nothing moves.
void TQlist::placeInSight() {
    if (!m_inSight)
        return;
    if (m_buildDepth > 0) {
        m_placeOnScopeEnd = true;
        return;
    }
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    const QScopedValueRollback placing(m_placing, true);
    // A reader at the end stays at the end while the heights there are measured.
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    for (int pass = 0; pass < 8; ++pass) {
        m_placeAgain = false;
        placeOnce(pass == 0, atEnd);
        if (!m_placeAgain)
            break;
    }
}

void TQlist::placeOnce(bool mayRelease, bool atEnd) {
    const int width = sectionWidth();
    if (width != m_heightsWidth) {
        // Texts wrap differently: the heights not measured again are estimates.
        m_heightsWidth = width;
        for (Entry &entry : m_items)
            entry.measured = entry.measured && entry.item;
        m_measureFrom = 0;
        m_measureTimer.start();
    }
    // Views are built at the width they are shown at.
    if (m_canvas->width() != width) {
        m_panelMain->resize(width, m_panelMain->height());
        m_canvas->resize(width, m_canvas->height());
    }
    const int top = m_panelMain->headerHeight();
    const int seen = qMax(1, viewport()->height());
    QScrollBar *bar = verticalScrollBar();
    const qint64 total = m_heights.total() + kPanelMainExtraHeight;
    updateScrollRange();
    if (atEnd) {
        m_scrollShift = 0;
        bar->setValue(bar->maximum());
    } else if (m_scrollShift != 0) {
        const qint64 shifted = bar->value() + std::exchange(m_scrollShift, 0);
        bar->setValue(int(qBound(qint64(0), shifted, qint64(bar->maximum()))));
    }
    const qint64 scrolled = bar->value();

    // Built a screen around what is in sight.
    const qint64 buildFrom = scrolled - qint64(kBuiltScreens) * seen - top;
    const qint64 buildTo = scrolled + qint64(1 + kBuiltScreens) * seen - top;
    for (qsizetype i = m_heights.indexAt(buildFrom);
         i < m_items.size() && m_heights.before(i) < buildTo; ++i) {
        ++m_entriesVisited;
        if (!m_items[i].item && !m_items[i].hidden)
            buildEntry(int(i));
    }

    // The main panel covers what is in sight, its header while any of it is.
    const int headerShown = int(qMin<qint64>(scrolled, top));
    const int panelHeight =
        headerShown + int(qMax<qint64>(top, qMin<qint64>(seen + 1, total - scrolled)));
    m_panelMain->setPanelHeight(panelHeight);
    m_panelMain->setGeometry(0, -headerShown, width, panelHeight);
    m_canvas->setGeometry(0, top, width, qMax(0, panelHeight - top));
    const qint64 canvasDepth = qMax<qint64>(scrolled, top);
    // A view hidden until now (the section not shown yet) told no one of its new height.
    for (int index : m_built) {
        Entry &entry = m_items[index];
        if (m_heights.at(index) != entryHeight(entry)) {
            entry.unfoldedHeight = entry.item->panelHeight();
            countEntry(index, entryHeight(entry));
        }
    }
    for (int index : m_built) {
        TQitem *item = m_items[index].item;
        const qint64 y = top + m_heights.before(index) - canvasDepth;
        const QRect place(0, int(qBound(qint64(-(1 << 24)), y, qint64(1 << 24))), width,
                          item->height());
        if (item->geometry() != place)
            item->setGeometry(place);
    }

    if (!mayRelease)
        return;
    const qint64 keepFrom = scrolled - qint64(kKeptScreens) * seen - top;
    const qint64 keepTo = scrolled + qint64(1 + kKeptScreens) * seen - top;
    const QWidget *focused = QApplication::focusWidget();
    QList<int> far;
    for (int index : m_built) {
        const qint64 from = m_heights.before(index);
        const bool out = from + m_heights.at(index) < keepFrom || from > keepTo ||
                         (m_items[index].hidden && !m_items[index].item->isVisible());
        const QWidget *item = m_items[index].item;
        if (out && !m_pinned.count(index) && !(focused && item->isAncestorOf(focused)))
            far.append(index);
    }
    for (int index : far)
        releaseEntry(index);
}

void TQlist::updateScrollRange() {
    const int seen = qMax(1, viewport()->height());
    const qint64 total = m_heights.total() + kPanelMainExtraHeight;
    QScrollBar *bar = verticalScrollBar();
    const int maximum =
        int(qBound(qint64(0), total - seen, qint64(std::numeric_limits<int>::max())));
    // The scroll area lays its bars out again, queued, at each change of the range: a section
    // growing an entry at a time queued a call per entry, a hundred thousand for the event loop to
    // run after as many adds. That layout (the range's only listener) follows only whether the
    // range is empty: a range that stays empty, or not, with the value in it, changes unannounced.
    const bool sameNeed = (bar->maximum() > bar->minimum()) == (maximum > 0);
    {
        const QSignalBlocker unannounced(sameNeed && bar->value() <= maximum ? bar : nullptr);
        bar->setRange(0, maximum);
    }
    bar->setPageStep(seen);
    bar->setSingleStep(kScrollStep);
}

// Heights not measured yet are measured on a hidden view, a slice at a time, from the top.
void TQlist::measureSome() {
    if (!m_inSight || !m_measureHost || m_measuringHeld)
        return;
    QElapsedTimer slice;
    slice.start();
    m_measureHost->resize(sectionWidth(), m_measureHost->height());
    const qreal zoom = m_zoomPercent / 100.0;
    qint64 measuredQuestions = 0, questionSum = 0;
    while (m_measureFrom < m_items.size() && slice.elapsed() < kMeasureSliceMs) {
        const qsizetype index = m_measureFrom++;
        ++m_entriesVisited;
        Entry &entry = m_items[index];
        if (entry.measured || entry.item)
            continue;
        TQitem probe(m_measureHost, m_section.questions.at(index));
        probe.setZoom(zoom);
        if (entry.chosen >= 0)
            probe.chooseAnswer(entry.chosen);
        entry.unfoldedHeight = probe.panelHeight();
        entry.measured = true;
        m_foldedHeight = probe.headerHeight();
        if (!m_section.questions.at(index).heading) {
            ++measuredQuestions;
            questionSum += entry.unfoldedHeight;
        }
        countEntry(int(index), entryHeight(entry));
        QCoreApplication::removePostedEvents(&probe);
        for (QObject *child : probe.findChildren<QObject *>())
            QCoreApplication::removePostedEvents(child);
    }
    if (measuredQuestions > 0 && m_questionEstimate == 0)
        m_questionEstimate = qint32(questionSum / measuredQuestions);
    placeInSight();
    if (m_measureFrom < m_items.size())
        m_measureTimer.start();
}

// The reader moved the focus into a view: it comes into sight, with its neighbours built.
void TQlist::followFocus(QWidget *now) {
    if (!m_inSight || !now || !m_canvas->isAncestorOf(now))
        return;
    const int index = indexOfItem(now);
    if (index < 0)
        return;
    TQitem *shown = m_items[index].item;
    const QRect area(now->mapTo(shown, QPoint()), now->size());
    ensureItemAreaVisible(index, area.intersected(shown->rect()));
}

void TQlist::scrollContentsBy(int dx, int dy) {
    if (!m_inSight) {
        QScrollArea::scrollContentsBy(dx, dy);
        return;
    }
    ErrorReporting::guarded([this] { placeInSight(); });
}

// Tab and Shift+Tab go through the entries in the section's order, building the next view:
// Qt's focus chain follows the order the views were built in, and holds only those built. The
// scroll area's own following of the focus needs the panel as its widget.
bool TQlist::focusNextPrevChild(bool next) {
    if (!m_inSight)
        return QScrollArea::focusNextPrevChild(next);
    QWidget *focused = QApplication::focusWidget();
    int index = focused ? indexOfItem(focused) : -1;
    if (index < 0)
        return QWidget::focusNextPrevChild(next);
    bool moved = false;
    ErrorReporting::guarded([&] {
        const auto stops = [](const TQitem *view) {
            QList<QWidget *> found;
            for (QWidget *w = view->nextInFocusChain(); view->isAncestorOf(w);
                 w = w->nextInFocusChain()) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view) && w->isEnabled())
                    found.append(w);
            }
            return found;
        };
        QList<QWidget *> within = stops(m_items[index].item);
        qsizetype at = within.indexOf(focused);
        QWidget *target = nullptr;
        if (at >= 0 && (next ? at + 1 < within.size() : at > 0))
            target = within[next ? at + 1 : at - 1];
        for (index += next ? 1 : -1; !target && index >= 0 && index < m_items.size();
             index += next ? 1 : -1) {
            if (!isItemShown(index))
                continue;
            within = stops(item(index));
            if (!within.isEmpty())
                target = next ? within.first() : within.last();
        }
        if (target) {
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            moved = true;
        }
    });
    return moved || QWidget::focusNextPrevChild(next);
}

// A view built in sight changed height on its own (folded, unfolded, an answer's comment).
bool TQlist::eventFilter(QObject *watched, QEvent *event) {
    if (m_inSight && event->type() == QEvent::Resize) {
        if (auto *item = qobject_cast<TQitem *>(watched);
            item && item->parentWidget() == m_canvas) {
            ErrorReporting::guarded([this, item] {
                const int index = indexOfItem(item);
                if (index < 0)
                    return;
                m_items[index].unfoldedHeight = item->panelHeight();
                countEntry(index, entryHeight(m_items[index]));
                placeInSight();
            });
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
