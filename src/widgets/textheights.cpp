#include "textheights.h"

#include "htmltext.h"

#include <QThread>

#include <atomic>
#include <mutex>

namespace {
std::atomic<TextHeights *> g_active = nullptr;

} // namespace

QFont TextHeights::threadOwnFont(const QFont &font) {
    QFont own(font);
    const uint resolved = own.resolveMask();
    own.setKerning(!own.kerning()); // a change makes the copy its own
    own.setKerning(!own.kerning());
    own.setResolveMask(resolved);
    return own;
}

size_t qHash(const TextHeights::Key &key, size_t seed) {
    return qHashMulti(seed, key.text, key.width, key.measure, key.font);
}

TextHeights::TextHeights(QList<QStringList> texts)
    : m_texts(std::move(texts)) {
    TextHeights *none = nullptr;
    if (m_texts.size() < 2 || !g_active.compare_exchange_strong(none, this))
        return;
    // The GUI thread builds the views; the other cores measure, at most three.
    const int helpers = qBound(0, QThread::idealThreadCount() - 1, 3);
    for (int i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { work(); });
}

TextHeights::~TextHeights() {
    {
        const QMutexLocker locker(&m_lock);
        m_stop = true;
    }
    m_wake.wakeAll();
    for (std::thread &helper : m_helpers)
        helper.join();
    TextHeights *self = this;
    g_active.compare_exchange_strong(self, nullptr);
}

void TextHeights::reach(int index) {
    const QMutexLocker locker(&m_lock);
    m_current = index;
}

bool TextHeights::isMeasuring() {
    return g_active.load() != nullptr;
}

std::optional<int> TextHeights::find(const Key &key) {
    TextHeights *active = g_active.load();
    // The GUI thread never waits for a helper (one the system paused while it held the lock):
    // it measures the text itself.
    if (!active)
        return std::nullopt;
    const std::unique_lock<QMutex> lock(active->m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    const auto it = active->m_heights.constFind(key);
    if (it == active->m_heights.cend())
        return std::nullopt;
    ++active->m_found;
    return *it;
}

void TextHeights::measured(const Key &key) {
    if (TextHeights *active = g_active.load())
        active->learn(key);
}

int TextHeights::found() const {
    const QMutexLocker locker(&m_lock);
    return m_found;
}

void TextHeights::learn(const Key &key) {
    {
        // Waits out a helper's short hold (never a measuring): a context missed here would leave
        // the items the helpers take meanwhile unmeasured ahead for good.
        const QMutexLocker locker(&m_lock);
        if (m_current < 0 || m_current >= m_texts.size())
            return;
        const QStringList &texts = m_texts[m_current];
        if (m_contexts.size() < texts.size())
            m_contexts.resize(texts.size());
        bool learnt = false;
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (texts[i] == key.text) {
                m_contexts[i] = key;
                learnt = true;
            }
        if (!learnt)
            return;
        m_learnt = true;
    }
    m_wake.wakeAll();
}

void TextHeights::work() {
    for (;;) {
        QList<std::optional<Key>> contexts;
        int index = 0;
        {
            QMutexLocker locker(&m_lock);
            // From the second item on: the first one's texts have all been measured by then.
            while (!m_stop &&
                   !(m_learnt && m_current > 0 && qMax(m_next, m_current + 1) < m_texts.size())) {
                // Every item is taken: nothing is left to wake for (a helper woken only to wait
                // again would hold the lock the GUI thread's lookups try).
                if (qMax(m_next, m_current + 1) >= m_texts.size())
                    return;
                m_wake.wait(&m_lock);
            }
            if (m_stop)
                return;
            index = qMax(m_next, m_current + 1);
            m_next = index + 1;
            contexts = m_contexts;
        }
        const QStringList &texts = m_texts[index];
        QList<std::pair<Key, int>> heights;
        for (qsizetype i = 0; i < texts.size() && i < contexts.size(); ++i) {
            if (!contexts[i])
                continue;
            Key key = *contexts[i];
            key.text = texts[i];
            const int height = HtmlText::measuredHeight(key.text, threadOwnFont(key.font), key.zoom,
                                                        key.measure, key.width);
            heights.append({std::move(key), height});
        }
        const QMutexLocker locker(&m_lock);
        for (auto &[key, height] : heights)
            m_heights.insert(key, height);
    }
}
