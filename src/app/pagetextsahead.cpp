/*
 * Makes a layout's page documents on a helper thread and hands them to the painting thread in page
 * and text order through next(). The two threads share the m_ready queue under m_lock, and
 * m_changed wakes either side when the queue shrinks or grows, when making ends, or when it fails.
 * The constructor must run on the painting thread, because each document is moved to the thread
 * that constructed this object.
 */
#include "pagetextsahead.h"

#include "errors.h"
#include "safetextdocument.h"

PageTextsAhead::PageTextsAhead(const SectionPrintLayout &layout)
    : m_layout(layout)
    , m_painter(QThread::currentThread()) {
    for (int page = 0; page < layout.pageCount(); ++page)
        m_most = qMax(m_most, layout.textCount(page));
    m_helper = std::thread([this] { work(); });
}

PageTextsAhead::~PageTextsAhead() {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    m_helper.join();
}

SectionPrintLayout::Document PageTextsAhead::next() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_made || m_failed; });
    // A failure is raised first, even if made documents still wait.
    if (m_failed)
        std::rethrow_exception(m_failed);
    if (m_ready.empty())
        throw BrivaneError(QStringLiteral("The pages asked for more texts than they hold."));
    SectionPrintLayout::Document document = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return document;
}

void PageTextsAhead::work() {
    try {
        for (int page = 0; page < m_layout.pageCount(); ++page)
            for (int text = 0, count = m_layout.textCount(page); text < count; ++text) {
                {
                    // The painter holds one document while it draws it.
                    std::unique_lock<std::mutex> lock(m_lock);
                    m_changed.wait(
                        lock, [this] { return m_stop || qsizetype(m_ready.size()) + 2 <= m_most; });
                    if (m_stop)
                        return;
                }
                SectionPrintLayout::Document document = m_layout.pageTextDocument(page, text);
                document->moveToThread(m_painter);
                {
                    const std::lock_guard<std::mutex> lock(m_lock);
                    m_ready.push_back(std::move(document));
                }
                m_changed.notify_all();
            }
    } catch (...) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_failed = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(m_lock);
    m_made = true;
    m_changed.notify_all();
}
