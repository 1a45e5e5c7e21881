/*
 * Gathers comment texts per answer key in first-seen key order, joining repeated keys, and later
 * writes each joined text into an answer list within one update bracket, so all add calls belong
 * before applyTo.
 */
#include "answercomments.h"

#include "answerlist.h"

#include <utility>

// A key seen again appends to its text and keeps its first place: add(7,"a"), add(3,"b"),
// add(7,"c") leaves order 7, 3 and text "ac" for 7.
void AnswerComments::add(qint32 answerKey, const QString &html) {
    auto found = m_texts.find(answerKey);
    if (found == m_texts.end()) {
        m_order.append(answerKey);
        m_texts.insert(answerKey, html);
    } else {
        found.value() += html;
    }
}

void AnswerComments::applyTo(AnswerList &list,
                             const std::function<QString(const QString &)> &shown) const {
    // One index rather than a search of the list for every key.
    QHash<qint32, qint32> firstWithKey;
    // Walking from the last row down, each insert overwrites a later hit, so each key ends on its
    // lowest row; const access marks no row changed.
    for (qint32 i = list.itemCount() - 1; i >= 0; --i)
        firstWithKey.insert(std::as_const(list).item(i).DataInteger, i);
    // Only rows written through item() join the announced span when this bracket closes at scope
    // end; keys with no row are skipped.
    AnswerListUpdate update(list);
    for (qint32 key : m_order) {
        const auto found = firstWithKey.constFind(key);
        if (found != firstWithKey.cend())
            list.item(*found).DataString = shown(m_texts.value(key));
    }
}
