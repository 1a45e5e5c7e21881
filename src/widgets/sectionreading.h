#pragma once

#include "questionmodel.h"
#include "sectionchoice.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class TQlist;

// Reads the chosen questions into a section. A section of up to kReadAtOnce ids is read at once,
// as it always was; a longer one reads that many (and on until it has found a question), shows
// its first screen, and reads the rest in slices between the reader's events. Whatever needs the
// whole section (find, Expand/Collapse All, exports, printing, answers opened or saved) calls
// readToEnd() first. Once every id is read the section gets the title that counts its questions
// and the ids the source lacked. A child of the section: it ends with it.
class SectionReading : public QObject {
    Q_OBJECT
public:
    static constexpr int kReadAtOnce = 1000;
    // How long one slice reads before the reader's events come again.
    static constexpr int kSliceMilliseconds = 15;

    SectionReading(TQlist &section, const SectionChoice &choice, TQroleSet roles);

    // Reads the ids of the choice at once, or the first of them (see above). Errors of the source
    // pass to the caller, and the reading ends there.
    void start();
    // Reads every id still to read now. Errors pass to the caller, and the reading ends there.
    void readToEnd();

    bool isReading() const { return m_reading; }
    qsizetype idsRead() const { return m_next; }
    qsizetype idsAsked() const { return m_asked.size(); }

    // The section's reading still going on, if any.
    static SectionReading *of(const TQlist &section);
    static bool isReading(const TQlist &section);
    // Reads the rest of the section's questions, if they are still being read.
    static void readToEnd(TQlist &section);

signals:
    // Every id was read and the section has its title.
    void finished();
    // A slice between events failed: the reading ended there, the section keeps what it read.
    void failed(const QString &message);

private:
    enum class Until { AtOnce, SliceEnds, End };
    void readSlice(Until until);
    void readNextSlice();
    void end();

    TQlist &m_section;
    SectionChoice m_choice;
    TQroleSet m_roles;
    QList<qint32> m_asked;
    qsizetype m_next = 0;
    bool m_reading = false;
    QTimer m_slices;
};
