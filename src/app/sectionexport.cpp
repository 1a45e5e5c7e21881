#include "sectionexport.h"

#include "answerlistview.h"
#include "errors.h"
#include "pngwriter.h"
#include "qitem.h"
#include "qlist.h"
#include "sectionpages.h"
#include "tfbrivane.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

QJsonArray answersToJson(const QuestionData &question) {
    QJsonArray answers;
    // Only a single-choice question shows its answers.
    if (question.type != qtRadio)
        return answers;
    for (const AnswerItem &answer : question.answers) {
        answers.append(QJsonObject{
            {QStringLiteral("Text"), answer.Text},
            {QStringLiteral("Value"), answer.Value},
            {QStringLiteral("DataInteger"), answer.DataInteger},
            {QStringLiteral("DataString"), answer.DataString},
            {QStringLiteral("Tag"), answer.Tag},
        });
    }
    return answers;
}

// Content from the section's data; heights from the view laid out from it.
QJsonObject itemToJson(const QuestionData &question, const TQitem &item) {
    const TQ &q = question.record;
    const AnswerListView *list = item.listEditor();
    return QJsonObject{
        {QStringLiteral("QTitle"), q.QTitle},
        {QStringLiteral("QID"), q.QID},
        {QStringLiteral("QtID"), q.QtID},
        {QStringLiteral("txtfID"), q.txtfID},
        {QStringLiteral("txtfHTML"), q.txtfHTML},
        {QStringLiteral("txtfText"), q.txtfText},
        {QStringLiteral("txtfLocale"), q.txtfLocale},
        {QStringLiteral("Role"), q.Role},
        {QStringLiteral("RoleSet"), int(q.RoleSet.toByte())},
        {QStringLiteral("htmlTextC"), q.htmlTextC},
        {QStringLiteral("Height"), item.panelHeight()},
        {QStringLiteral("ListHeight"), list ? list->listHeight() : 0},
        {QStringLiteral("SelectComment"), question.selectCommentHtml()},
        {QStringLiteral("Answers"), answersToJson(question)},
    };
}

// Opens the target so that it replaces `path` only when committed.
void openTarget(QSaveFile &file) {
    if (!file.open(QIODevice::WriteOnly))
        throw BrivaneError(
            QStringLiteral("Cannot write %1: %2.")
                .arg(QFileInfo(file.fileName()).absoluteFilePath(), file.errorString()));
}

void commitTarget(QSaveFile &file) {
    if (!file.commit())
        throw BrivaneError(
            QStringLiteral("Cannot write %1: %2.")
                .arg(QFileInfo(file.fileName()).absoluteFilePath(), file.errorString()));
}

void writeJson(const TQlist &section, QSaveFile &file) {
    const QByteArray json = QJsonDocument(sectionToJson(section)).toJson(QJsonDocument::Indented);
    if (file.write(json) != json.size())
        throw BrivaneError(
            QStringLiteral("Cannot write %1: %2.")
                .arg(QFileInfo(file.fileName()).absoluteFilePath(), file.errorString()));
}

void writePng(const TfBrivane &window, TQlist &section, QSaveFile &file) {
    const QImage image = renderSectionImage(section, window.width());
    if (!writeFastPng(image, file))
        throw BrivaneError(
            QStringLiteral("Cannot write the image to %1: %2.")
                .arg(QFileInfo(file.fileName()).absoluteFilePath(), file.errorString()));
}

void writePdf(const TfBrivane &window, TQlist &section, QSaveFile &file) {
    QPdfWriter writer(&file);
    writer.setTitle(section.Title());
    writer.setCreator(QStringLiteral("Brivane"));
    writer.setResolution(300);
    setSectionPageLayout(writer);
    paintSectionOnPages(section, writer, window.width());
}

} // namespace

QJsonObject sectionToJson(const TQlist &view) {
    const SectionData &section = view.section();
    QJsonArray items;
    for (int i = 0; i < section.questions.size(); ++i)
        items.append(itemToJson(section.questions[i], *view.item(i)));
    return QJsonObject{
        {QStringLiteral("Title"), section.title},
        {QStringLiteral("Source"), section.sourceKind == QuestionSource::Kind::Database
                                       ? QStringLiteral("database")
                                       : QStringLiteral("bank")},
        {QStringLiteral("RoleSet"), int(section.roleSet.toByte())},
        {QStringLiteral("PanelMainHeight"), view.panelMainHeight()},
        {QStringLiteral("Items"), items},
    };
}

void exportSection(TfBrivane &window, ExportFormat format, const QString &path) {
    TQlist *section = window.questionList();
    if (!section)
        throw BrivaneError(QStringLiteral("There is no section to export."));
    QSaveFile file(path);
    openTarget(file);
    switch (format) {
    case ExportFormat::Json:
        writeJson(*section, file);
        break;
    case ExportFormat::Png:
        writePng(window, *section, file);
        break;
    case ExportFormat::Pdf:
        writePdf(window, *section, file);
        break;
    case ExportFormat::None:
        throw BrivaneError(QStringLiteral("Cannot tell what to write to %1.").arg(path));
    }
    commitTarget(file);
}
