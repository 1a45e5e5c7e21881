#pragma once

// Screen readers see the main window as a frame named by its caption, and its top bar as a tool
// bar; neither offers the buttons the window keeps hidden. Installs the factory once.
void installWindowAccessibility();
