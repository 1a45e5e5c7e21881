#include "sectionprintlayout.h"

#include "colors.h"
#include "exportformat.h"
#include "fonts.h"
#include "parallelindex.h"
#include "safetextdocument.h"
#include "sourcelimits.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace {

constexpr qreal kHeaderBand = 30;  // page header: the section's title
constexpr qreal kFooterBand = 26;  // page footer
constexpr qreal kQuestionGap = 14; // between questions
constexpr qreal kPieceGap = 6;     // between the parts of a question
constexpr qreal kTextPadding = 6;
constexpr qreal kCommentIndent = 28; // an answer's comment, below the answer
constexpr qreal kChipPaddingX = 10;
constexpr qreal kChipPaddingY = 3;
// A filled form's answer boxes: empty, and ticked for the chosen answer.
constexpr QChar kEmptyBox(0x2610);
constexpr QChar kTickedBox(0x2612);

// Printed text keeps every letter a letter: no ligature glyphs ("ﬀ", "ﬁ") that a PDF's text
// layer would give back instead of the letters, so that search and copy find the words.
QFont paperFont(const QString &family, int pixelSize, bool bold) {
    QFont font = Fonts::font(family, pixelSize, bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

std::unique_ptr<SafeTextDocument> paperDocument(const QString &html, qreal width,
                                                const QFont &font) {
    auto document = std::make_unique<SafeTextDocument>();
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    document->setLegacyHtml(html);
    QTextCursor everything(document.get());
    everything.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setFontStyleStrategy(QFont::PreferNoShaping);
    everything.mergeCharFormat(plain);
    document->setTextWidth(width);
    return document;
}

} // namespace

struct SectionPrintLayout::Piece {
    enum class Kind { Text, Chip };
    Kind kind = Kind::Text;
    qreal indent = 0;
    qreal height = 0;
    bool keepWithNext = false; // an answer stays with the start of its comment
    bool breakBefore = false;  // a comment paragraph: a question may go on to the next page here
    bool questionFill = false; // the question text's fill, from the window colour to sky blue
    bool chosen = false;       // Chip: the filled form's chosen answer, filled as on screen
    // Text: what its document is made of. The document itself lives only while it is measured
    // and while the page it is on is painted, so that a section of any size takes the memory of
    // one page's texts.
    QString html;
    QString lead;
    int pixelSize = 16;
    QString label;
    QFont font;
    qreal width = 0;          // Chip: measured with its label when built
    QList<qreal> lineBottoms; // Text: where the text may be cut, in ascending order

    // The largest cut at or below `limit` past `from` (a text splits between lines only).
    qreal cutBefore(qreal from, qreal limit) const {
        qreal cut = from;
        for (qreal bottom : lineBottoms) {
            if (bottom <= from)
                continue;
            if (bottom > limit)
                break;
            cut = bottom;
        }
        return cut;
    }
};

// A piece, or the part of a text between two cuts, at a place on a page.
struct SectionPrintLayout::Placed {
    int question = -1;
    int piece = -1; // -1: the question's header
    bool continued = false;
    qreal top = 0;
    qreal from = 0; // Text: the part [from, to) of the document
    qreal to = 0;
};

namespace {
// The answer chosen for question `index`, -1 for none (an index beyond its answers too).
int chosenAnswerOf(const SectionData &section, const FilledAnswers &answers, int index) {
    const QuestionData &question = section.questions[index];
    const int chosen = answers.chosen.value(index, -1);
    return !question.heading && chosen >= 0 && chosen < question.answers.size() ? chosen : -1;
}
} // namespace

SectionPrintLayout::SectionPrintLayout(const SectionData &section, const QSizeF &printableSize,
                                       const FilledAnswers *answers)
    : m_width(qMax<qreal>(100, printableSize.width()))
    , m_bodyHeight(qMax<qreal>(100, printableSize.height() - kHeaderBand - kFooterBand))
    , m_chipFont(paperFont(QStringLiteral("Segoe UI Semibold"), 16, true))
    , m_ink(Colors::toQColor(Colors::clWindowText)) {
    for (int pixelSize : {14, 16})
        m_textFonts.insert(pixelSize, paperFont(QStringLiteral("Segoe UI"), pixelSize, false));
    const int count = int(section.questions.size());
    std::vector<std::vector<std::unique_ptr<Piece>>> pieces(static_cast<std::size_t>(count));
    QList<QPair<int, int>> answerParts(count);
    // Each question is measured on its own, so the questions are shared out among the cores.
    forEachIndex(count, [&](int i) {
        QuestionData question = section.questions[i];
        // A blank form asks every question; one asked on conditions says when.
        const QString when = askedWhenText(question.enableWhen, section);
        if (!when.isEmpty())
            question.record.txtfHTML +=
                QStringLiteral("<p><i>%1</i></p>").arg(when.toHtmlEscaped());
        pieces[std::size_t(i)] = questionPieces(
            question, answers ? chosenAnswerOf(section, *answers, i) : kBlank, answerParts[i]);
    });
    m_pieces = std::move(pieces);
    m_answerParts = answerParts;
    for (const QuestionData &question : section.questions) {
        m_titles.append(question.title);
        m_headings.append(question.heading);
    }
    if (answers)
        buildSummary(section, *answers);
    paginate();
}

SectionPrintLayout::~SectionPrintLayout() = default;

namespace {
QFont headerFont() {
    return paperFont(QStringLiteral("Segoe UI"), 14, true);
}
qreal headerHeight() {
    return qMax<qreal>(28, QFontMetricsF(headerFont()).height() + 10);
}
} // namespace

// `lead` (a role's name) starts the text in bold, in ink rather than the comment's colour, so
// that the roles stay apart on a black-and-white printer. Stored markup goes through the same
// sanitiser as every printed text; `lead` is inserted as plain text.
SectionPrintLayout::Piece *SectionPrintLayout::addText(std::vector<std::unique_ptr<Piece>> &pieces,
                                                       const QString &html, qreal indent,
                                                       int pixelSize, bool fill,
                                                       const QString &lead) const {
    if (html.trimmed().isEmpty())
        return nullptr;
    auto piece = std::make_unique<Piece>();
    piece->indent = indent;
    piece->questionFill = fill;
    piece->html = html;
    piece->lead = lead;
    piece->pixelSize = pixelSize;
    const Document document = textDocument(*piece);
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout *lines = block.layout();
        for (int l = 0; lines && l < lines->lineCount(); ++l)
            piece->lineBottoms << box.top() + lines->lineAt(l).y() + lines->lineAt(l).height();
    }
    std::sort(piece->lineBottoms.begin(), piece->lineBottoms.end());
    piece->height = document->size().height();
    pieces.push_back(std::move(piece));
    return pieces.back().get();
}

