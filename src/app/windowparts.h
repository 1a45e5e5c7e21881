#pragma once

class StatusLine;
class QWidget;

// What the main window and the section laid out for an export share, so that an export measures
// the section as the window shows it.

// The window's text is 12 pixels high (Designer stores font sizes in points).
void setWindowTextSize(QWidget &window);

// The line below the section saying what the window shows; the section keeps a strip of its
// height free (TQlist::setBottomMargin).
StatusLine *makeStatusLine(QWidget *window);
