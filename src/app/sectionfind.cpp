/*
 * Connects a find bar, made on first use, to a SectionSearch over the current section: the bar's
 * query, next, previous and close signals drive the search, and the search's changes come back as
 * the bar's position. Until bar() first runs m_bar is null, so each method checks it or goes
 * through isOpen(). m_search is rebuilt on every setSection() and is empty while there is no
 * section. Each slot runs inside BrivaneApplication::guarded.
 */
#include "sectionfind.h"

#include "brivaneapplication.h"
#include "findbar.h"
#include "questionlistview.h"
#include "sectionsearch.h"

#include <QAction>

SectionFind::SectionFind(QWidget *window, std::function<void(FindBar &bar)> place)
    : QObject(window)
    , m_window(window)
    , m_place(std::move(place)) {}

FindBar *SectionFind::bar() {
    if (m_bar)
        return m_bar;
    // Made hidden, so it shows only once open() is called; m_place runs on this first call only,
    // since later calls return the existing bar.
    m_bar = new FindBar(m_window);
    m_bar->setObjectName(QStringLiteral("findBar"));
    m_bar->hide();
    connect(m_bar, &FindBar::queryChanged, this, [this](const QString &query) {
        BrivaneApplication::guarded([this, &query] {
            if (m_search)
                m_search->setQuery(query);
            showPosition();
        });
    });
    connect(m_bar, &FindBar::nextRequested, this,
            [this] { BrivaneApplication::guarded([this] { next(); }); });
    connect(m_bar, &FindBar::previousRequested, this,
            [this] { BrivaneApplication::guarded([this] { previous(); }); });
    connect(m_bar, &FindBar::closeRequested, this,
            [this] { BrivaneApplication::guarded([this] { close(); }); });
    if (m_place)
        m_place(*m_bar);
    return m_bar;
}

bool SectionFind::isOpen() const {
    return m_bar && m_bar->isVisible();
}

SectionFind::~SectionFind() = default;

void SectionFind::setCloseAction(QAction *close) {
    m_closeAction = close;
    m_closeAction->setEnabled(isOpen());
}

void SectionFind::setSection(TQlist *section) {
    // The old search goes first; with a null section m_search stays empty and showPosition()
    // reports -1 of 0.
    m_search.reset();
    m_section = section;
    if (!section)
        return;
    m_search = std::make_unique<SectionSearch>(section);
    connect(m_search.get(), &SectionSearch::changed, this,
            [this] { BrivaneApplication::guarded([this] { showPosition(); }); });
    if (isOpen())
        m_search->setQuery(m_bar->query());
}

void SectionFind::open() {
    const bool wasOpen = isOpen();
    bar()->open();
    if (m_closeAction)
        m_closeAction->setEnabled(true);
    // Reopening reruns the query the bar kept, because close() cleared the search; an already open
    // bar keeps its current match.
    if (!wasOpen && m_search && !m_bar->query().isEmpty())
        m_search->setQuery(m_bar->query());
    showPosition();
}

void SectionFind::close() {
    if (!isOpen())
        return;
    m_bar->hide();
    if (m_closeAction)
        m_closeAction->setEnabled(false);
    if (m_search)
        m_search->clear();
    // The reader goes on where the current match was, or at the section.
    if (m_section)
        m_section->setFocus(Qt::OtherFocusReason);
}

void SectionFind::next() {
    goToMatch(&SectionSearch::next);
}

void SectionFind::previous() {
    goToMatch(&SectionSearch::previous);
}

void SectionFind::goToMatch(void (SectionSearch::*step)()) {
    // With the bar closed or its query empty, Next and Previous only open the bar and leave the
    // match where it was.
    if (!isOpen() || m_bar->query().isEmpty()) {
        open();
        return;
    }
    if (m_search)
        (m_search.get()->*step)();
    showPosition();
    m_bar->announcePosition();
}

void SectionFind::showPosition() {
    if (m_bar)
        m_bar->showPosition(m_search ? m_search->current() : -1, m_search ? m_search->count() : 0);
}
