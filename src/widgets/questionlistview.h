#pragma once

#include "questionmodel.h"
#include "runningheights.h"
#include "sectiondata.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <memory>
#include <optional>
#include <set>

class DatabaseConnection;
class DatabaseSource;
class FoldablePanel;
class QuestionSource;
class SectionCanvas;
class TQitem;

// A scrolling section of a questionnaire: one titled main panel that stacks question items top
// to bottom in the order they were added, and grows to hold them all.
//
// A section of more than kAllBuiltLimit entries builds the views of the entries in sight only,
// and a screen around them; views far out of sight are released. Each entry keeps what the
// reader did to it (folded, the answer chosen, hidden on its conditions) and the height it
// counts for (measured, or estimated until measured), so that the scroll bar, the reading state,
// find and the conditions behave as if every view were there. Use the entry functions
// (question(), isItemExpanded(), chosenAnswer()...) rather than item() to read or change many
// entries: item() builds the view it returns.
class TQlist : public QScrollArea {
    Q_OBJECT
public:
    // Held while many questions are added or changed at once (from data, a rebuild, the chosen
    // questions of a section, folding or zooming all): the panels' stacks only note what went
    // stale, and when the last scope of the section ends it is fitted and placed once. Placing it
    // after each question instead would cost a pass over the whole section each time. Every add
    // holds one; scopes nest.
    class BuildScope {
    public:
        explicit BuildScope(TQlist &section);
        ~BuildScope();
        BuildScope(const BuildScope &) = delete;
        BuildScope &operator=(const BuildScope &) = delete;

    private:
        TQlist &m_section;
    };

    // Sections of up to this many entries build every view as it is added.
    static constexpr int kAllBuiltLimit = 200;
    enum class BuildPolicy {
        InSightWhenLong, // the views in sight only, past kAllBuiltLimit entries
        EveryItem,       // every view, whatever the length (a section about to be drawn whole)
    };

    TQlist(QWidget *aOwner, const QString &aTitle);
    // A section showing questions loaded before, in their order; no source is asked.
    TQlist(QWidget *aOwner, const SectionData &aSection,
           BuildPolicy policy = BuildPolicy::InSightWhenLong);
    ~TQlist() override;

    // Looks the question up in the section's source (see source()) and appends it numbered
    // "Question <n> [<id>]". Returns the new entry's index, or -1 when the source does not know
    // the id (then nothing changes). Errors of the source or of the item pass to the caller,
    // with nothing appended.
    int AddQitem(qint32 aQID, TQroleSet aQroleSet);
    // Appends a bare item of the given type, titled aTitle unchanged. Returns its index.
    int AddQitem(TQuestionType aQuestionType, const QString &aTitle);
    // Appends a question loaded before, as it is; no source is asked. Added once the list is
    // shown, it is laid out at the width it is shown at, as AddQitem lays out its questions.
    // Returns its index.
    int appendQuestion(const QuestionData &question);

    QString Title() const;
    void setTitle(const QString &aTitle);
    // The chosen ids the source did not hold, for whoever describes the section.
    void setMissingIds(const QList<qint32> &ids) { m_section.missingIds = ids; }
    // Not owned. Each add uses the connection held at that moment.
    DatabaseConnection *Connection() const { return m_connection; }
    void setConnection(DatabaseConnection *aConnection);

    // Where the adds read their questions: the source given to setSource(), else the database
    // of the connection held, else the compiled-in bank.
    QuestionSource &source() const;
    // Not owned; nullptr goes back to the connection or the bank.
    void setSource(QuestionSource *source);

    // The questions shown, as their source delivered them, with the section's title, roles and
    // source: what exports and printouts are made from.
    const SectionData &section() const { return m_section; }

    int itemCount() const;
    // The entries that are questions: headings are not counted.
    int questionCount() const;
    // Shows each question whose conditions hold and hides the others, with what they hold:
    // hidden, they are out of the reading order and of find, and their answer counts as none.
    // Runs by itself whenever an answer is chosen.
    void showQuestionsOnTheirConditions();
    // The view of entry index, built first when it is not (see the class comment); it stays at
    // least until the event loop next runs. Raises RangeError outside the section.
    TQitem *item(int index) const;
    QString itemName(int index) const;