namespace {
// Questions are measured on several threads at once.
std::atomic<int> g_documentsAlive = 0;
std::atomic<int> g_mostDocumentsAlive = 0;
} // namespace

void SectionPrintLayout::DocumentDeleter::operator()(SafeTextDocument *document) const {
    --g_documentsAlive;
    delete document;
}

int SectionPrintLayout::documentsAlive() {
    return g_documentsAlive;
}

int SectionPrintLayout::mostDocumentsAlive() {
    return g_mostDocumentsAlive;
}

void SectionPrintLayout::resetMostDocumentsAlive() {
    g_mostDocumentsAlive = g_documentsAlive.load();
}

// The same text laid out the same way each time it is made: measured once, drawn on each page it
// is on.
SectionPrintLayout::Document SectionPrintLayout::textDocument(const Piece &piece) const {
    const auto font = m_textFonts.constFind(piece.pixelSize);
    Document document(
        paperDocument(piece.html, m_width - piece.indent - 2 * kTextPadding,
                      font != m_textFonts.cend()
                          ? *font
                          : paperFont(QStringLiteral("Segoe UI"), piece.pixelSize, false))
            .release());
    const int alive = ++g_documentsAlive;
    for (int most = g_mostDocumentsAlive; alive > most;)
        g_mostDocumentsAlive.compare_exchange_weak(most, alive);
    if (!piece.lead.isEmpty()) {
        QTextCursor start(document.get());
        QTextCharFormat format = start.charFormat();
        format.setFontWeight(QFont::Bold);
        format.setFontItalic(false);
        format.setFontUnderline(false);
        format.setForeground(m_ink);
        format.setFontStyleStrategy(QFont::PreferNoShaping);
        start.insertText(piece.lead, format);
    }
    return document;
}

