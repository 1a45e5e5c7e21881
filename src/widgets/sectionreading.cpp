/*
 * Reads the ids a section choice asks for into the section, a step at a time. start() fetches the
 * ids from the source and reads a first batch. Then a zero-interval timer calls readNextSlice(),
 * and each call reads for a limited time. readToEnd() stops the timer and reads the rest at once.
 * All three wrap readSlice() in a snapshot and build scope, and readSlice() moves m_next through
 * m_asked. end() clears the reading flag, releases the section's measuring hold and schedules
 * deletion.
 */
#include "sectionreading.h"

#include "errorreporting.h"
#include "errors.h"
#include "questionlistview.h"
#include "readsnapshot.h"

#include <QGuiApplication>
#include <QScopeGuard>

#include <exception>

SectionReading::SectionReading(TQlist &section, const SectionChoice &choice, TQroleSet roles)
    : QObject(&section)
    , m_section(section)
    , m_choice(choice)
    , m_roles(roles) {
    // Zero interval: each slice runs once the event loop has handled the events waiting, so
    // reading and input take turns.
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &SectionReading::readNextSlice);
}

SectionReading *SectionReading::of(const TQlist &section) {
    const QList<SectionReading *> readings =
        section.findChildren<SectionReading *>(QString(), Qt::FindDirectChildrenOnly);
    // A reading that has ended stays a child until deleteLater takes effect; the isReading check
    // skips it.
    for (SectionReading *reading : readings)
        if (reading->isReading())
            return reading;
    return nullptr;
}

bool SectionReading::isReading(const TQlist &section) {
    return of(section) != nullptr;
}

void SectionReading::readToEnd(TQlist &section) {
    if (SectionReading *reading = of(section))
        reading->readToEnd();
}

void SectionReading::start() {
    m_reading = true;
    // Released in end(), which readSlice() calls on completion and on failure.
    m_section.holdMeasuring(true);
    const ReadSnapshot snapshot(m_section.Connection());
    TQlist::BuildScope scope(m_section);
    // A new reading: the source's form tables are read afresh, once for all the questions.
    m_section.source().beginSection();
    m_asked = m_choice.idsFrom(m_section.source());
    // With 3000 ids, reads 1000; if none of those gave a question, it keeps reading until one
    // does.
    readSlice(Until::AtOnce);
}

void SectionReading::readToEnd() {
    if (!m_reading)
        return;
    m_slices.stop();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor even when readSlice() throws.
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    const ReadSnapshot snapshot(m_section.Connection());
    TQlist::BuildScope scope(m_section);
    readSlice(Until::End);
}

void SectionReading::readNextSlice() {
    try {
        const ReadSnapshot snapshot(m_section.Connection());
        TQlist::BuildScope scope(m_section);
        readSlice(Until::SliceEnds);
    } catch (...) {
        emit failed(ErrorReporting::messageOf(std::current_exception()));
    }
}

void SectionReading::end() {
    m_slices.stop();
    m_reading = false;
    m_section.holdMeasuring(false);
    // Deferred, because end() can run inside a call on this object.
    deleteLater();
}

// In the caller's snapshot and build scope, so that the section says once what it gained.
void SectionReading::readSlice(Until until) {
    // The AtOnce case stops only once the count has risen past this.
    const int foundBefore = m_section.questionCount();
    QElapsedTimer clock;
    clock.start();
    try {
        while (m_next < m_asked.size()) {
            if (until == Until::AtOnce && m_next >= kReadAtOnce &&
                m_section.questionCount() > foundBefore)
                break;
            if (until == Until::SliceEnds && clock.elapsed() >= kSliceMilliseconds)
                break;
            m_section.AddQitem(m_asked.at(m_next), m_roles);
            ++m_next;
        }
    } catch (...) {
        end();
        throw;
    }
    if (m_next < m_asked.size()) {
        // The title counts what the section holds so far, not the none it began with.
        m_section.setTitle(m_choice.titleFor(m_section.questionCount(), m_section.source()));
        m_slices.start();
        return;
    }
    // Ending first makes of() return nullptr for whoever handles finished(), so a search waiting
    // on it runs on the whole section.
    end();
    // After the questions: a source that cannot be read names the question it failed at.
    m_section.setTitle(m_choice.titleFor(m_section.questionCount(), m_section.source()));
    // Missing ids are only computed when the choice does not ask for all questions.
    if (m_choice.questions != SectionChoice::Questions::All)
        m_section.setMissingIds(missingQuestionIds(m_asked, m_section.section()));
    emit finished();
}
