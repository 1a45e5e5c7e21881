/*
 * Provides the benchmarks' section content in two forms. gatherSectionTexts reads each question,
 * its comments and its answers through the GetQ family of calls, from a connection if one is given
 * and from the compiled-in bank otherwise, then translates the legacy HTML into the views' rich
 * text. runSectionStatementsBare replays the same QuestionStatements with plain QSqlQuery and
 * returns how many rows came back, so the bare SQL cost can be measured on its own.
 */
#include "sectiontexts.h"

#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "legacyhtml.h"
#include "questionbank.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

QList<qint32> sectionIds(int count) {
    // A count of zero or less gives the fixed four ids. A count of 3 gives 1, 2, 3.
    if (count <= 0)
        return {10, 11, 12, 17};
    QList<qint32> ids;
    for (qint32 id = 1; id <= count; ++id)
        ids.append(id);
    return ids;
}

QList<QuestionTexts> gatherSectionTexts(const QList<qint32> &ids, DatabaseConnection *connection) {
    QList<QuestionTexts> section;
    for (qint32 id : ids) {
        TQ q;
        q.QID = id;
        // Questions that cannot be read are skipped. Because the title number is section.size()+1,
        // a skipped id does not use up a number: ids 10, 11 (missing), 12 become "Question 1 [10]"
        // and "Question 2 [12]".
        if (!(connection ? GetQ(q, *connection) : GetQ(q)))
            continue;
        q.RoleSet = kDefaultRoleSet;
        // The role string is derived from the default role set and set before the comment calls
        // below receive q.
        q.Role = CreateQRoleString(q.RoleSet);
        AnswerList answers;
        if (connection) {
            GetQComment(q, *connection);
            SetQListEditorItems(id, answers, *connection);
            GetQListEditorComments(q, answers, *connection);
        } else {
            GetQComment(q);
            SetQListEditorItems(id, answers);
            GetQListEditorComments(q, answers);
        }
        QuestionTexts texts;
        texts.title = QStringLiteral("Question %1 [%2]").arg(section.size() + 1).arg(id);
        texts.questionHtml = translateLegacyHtml(q.txtfHTML);
        for (const AnswerItem &answer : answers.items())
            texts.answers.append(answer.Text);
        texts.commentHtml = translateLegacyHtml(q.htmlTextC);
        section.append(texts);
    }
    return section;
}

namespace {

int readAll(QSqlDatabase db, const BoundStatement &statement) {
    QSqlQuery query(db);
    // Forward-only avoids keeping rows for backward navigation, since each row is visited only
    // once.
    query.setForwardOnly(true);
    if (!query.prepare(statement.text))
        throw DatabaseError(query.lastError().text());
    for (const QVariant &value : statement.values)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError(query.lastError().text());
    int rows = 0;
    while (query.next()) {
        const int columns = query.record().count();
        // Each value is fetched and then discarded, so the timing includes reading the columns and
        // not just stepping through rows.
        for (int c = 0; c < columns; ++c)
            query.value(c);
        ++rows;
    }
    return rows;
}

} // namespace

int runSectionStatementsBare(const QList<qint32> &ids, DatabaseConnection &connection) {
    const QSqlDatabase db = connection.database();
    const QString roles = CreateQRoleString(kDefaultRoleSet);
    int rows = 0;
    for (qint32 id : ids) {
        const int found = readAll(db, QuestionStatements::question(id));
        rows += found;
        // If no question row is found, that id's comment and answer statements are not run, the
        // same way gatherSectionTexts skips it.
        if (found == 0)
            continue;
        rows += readAll(db, QuestionStatements::questionComments(id, roles));
        rows += readAll(db, QuestionStatements::answers(id));
        rows += readAll(db, QuestionStatements::answerComments(id, roles));
    }
    return rows;
}
