/*
 * Opens a question database, walks its question ids through a DatabaseSource and formats each
 * question as one tab-separated line of id, type name and text. questionTypeName maps the type
 * read from QtID onto a fixed table of ten names.
 */
#include "questiondblist.h"

#include "databaseconnection.h"
#include "databasesource.h"
#include "questionmodel.h"

#include <array>

// The names are indexed by the TQuestionType that questionTypeOf returns. A type value of 10 or
// more has no name, so the line shows the QtID number itself.
QString questionTypeName(qint32 QtID) {
    static const std::array<QString, 10> names = {
        QStringLiteral("None"),      QStringLiteral("Radio"),   QStringLiteral("Multi"),
        QStringLiteral("Boolean"),   QStringLiteral("Sliding"), QStringLiteral("Likert"),
        QStringLiteral("Freetext"),  QStringLiteral("HotSpot"), QStringLiteral("RadioImage"),
        QStringLiteral("MultiImage")};
    const TQuestionType type = questionTypeOf(QtID);
    return type < names.size() ? names[type] : QString::number(QtID);
}

QuestionListing listQuestionDatabase(const QString &url) {
    const std::unique_ptr<DatabaseConnection> connection = DatabaseConnection::open(url);
    DatabaseSource source(*connection);
    QuestionListing listing;
    listing.displayUrl = connection->displayUrl();
    for (qint32 QID : source.distinctQuestionIds()) {
        TQ q;
        q.QID = QID;
        if (!source.GetQ(q)) // removed since the ids were read
            continue;
        // A tab or line break inside the text would break the one-line-per-question layout.
        listing.lines << QStringLiteral("%1\t%2\t%3")
                             .arg(QString::number(QID), questionTypeName(q.QtID),
                                  q.txtfText.simplified());
    }
    return listing;
}
