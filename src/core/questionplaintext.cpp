/*
 * Collects the lines into a list and joins them with newlines. addText turns the HTML parts into
 * plain text and drops them when empty, while the title and the answer lines are always added.
 */
#include "questionplaintext.h"

#include "xhtmlfragment.h"

#include <QStringList>

QString questionPlainText(const QuestionData &question, int chosenAnswer) {
    QStringList lines;
    const auto addText = [&lines](const QString &html) {
        const QString text = legacyHtmlToPlainText(html);
        if (!text.isEmpty())
            lines << text;
    };
    lines << question.title;
    addText(question.titleHtml());
    for (int i = 0; i < question.answers.size(); ++i)
        lines << (i == chosenAnswer ? QStringLiteral("(x) ") : QStringLiteral("( ) ")) +
                     question.answers[i].Text;
    // The range check lets -1, or any index outside the answers, mark no answer and skip the
    // answer comment.
    if (chosenAnswer >= 0 && chosenAnswer < question.answers.size())
        addText(question.answers[chosenAnswer].DataString);
    addText(question.commentHtml());
    return lines.join(QLatin1Char('\n'));
}
