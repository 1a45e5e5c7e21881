#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtGlobal>

// One answer of a single-choice question.
struct AnswerItem {
    QString Text;           // the answer label shown to the user
    QString Value;          // the answer's text id, as text
    qint32 DataInteger = 0; // the answer id; the key that per-answer comments are attached by
    QString DataString;     // the per-answer comment (HTML), empty when there is none
    qint32 Tag = 0;         // the sources store the length of Text in UTF-16 code units here

    bool operator==(const AnswerItem &) const = default;
};

// The answers of one question as a list model: one row per answer, one role per field
// (Qt::DisplayRole is the label too). The question sources fill it through the editing calls
// below; views follow the model's signals.
//
// Editing: clearItems() resets the model and addItem() inserts a row at once. Changes made
// through a mutable item reference are announced (dataChanged over the rows handed out) when the
// outermost update bracket closes, so they belong inside a bracket.
class AnswerList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        ValueRole,
        DataIntegerRole,
        DataStringRole,
        TagRole,
    };
    Q_ENUM(Role)

    explicit AnswerList(QObject *parent = nullptr);
    ~AnswerList() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void clearItems();
    // Appends a new, empty item and returns it.
    AnswerItem &addItem();
    // Replaces every item at once.
    void setItems(const QList<AnswerItem> &items);
    qint32 itemCount() const;
    // Raise RangeError for an index outside [0, itemCount()).
    AnswerItem &item(qint32 index);
    const AnswerItem &item(qint32 index) const;
    const QList<AnswerItem> &items() const { return m_items; }

    void beginUpdate();
    // Raises BrivaneError when no bracket is open.
    void endUpdate();
    int updateDepth() const { return m_updateDepth; }

signals:
    // The outermost update bracket closed after the items changed inside it.
    void updateFinished();

private:
    void markChanged(qint32 row);

    QList<AnswerItem> m_items;
    int m_updateDepth = 0;
    // Rows handed out for change inside the open bracket; -1 when none.
    qint32 m_firstChanged = -1;
    qint32 m_lastChanged = -1;
    bool m_changedInBracket = false;
};

// Keeps an answer list's update bracket open for one scope, and closes it on every way out.
class AnswerListUpdate {
public:
    explicit AnswerListUpdate(AnswerList &list)
        : m_list(list) {
        m_list.beginUpdate();
    }
    ~AnswerListUpdate() { m_list.endUpdate(); }
    AnswerListUpdate(const AnswerListUpdate &) = delete;
    AnswerListUpdate &operator=(const AnswerListUpdate &) = delete;

private:
    AnswerList &m_list;
};
