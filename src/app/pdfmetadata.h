#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What a PDF says about itself in its XMP metadata: Qt's writer puts the title, creator and
// dates in the document information as well, but has no place there for a subject.
struct PdfMetadata {
    QString title;
    QString subject;
    QString creator;
    QDateTime created;    // whole seconds; written in UTC
    bool archive = false; // declares PDF/A-1b conformance
};

// The XMP packet for metadata, as Qt's PDF writer embeds it (setDocumentXmpMetadata). It names
// the same producer, title, creator and dates as the document information that the writer
// writes, as PDF/A requires.
QByteArray pdfXmpMetadata(const PdfMetadata &metadata);

// The creation date in a PDF's document information, invalid when there is none.
QDateTime pdfCreationDate(const QByteArray &pdf);
