#pragma once

// Screen readers see a foldable panel as a group named by its header, holding only what is
// shown; a header that folds its panel as an expandable button whose press folds and unfolds;
// a header that folds nothing as a heading. Installs the factory once; every header calls it.
void installPanelAccessibility();

class PanelHeaderButton;

// Speaks the panel's new state ("collapsed", "expanded") when its header has the focus: Qt's
// AT-SPI bridge before 6.8 passes no change of the expanded state.
void announceFoldOfFocusedHeader(PanelHeaderButton *header);
