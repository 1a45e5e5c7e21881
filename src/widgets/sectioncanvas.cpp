/*
 * Only records its section; the widget holds no other state.
 */
#include "sectioncanvas.h"

SectionCanvas::SectionCanvas(TQlist *section, QWidget *parent)
    : QWidget(parent)
    , m_section(section) {}
