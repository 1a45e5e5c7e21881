#pragma once

#include <QTextDocument>

// A text document for untrusted rich text: it never loads a resource. Images resolve to an
// empty placeholder (so Qt does not fall back to reading the file itself), style sheets and
// everything else to nothing, whatever the URL scheme.
class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit SafeTextDocument(QObject *parent = nullptr);

    // How many times a resource was asked for and refused since construction.
    int refusedResourceCount() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    int m_refused = 0;
};
