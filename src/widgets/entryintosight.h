#pragma once

#include <QRect>

class TQitem;
class TQlist;

// Builds the view of entry index and scrolls the section until `area` of it (in the view's
// coordinates; its top when empty) is in sight. In a long section the views built around it on
// the way measure heights that were estimated, which can move it again: it goes round until the
// area stays. Returns the view.
TQitem *bringEntryIntoSight(TQlist &section, int index, const QRect &area = {});
