#pragma once

#include "sectiondata.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class SafeTextDocument;
struct FilledAnswers;

// A section laid out for paper: each question as its header, its question text, every answer with
// its own comment below it and the comments for the reader roles, each role's a paragraph led by
// the role's name, at the full printable width, in the section's colours and fonts and without
// any window chrome. Questions follow each other down a page. A question that fits where the page
// has room stays whole; one that does not goes on to the next page whole, unless that would leave
// more than a third of the page empty: then it breaks before one of its comment paragraphs (never
// inside a line or its answer list) and goes on under its header marked as continued. One taller
// than a page is cut between lines where it must. Every page has a header (the
// section's title) and a footer (where the questions come from and for which roles, when it was
// printed, "page 2 of 3").
// A filled form (with the reader's answers) begins with a summary on pages of its own: who the
// answers are about and who recorded them, when, the response's status, how many questions are
// answered, and each answer chosen with its question and its comment. Each question's answers
// then show as boxes, the chosen one ticked and filled, followed by that answer's comment alone;
// an unanswered question says "Not answered".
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
        int question = -1;      // index in the section (or summaryQuestion())
        bool continued = false; // the question began on an earlier page
        bool complete = false;  // the question ends on this page
        qreal top = 0;          // on the page's body
        qreal height = 0;
        // The question's parts on this page, [firstPart, endPart): 0 is the question text, then
        // the answers and their comments, then the comments. A part cut between lines counts on
        // both pages.
        int firstPart = 0;
        int endPart = 0;
    };

    // `answers`: the filled form's; null for the blank form.
    SectionPrintLayout(const SectionData &section, const QSizeF &printableSize,
                       const FilledAnswers *answers = nullptr);
    ~SectionPrintLayout();
    SectionPrintLayout(const SectionPrintLayout &) = delete;
    SectionPrintLayout &operator=(const SectionPrintLayout &) = delete;

    int pageCount() const { return int(m_pages.size()); }
    const QList<Slice> &slicesOn(int page) const;
    // The height a question takes when it is not split.
    qreal questionHeight(int question) const;
    // The height of a question's first slice when it breaks before `part`.
    qreal headHeight(int question, int part) const;
    // A filled form's summary is printed first as one more question, one past the section's
    // last; -1 for the blank form.
    int summaryQuestion() const { return m_summary; }
    // The parts before which a question may break: each of its comment paragraphs.
    QList<int> paragraphBreaks(int question) const;
    // The parts of the answer list, answers and their comments, as [first, end); empty without
    // answers.
    QPair<int, int> answerParts(int question) const;
    // The body of a page: its printable height less the header and footer bands.
    qreal bodyHeight() const { return m_bodyHeight; }
    qreal width() const { return m_width; }

    // The footer's text for the section: source and reader roles by name.
    static QString sourceLine(const SectionData &section);

    struct DocumentDeleter {
        void operator()(SafeTextDocument *document) const;
    };
    using Document = std::unique_ptr<SafeTextDocument, DocumentDeleter>;

    // Where paintPage takes the documents of a page's texts from, in the order it draws them:
    // laid out ahead by another thread (PageTextsAhead).
    class TextFeed {
    public:
        virtual ~TextFeed() = default;
        virtual Document next() = 0;
    };

    // Paints page `page` (from 0) with painter in this layout's units, origin at the printable
    // area's top left. The texts are laid out again for the page (or taken from `feed`) and let
    // go once drawn: the layout keeps their measures only.
    void paintPage(QPainter &painter, int page, const PageFrame &frame,
                   TextFeed *feed = nullptr) const;
    // How many texts paintPage draws on `page`, and the document of text `index` of them, made
    // (not yet laid out) as paintPage makes it; safe to call on several threads at once. The
    // thread that draws a document lays it out, in its own fonts.
    int textCount(int page) const;
    Document pageTextDocument(int page, int index) const;

    // How many text documents the layouts hold now, and the most they held at once since the last
    // reset: what shows that printing takes the memory of a page, not of the section.
    static int documentsAlive();
    static int mostDocumentsAlive();
    static void resetMostDocumentsAlive();

    struct Piece;
    struct Placed;

private:
    Document textDocument(const Piece &piece) const;
    // A text of a page: placed as a text, not a header or an answer's chip.
    bool isText(const Placed &placed) const;

    // `chosen`: the index of the answer chosen, -1 for none; kBlank for the blank form.
    static constexpr int kBlank = -2;
    // A question's parts, measured; safe to call on several threads at once.
    std::vector<std::unique_ptr<Piece>> questionPieces(const QuestionData &question, int chosen,
                                                       QPair<int, int> &answerParts) const;
    void buildSummary(const SectionData &section, const FilledAnswers &answers);
    Piece *addText(std::vector<std::unique_ptr<Piece>> &pieces, const QString &html, qreal indent,
                   int pixelSize, bool fill, const QString &lead = QString()) const;
    void paginate();

    qreal m_width;
    qreal m_bodyHeight;
    // Made once, before the questions are measured on other threads.
    QHash<int, QFont> m_textFonts; // by pixel size
    QFont m_chipFont;
    QColor m_ink;
    std::vector<std::vector<std::unique_ptr<Piece>>> m_pieces; // per question
    QList<QString> m_titles;
    QList<bool> m_headings;               // per question: a heading, printed as its text alone
    QList<QPair<int, int>> m_answerParts; // per question
    QList<QList<Slice>> m_pages;
    QList<QList<Placed>> m_placed; // per page
    int m_summary = -1; // the summary's entry in m_pieces (the last), printed first; -1: none
};