    // Whether only the views in sight are built (a section of more than kAllBuiltLimit entries).
    bool buildsInSight() const { return m_inSight; }
    // Set before the first add.
    void setBuildPolicy(BuildPolicy policy) {
        m_buildsEveryItem = policy == BuildPolicy::EveryItem;
    }
    // Whether every entry's height is measured rather than estimated: at once when every view is
    // built; in sight, once the section has measured them while the reader reads.
    bool heightsMeasured() const;
    // Held, no height is measured until released: questions still being read come first.
    void holdMeasuring(bool hold);
    // The view of entry index when it is built now, else nullptr.
    TQitem *builtItem(int index) const;
    int builtItemCount() const;
    // The entry whose view is or holds widget; -1 for none.
    int indexOfItem(const QWidget *widget) const;

    // What each entry shows and what the reader did to it, whether or not its view is built.
    const QuestionData &question(int index) const;
    bool isItemExpanded(int index) const;
    // Folds or unfolds the entry as a click on its header does; a heading stays as it is.
    void setItemExpanded(int index, bool expanded);
    // The answer chosen (-1 for none); choosing shows its comment, as TQitem::chooseAnswer.
    int chosenAnswer(int index) const;
    void chooseAnswer(int index, int answer);
    // Whether the entry is shown: not hidden on its conditions.
    bool isItemShown(int index) const;
    // Where the entry lies in the section, as if every view were built: from the top of the
    // main panel, as wide as the section, as high as it counts for (0 while hidden).
    QRect itemRect(int index) const;
    // The shown entry at this depth of the main panel (as itemRect() counts); -1 above the first
    // and below the last.
    int indexAt(int depth) const;
    // Scrolls so that `area` of entry index (in its view's coordinates; its top when empty) is
    // in sight with some room around it, building the view first.
    void ensureItemAreaVisible(int index, const QRect &area = {});

    FoldablePanel *panelMain() const { return m_panelMain; }
    int panelMainHeight() const;

    // For export: unfolds every item, lays the whole section out at the given width and sizes
    // the main panel to hold all of it, so that panelMain()->render() draws the section; its
    // texts keep the documents this layout makes for that drawing. Returns the main panel's size.
    QSize layoutWholeSection(int width);

    // Keeps a strip of this height free below the visible part of the section (beside the
    // scroll bar), for a status line that the window lays over it.
    void setBottomMargin(int height);
    int bottomMargin() const { return m_bottomMargin; }

    // For tests: the entries visited so far by the section's passes over its items (fits, sums
    // of heights, conditions). Adding a question must add a number of visits that does not grow
    // with the section.
    qint64 entriesVisited() const { return m_entriesVisited; }

    // Unfolds (folds) every question, as a click on each folded (unfolded) one would.
    void setAllExpanded(bool expanded);

