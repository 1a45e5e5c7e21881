/*
 * Builds the statements a question database is read with as BoundStatement values. Each value
 * stands in `values` in the order of its "?" in the text. QID comes first, then the role numbers
 * that rolePlaceholders appends, so QID must be appended before that call.
 */
#include "questionstatements.h"

#include "questionmodel.h"

namespace {

// Joins the select and where parts of a comment query, as a line break inside the statement text.
const QString kCrLf = QStringLiteral("\r\n");

// "?,?,?" with one placeholder per role number, the role numbers as the bound values.
QString rolePlaceholders(const QString &roleString, QVariantList &values) {
    // For two roles the result is "?,?", and the two role numbers are appended after whatever
    // values are already there.
    QStringList marks;
    for (int role : parseRoleString(roleString)) {
        marks.append(QStringLiteral("?"));
        values.append(role);
    }
    return marks.join(QLatin1Char(','));
}

} // namespace

namespace QuestionStatements {

BoundStatement question(qint32 QID) {
    return {QStringLiteral("select *  from dbo.Q q left join dbo.txtf t ON q.txtfID=t.txtfID "
                           "where q.QID=?"),
            {QID}};
}

namespace {

// The question comments of QID for the roles, `columns` of each row.
BoundStatement questionCommentRows(qint32 QID, const QString &roleString, const QString &columns) {
    BoundStatement s;
    // QID is appended first because its "?" precedes the IN list in the where clause; the other
    // order would bind a role number to c.QID.
    s.values.append(QID);
    const QString roles = rolePlaceholders(roleString, s.values);
    // QSID Is Null keeps the question's own comments, while answerComments takes the rows with a
    // QSID, the per-answer ones. Ordering by QRID gives the comments in role order.
    s.text = QStringLiteral("select %1 from dbo.QC c left join dbo.txtf t ON c.txtfID = t.txtfID")
                 .arg(columns) +
             kCrLf +
             QStringLiteral(" where c.QID=? and QRID In (%1) And QSID Is Null ORDER BY c.QRID")
                 .arg(roles);
    return s;
}

} // namespace

BoundStatement questionComments(qint32 QID, const QString &roleString) {
    return questionCommentRows(QID, roleString, QStringLiteral("t.txtfHTML"));
}

BoundStatement questionCommentsByRole(qint32 QID, const QString &roleString) {
    // The extra QRID column lets a caller group the rows role by role.
    return questionCommentRows(QID, roleString, QStringLiteral("c.QRID, t.txtfHTML"));
}

BoundStatement answers(qint32 QID) {
    // QSSN orders the answers, giving the display order that SetQListEditorItems expects.
    return {QStringLiteral("select *  from dbo.QS q left join dbo.txt t ON q.txtID=t.txtID where "
                           "q.QID=? order by QSSN"),
            {QID}};
}

BoundStatement answerComments(qint32 QID, const QString &roleString) {
    BoundStatement s;
    s.values.append(QID);
    const QString roles = rolePlaceholders(roleString, s.values);
    s.text = QStringLiteral("select c.QSID, t.txtfHTML from dbo.QC c left join dbo.txtf t ON "
                            "c.txtfID = t.txtfID") +
             kCrLf +
             QStringLiteral(" where c.QID=? and QRID In (%1) And NOT QSID Is Null ORDER BY c.QRID")
                 .arg(roles);
    return s;
}

BoundStatement questionIds() {
    // Takes no bound values.
    return {QStringLiteral("select QID from dbo.Q order by QID"), {}};
}

const QStringList &tableNames() {
    // Built on first use and returned by reference for every later call.
    static const QStringList names{QStringLiteral("Q"), QStringLiteral("txtf"),
                                   QStringLiteral("QC"), QStringLiteral("QS"),
                                   QStringLiteral("txt")};
    return names;
}

const QStringList &columnNames() {
    static const QStringList names{
        QStringLiteral("QID"),      QStringLiteral("txtfID"),     QStringLiteral("QtID"),
        QStringLiteral("txtfHTML"), QStringLiteral("txtfText"),   QStringLiteral("txtfLocale"),
        QStringLiteral("QRID"),     QStringLiteral("QSID"),       QStringLiteral("QSSN"),
        QStringLiteral("txtID"),    QStringLiteral("txtFullText")};
    return names;
}

} // namespace QuestionStatements
