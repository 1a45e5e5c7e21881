#pragma once

class QEvent;
class QWidget;

// Whether `event` is the paint request a widget posts to itself when shown, and the widget lies
// wholly outside what its ancestors show (a question far below the scrolled view). Such a request
// can be dropped: the widget is painted with its parent's area once it is scrolled or moved into
// view. Qt would otherwise queue every shown widget for the next paint and compare each one with
// all the widgets stacked above it, which for a section of many questions grows with the square
// of their number. This is about painting alone: the section's build scope batches the placing
// of its panels, not the paint requests of the widgets it shows.
bool isUnseenShowUpdate(const QWidget *widget, const QEvent *event);
