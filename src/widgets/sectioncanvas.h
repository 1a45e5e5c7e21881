#pragma once

#include <QWidget>

class TQlist;

// Where a long section places the views of the questions in sight, over its main panel's
// client area: they are placed by the section, not stacked.
class SectionCanvas : public QWidget {
    Q_OBJECT
public:
    SectionCanvas(TQlist *section, QWidget *parent);

    TQlist *section() const { return m_section; }

private:
    TQlist *m_section;
};