std::vector<std::unique_ptr<SectionPrintLayout::Piece>>
SectionPrintLayout::questionPieces(const QuestionData &question, int chosen,
                                   QPair<int, int> &answerParts) const {
    std::vector<std::unique_ptr<Piece>> pieces;
    answerParts = qMakePair(0, 0);
    // A heading is its text alone, which its band shows.
    if (question.heading)
        return pieces;
    const bool filled = chosen != kBlank;
    addText(pieces, question.titleHtml(), 0, 16, true);
    const int answersFirst = int(pieces.size());
    if (question.type == qtRadio) {
        const QFont chipFont = m_chipFont; // a copy of its own on each thread
        for (int a = 0; a < question.answers.size(); ++a) {
            const AnswerItem &answer = question.answers[a];
            auto chip = std::make_unique<Piece>();
            chip->kind = Piece::Kind::Chip;
            chip->chosen = filled && a == chosen;
            // A filled form ticks the chosen answer's box; the mark is text, so that the PDF's
            // text says which answer was chosen too.
            chip->label = filled ? QString(chip->chosen ? kTickedBox : kEmptyBox) +
                                       QLatin1Char(' ') + answer.Text
                                 : answer.Text;
            chip->font = chipFont;
            const QRectF text = QFontMetricsF(chipFont).boundingRect(
                QRectF(0, 0, m_width - 2 * kChipPaddingX, 1e6),
                SourceLimits::labelWrap(chip->label), chip->label);
            chip->width = text.width() + 2 * kChipPaddingX;
            chip->height = text.height() + 2 * kChipPaddingY;
            // A filled form gives the chosen answer's comment alone: the others do not apply.
            const bool withComment = !filled || chip->chosen;
            chip->keepWithNext = withComment && !answer.DataString.trimmed().isEmpty();
            pieces.push_back(std::move(chip));
            if (withComment)
                addText(pieces, answer.DataString, kCommentIndent, 14, false);
        }
    }
    answerParts = qMakePair(answersFirst, int(pieces.size()));
    if (filled && chosen < 0)
        addText(pieces,
                QStringLiteral("<p><b><i>%1</i></b></p>")
                    .arg(QObject::tr("Not answered").toHtmlEscaped()),
                0, 16, false);
    if (question.roleComments.isEmpty()) {
        if (Piece *comment = addText(pieces, question.commentHtml(), 0, 16, false))
            comment->breakBefore = true;
    }
    for (const RoleComment &comment : question.roleComments) {
        const QString lead = QObject::tr("%1 — ").arg(roleName(comment.role));
        if (Piece *paragraph = addText(pieces, comment.html, 0, 16, false, lead))
            paragraph->breakBefore = true;
    }
    return pieces;
}

namespace {
QString responseStatusText(QuestionnaireResponse::Status status) {
    switch (status) {
    case QuestionnaireResponse::Status::InProgress:
        return QObject::tr("In progress");
    case QuestionnaireResponse::Status::Completed:
        return QObject::tr("Completed");
    case QuestionnaireResponse::Status::Amended:
        return QObject::tr("Amended");
    }
    return QString();
}

// "Sunday, 13 December 2026, 19:05" in the reader's locale and time zone.
QString authoredText(const QDateTime &authored) {
    const QDateTime local = authored.toLocalTime();
    const QLocale locale;
    return QObject::tr("%1, %2").arg(locale.toString(local.date(), QLocale::LongFormat),
                                     locale.toString(local.time(), QLocale::ShortFormat));
}
} // namespace

