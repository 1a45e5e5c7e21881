#pragma once

#include "textsearch.h"

#include <QHash>
#include <QWidget>

#include <memory>

class SafeTextDocument;

// Shows one HTML fragment of the question content, word-wrapped at the widget's width. With
// auto-size on, its height follows its text: a panel that stacks it asks heightForWidth(),
// which lays the text out once per width and remembers the result.
class HtmlText : public QWidget {
    Q_OBJECT
public:
    enum class FillKind { None, Solid, Gradient };

    explicit HtmlText(QWidget *parent = nullptr);
    ~HtmlText() override;

    // The fragment as given (legacy dialect); it is translated and shown as rich text.
    QString text() const { return m_text; }
    void setText(const QString &text);
    // The text as a reader sees it, without markup.
    QString plainText() const;

    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    // The fill behind the text: none, one colour, or a vertical gradient from color to colorTo.
    void setFill(FillKind kind, const QColor &color = {}, const QColor &colorTo = {});
    FillKind fillKind() const { return m_fillKind; }
    QColor fillColor() const { return m_fillColor; }
    QColor fillColorTo() const { return m_fillColorTo; }

    // Draws the text this many times its size (1 by default): every font of the fragment, its
    // pictures and its spacing, wrapped at the widget's width.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

    // At most this many characters to the line, counted in the average character width of the
    // text's fonts as shown; 0 (the default) for no limit. In a wider widget the lines keep that
    // measure and stand centred; the fill still spans the widget.
    int measure() const { return m_measure; }
    void setMeasure(int characters);
    // Where the lines are laid out, in the widget's coordinates: the widget's width, or the
    // measure's centred in it.
    QRect textRect() const;

    // The colour of text that the fragment does not colour itself.
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_textColor; }

    // Marks these ranges of plainText() (a search's matches), the one at index current more
    // strongly; a new text removes the marks.
    void setHighlights(const QList<TextSearch::Match> &ranges, int current = -1);
    const QList<TextSearch::Match> &highlights() const { return m_highlights; }
    // Where range `index` of the highlights is drawn, in the widget's coordinates.
    QRect highlightRect(int index) const;

    // The height heightForWidth(width) gives for text in font at zoom and measure, measured on a
    // document of its own: safe on any thread (with a font of that thread's own).
    static int measuredHeight(const QString &text, const QFont &font, qreal zoom, int measure,
                              int width);

    bool hasHeightForWidth() const override { return m_autoSize; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The document at the widget's current width, laid out; for tests and rendering.
    const SafeTextDocument &document() const;
    // From now on the text keeps the document its measurements parse and lay out, as a drawn
    // text does: for a text about to be drawn, which then draws from that layout.
    void keepDocument() const;
    // Whether the text holds its parsed document now; for tests.
    bool holdsDocument() const { return bool(m_document); }

signals:
    void textChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // A text takes its own clicks: a click on it does not fold the panel it stands in.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ensureDocument() const;
    void layoutAt(int width) const;
    void releaseUnshownDocument() const;
    void contentChanged();
    qreal textWidthAt(int width) const;

    QString m_text;
    bool m_autoSize = false;
    FillKind m_fillKind = FillKind::None;
    QColor m_fillColor;
    QColor m_fillColorTo;
    QColor m_textColor;
    qreal m_zoom = 1.0;
    int m_measure = 0;
    QList<TextSearch::Match> m_highlights;
    int m_currentHighlight = -1;

    mutable std::unique_ptr<SafeTextDocument> m_document;
    mutable bool m_documentStale = true;
    mutable bool m_documentShown = false;
    // One of the few measured but undrawn texts that keep their documents.
    mutable bool m_documentKept = false;
    mutable int m_laidOutWidth = -1;
    mutable qreal m_measureWidth = 0; // in the document's units; 0: no limit
    mutable QHash<int, int> m_heightForWidth;
};
