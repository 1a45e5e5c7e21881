/*
 * Keeps the heights next to a 1-based Fenwick tree of 64-bit sums and a running total. append and
 * assign build the tree, set updates it, and before and indexAt read it. Node 0 is an unused
 * placeholder, so the tree holds size() + 1 nodes once any entry exists.
 */
#include "runningheights.h"

#include "errors.h"

namespace {
qsizetype lowBit(qsizetype i) {
    // The lowest set bit by two's complement: 12 (binary 1100) gives 4.
    return i & -i;
}
} // namespace

void RunningHeights::clear() {
    m_heights.clear();
    m_tree.clear();
    m_total = 0;
}

void RunningHeights::append(qint32 height) {
    if (height < 0)
        throw RangeError(QStringLiteral("A height cannot be negative (%1).").arg(height));
    // Adds the unused node 0 once, on the first append.
    if (m_tree.isEmpty())
        m_tree.append(0);
    m_heights.append(height);
    const qsizetype node = m_heights.size();
    // The node sums the heights of (node - lowbit(node), node]: the new one, and the nodes just
    // before it that cover the rest of that span, each half as long as the next.
    qint64 sum = height;
    // Appending the fourth entry gives lowBit(4) = 4, so the loop adds m_tree[3] (entry 3) and
    // m_tree[2] (entries 1 and 2), and node 4 then covers entries 1 to 4.
    for (qsizetype step = 1; step < lowBit(node); step *= 2) {
        sum += m_tree[node - step];
        ++m_nodesVisited;
    }
    m_tree.append(sum);
    ++m_nodesVisited;
    m_total += height;
}

void RunningHeights::assign(const QList<qint32> &heights) {
    m_heights = heights;
    // Resizes the tree to size + 1 zeros.
    m_tree.fill(0, heights.size() + 1);
    m_total = 0;
    // Each node is complete by the time it is reached and passes its sum to its parent once, which
    // keeps the build linear.
    for (qsizetype node = 1; node <= heights.size(); ++node) {
        if (heights[node - 1] < 0)
            throw RangeError(
                QStringLiteral("A height cannot be negative (%1).").arg(heights[node - 1]));
        m_tree[node] += heights[node - 1];
        m_total += heights[node - 1];
        const qsizetype parent = node + lowBit(node);
        if (parent <= heights.size())
            m_tree[parent] += m_tree[node];
    }
}

void RunningHeights::set(qsizetype index, qint32 height) {
    if (index < 0 || index >= m_heights.size())
        throw RangeError(
            QStringLiteral("Entry %1 is outside a column of %2.").arg(index).arg(m_heights.size()));
    if (height < 0)
        throw RangeError(QStringLiteral("A height cannot be negative (%1).").arg(height));
    // Computed in 64 bits so that the difference of two qint32 heights cannot overflow.
    const qint64 change = qint64(height) - m_heights[index];
    m_heights[index] = height;
    m_total += change;
    // Climbs from the entry's node to every node whose span covers it.
    for (qsizetype node = index + 1; node < m_tree.size(); node += lowBit(node)) {
        m_tree[node] += change;
        ++m_nodesVisited;
    }
}

qint64 RunningHeights::before(qsizetype index) const {
    qint64 sum = 0;
    // An index past size() is clamped. Stripping the lowest bit walks down the nodes, so before(7)
    // sums nodes 7, 6 and 4.
    for (qsizetype node = qMin(index, m_heights.size()); node > 0; node -= lowBit(node)) {
        sum += m_tree[node];
        ++m_nodesVisited;
    }
    return sum;
}

qsizetype RunningHeights::indexAt(qint64 depth) const {
    if (depth < 0)
        return 0;
    // Descends the tree: the largest count of leading entries whose sum stays at or below depth.
    qsizetype node = 0;
    qsizetype step = 1;
    // Starts at the largest power of two not above size().
    while (step * 2 <= m_heights.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        ++m_nodesVisited;
        // The <= test passes over height-0 entries and sends a depth at an entry's start into that
        // entry. For heights 10 and 20, indexAt(10) gives 1 and indexAt(30) gives 2.
        if (node + step <= m_heights.size() && m_tree[node + step] <= depth) {
            node += step;
            depth -= m_tree[node];
        }
    }
    return node;
}
