#include "sectionexport.h"

#include "answerlistview.h"
#include "brivaneversion.h"
#include "checkedfiledevice.h"
#include "checkedfilewriter.h"
#include "errors.h"
#include "exportheights.h"
#include "fhirquestionnaire.h"
#include "legacyhtml.h"
#include "offscreensection.h"
#include "parallelindex.h"
#include "pdfmetadata.h"
#include "pngwriter.h"
#include "printabletext.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectionpages.h"
#include "sectionprintlayout.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPdfWriter>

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
            {QStringLiteral("DataString"), legacyHtmlForExport(answer.DataString)},
            {QStringLiteral("Tag"), answer.Tag},
        });
    }
    return answers;
}

// The answer chosen as JSON: its id, label and comment; null for none.
QJsonValue chosenAnswerToJson(const QuestionData &question, int chosen) {
    if (chosen < 0 || chosen >= question.answers.size())
        return QJsonValue::Null;
    const AnswerItem &answer = question.answers[chosen];
    return QJsonObject{
        {QStringLiteral("Id"), answer.DataInteger},
        {QStringLiteral("Text"), answer.Text},
        {QStringLiteral("Comment"), legacyHtmlForExport(answer.DataString)},
    };
}

// Content from the section's data; no widget, so that items are made on several threads at
// once. `chosen`: the index of the answer chosen in a filled form, -1 for none; kBlank for the
// blank form.
constexpr int kBlank = -2;
QJsonObject itemContentToJson(const QuestionData &question, int chosen) {
    const TQ &q = question.record;
    QJsonObject object{
        {QStringLiteral("QTitle"), q.QTitle},
        {QStringLiteral("QID"), q.QID},
        {QStringLiteral("QtID"), q.QtID},
        {QStringLiteral("txtfID"), q.txtfID},
        {QStringLiteral("txtfHTML"), legacyHtmlForExport(q.txtfHTML)},
        {QStringLiteral("txtfText"), q.txtfText},
        {QStringLiteral("txtfLocale"), q.txtfLocale},
        {QStringLiteral("Role"), q.Role},
        {QStringLiteral("RoleSet"), int(q.RoleSet.toByte())},
        {QStringLiteral("htmlTextC"), legacyHtmlForExport(q.htmlTextC)},
        {QStringLiteral("SelectComment"), legacyHtmlForExport(question.selectCommentHtml())},
        {QStringLiteral("Answers"), answersToJson(question)},
    };
    // A heading is no question: it has no answer to give.
    if (chosen != kBlank && !question.heading)
        object.insert(QStringLiteral("ChosenAnswer"), chosenAnswerToJson(question, chosen));
    return object;
}

// Drawn and written a strip at a time.
void writePng(TQlist &section, const ExportOptions &options, CheckedFileWriter &file) {
    if (options.width <= 0)
        throw BrivaneError(
            QStringLiteral("A PNG export needs the width to lay the section out at."));
    qreal scale = options.scale;
    if (scale <= 0) // the screen's, so that the picture is as sharp as the window
        scale = QGuiApplication::primaryScreen() ? qApp->devicePixelRatio() : 1;
    CheckedFileDevice device(file);
    try {
        writeSectionPng(section, options.width, scale, device);
    } catch (const BrivaneError &) {
        device.finish(); // the file's own error, which says why, before the picture's
        throw;
    }
    device.finish();
}

