/*
 * Holds the zoom percent, clamps it to the first and last of TQlist::zoomSteps(), and applies it
 * to the attached section. Changes made by the reader go through choose(), which saves and
 * announces only a real change; setPercent clamps and applies silently.
 */
#include "sectionzoom.h"

#include "brivaneapplication.h"
#include "questionlistview.h"
#include "readersettings.h"

namespace {
int bounded(int percent) {
    const QList<int> steps = TQlist::zoomSteps();
    // With steps running from 50 to 300, for example, 400 becomes 300 and 20 becomes 50.
    return qBound(steps.first(), percent, steps.last());
}
} // namespace

SectionZoom::SectionZoom(QObject *parent)
    : QObject(parent) {}

int SectionZoom::savedPercent() {
    const int saved = ReaderSettings::zoomPercent();
    // A missing or non-positive saved value gives 100.
    return saved > 0 ? bounded(saved) : 100;
}

void SectionZoom::setPercent(int percent) {
    m_percent = bounded(percent);
    if (m_section)
        m_section->setZoomPercent(m_percent);
}

void SectionZoom::setSection(TQlist *section) {
    if (m_section)
        disconnect(m_section, nullptr, this, nullptr);
    m_section = section;
    if (!section)
        return;
    section->setZoomPercent(m_percent);
    connect(section, &TQlist::zoomChanged, this, [this](int percent) {
        BrivaneApplication::guarded([this, percent] { choose(percent); });
    });
}

void SectionZoom::choose(int percent) {
    const int before = m_percent;
    setPercent(percent);
    // For example, zoomIn at 300 clamps back to 300, so nothing is saved or emitted.
    if (m_percent == before)
        return;
    ReaderSettings::setZoomPercent(m_percent);
    emit chosen(m_percent);
}

void SectionZoom::zoomIn() {
    choose(TQlist::zoomStepFrom(m_percent, 1));
}

void SectionZoom::zoomOut() {
    choose(TQlist::zoomStepFrom(m_percent, -1));
}

void SectionZoom::reset() {
    choose(100);
}
