/*
 * Builds the print dialog and the export file chooser for a section. print() sets the section's
 * page layout before the dialog opens. It adds an archive tab whose checkbox is read only after
 * the dialog is accepted, then hands the printer to printSection. askExportFile() turns the export
 * format table into save-dialog filters and maps the chosen filter back to its entry.
 */
#include "sectionoutputdialogs.h"

#include "brivaneversion.h"
#include "exportformat.h"
#include "sectiondata.h"
#include "sectionpages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

namespace {
// Every text of these dialogs is translated in the "SectionOutputDialogs" context.
QString tr(const char *text) {
    return QCoreApplication::translate("SectionOutputDialogs", text);
}
} // namespace

namespace SectionOutputDialogs {

void print(const SectionData &section, QWidget *parent,
           const std::optional<FilledAnswers> &answers) {
    QPrinter printer(QPrinter::HighResolution);
    // The printer's own paper, portrait, with the section's margins.
    setSectionPageLayout(printer, printer.pageLayout().pageSize().id());
    printer.setDocName(section.title);
    printer.setCreator(QStringLiteral("Brivane %1").arg(QLatin1String(BRIVANE_VERSION)));
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(tr("Print Section"));
    auto *options = new QWidget;
    options->setWindowTitle(tr("Archive"));
    auto *archive = new QCheckBox(tr("Print to a file as archival PDF (PDF/A-1b)"), options);
    archive->setObjectName(QStringLiteral("pdfArchive"));
    (new QVBoxLayout(options))->addWidget(archive);
    dialog.setOptionTabs({options});
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The archival PDF version applies only when the dialog chose printing to a PDF file; for any
    // other output the checkbox has no effect.
    if (archive->isChecked() && printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    printSection(section, printer, QDateTime::currentDateTime(), answers ? &*answers : nullptr);
}

ExportChoice askExportFile(QWidget *parent) {
    const QList<ExportDialogChoice> choices = exportDialogChoices();
    QStringList filters;
    for (const ExportDialogChoice &choice : choices)
        filters << choice.filter;
    QString chosen = filters.constFirst();
    QString path = QFileDialog::getSaveFileName(parent, tr("Export Section"), QString(),
                                                filters.join(QStringLiteral(";;")), &chosen);
    if (path.isEmpty())
        return {};
    // indexOf gives -1 when the dialog returns a filter string not in the list; qMax then falls
    // back to the first choice.
    const ExportDialogChoice &choice = choices.at(qMax(0, filters.indexOf(chosen)));
    // A path with an ending of a known format keeps it, even when it differs from the chosen
    // filter; only a name with no recognised ending gets the chosen format's suffix.
    if (exportFormatOf(path) == ExportFormat::None)
        path += exportFileFormat(choice.format).suffix;
    return {path, choice.archival};
}

} // namespace SectionOutputDialogs