void SectionPrintLayout::buildSummary(const SectionData &section, const FilledAnswers &answers) {
    const QuestionnaireResponse &response = answers.response;
    std::vector<std::unique_ptr<Piece>> pieces;
    int answered = 0;
    for (int i = 0; i < section.questions.size(); ++i)
        if (chosenAnswerOf(section, answers, i) >= 0)
            ++answered;

    // Who, when, status and count; the values are plain text, escaped into the markup.
    QString facts;
    auto addFact = [&](const QString &label, const QString &value) {
        if (!value.trimmed().isEmpty())
            facts += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                         .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
    };
    addFact(QObject::tr("Patient:"), response.subject);
    addFact(QObject::tr("Recorded by:"), response.author);
    if (response.authored.isValid())
        addFact(QObject::tr("Recorded on:"), authoredText(response.authored));
    addFact(QObject::tr("Status:"), responseStatusText(response.status));
    facts = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">%1</table>").arg(facts);
    facts += QStringLiteral("<p><b>%1</b></p>")
                 .arg(QObject::tr("%1 of %2 answered")
                          .arg(answered)
                          .arg(questionCount(section))
                          .toHtmlEscaped());
    addText(pieces, facts, 0, 16, false);

    // Each answer under its question, with the answer's comment.
    for (int i = 0; i < section.questions.size(); ++i) {
        const int chosen = chosenAnswerOf(section, answers, i);
        if (chosen < 0)
            continue;
        const QuestionData &question = section.questions[i];
        const AnswerItem &answer = question.answers[chosen];
        if (Piece *asked = addText(pieces, question.titleHtml(), 0, 14, true,
                                   QObject::tr("%1 — ").arg(question.title))) {
            asked->breakBefore = true;
            asked->keepWithNext = true;
        }
        if (Piece *given = addText(pieces,
                                   QStringLiteral("<p>%1 <b>%2</b></p>")
                                       .arg(QString(kTickedBox), answer.Text.toHtmlEscaped()),
                                   kCommentIndent / 2, 16, false))
            given->keepWithNext = !answer.DataString.trimmed().isEmpty();
        addText(pieces, answer.DataString, kCommentIndent, 14, false);
    }
    m_summary = int(m_pieces.size());
    m_titles.append(QObject::tr("Summary of answers"));
    m_headings.append(true);
    m_answerParts.append(qMakePair(0, 0));
    m_pieces.push_back(std::move(pieces));
}

qreal SectionPrintLayout::questionHeight(int question) const {
    return headHeight(question, int(m_pieces[question].size()));
}

qreal SectionPrintLayout::headHeight(int question, int part) const {
    qreal height = headerHeight();
    const auto &pieces = m_pieces[question];
    for (int p = 0; p < part && p < int(pieces.size()); ++p)
        height += kPieceGap + pieces[p]->height;
    return height;
}

QList<int> SectionPrintLayout::paragraphBreaks(int question) const {
    QList<int> breaks;
    const auto &pieces = m_pieces[question];
    for (int p = 1; p < int(pieces.size()); ++p)
        if (pieces[p]->breakBefore)
            breaks.append(p);
    return breaks;
}

QPair<int, int> SectionPrintLayout::answerParts(int question) const {
    return m_answerParts.value(question);
}

const QList<SectionPrintLayout::Slice> &SectionPrintLayout::slicesOn(int page) const {
    static const QList<Slice> none;
    return page >= 0 && page < m_pages.size() ? m_pages[page] : none;
}

