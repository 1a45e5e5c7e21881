#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class AnswerList;

// The comments of a question's answers as a source reads them, row by row in role order, so that
// the rows of one answer need not be adjacent: each answer's texts are joined in row order, and
// every answer's whole text goes to the first answer of its key once all rows are read. Where an
// answer's rows are adjacent this is the same as handing on each run of equal keys; where they are
// not, no text is lost.
class AnswerComments {
public:
    void add(qint32 answerKey, const QString &html);
    // Gives each answer's joined text, as `shown` makes it, to the first answer of its key.
    void applyTo(AnswerList &list, const std::function<QString(const QString &)> &shown) const;

private:
    QList<qint32> m_order;
    QHash<qint32, QString> m_texts;
};
