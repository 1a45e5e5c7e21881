// bench-section-html: writes the main window's section as one HTML page, the input of the
// Chromium peer: the same texts (translated as the views show them), stacked as the window
// stacks them, at the window's width.
//
//   bench-section-html --output FILE [--database URL]
#include "databaseconnection.h"
#include "errors.h"
#include "sectiontexts.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {

// Builds the whole page as one string: a fixed head with the window's styles and a disabled button
// bar, then one block per question. Titles and answer labels are HTML-escaped here, but
// questionHtml and commentHtml are put in as they come because they already hold rich text. The
// section heading is fixed text and is not counted from the list.
QString pageOf(const QList<QuestionTexts> &section) {
    QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Section</title><style>\n"
        "body { margin: 0; width: 464px; font: 16px 'Segoe UI', 'Open Sans', sans-serif; "
        "background: #f0f0f0; }\n"
        ".bar { height: 57px; border-bottom: 1px solid #ccc; }\n"
        ".bar button { margin: 17px 8px; width: 105px; height: 25px; }\n"
        ".section > h1, .question > h2 { margin: 0; padding: 4px 8px; background: blue; "
        "color: white; font: bold 16px 'Segoe UI Semibold', 'Open Sans', sans-serif; }\n"
        ".title { margin: 3px; background: linear-gradient(white, skyblue); }\n"
        ".answers { display: flex; flex-wrap: wrap; gap: 8px 12px; padding: 4px; "
        "font: bold 16px 'Segoe UI Semibold', 'Open Sans', sans-serif; }\n"
        ".answers span { border: 1px solid #999; border-radius: 4px; padding: 2px 6px; }\n"
        ".select { margin: 0 3px 0 8px; min-height: 18px; font: bold 13px 'Segoe UI', "
        "'Open Sans', sans-serif; }\n"
        ".comment { margin: 3px; padding-bottom: 35px; }\n"
        "</style></head><body>\n"
        "<div class=\"bar\"><button disabled>Load Questions</button></div>\n"
        "<div class=\"section\"><h1>Section 01 - 4 Questions</h1>\n");
    for (const QuestionTexts &q : section) {
        // The two-argument arg fills %1 and %2 in a single pass, so a "%2" inside a question's
        // title is not replaced by the question's HTML.
        page +=
            QStringLiteral("<div class=\"question\"><h2>%1</h2>\n<div class=\"title\">%2</div>\n"
                           "<div class=\"answers\">")
                .arg(q.title.toHtmlEscaped(), q.questionHtml);
        for (const QString &answer : q.answers)
            page += QStringLiteral("<span>%1</span>").arg(answer.toHtmlEscaped());
        // Each question ends with an empty select strip and its comment block, which close both
        // the answers div and the question div opened above.
        page += QStringLiteral("</div>\n<div class=\"select\"></div>\n<div class=\"comment\">%1"
                               "</div></div>\n")
                    .arg(q.commentHtml);
    }
    page += QStringLiteral("</div></body></html>\n");
    return page;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString output, url;
    // Arguments are read in flag/value pairs from index 1. The value of an unknown flag is
    // skipped, and a last word with no value after it is never read.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--output"))
            output = args[i + 1];
        else if (args[i] == QLatin1String("--database"))
            url = args[i + 1];
    }
    // An even argument count means an odd number of words after the program name. For example,
    // "bench-section-html --output" has size 2 and gets the usage text with exit code 2, where
    // errors while running exit with 1.
    if (output.isEmpty() || args.size() % 2 == 0) {
        std::fprintf(stderr, "usage: bench-section-html --output FILE [--database URL]\n");
        return 2;
    }
    try {
        std::unique_ptr<DatabaseConnection> connection;
        // Without --database the connection stays null, so gatherSectionTexts reads from the
        // compiled-in bank.
        if (!url.isEmpty())
            connection = DatabaseConnection::open(url);
        // sectionIds(0) gives the main window's four questions: 10, 11, 12 and 17.
        const QString page = pageOf(gatherSectionTexts(sectionIds(0), connection.get()));
        QFile file(output);
        // write returns -1 on failure. flush is checked too, so bytes that are still buffered and
        // then fail to write raise the same error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(page.toUtf8()) < 0 || !file.flush())
            throw InputError(QStringLiteral("cannot write %1: %2").arg(output, file.errorString()));
    } catch (const BrivaneError &error) {
        std::fprintf(stderr, "bench-section-html: %s\n", error.what());
        return 1;
    }
    return 0;
}