void SectionPrintLayout::paginate() {
    m_pages = {{}};
    m_placed = {{}};
    qreal y = 0;            // used height of the current page's body
    bool onlyHeader = true; // the current page holds nothing of the question but its header
    auto newPage = [&] {
        m_pages.append(QList<Slice>());
        m_placed.append(QList<Placed>());
        y = 0;
    };
    auto openSlice = [&](int question, bool continued, int part) {
        m_pages.last().append(Slice{question, continued, false, y, 0, part, part});
        m_placed.last().append(Placed{question, -1, continued, y, 0, 0});
        y += headerHeight();
        onlyHeader = true;
    };
    auto closeSlice = [&](bool complete) {
        Slice &slice = m_pages.last().last();
        slice.complete = complete;
        slice.height = y - slice.top;
    };
    auto place = [&](int question, int piece, qreal from, qreal to) {
        y += kPieceGap;
        m_placed.last().append(Placed{question, piece, false, y, from, to});
        m_pages.last().last().endPart = piece + 1;
        y += to - from;
        onlyHeader = false;
    };
    auto placeWhole = [&](int question, int first, int end) {
        for (int p = first; p < end; ++p)
            place(question, p, 0, m_pieces[question][p]->height);
    };

    // The summary first, on pages of its own: the page handed on.
    QList<int> order;
    if (m_summary >= 0)
        order.append(m_summary);
    for (int q = 0; q < int(m_pieces.size()); ++q)
        if (q != m_summary)
            order.append(q);
    for (int q : order) {
        const auto &pieces = m_pieces[q];
        const qreal height = questionHeight(q);
        if (y > 0 && m_summary >= 0 && q == order.value(1)) {
            newPage();
        } else if (y > 0) {
            const qreal room = m_bodyHeight - y - kQuestionGap;
            // Moving a question on leaves this page's rest empty; more than a third of a page is
            // too much, when the question can break before a paragraph that fits or is cut
            // between lines anyway.
            const bool tooEmpty = m_bodyHeight - y > m_bodyHeight / 3;
            int breakAt = -1;
            if (height > room && height <= m_bodyHeight && tooEmpty) {
                const QList<int> breaks = paragraphBreaks(q);
                for (auto it = breaks.crbegin(); it != breaks.crend() && breakAt < 0; ++it)
                    if (headHeight(q, *it) <= room)
                        breakAt = *it;
            }
            if (height <= room) {
                y += kQuestionGap;
            } else if (breakAt > 0) {
                y += kQuestionGap;
                openSlice(q, false, 0);
                placeWhole(q, 0, breakAt);
                closeSlice(false);
                newPage();
                openSlice(q, true, breakAt);
                placeWhole(q, breakAt, int(pieces.size()));
                closeSlice(true);
                continue;
            } else if (height > m_bodyHeight && tooEmpty && !pieces.empty() &&
                       headerHeight() + kPieceGap +
                               (pieces[0]->lineBottoms.isEmpty()
                                    ? pieces[0]->height
                                    : pieces[0]->lineBottoms.first()) <=
                           room) {
                // Taller than a page: it is cut anyway, so it starts here.
                y += kQuestionGap;
            } else {
                newPage();
            }
        }
        openSlice(q, false, 0);
        for (int p = 0; p < int(pieces.size()); ++p) {
            const Piece &piece = *pieces[p];
            qreal from = 0;
            while (true) {
                const qreal room = m_bodyHeight - y - kPieceGap;
                const bool freshPage = onlyHeader && m_pages.last().last().top <= 0;
                qreal needed = piece.height - from;
                // An answer goes on with its comment when not one line of it would follow; a
                // summary's question goes on with its answer and the answer's comment.
                for (int n = p; piece.keepWithNext && n + 1 < int(pieces.size()); ++n) {
                    const Piece &next = *pieces[n + 1];
                    if (next.keepWithNext) {
                        needed += kPieceGap + next.height;
                        continue;
                    }
                    if (!next.lineBottoms.isEmpty())
                        needed += kPieceGap + next.lineBottoms.first();
                    break;
                }
                if (needed <= room || (freshPage && piece.kind == Piece::Kind::Chip)) {
                    place(q, p, from, piece.height);
                    break;
                }
                if (piece.kind == Piece::Kind::Text) {
                    // As many whole lines as fit; on a page with nothing else, whatever fits.
                    qreal cut = piece.cutBefore(from, from + room);
                    // A text kept with the next one takes its last line on with it.
                    if (piece.keepWithNext && cut >= piece.height && !piece.lineBottoms.isEmpty())
                        cut = piece.cutBefore(from, piece.lineBottoms.last() - 0.5);
                    if (cut <= from && freshPage)
                        cut = qMin(piece.height, from + qMax<qreal>(1, room));
                    if (cut > from) {
                        place(q, p, from, cut);
                        from = cut;
                        if (from >= piece.height)
                            break;
                    }
                }
                closeSlice(false);
                newPage();
                openSlice(q, true, p);
            }
        }
        closeSlice(true);
    }
}

