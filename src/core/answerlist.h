#pragma once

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

// The answer list the question sources fill. It holds its items itself; a view that shows them
// derives from it and redraws in itemsChanged(). Changes made through item references show when
// the outermost update bracket closes; clearItems() and addItem() outside a bracket show at once.
class AnswerList {
public:
    AnswerList() = default;
    AnswerList(const AnswerList &) = delete;
    AnswerList &operator=(const AnswerList &) = delete;
    virtual ~AnswerList();

    void clearItems();
    // Appends a new, empty item and returns it.
    AnswerItem &addItem();
    qint32 itemCount() const;
    // Raises RangeError for an index outside [0, itemCount()).
    AnswerItem &item(qint32 index);
    const AnswerItem &item(qint32 index) const;
    const QList<AnswerItem> &items() const { return m_items; }

    void beginUpdate();
    // Raises BrivaneError when no bracket is open.
    void endUpdate();
    int updateDepth() const { return m_updateDepth; }

protected:
    // Called whenever the items may have changed and no update bracket is open.
    virtual void itemsChanged() {}

private:
    void changed();

    QList<AnswerItem> m_items;
    int m_updateDepth = 0;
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
