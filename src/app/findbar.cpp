/*
 * Builds the find bar's row of label, field, match counter and three buttons, and turns the
 * reader's input into signals; the bar searches nothing itself. A caller listens for queryChanged,
 * finds the matches and reports back through showPosition, which sets the counter and enables the
 * arrows. announcePosition then speaks that same counter text. open() shows the bar and puts the
 * focus in its field.
 */
#include "findbar.h"

#include "spokenannouncement.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_position(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_close(new QToolButton(this)) {
    setAccessibleName(tr("Find in the section"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);
    // The ampersand makes Alt+D a mnemonic, and the buddy sends that focus to the field.
    auto *label = new QLabel(tr("Fin&d:"), this);
    label->setBuddy(m_field);
    m_field->setPlaceholderText(tr("Words in questions, answers and comments"));
    m_field->setAccessibleName(tr("Find"));
    // Reserves room for "No matches" plus 8 pixels, the text the counter shows for an unmatched
    // query.
    m_position->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(tr("No matches")) + 8);
    m_position->setAccessibleName(tr("Matches"));
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(tr("Previous match (Shift+F3)"));
    m_previous->setAccessibleName(tr("Previous match"));
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(tr("Next match (F3)"));
    m_next->setAccessibleName(tr("Next match"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(tr("Close (Escape)"));
    m_close->setAccessibleName(tr("Close the find bar"));
    for (QToolButton *button : {m_previous, m_next, m_close}) {
        button->setAutoRaise(true);
        // Clicking a button does not take the focus from the field, so the reader can keep typing
        // after stepping through matches.
        button->setFocusPolicy(Qt::NoFocus);
    }
    layout->addWidget(label);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_position);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

    connect(m_field, &QLineEdit::textChanged, this, &FindBar::queryChanged);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(m_close, &QToolButton::clicked, this, &FindBar::closeRequested);
    // Starts empty with both arrows disabled, since the count is 0 and the field is blank.
    showPosition(-1, 0);
}

QString FindBar::query() const {
    return m_field->text();
}

void FindBar::open() {
    // Its icon loads Qt's image plugins: only once the bar is used, not at every start.
    m_field->setClearButtonEnabled(true);
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::showPosition(int current, int count) {
    QString text;
    if (!m_field->text().isEmpty())
        text = count == 0 ? tr("No matches") : tr("%1 of %2").arg(current + 1).arg(count);
    m_position->setText(text);
    m_previous->setEnabled(count > 0);
    m_next->setEnabled(count > 0);
}

void FindBar::announcePosition() {
    SpokenAnnouncement::announce(this, positionText());
}

QString FindBar::positionText() const {
    return m_position->text();
}

// The field takes the keys it uses and passes Enter and Escape on to the bar.
void FindBar::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift reverses the direction, matching Shift+F3 on the previous-match button.
        if (event->modifiers() & Qt::ShiftModifier)
            emit previousRequested();
        else
            emit nextRequested();
        // Accepting keeps the key from reaching the bar's parent.
        event->accept();
        return;
    case Qt::Key_Escape:
        emit closeRequested();
        event->accept();
        return;
    default:
        // Other keys take QWidget's default handling, which ignores them so they travel on to the
        // parent.
        QWidget::keyPressEvent(event);
    }
}
