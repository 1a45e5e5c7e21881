#include "answerlist.h"

#include "checkedint.h"
#include "errors.h"

AnswerList::~AnswerList() = default;

void AnswerList::clearItems() {
    m_items.clear();
    changed();
}

AnswerItem &AnswerList::addItem() {
    Checked::add(Checked::count(m_items.size()), 1);
    m_items.append(AnswerItem{});
    changed();
    return m_items.last();
}

qint32 AnswerList::itemCount() const {
    return Checked::count(m_items.size());
}

AnswerItem &AnswerList::item(qint32 index) {
    return const_cast<AnswerItem &>(std::as_const(*this).item(index));
}

const AnswerItem &AnswerList::item(qint32 index) const {
    if (index < 0 || index >= m_items.size())
        throw RangeError(QStringLiteral("Answer index %1 is outside the list of %2 answers.")
                             .arg(index)
                             .arg(m_items.size()));
    return m_items[index];
}

void AnswerList::beginUpdate() {
    ++m_updateDepth;
}

void AnswerList::endUpdate() {
    if (m_updateDepth == 0)
        throw BrivaneError(QStringLiteral("The answer list's update bracket was closed twice."));
    --m_updateDepth;
    changed();
}

void AnswerList::changed() {
    if (m_updateDepth == 0)
        itemsChanged();
}
