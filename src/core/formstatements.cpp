/*
 * Builds fixed SQL statements with positional '?' parameters. Only heading and enableConditions
 * bind a value, the question id.
 */
#include "formstatements.h"

namespace FormStatements {

BoundStatement questionnaireTitle() {
    return {QStringLiteral("select title from dbo.Qnaire"), {}};
}

BoundStatement questionnaireCanonical() {
    return {QStringLiteral("select url, version from dbo.Qnaire"), {}};
}

BoundStatement heading(qint32 QID) {
    return {QStringLiteral("select QID from dbo.Qheading where QID=?"), {QID}};
}

// Ordered by QEID, so a question's conditions come back in the same order on each read.
BoundStatement enableConditions(qint32 QID) {
    return {QStringLiteral("select enableAll, whenQID, comparison, whenQSID, answered from "
                           "dbo.Qenable where QID=? order by QEID"),
            {QID}};
}

BoundStatement allHeadings() {
    return {QStringLiteral("select QID from dbo.Qheading"), {}};
}

// Ordered by QID, then QEID, so each question's conditions arrive together in the order
// enableConditions gives.
BoundStatement allEnableConditions() {
    return {QStringLiteral("select QID, enableAll, whenQID, comparison, whenQSID, answered from "
                           "dbo.Qenable order by QID, QEID"),
            {}};
}

// Built on the first call; every caller shares the same list.
const QStringList &tableNames() {
    static const QStringList names{QStringLiteral("Qnaire"), QStringLiteral("Qheading"),
                                   QStringLiteral("Qenable")};
    return names;
}

} // namespace FormStatements
