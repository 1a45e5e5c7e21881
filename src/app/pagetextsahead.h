#pragma once

#include "sectionprintlayout.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

// The documents of a layout's page texts, made (their texts parsed) on another core while this
// thread lays them out and paints the pages in order: painting a long section otherwise spends a
// third of its time making again the documents it draws. A document laid out on another thread
// would draw several times slower (its fonts are that thread's). At most as many documents are
// alive at once as the fullest page has texts, so printing still takes the memory of a page.
class PageTextsAhead : public SectionPrintLayout::TextFeed {
public:
    // Texts for painting pages 0, 1, … of layout in turn, each page's in the order paintPage
    // draws them, on the calling thread.
    explicit PageTextsAhead(const SectionPrintLayout &layout);
    ~PageTextsAhead() override;
    PageTextsAhead(const PageTextsAhead &) = delete;
    PageTextsAhead &operator=(const PageTextsAhead &) = delete;

    // The next text; raises what laying it out raised.
    SectionPrintLayout::Document next() override;

private:
    void work();

    const SectionPrintLayout &m_layout;
    QThread *const m_painter;
    int m_most = 2; // documents alive at once
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock:
    std::deque<SectionPrintLayout::Document> m_ready;
    bool m_made = false; // every text is in m_ready or was taken
    bool m_stop = false;
    std::exception_ptr m_failed;
    std::thread m_helper;
};
