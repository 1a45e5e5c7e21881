#pragma once

#include <QList>

#include <optional>

class TQlist;
struct SectionData;

// The heights the JSON export gives a section: each item's unfolded height and its answer list's
// (0 without one), and the main panel's, as a hidden section (OffscreenSection) lays the section
// out at the window's designed size.
class ExportHeights {
public:
    // Read from the views of a section.
    static ExportHeights of(const TQlist &view);
    // Measured from the section's data: the views of its first questions are built, and one view
    // of each kind of question found after them, whose layout tells how every later question of
    // that kind is laid out; the later questions' texts are measured on every core, on documents
    // of their own, the way their views would measure them. Nothing when the data alone cannot
    // tell what the views would give (a short section, questions shown on conditions, heights
    // past what a widget can hold, a view that lays out otherwise than its kind's): build the
    // views then.
    static std::optional<ExportHeights> fromData(const SectionData &section);

    // The first questions whose views fromData() builds.
    static constexpr int kBuiltFirst = 48;

    QList<int> items;
    QList<int> lists;
    int panelMain = 0;
};
