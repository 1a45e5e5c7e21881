#pragma once

#include <QTextDocument>

// A text document for untrusted rich text: it never loads a resource. Images resolve to an
// empty placeholder (so Qt does not fall back to reading the file itself), style sheets and
// everything else to nothing, whatever the URL scheme.
class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit SafeTextDocument(QObject *parent = nullptr);

    // The stored markup as the views and the page show it: translated and sanitised, and laid out
    // breaking anywhere when it holds a word too long for Qt's word wrap to place in time.
    void setLegacyHtml(const QString &html);

    // How many times a resource was asked for and refused since construction.
    int refusedResourceCount() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    int m_refused = 0;
};
