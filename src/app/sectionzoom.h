#pragma once

#include <QObject>
#include <QPointer>

class TQlist;

// The zoom of the shown section in percent, from 50 to 300 (TQlist::zoomSteps()). A zoom the
// reader chooses (zoomIn, zoomOut, reset, Ctrl with the wheel over the section) is remembered
// for the next start (savedPercent) and announced with `chosen`; setPercent is not.
class SectionZoom : public QObject {
    Q_OBJECT
public:
    explicit SectionZoom(QObject *parent = nullptr);

    int percent() const { return m_percent; }
    // Bounded to the zoom's limits and applied to the section.
    void setPercent(int percent);
    // The zoom the reader chose last time, within the limits; 100 when none was kept.
    static int savedPercent();

    // The section zoomed from now on, at the current zoom; its Ctrl+wheel zoom is the reader's
    // choice too. None: nothing is shown.
    void setSection(TQlist *section);

    void zoomIn();
    void zoomOut();
    void reset();
    // A zoom the reader chose: bounded, applied, remembered and announced when it changed.
    void choose(int percent);

signals:
    void chosen(int percent);

private:
    int m_percent = 100;
    QPointer<TQlist> m_section;
};
