#include "questiondbimport.h"

#include "errors.h"
#include "fhirimport.h"
#include "printabletext.h"
#include "questiondbinit.h"
#include "writabledatabase.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readQuestionnaireFile(const QString &file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw InputError(
            QStringLiteral("Cannot read \"%1\": %2.").arg(printableText(file), in.errorString()));
    // One byte more than allowed is enough to know that the file is too large.
    const QByteArray json = in.read(kMaxFhirImportBytes + 1);
    if (in.error() != QFileDevice::NoError)
        throw InputError(
            QStringLiteral("Cannot read \"%1\": %2.").arg(printableText(file), in.errorString()));
    return json;
}

QVariant nullableId(const std::optional<qint32> &id) {
    return id ? QVariant(*id) : QVariant(QMetaType(QMetaType::Int));
}

void writeRows(WritableDatabase &db, const FhirImportRows &rows) {
    for (const FhirImportRows::Text &t : rows.texts)
        db.exec(QStringLiteral("INSERT INTO dbo.txtf (txtfID, txtfHTML, txtfText, txtfLocale) "
                               "VALUES (?, ?, ?, ?)"),
                {t.txtfID, t.html, t.text, t.locale});
    for (const FhirImportRows::Question &q : rows.questions)
        db.exec(QStringLiteral("INSERT INTO dbo.Q (QID, txtfID, QtID, catID) VALUES (?, ?, ?, ?)"),
                {q.QID, q.txtfID, q.QtID, QVariant(QMetaType(QMetaType::Int))});
    for (const FhirImportRows::Label &l : rows.labels)
        db.exec(QStringLiteral("INSERT INTO dbo.txt (txtID, txtFullText, txtShort, txtLocale) "
                               "VALUES (?, ?, ?, ?)"),
                {l.txtID, l.fullText, QString(), l.locale});
    for (const FhirImportRows::Answer &a : rows.answers)
        db.exec(
            QStringLiteral("INSERT INTO dbo.QS (QSID, QID, QSSN, txtID, QSdefault, catID, "
                           "IPCC) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {a.QSID, a.QID, a.QSSN, a.txtID, 0, QVariant(QMetaType(QMetaType::Int)), QString()});
    for (const FhirImportRows::Comment &c : rows.comments)
        db.exec(QStringLiteral("INSERT INTO dbo.QC (QCID, QID, QRID, QSID, txtfID) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {c.QCID, c.QID, c.QRID, nullableId(c.QSID), c.txtfID});
}

} // namespace

FhirImportSummary importFhirQuestionnaire(const QString &file, const QString &url, bool replace) {
    const QByteArray json = readQuestionnaireFile(file);
    FhirImportRows rows;
    try {
        rows = readFhirQuestionnaire(json);
    } catch (const InputError &e) {
        throw InputError(QStringLiteral("\"%1\": %2").arg(file, e.message()));
    }
    InitOptions options;
    options.replace = replace;
    FhirImportSummary summary;
    summary.displayUrl =
        writeQuestionDatabase(url, options, [&rows](WritableDatabase &db) { writeRows(db, rows); });
    summary.questions = rows.questions.size();
    summary.answers = rows.answers.size();
    summary.comments = rows.comments.size();
    summary.skipped = rows.skipped;
    return summary;
}
