#pragma once

#include <QList>
#include <QtGlobal>

// The heights of a long column of entries and their running sums, for a view that places only
// the entries in sight: where entry i starts, and which entry lies at a given depth, each in
// logarithmic time, while any entry's height can change (a Fenwick tree). Appending an entry and
// the total take constant time (amortized for appending), and an append touches only the last
// nodes of the tree: a column built one entry at a time does not walk the whole tree each time.
class RunningHeights {
public:
    qsizetype size() const { return m_heights.size(); }
    void clear();
    void append(qint32 height);
    // Replaces every height at once, in linear time.
    void assign(const QList<qint32> &heights);
    qint32 at(qsizetype index) const { return m_heights.at(index); }
    void set(qsizetype index, qint32 height);
    // The sum of the heights of the entries before index (0 <= index <= size()).
    qint64 before(qsizetype index) const;
    qint64 total() const { return m_total; }
    // The entry whose span [before(i), before(i + 1)) holds depth; entries of height 0 hold none.
    // 0 for a negative depth, size() for a depth at or past total().
    qsizetype indexAt(qint64 depth) const;
    // For tests: the nodes of the tree read or written so far.
    qint64 nodesVisited() const { return m_nodesVisited; }

private:
    QList<qint32> m_heights;
    QList<qint64> m_tree; // 1-based: m_tree[i] sums the lowbit(i) heights ending at entry i - 1
    qint64 m_total = 0;   // kept, as a column growing by one entry asks for it at each
    mutable qint64 m_nodesVisited = 0;
};