// Writes the pages to `file` as they are painted, with the document's metadata. Qt's writer
// dates the document information when the first page starts, after the layout is made; the
// metadata carries the same second. Returns false when the second changed in between, and the
// document must be written again.
bool writePdf(const SectionData &section, const ExportOptions &options, CheckedFileWriter &file) {
    CheckedFileDevice device(file);
    QDateTime created;
    {
        QPdfWriter writer(&device);
        const QString creator = QStringLiteral("Brivane %1").arg(QLatin1String(BRIVANE_VERSION));
        writer.setPdfVersion(options.pdfArchive ? QPagedPaintDevice::PdfVersion_A1b
                                                : QPagedPaintDevice::PdfVersion_1_4);
        writer.setTitle(section.title);
        writer.setCreator(creator);
        writer.setResolution(300);
        setSectionPageLayout(writer, options.pageSize);
        const SectionPrintLayout layout(section, printableSize(writer),
                                        options.answers ? &*options.answers : nullptr);
        created = QDateTime::currentDateTimeUtc();
        created.setTime(
            QTime(created.time().hour(), created.time().minute(), created.time().second()));
        writer.setDocumentXmpMetadata(
            pdfXmpMetadata({section.title, SectionPrintLayout::sourceLine(section), creator,
                            created, options.pdfArchive}));
        try {
            printLayout(layout, section, writer, QDateTime::currentDateTime());
        } catch (const BrivaneError &) {
            device.finish(); // the file's own error, which says why, before the pages'
            throw;
        }
    }
    device.finish();
    return pdfCreationDate(device.head()) == created;
}

// How the JSON export names a section's source.
QString sourceName(QuestionSource::Kind kind) {
    switch (kind) {
    case QuestionSource::Kind::Database:
        return QStringLiteral("database");
    case QuestionSource::Kind::Questionnaire:
        return QStringLiteral("questionnaire");
    case QuestionSource::Kind::Bank:
        break;
    }
    return QStringLiteral("bank");
}

} // namespace

namespace {

// Qt caps a widget's height: a taller section's panel would give a height it does not have.
void refuseTooTall(const SectionData &section, const ExportHeights &heights) {
    if (heights.panelMain >= QWIDGETSIZE_MAX)
        throw BrivaneError(QStringLiteral("The section of %1 questions is too tall to export as "
                                          "JSON: it would stand more than %2 pixels high, the "
                                          "most a window can measure. Export fewer questions.")
                               .arg(questionCount(section))
                               .arg(QWIDGETSIZE_MAX));
}

QJsonObject itemToJson(const SectionData &section, const ExportHeights &heights,
                       const FilledAnswers *answers, int i) {
    QJsonObject item =
        itemContentToJson(section.questions[i], answers ? answers->chosen.value(i, -1) : kBlank);
    item.insert(QStringLiteral("Height"), heights.items.value(i));
    item.insert(QStringLiteral("ListHeight"), heights.lists.value(i));
    return item;
}

QJsonObject sectionFrameToJson(const SectionData &section, const ExportHeights &heights,
                               const QJsonArray &items) {
    return QJsonObject{
        {QStringLiteral("Title"), section.title},
        {QStringLiteral("Source"), sourceName(section.sourceKind)},
        {QStringLiteral("RoleSet"), int(section.roleSet.toByte())},
        {QStringLiteral("PanelMainHeight"), heights.panelMain},
        {QStringLiteral("Items"), items},
    };
}

// The bytes QJsonDocument writes for sectionToJson() indented, each item written on one of several
// threads: written in one piece, a section of 5,000 items spends a tenth of its export there.
QByteArray sectionJsonBytes(const SectionData &section, const ExportHeights &heights,
                            const FilledAnswers *answers) {
    refuseTooTall(section, heights);
    const int count = int(section.questions.size());
    // The items stand first (keys are written in order), in an array two levels in.
    static const QByteArray itemsOpen = "{\n    \"Items\": [\n";
    static const QByteArray itemIndent(8, ' ');
    const QByteArray frame = QJsonDocument(sectionFrameToJson(section, heights, QJsonArray()))
                                 .toJson(QJsonDocument::Indented);
    if (count == 0 || !frame.startsWith(itemsOpen))
        return QJsonDocument(sectionToJson(section, heights, answers))
            .toJson(QJsonDocument::Indented);
    QList<QByteArray> items(count);
    forEachIndex(count, [&](int i) {
        QByteArray item =
            QJsonDocument(itemToJson(section, heights, answers, i)).toJson(QJsonDocument::Indented);
        item.chop(1); // the document's last line break
        items[i] = item.replace("\n", "\n" + itemIndent);
    });
    qsizetype size = frame.size();
    for (const QByteArray &item : std::as_const(items))
        size += item.size() + itemIndent.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    bytes += itemsOpen;
    for (int i = 0; i < count; ++i) {
        bytes += itemIndent;
        bytes += items[i];
        bytes += i + 1 < count ? ",\n" : "\n";
    }
    bytes += QByteArrayView(frame).sliced(itemsOpen.size());
    return bytes;
}

} // namespace

