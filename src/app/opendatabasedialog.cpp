/*
 * Builds the dialog that asks where questions come from and turns the choice into a source string
 * through url(). The editable combo box holds the typed or recent source, and each change to its
 * text re-runs enableOpen and sourceChanged, which keep the Open button and the password field in
 * step with that text. browse() fills the combo box from a file chooser, which fires the same
 * updates. The caller reads url() once the dialog is accepted, and only an ODBC text gets the
 * password appended.
 */
#include "opendatabasedialog.h"

#include "databaseurl.h"
#include "fhirquestionnairesource.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

OpenDatabaseDialog::OpenDatabaseDialog(const QStringList &recentSources, QWidget *parent)
    : QDialog(parent)
    , m_source(new QComboBox(this))
    , m_password(new QLineEdit(this)) {
    setWindowTitle(tr("Open Questions"));
    // Editable, so a source that is not among the recent ones can be typed.
    m_source->setEditable(true);
    m_source->addItems(recentSources);
    m_source->setMinimumContentsLength(40);
    m_source->lineEdit()->setPlaceholderText(
        tr("sqlite:FILE, postgresql://USER@HOST/DATABASE, odbc:..., FILE.json or "
           "https://HOST/fhir/Questionnaire/ID"));
    auto *label = new QLabel(tr("&Questions from:"), this);
    label->setBuddy(m_source);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setObjectName(QStringLiteral("password"));
    auto *passwordLabel = new QLabel(tr("&Password:"), this);
    passwordLabel->setBuddy(m_password);
    auto *browse = new QPushButton(tr("&Browse…"), this);
    connect(browse, &QPushButton::clicked, this, &OpenDatabaseDialog::browse);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Open is enabled only while url() gives a non-empty string.
    const auto enableOpen = [this, buttons] {
        buttons->button(QDialogButtonBox::Open)->setEnabled(!url().isEmpty());
    };
    connect(m_source, &QComboBox::currentTextChanged, this, enableOpen);
    connect(m_source, &QComboBox::currentTextChanged, this, &OpenDatabaseDialog::sourceChanged);
    // Both are run once here because no text change has fired yet, so the button and the password
    // field match the first recent source.
    enableOpen();
    sourceChanged();

    auto *layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_source, 0, 1);
    layout->addWidget(browse, 0, 2);
    layout->addWidget(passwordLabel, 1, 0);
    layout->addWidget(m_password, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 3);
}

namespace {
bool isServerAddress(const QString &text) {
    return text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}
bool isOdbc(const QString &text) {
    return text.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive);
}
} // namespace

// Only an ODBC text takes a password here; a PostgreSQL password comes from ~/.pgpass, the
// service file or PGPASSWORD, and SQLite has none.
void OpenDatabaseDialog::sourceChanged() {
    const bool odbc = isOdbc(m_source->currentText().trimmed());
    m_password->setEnabled(odbc);
    m_password->setToolTip(
        odbc ? tr("The ODBC password. It is given to the driver and kept nowhere.")
             : tr("A PostgreSQL password comes from ~/.pgpass, the service file or PGPASSWORD; an "
                  "SQLite file has none."));
    // Switching to another kind of source drops a typed password, so none stays in the field.
    if (!odbc)
        m_password->clear();
}

QString OpenDatabaseDialog::url() const {
    const QString text = m_source->currentText().trimmed();
    // Example: "odbc:DSN=q" with password a}b gives "odbc:DSN=q;PWD={a}}b}". An empty password
    // leaves the text to the general path below.
    if (isOdbc(text) && !m_password->text().isEmpty()) {
        // A braced value may hold ; and =; a closing brace inside it is doubled.
        QString password = m_password->text();
        password.replace(QLatin1Char('}'), QStringLiteral("}}"));
        return text + (text.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) +
               QStringLiteral("PWD={") + password + QLatin1Char('}');
    }
    // A questionnaire file is no database URL: its path as typed; nor is a FHIR server's
    // Questionnaire, whose address the window reads it from.
    if (FhirQuestionnaireSource::isQuestionnaireFile(text) || isServerAddress(text))
        return text;
    return databaseUrlFromInput(text);
}

void OpenDatabaseDialog::browse() {
    const QString file =
        QFileDialog::getOpenFileName(this, tr("Open Questions"), QString(),
                                     tr("SQLite databases (*.db *.sqlite *.sqlite3);;FHIR "
                                        "Questionnaire (*.json);;All files (*)"));
    // An empty name means the chooser was cancelled, and the typed source stays.
    if (file.isEmpty())
        return;
    const QString path = QFileInfo(file).absoluteFilePath();
    // Setting the text fires currentTextChanged, so Open and the password field update as they do
    // for typing.
    m_source->setCurrentText(FhirQuestionnaireSource::isQuestionnaireFile(path)
                                 ? path
                                 : QStringLiteral("sqlite:") + path);
}
