// The layout floor: the texts of a section laid out with nothing but QLabels in a QScrollArea,
// in a window of the main window's size. Brivane's views are not used; the texts are read and
// translated before any timing starts. With a database it also times the section's statements
// run bare, so that a database section has a floor of "labels plus statements".
//
//   floor-plain-labels [--database URL] [--count N] [--repeat N]
//
// Prints layout_cold_ms (the first build in the process), layout_ms (median of the builds after
// it) and, with a database, statements_cold_ms and statements_ms; each also as CPU time
// (layout_cpu_ms, ...).
#include "benchclock.h"
#include "databaseconnection.h"
#include "errors.h"
#include "fonts.h"
#include "sectiontexts.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

QLabel *richLabel(const QString &html, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setText(html);
    return label;
}

// Builds the section's labels in a scroll area filling the window below a 57-pixel top bar.
QScrollArea *buildSection(QWidget *window, const QList<QuestionTexts> &section) {
    const QFont headerFont = Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true);
    const QFont textFont = Fonts::font(QStringLiteral("Segoe UI"), 16, false);
    const QFont answerFont = Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true);
    QPalette headerPalette = window->palette();
    headerPalette.setColor(QPalette::Window, Qt::blue);
    headerPalette.setColor(QPalette::WindowText, Qt::white);

    auto *area = new QScrollArea(window);
    area->setWidgetResizable(true);
    area->setGeometry(0, 57, window->width(), window->height() - 57);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    for (const QuestionTexts &q : section) {
        auto *header = new QLabel(q.title, content);
        header->setFont(headerFont);
        header->setAutoFillBackground(true);
        header->setPalette(headerPalette);
        layout->addWidget(header);
        layout->addWidget(richLabel(q.questionHtml, textFont, content));
        for (const QString &answer : q.answers) {
            auto *label = new QLabel(answer, content);
            label->setFont(answerFont);
            label->setWordWrap(true);
            layout->addWidget(label);
        }
        layout->addWidget(richLabel(QString(), textFont, content));
        layout->addWidget(richLabel(q.commentHtml, textFont, content));
    }
    area->setWidget(content);
    area->show();
    return area;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    installFontSubstitutions();
    const SectionOptions options = parseSectionOptions(QCoreApplication::arguments());
    try {
        std::unique_ptr<DatabaseConnection> connection;
        if (!options.databaseUrl.isEmpty())
            connection = DatabaseConnection::open(options.databaseUrl);
        const QList<qint32> ids = sectionIds(options.count);
        // The statements first, while the database is as cold as it is for a section build.
        if (connection) {
            QList<Elapsed> statements;
            for (int run = 0; run <= options.repeat; ++run)
                statements.append(elapsedOf([&] { runSectionStatementsBare(ids, *connection); }));
            printFigures(QStringLiteral("statements"), statements);
        }
        const QList<QuestionTexts> section = gatherSectionTexts(ids, connection.get());
        if (section.isEmpty())
            throw InputError(QStringLiteral("the source holds none of the section's questions"));

        QWidget window;
        window.resize(464, 879);
        window.show();
        settleAndPaint(&window);

        QList<Elapsed> layout;
        for (int run = 0; run <= options.repeat; ++run) {
            QScrollArea *area = nullptr;
            layout.append(elapsedOf([&] {
                area = buildSection(&window, section);
                settleAndPaint(&window);
            }));
            delete area;
            settleAndPaint(&window);
        }
        printFigures(QStringLiteral("layout"), layout);

    } catch (const BrivaneError &error) {
        std::fprintf(stderr, "floor-plain-labels: %s\n", error.what());
        return 1;
    }
    return 0;
}
