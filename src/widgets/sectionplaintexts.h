#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class SafeTextDocument;
class TQlist;
struct QuestionData;

// The texts of a section's entries as a reader sees them, without markup, read from the entries'
// data whether or not their views are built: each text is what its view's HtmlText::plainText()
// gives, so a search over them finds what it would find over the views, at the same places.
// Kept per entry; an entry's answer comment is read again when another answer is chosen.
class SectionPlainTexts : public QObject {
    Q_OBJECT
public:
    struct Texts {
        QString question;
        QStringList answers;
        QString answerComment; // the comment of the chosen answer, or the prompt shown before
        QString comment;       // the comment for the reader roles
        friend bool operator==(const Texts &, const Texts &) = default;
    };

    explicit SectionPlainTexts(TQlist *section, QObject *parent = nullptr);
    ~SectionPlainTexts() override;

    // The texts of entry index; valid until the next call.
    const Texts &of(int index);

    // What a view of the question shows with chosenAnswer chosen (-1 for none).
    Texts textsOf(const QuestionData &question, int chosenAnswer) const;
    // A fragment of stored markup as its view shows it, without markup; parsed in `document`.
    static QString plainText(const QString &html, SafeTextDocument &document);

signals:
    // The texts of entry index changed (another answer's comment shows).
    void changed(int index);

private:
    QPointer<TQlist> m_section;
    QList<std::optional<Texts>> m_texts;
    // Parsing every fragment into one document spares a document per text.
    std::unique_ptr<SafeTextDocument> m_document;
    // Many entries share texts (prompts, the comment shown without one, comments for a role):
    // each is parsed once. The keys share the section's strings.
    mutable QHash<QString, QString> m_plainOf;
};
