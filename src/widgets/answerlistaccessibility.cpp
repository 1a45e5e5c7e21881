/*
 * Gives AnswerListView an accessibility tree. A factory, installed once, creates an
 * AnswerListAccessible for each list widget, and that interface hands out one AnswerAccessible per
 * answer index. Children are created on demand, registered with QAccessible and cached by index;
 * the list interface deletes them when it is destroyed. Each item reads its name, place, rectangle
 * and state from the list on every call, and its press action activates that answer.
 */
#include "answerlistaccessibility.h"

#include "answerlistview.h"
#include "htmltext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

// Has no QObject behind it: it holds the list through a QPointer and an index. It becomes invalid
// once the list is destroyed or has no more than index answers, and from then on its queries
// return empty values.
class AnswerAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AnswerAccessible(AnswerListView *list, int index)
        : m_list(list)
        , m_index(index) {}

    int index() const { return m_index; }

    // Only the upper bound is checked, because the list's child() rejects negative indexes before
    // creating an item.
    bool isValid() const override { return m_list && m_index < m_list->answerCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_list->answerLabel(m_index);
        // The description gives the answer's place; for example, the third of five answers reads
        // "3 of 5". The choice comment is appended only while this answer is the chosen one.
        case QAccessible::Description: {
            const QString place =
                AnswerListView::tr("%1 of %2").arg(m_index + 1).arg(m_list->answerCount());
            const QString comment = chosenComment();
            return comment.isEmpty() ? place : AnswerListView::tr("%1. %2").arg(place, comment);
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    // answerRect is in the list's coordinates, and accessibility clients expect screen
    // coordinates, so the top-left corner is mapped with mapToGlobal.
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = m_list->answerRect(m_index);
        return QRect(m_list->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = m_list->hasFocus() && m_list->currentIndex() == m_index;
        s.selectable = true;
        s.selected = m_list->chosenIndex() == m_index;
        s.invisible = !m_list->isVisible();
        const QRect r = m_list->answerRect(m_index);
        // An answer scrolled outside the list's rectangle is reported offscreen, even while the
        // list itself is visible.
        s.offscreen = !m_list->rect().intersects(r);
        return s;
    }

    // The chosen answer controls the comment shown below the list.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        QList<QPair<QAccessibleInterface *, QAccessible::Relation>> found;
        HtmlText *comment = isValid() ? m_list->choiceComment() : nullptr;
        // Only the chosen answer reports the Controlled relation, and only when the caller asked
        // for it and the comment widget exists.
        if (comment && m_list->chosenIndex() == m_index && (match & QAccessible::Controlled)) {
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(comment))
                found.append({iface, QAccessible::Controlled});
        }
        return found;
    }

    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // A stale interface ignores the action instead of reaching a list that no longer exists.
    void doAction(const QString &name) override {
        if (name == pressAction() && isValid())
            m_list->activate(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // The comment on this answer as the reader sees it, while this answer is the chosen one.
    QString chosenComment() const {
        HtmlText *comment = m_list->choiceComment();
        if (!comment || m_list->chosenIndex() != m_index)
            return {};
        return comment->plainText().simplified();
    }

    QPointer<AnswerListView> m_list;
    int m_index;
};

class AnswerListAccessible : public QAccessibleWidget {
public:
    explicit AnswerListAccessible(AnswerListView *list)
        : QAccessibleWidget(list, QAccessible::List) {}
    // Each cached child was registered with QAccessible, so it is released through
    // deleteAccessibleInterface by id rather than deleted directly.
    ~AnswerListAccessible() override {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Named by the question the answers answer, when the list has no name of its own.
    QString text(QAccessible::Text t) const override {
        // A name set on the list itself wins. Otherwise the label widget's accessible name is
        // used, with whitespace collapsed, and failing both, the word "Answers".
        if (t == QAccessible::Name && list()->accessibleName().isEmpty()) {
            if (QWidget *label = list()->accessibleLabel()) {
                if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label))
                    return iface->text(QAccessible::Name).simplified();
            }
            return AnswerListView::tr("Answers");
        }
        return QAccessibleWidget::text(t);
    }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        QWidget *label = list()->accessibleLabel();
        if (label && (match & QAccessible::Label)) {
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label))
                found.append({iface, QAccessible::Label});
        }
        return found;
    }

    int childCount() const override { return list()->answerCount(); }
    // A child, once made, stays cached under its index, so repeated queries return the same
    // interface and the same QAccessible id.
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        auto found = m_children.constFind(index);
        if (found != m_children.constEnd())
            return QAccessible::accessibleInterface(found.value());
        auto *answer = new AnswerAccessible(list(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(answer));
        return answer;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
            // A cached child whose index is now past the answer count reports -1, which agrees
            // with its isValid.
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < childCount() ? it.key() : -1;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // Screen coordinates are mapped into the list before the lookup, and child() returns null
        // for any index outside the answers.
        return child(list()->answerAt(list()->mapFromGlobal(QPoint(x, y))));
    }
    QAccessibleInterface *focusChild() const override {
        return list()->hasFocus() ? child(list()->currentIndex()) : nullptr;
    }

private:
    AnswerListView *list() const { return static_cast<AnswerListView *>(widget()); }

    mutable QHash<int, QAccessible::Id> m_children;
};

// Only AnswerListView widgets get this interface; returning null lets Qt handle other classes in
// its own way.
QAccessibleInterface *answerListAccessibleFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("AnswerListView") && object && object->isWidgetType())
        return new AnswerListAccessible(static_cast<AnswerListView *>(object));
    return nullptr;
}

} // namespace

void installAnswerListAccessibility() {
    // The function-local static runs the installation once, however often this function is called.
    static const bool installed = [] {
        QAccessible::installFactory(answerListAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