QJsonObject sectionToJson(const TQlist &view, const FilledAnswers *answers) {
    return sectionToJson(view.section(), ExportHeights::of(view), answers);
}

QJsonObject sectionToJson(const SectionData &section, const ExportHeights &heights,
                          const FilledAnswers *answers) {
    refuseTooTall(section, heights);
    QList<QJsonObject> contents(section.questions.size());
    forEachIndex(int(contents.size()),
                 [&](int i) { contents[i] = itemToJson(section, heights, answers, i); });
    QJsonArray items;
    for (QJsonObject &content : contents)
        items.append(std::move(content));
    return sectionFrameToJson(section, heights, items);
}

void exportSection(const SectionData &section, ExportFormat format, const QString &path,
                   const ExportOptions &options, QuestionSource *source) {
    if (format == ExportFormat::None)
        throw BrivaneError(
            QStringLiteral("Cannot tell what to write to %1.").arg(printableText(path)));
    const ExportFileFormat &kind = exportFileFormat(format);
    if (kind.needsSource && !source)
        throw BrivaneError(
            QStringLiteral("A %1 export needs the section's source.").arg(kind.shortName));
    if (kind.needsWidth && options.width <= 0)
        throw BrivaneError(QStringLiteral("A %1 export needs the width to lay the section out at.")
                               .arg(kind.shortName));
    if (format == ExportFormat::Response && !options.answers)
        throw BrivaneError(QStringLiteral("A response export needs answers: give --answers FILE or "
                                          "--choose QUESTION=ANSWER,…"));
    // A response, and any filled form, holds a patient's data: readable by its owner only. A
    // questionnaire is the blank form whatever the answers.
    const bool patientData =
        format == ExportFormat::Response || (options.answers && format != ExportFormat::Fhir);
    const std::optional<mode_t> mode = patientData ? std::optional<mode_t>(0600) : std::nullopt;
    std::optional<CheckedFileWriter> file(std::in_place, path, mode);
    file->open();
    QByteArray bytes;
    const FilledAnswers *answers = options.answers ? &*options.answers : nullptr;
    switch (format) {
    case ExportFormat::Json: {
        // A long blank section is measured from its data; any other is built in views.
        if (const std::optional<ExportHeights> heights =
                answers ? std::nullopt : ExportHeights::fromData(section)) {
            bytes = sectionJsonBytes(section, *heights, nullptr);
            break;
        }
        OffscreenSection offscreen(section);
        if (answers)
            offscreen.chooseAnswers(answers->chosen);
        bytes = sectionJsonBytes(offscreen.view().section(), ExportHeights::of(offscreen.view()),
                                 answers);
        break;
    }
    case ExportFormat::Fhir: // every question of the section, each role's comments apart
        bytes = fhirQuestionnaireJson(fhirExportOf(*source, section));
        break;
    case ExportFormat::Png: {
        OffscreenSection offscreen(section);
        if (answers)
            offscreen.chooseAnswers(answers->chosen);
        writePng(offscreen.view(), options, *file);
        file->commit();
        return;
    }
    case ExportFormat::Pdf: {
        const SectionData paper = source ? sectionForPaper(section, *source) : section;
        // Rarely the clock passes a second while the layout is made: then the pages again.
        for (int attempt = 1; !writePdf(paper, options, *file) && attempt < 3; ++attempt) {
            file.emplace(path, mode);
            file->open();
        }
        file->commit();
        return;
    }
    case ExportFormat::Response:
        bytes = questionnaireResponseBytes(options.answers->response);
        break;
    case ExportFormat::None:
        break;
    }
    file->write(bytes);
    file->commit();
}
