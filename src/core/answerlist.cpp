/*
 * Presents answers as a flat list model and batches per-row change notices. While an update
 * bracket is open, mutable item access records the lowest and highest row handed out. The
 * outermost endUpdate announces that span in one dataChanged and then emits updateFinished. Resets
 * and insertions signal at once, but inside a bracket they still make the closing endUpdate emit
 * updateFinished.
 */
#include "answerlist.h"

#include "checkedint.h"
#include "errors.h"

AnswerList::AnswerList(QObject *parent)
    : QAbstractListModel(parent) {}

AnswerList::~AnswerList() = default;

int AnswerList::rowCount(const QModelIndex &parent) const {
    // Only the invisible root has rows; any valid parent has none.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant AnswerList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AnswerItem &answer = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return answer.Text;
    case ValueRole:
        return answer.Value;
    case DataIntegerRole:
        return answer.DataInteger;
    case DataStringRole:
        return answer.DataString;
    case TagRole:
        return answer.Tag;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnswerList::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(TextRole, "Text");
    names.insert(ValueRole, "Value");
    names.insert(DataIntegerRole, "DataInteger");
    names.insert(DataStringRole, "DataString");
    names.insert(TagRole, "Tag");
    return names;
}

void AnswerList::clearItems() {
    beginResetModel();
    m_items.clear();
    // Rows handed out before the reset are gone.
    m_firstChanged = m_lastChanged = -1;
    // A reset inside a bracket still counts as a change, so the closing endUpdate emits
    // updateFinished even with no rows to announce.
    m_changedInBracket = m_changedInBracket || m_updateDepth > 0;
    endResetModel();
}

AnswerItem &AnswerList::addItem() {
    const qint32 row = Checked::count(std::size_t(m_items.size()));
    // Both the new row's number and the count after it must fit qint32; the check raises instead
    // of wrapping.
    Checked::add(row, 1);
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(AnswerItem{});
    endInsertRows();
    m_changedInBracket = m_changedInBracket || m_updateDepth > 0;
    // The caller edits the returned reference, so the new row joins the span to announce.
    markChanged(row);
    return m_items.last();
}

void AnswerList::setItems(const QList<AnswerItem> &items) {
    // Checked before the reset begins, so an oversized list raises with the model untouched.
    Checked::count(std::size_t(items.size()));
    beginResetModel();
    m_items = items;
    m_firstChanged = m_lastChanged = -1;
    m_changedInBracket = m_changedInBracket || m_updateDepth > 0;
    endResetModel();
}

qint32 AnswerList::itemCount() const {
    return Checked::count(std::size_t(m_items.size()));
}

AnswerItem &AnswerList::item(qint32 index) {
    // The const overload does the range check; the row is then recorded because the caller may
    // write through the reference.
    AnswerItem &answer = const_cast<AnswerItem &>(std::as_const(*this).item(index));
    markChanged(index);
    return answer;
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
    // Inner closes only count down; the outermost close with no row marked and no reset or
    // insertion returns without signalling.
    if (--m_updateDepth > 0 || (m_firstChanged < 0 && !m_changedInBracket))
        return;
    const qint32 first = m_firstChanged;
    // Clamped to the last existing row; on an empty list last is -1, first <= last fails and only
    // updateFinished is sent.
    const qint32 last = qMin(m_lastChanged, qint32(m_items.size()) - 1);
    m_firstChanged = m_lastChanged = -1;
    m_changedInBracket = false;
    if (first >= 0 && first <= last)
        emit dataChanged(index(first), index(last));
    emit updateFinished();
}

void AnswerList::markChanged(qint32 row) {
    // Outside a bracket there is no moment after the change to announce it at.
    if (m_updateDepth == 0)
        return;
    // item(5) then item(2) gives first 2 and last 5, announced as one span that also covers rows 3
    // and 4.
    m_firstChanged = m_firstChanged < 0 ? row : qMin(m_firstChanged, row);
    m_lastChanged = qMax(m_lastChanged, row);
}
