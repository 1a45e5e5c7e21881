#pragma once

#include "sectiondata.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class SafeTextDocument;

// A section laid out for paper: each question as its header, its question text, every answer with
// its own comment below it and the comments for the reader roles, at the full printable width, in
// the section's colours and fonts and without any window chrome. Questions follow each other
// down a page; a question that fits on a page is never split, one taller than a page continues on
// the next with its header repeated and marked as continued. Every page has a header (the
// section's title) and a footer (where the questions come from and for which roles, when it was
// printed, "page 2 of 3").
// Lengths are in pixels of 1/96 inch; painting scales them to the device.
class SectionPrintLayout {
public:
    // What the page header and footer say.
    struct PageFrame {
        QString title;
        QString source;    // as the window's status line says it, with the roles by name
        QString printedAt; // the date and time of printing, as the reader's locale writes it
    };

    // One question's share of a page.
    struct Slice {
        int question = -1;      // index in the section
        bool continued = false; // the question began on an earlier page
        bool complete = false;  // the question ends on this page
        qreal top = 0;          // on the page's body
        qreal height = 0;
    };

    SectionPrintLayout(const SectionData &section, const QSizeF &printableSize);
    ~SectionPrintLayout();
    SectionPrintLayout(const SectionPrintLayout &) = delete;
    SectionPrintLayout &operator=(const SectionPrintLayout &) = delete;

    int pageCount() const { return int(m_pages.size()); }
    const QList<Slice> &slicesOn(int page) const;
    // The height a question takes when it is not split.
    qreal questionHeight(int question) const;
    // The body of a page: its printable height less the header and footer bands.
    qreal bodyHeight() const { return m_bodyHeight; }
    qreal width() const { return m_width; }

    // The footer's text for the section: source and reader roles by name.
    static QString sourceLine(const SectionData &section);

    // Paints page `page` (from 0) with painter in this layout's units, origin at the printable
    // area's top left.
    void paintPage(QPainter &painter, int page, const PageFrame &frame) const;

    struct Piece;
    struct Placed;

private:
    void buildQuestion(const QuestionData &question);
    void paginate();

    qreal m_width;
    qreal m_bodyHeight;
    std::vector<std::vector<std::unique_ptr<Piece>>> m_pieces; // per question
    QList<QString> m_titles;
    QList<QList<Slice>> m_pages;
    QList<QList<Placed>> m_placed; // per page
};
