/*
 * Builds a small form with two line edits, prefilled with the subject and author passed in, an
 * explanatory note and OK and Cancel buttons. The dialog's result comes from accept() and
 * reject(). Afterwards subject() and author() read the edits back without surrounding whitespace.
 */
#include "responsedetailsdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Identifiers and names are short; a longer text is a paste gone wrong.
constexpr int kMaxLength = 200;

} // namespace

ResponseDetailsDialog::ResponseDetailsDialog(const QString &subject, const QString &author,
                                             QWidget *parent)
    : QDialog(parent)
    , m_subject(new QLineEdit(subject, this))
    , m_author(new QLineEdit(author, this)) {
    setWindowTitle(tr("Patient and Author"));
    // Both fields take at most kMaxLength characters and get a clear button.
    for (QLineEdit *edit : {m_subject, m_author}) {
        edit->setMaxLength(kMaxLength);
        edit->setClearButtonEnabled(true);
    }
    m_subject->setPlaceholderText(tr("optional, for example a record number"));
    m_subject->setAccessibleName(tr("Patient identifier"));
    m_author->setAccessibleName(tr("Your name"));

    // QFormLayout makes each label the buddy of its field, so the ampersands let Alt+P and Alt+Y
    // move focus to the fields.
    auto *form = new QFormLayout;
    form->addRow(tr("&Patient identifier:"), m_subject);
    form->addRow(tr("&Your name:"), m_author);
    auto *note = new QLabel(tr("Your name is remembered for the next responses; the patient "
                               "identifier is kept in this response only."),
                            this);
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

// Trimmed, so a field holding only spaces counts as empty.
QString ResponseDetailsDialog::subject() const {
    return m_subject->text().trimmed();
}

QString ResponseDetailsDialog::author() const {
    return m_author->text().trimmed();
}
