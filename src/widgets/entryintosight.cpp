/*
 * Repeats the scroll-and-check up to four times, because building neighbouring views can shift the
 * entry again after each scroll.
 */
#include "entryintosight.h"

#include "questionitemview.h"
#include "questionlistview.h"

TQitem *bringEntryIntoSight(TQlist &section, int index, const QRect &area) {
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        section.ensureItemAreaVisible(index, area);
        TQitem *item = section.item(index);
        const QRect wanted =
            area.isEmpty() ? QRect(0, 0, item->width(), item->headerHeight()) : area;
        const QRect seen(item->mapTo(section.viewport(), wanted.topLeft()), wanted.size());
        // Done when buildsInSight() is false or the area lies wholly inside the viewport;
        // otherwise another round follows, and after the last round the item is returned wherever
        // it ended.
        if (!section.buildsInSight() || section.viewport()->rect().contains(seen))
            return item;
    }
    return section.item(index);
}
