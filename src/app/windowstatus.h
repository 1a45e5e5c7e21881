#pragma once

#include "questionmodel.h"

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;
class StatusLine;
class TQlist;

// The main window's status line: it lies over the strip the section keeps free at its bottom,
// beside the section's scroll bar (without a section, along the window's bottom), follows the
// window's and the section's size, and says what the window shows.
class WindowStatus : public QObject {
    Q_OBJECT
public:
    explicit WindowStatus(QWidget &window);
    ~WindowStatus() override;

    StatusLine *line() const { return m_line; }

    // The section the line lies beside; nullptr: none.
    void setSection(TQlist *section);
    // What the window shows: the section's source, reader roles and number of questions, and the
    // chosen questions its source lacks (offering `showAll` then); without a section the source
    // (`source`) and the roles. `answers`, first on the line, says how far the reader answered
    // the section and whether the answers are saved; empty: nothing.
    void describe(const QString &source, TQroleSet roles, QAction *showAll,
                  const QString &answers = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget &m_window;
    StatusLine *m_line;
    QPointer<TQlist> m_section;
    QPointer<QWidget> m_viewport; // watched to keep the line beside it
};