QString SectionPrintLayout::sourceLine(const SectionData &section) {
    return QObject::tr("%1 · Roles: %2")
        .arg(sourceDescription(section.sourceKind, section.sourceLocation),
             roleNames(section.roleSet));
}

bool SectionPrintLayout::isText(const Placed &placed) const {
    return placed.piece >= 0 && m_pieces[placed.question][placed.piece]->kind != Piece::Kind::Chip;
}

int SectionPrintLayout::textCount(int page) const {
    if (page < 0 || page >= m_placed.size())
        return 0;
    return int(std::count_if(m_placed[page].cbegin(), m_placed[page].cend(),
                             [this](const Placed &placed) { return isText(placed); }));
}

SectionPrintLayout::Document SectionPrintLayout::pageTextDocument(int page, int index) const {
    for (const Placed &placed : m_placed.value(page)) {
        if (!isText(placed) || index-- > 0)
            continue;
        return textDocument(*m_pieces[placed.question][placed.piece]);
    }
    return nullptr;
}

void SectionPrintLayout::paintPage(QPainter &painter, int page, const PageFrame &frame,
                                   TextFeed *feed) const {
    if (page < 0 || page >= m_placed.size())
        return;
    painter.save();
    const QColor ink = Colors::toQColor(Colors::clWindowText);
    const QColor grey(0x55, 0x55, 0x55);

    // Header: the section's title over a rule.
    const QFont titleFont = paperFont(QStringLiteral("Segoe UI Semibold"), 13, true);
    painter.setFont(titleFont);
    painter.setPen(ink);
    const QRectF titleRect(0, 0, m_width, kHeaderBand - 8);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(frame.title, Qt::ElideRight, m_width));
    painter.setPen(QPen(grey, 0.6));
    painter.drawLine(QPointF(0, kHeaderBand - 6), QPointF(m_width, kHeaderBand - 6));

    // Footer: source and roles, the time of printing, the page.
    const qreal footerTop = kHeaderBand + m_bodyHeight + 4;
    painter.drawLine(QPointF(0, footerTop), QPointF(m_width, footerTop));
    const QFont footerFont = paperFont(QStringLiteral("Segoe UI"), 10, false);
    painter.setFont(footerFont);
    const QFontMetricsF footerMetrics(footerFont);
    const QString pageText = QObject::tr("page %1 of %2").arg(page + 1).arg(pageCount());
    const QString printed = QObject::tr("printed %1").arg(frame.printedAt);
    const qreal right = footerMetrics.horizontalAdvance(pageText) + 4;
    const qreal middle = footerMetrics.horizontalAdvance(printed) + 16;
    const QRectF footer(0, footerTop + 2, m_width, kFooterBand - 6);
    painter.setPen(grey);
    painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, pageText);
    painter.drawText(footer.adjusted(0, 0, -right - 12, 0), Qt::AlignRight | Qt::AlignVCenter,
                     printed);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
                     footerMetrics.elidedText(frame.source, Qt::ElideMiddle,
                                              qMax<qreal>(20, m_width - right - middle - 24)));

    painter.translate(0, kHeaderBand);
    for (const Placed &placed : m_placed[page]) {
        if (placed.piece < 0 && m_headings[placed.question]) {
            // Ink on white with a rule below: a heading, not a question's bar.
            const QRectF band(0, placed.top, m_width, headerHeight());
            painter.setPen(ink);
            painter.setFont(headerFont());
            QString title = m_titles[placed.question];
            if (placed.continued)
                title = QObject::tr("%1 (continued)").arg(title);
            painter.drawText(band.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignVCenter, title);
            painter.drawLine(QPointF(0, band.bottom() - 2), QPointF(m_width, band.bottom() - 2));
            continue;
        }
        if (placed.piece < 0) {
            const QRectF bar(0, placed.top, m_width, headerHeight());
            painter.fillRect(bar, Colors::toQColor(Colors::clBlue));
            painter.setPen(Colors::toQColor(Colors::clWhite));
            painter.setFont(headerFont());
            QString title = m_titles[placed.question];
            if (placed.continued)
                title = QObject::tr("%1 (continued)").arg(title);
            painter.drawText(bar.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
            continue;
        }
        const Piece &piece = *m_pieces[placed.question][placed.piece];
        if (piece.kind == Piece::Kind::Chip) {
            const QRectF chip(0.5, placed.top + 0.5, piece.width, piece.height - 1);
            painter.setRenderHint(QPainter::Antialiasing);
            // The chosen answer filled in the section's blue, as the window shows it.
            const QColor fill =
                Colors::toQColor(piece.chosen ? Colors::clBlue : Colors::clChipFill);
            painter.setPen(
                QPen(piece.chosen ? fill.darker(130) : Colors::toQColor(Colors::clChipBorder), 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(chip, 6, 6);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(piece.chosen ? Colors::toQColor(Colors::clWhite) : ink);
            painter.setFont(piece.font);
            painter.drawText(
                chip.adjusted(kChipPaddingX, kChipPaddingY, -kChipPaddingX, -kChipPaddingY),
                Qt::AlignLeft | Qt::AlignVCenter | SourceLimits::labelWrap(piece.label),
                piece.label);
            continue;
        }
        const qreal height = placed.to - placed.from;
        const QRectF area(piece.indent, placed.top, m_width - piece.indent, height);
        if (piece.questionFill) {
            QLinearGradient fill(area.topLeft(), area.bottomLeft());
            fill.setColorAt(0, Colors::toQColor(Colors::clWindow));
            fill.setColorAt(1, Colors::toQColor(Colors::clSkyBlue));
            painter.fillRect(area, fill);
        }
        painter.save();
        painter.translate(piece.indent + kTextPadding, placed.top - placed.from);
        const Document document = feed ? feed->next() : textDocument(piece);
        if (placed.from <= 0 && placed.to >= piece.height) {
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, ink);
            document->documentLayout()->draw(&painter, context);
        } else {
            // Part of a text: its lines between the cuts, each drawn once on one page (text
            // drawn outside a clip would still be in the PDF's text layer).
            painter.setPen(ink);
            QAbstractTextDocumentLayout *layout = document->documentLayout();
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                const QPointF origin = layout->blockBoundingRect(block).topLeft();
                const QTextLayout *lines = block.layout();
                for (int l = 0; lines && l < lines->lineCount(); ++l) {
                    const QTextLine line = lines->lineAt(l);
                    const qreal top = origin.y() + line.y();
                    if (top >= placed.from - 0.5 && top + line.height() <= placed.to + 0.5)
                        line.draw(&painter, origin);
                }
            }
        }
        painter.restore();
    }
    painter.restore();
}