    // The zoom of every text and answer of the section, in percent: 100 by default, from 50 to
    // 300. zoomIn() and zoomOut() go to the next step of zoomSteps(); Ctrl with the mouse wheel
    // does the same.
    int zoomPercent() const { return m_zoomPercent; }
    void setZoomPercent(int percent);
    void zoomIn();
    void zoomOut();
    static QList<int> zoomSteps();
    // The step `steps` steps above (below, when negative) percent, within the bounds.
    static int zoomStepFrom(int percent, int steps);

signals:
    // The section gained questions: once when the build scope that added them ends.
    void sectionChanged();
    void zoomChanged(int percent);
    // Questions were shown or hidden as their conditions came to hold or stopped holding.
    void questionsShownChanged();
    // The reader chose an answer of entry index, or cleared it (after the conditions followed).
    void answerChosen(int index);
    // A view was built for entry index (it came into sight, or was asked for).
    void itemBuilt(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    // Home and End go to the top and the bottom of the section, from wherever the focus is in it;
    // Page Up, Page Down and the arrow keys scroll as in any scroll area.
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QString name;
        QPointer<TQitem> item;
        qint32 counted = 0; // the height it adds to the section: 0 while hidden
        // Kept for an entry without a view (built in sight only); a view holds its own.
        DatabaseConnection *connection = nullptr;
        bool expanded = true;
        bool hidden = false;
        int chosen = -1;
        qint32 unfoldedHeight = 0; // measured, or estimated while !measured
        bool measured = false;
    };
    void setUp(const QString &title);
    int appendItem(TQitem *aItem, const QuestionData &question);
    void AdjustPanelMainHeight();
    void fitAddedItems();
    void followItemHeights(int fromIndex = 0);
    void countHeightsFrom(int index);
    bool applyConditions(int addedFrom = -1);
    void syncPanelWidth();
    int estimatedViewportWidth() const;
    int connectItem(TQitem *item, int index);
    void setEntryShown(qsizetype index, bool shown, bool added);
    // Building in sight.
    void enterInSight();
    int appendEntry(const QuestionData &question, DatabaseConnection *connection);
    TQitem *buildEntry(int index);
    void releaseEntry(int index);
    void placeInSight();
    void placeOnce(bool mayRelease, bool atEnd);
    void updateScrollRange();
    void countEntry(int index, qint32 height);
    qint32 entryHeight(const Entry &entry) const;
    qint32 estimatedHeight(const QuestionData &question) const;
    void measureSome();
    void followFocus(QWidget *now);
    int sectionWidth() const;
    void unpinLater();
    int m_bottomMargin = 0;
    int m_zoomPercent = 100;
    int m_wheelZoomDelta = 0; // wheel turns not yet a whole step

    DatabaseConnection *m_connection = nullptr;
    std::unique_ptr<DatabaseSource> m_databaseSource;
    QuestionSource *m_source = nullptr;
    QList<Entry> m_items;
    SectionData m_section;
    FoldablePanel *m_panelMain = nullptr;
    bool m_adjusting = false;
    int m_buildDepth = 0;
    qint32 m_builtHeights = 0; // the items' heights summed while a scope adds them
    qint32 m_shownHeights = 0; // the entries' counted heights summed
    int m_firstAdded = -1;     // the first entry added in the current scope; -1 when none
    qint64 m_entriesVisited = 0;
    int m_questionCount = 0; // the entries that are not headings
    bool m_fitOnScopeEnd = false;
    bool m_conditionsOnScopeEnd = false; // questions on conditions were added in the scope
    bool m_hasConditions = false;        // some question shows only on conditions
    // The answers the conditions were last weighed against, by question id (see applyConditions).
    QHash<qint32, std::optional<qint32>> m_answerOf;
    bool m_answersWeighed = false;

    bool m_buildsEveryItem = false;
    bool m_inSight = false;
    SectionCanvas *m_canvas = nullptr; // holds the built views, in sight only
    QWidget *m_measureHost = nullptr;  // where heights are measured on a hidden view
    RunningHeights m_heights;          // each entry's counted height, in sight only
    std::set<int> m_built;             // the entries whose views are built, in sight only
    std::set<int> m_pinned;            // built on request: kept until the event loop runs
    bool m_unpinQueued = false;
    bool m_placing = false;
    bool m_placeAgain = false;
    bool m_placeOnScopeEnd = false;
    bool m_rangeOnScopeEnd = false;
    bool m_changedOnScopeEnd = false;
    qint64 m_scrollShift = 0;      // heights changed above what is in sight
    int m_heightsWidth = -1;       // the width the measured heights hold for
    qint32 m_foldedHeight = 0;     // a folded question's height: its header's
    qint32 m_questionEstimate = 0; // the height of a question not yet measured
    qint32 m_headingEstimate = 0;
    qsizetype m_measureFrom = 0; // where the next measuring pass starts
    QTimer m_measureTimer;
    bool m_measuringHeld = false;
};
