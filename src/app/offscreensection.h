#pragma once

#include <QList>
#include <QWidget>

class TQlist;
struct SectionData;

// A section's views laid out from its data as the main window shows them at its designed size,
// but on no screen: what the JSON export's heights and the PNG export are measured on. The
// questions are added once the view is laid out, as "Load Questions" adds them, so that each is
// built at the width it is shown at.
class OffscreenSection {
public:
    explicit OffscreenSection(const SectionData &section);
    OffscreenSection(const OffscreenSection &) = delete;
    OffscreenSection &operator=(const OffscreenSection &) = delete;
    ~OffscreenSection();

    TQlist &view() const { return *m_view; }
    // Chooses answer chosen[i] (-1: none) on question i as a reader's click does: the chip is
    // filled, the answer's comment shown and the questions on conditions follow.
    void chooseAnswers(const QList<int> &chosen);

private:
    static void dropPostedEvents(QWidget *root);

    QWidget m_window;
    TQlist *m_view = nullptr; // owned by m_window
};
