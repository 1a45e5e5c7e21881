#pragma once

#include <QString>

class QWidget;

// A short message that a screen reader speaks at once, without moving the focus: a fold's new
// state, the comment on the answer just chosen, where the reader is among a search's matches, the
// status line's message. Nothing is shown: sighted readers see the change itself.
//
// Qt's AT-SPI bridge before 6.8 has no announcement, and passes neither the new text of a name or
// description change nor a change of the expanded state; what a screen reader does present is a
// notification that shows. Each announcement is such a notification, an accessible object of
// the source's window with the message as its name, that shows once.
class SpokenAnnouncement {
public:
    // Nothing when no screen reader listens or the message is empty.
    static void announce(QWidget *source, const QString &message);
};
