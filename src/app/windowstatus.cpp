#include "windowstatus.h"

#include "questionlistview.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "sectionreading.h"
#include "statusline.h"
#include "windowparts.h"

#include <QEvent>

WindowStatus::WindowStatus(QWidget &window)
    : QObject(&window)
    , m_window(window)
    , m_line(makeStatusLine(&window)) {
    window.installEventFilter(this);
}

WindowStatus::~WindowStatus() {
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

void WindowStatus::setSection(TQlist *section) {
    // A viewport being destroyed sends events; none may reach a line placed beside it.
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_section = section;
    m_viewport = section ? section->viewport() : nullptr;
    if (m_viewport)
        m_viewport->installEventFilter(this);
    place();
}

void WindowStatus::describe(const QString &source, TQroleSet roles, QAction *showAll,
                            const QString &answers) {
    if (!m_section) {
        m_line->setDescription(
            tr("%1 · Roles: %2 · No section loaded").arg(source, roleNames(roles)));
        return;
    }
    QString text = sectionSummary(m_section->section(), m_section->questionCount());
    const QString missing = missingQuestionsNote(m_section->section().missingIds);
    if (!missing.isEmpty())
        text += QStringLiteral(" · ") + missing;
    // First: what the reader is doing matters more than what the line says anyway, and a narrow
    // window cuts the line's end off.
    if (!answers.isEmpty())
        text = answers + QStringLiteral(" · ") + text;
    // Counted as the section counts its questions.
    if (const SectionReading *reading = SectionReading::of(*m_section))
        text = tr("Reading %1 of %2").arg(reading->idsRead()).arg(reading->idsAsked()) +
               QStringLiteral(" · ") + text;
    // Another command on the line (cancelling a read) stays until its own end.
    if (!m_line->command() || m_line->command() == showAll)
        m_line->setCommand(missing.isEmpty() ? nullptr : showAll);
    m_line->setDescription(text);
}

bool WindowStatus::eventFilter(QObject *watched, QEvent *event) {
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (moved && ((watched == &m_window && event->type() == QEvent::Resize) ||
                  (m_viewport && watched == m_viewport)))
        place();
    return QObject::eventFilter(watched, event);
}

void WindowStatus::place() {
    const int height = m_line->sizeHint().height();
    QRect place(0, m_window.height() - height, m_window.width(), height);
    if (m_viewport) {
        const QRect viewport(m_viewport->mapTo(&m_window, QPoint(0, 0)), m_viewport->size());
        place = QRect(viewport.left(), viewport.bottom() + 1, viewport.width(), height);
    }
    m_line->setGeometry(place);
    m_line->raise();
}
