/*
 * Keeps one static table of export file types and derives from it what the command line and the
 * Export dialog use: lookup by kind or by file name, the --help text, the sentence naming accepted
 * endings, and the dialog's filters. The table's order is the order those texts follow; only the
 * dialog reorders, to put its default first. Lookup by file name prefers the longest matching
 * suffix, so compound endings win over the plain ones they end in.
 */
#include "exportformat.h"

#include "errors.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace {

// Translates under the "ExportFileFormat" context. Only the dialog names pass through it;
// shortName and description stay untranslated.
QString tr(const char *text) {
    return QCoreApplication::translate("ExportFileFormat", text);
}

// A reader who files a section mostly wants pages: the Export dialog offers PDF first.
constexpr ExportFormat kDialogDefault = ExportFormat::Pdf;

} // namespace

const QList<ExportFileFormat> &exportFileFormats() {
    // The function-local static is built on the first call, so the translated names come from
    // whatever translator is installed at that moment. Of the two flags, only FHIR sets
    // needsSource and only PNG sets needsWidth.
    static const QList<ExportFileFormat> formats{
        {ExportFormat::Png,
         QStringLiteral(".png"),
         QStringLiteral("PNG"),
         tr("PNG image"),
         {},
         QStringLiteral("an image of the whole section"),
         false,
         true},
        {ExportFormat::Pdf, QStringLiteral(".pdf"), QStringLiteral("PDF"), tr("PDF document"),
         tr("Archival PDF, PDF/A-1b"), QStringLiteral("pages for printing"), false, false},
        {ExportFormat::Json,
         QStringLiteral(".json"),
         QStringLiteral("JSON"),
         tr("Section content, JSON"),
         {},
         QStringLiteral("its content"),
         false,
         false},
        {ExportFormat::Fhir,
         QStringLiteral(".fhir.json"),
         QStringLiteral("FHIR"),
         tr("FHIR R4 Questionnaire"),
         {},
         QStringLiteral("a FHIR R4 Questionnaire"),
         true,
         false},
        {ExportFormat::Response,
         QStringLiteral(".response.json"),
         QStringLiteral("response"),
         tr("FHIR R4 QuestionnaireResponse"),
         {},
         QStringLiteral("the answers chosen (--answers, --choose) as a FHIR R4 "
                        "QuestionnaireResponse"),
         false,
         false},
    };
    return formats;
}

QString ExportFileFormat::nameFilter() const {
    return QStringLiteral("%1 (*%2)").arg(name, suffix);
}

QString ExportFileFormat::archivalFilter() const {
    // An empty archivalName yields an empty filter; exportDialogChoices checks the same condition
    // before asking for one.
    return archivalName.isEmpty() ? QString()
                                  : QStringLiteral("%1 (*%2)").arg(archivalName, suffix);
}

bool ExportFileFormat::supportsFile(const QString &path) const {
    return path.endsWith(suffix, Qt::CaseInsensitive);
}

const ExportFileFormat &exportFileFormat(ExportFormat format) {
    for (const ExportFileFormat &entry : exportFileFormats())
        if (entry.format == format)
            return entry;
    // Reached for ExportFormat::None, which no entry carries.
    throw RangeError(QStringLiteral("There is no file format for this export."));
}

const ExportFileFormat *exportFileFormatOf(const QString &path) {
    const ExportFileFormat *found = nullptr;
    // Example: "a.fhir.json" matches ".json" (5 characters) and ".fhir.json" (10), and the longer
    // one wins. With equal lengths the earlier entry stays, since the test is strict.
    for (const ExportFileFormat &entry : exportFileFormats())
        if (entry.supportsFile(path) && (!found || entry.suffix.size() > found->suffix.size()))
            found = &entry;
    return found;
}

ExportFormat exportFormatOf(const QString &path) {
    const ExportFileFormat *format = exportFileFormatOf(path);
    return format ? format->format : ExportFormat::None;
}

QString exportSuffixesText() {
    QStringList suffixes;
    for (const ExportFileFormat &entry : exportFileFormats()) {
        // Drops an ending that ends in another listed ending: ".fhir.json" and ".response.json"
        // both end in ".json". The resulting text is ".png, .pdf or .json".
        const bool endsInAnother =
            std::any_of(exportFileFormats().cbegin(), exportFileFormats().cend(),
                        [&entry](const ExportFileFormat &other) {
                            return &other != &entry && entry.suffix.endsWith(other.suffix);
                        });
        if (!endsInAnother)
            suffixes << entry.suffix;
    }
    // With the table as it stands, three endings remain. If only one remained, it would be
    // returned alone without "or".
    const QString last = suffixes.takeLast();
    return suffixes.isEmpty() ? last : QStringLiteral("%1 or %2").arg(suffixes.join(u", "), last);
}

QString exportOptionHelp() {
    QStringList kinds;
    for (const ExportFileFormat &entry : exportFileFormats())
        kinds << QStringLiteral("%1 %2").arg(entry.suffix, entry.description);
    return QStringLiteral("Write the section to FILE without showing a window and exit: %1.")
        .arg(kinds.join(u", "));
}

QList<ExportDialogChoice> exportDialogChoices() {
    QList<ExportDialogChoice> choices;
    auto add = [&choices](const ExportFileFormat &entry) {
        choices.append({entry.nameFilter(), entry.format, false});
        if (!entry.archivalName.isEmpty())
            choices.append({entry.archivalFilter(), entry.format, true});
    };
    // The default goes in first so the dialog preselects it. PDF contributes two entries, plain
    // and archival, giving PDF, Archival PDF, PNG, JSON, FHIR.
    add(exportFileFormat(kDialogDefault));
    // The answers are saved with Save Answers, not exported.
    for (const ExportFileFormat &entry : exportFileFormats())
        if (entry.format != kDialogDefault && entry.format != ExportFormat::Response)
            add(entry);
    return choices;
}
