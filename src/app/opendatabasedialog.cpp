#include "opendatabasedialog.h"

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
    , m_source(new QComboBox(this)) {
    setWindowTitle(tr("Open Database"));
    m_source->setEditable(true);
    m_source->addItems(recentSources);
    m_source->setMinimumContentsLength(40);
    m_source->lineEdit()->setPlaceholderText(
        tr("sqlite:FILE, postgresql://USER@HOST/DATABASE or odbc:..."));
    auto *label = new QLabel(tr("&Question database:"), this);
    label->setBuddy(m_source);
    auto *browse = new QPushButton(tr("&Browse…"), this);
    connect(browse, &QPushButton::clicked, this, &OpenDatabaseDialog::browse);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const auto enableOpen = [this, buttons] {
        buttons->button(QDialogButtonBox::Open)->setEnabled(!url().isEmpty());
    };
    connect(m_source, &QComboBox::currentTextChanged, this, enableOpen);
    enableOpen();

    auto *layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_source, 0, 1);
    layout->addWidget(browse, 0, 2);
    layout->addWidget(buttons, 1, 0, 1, 3);
}

QString OpenDatabaseDialog::url() const {
    const QString text = m_source->currentText().trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(':')))
        return text;
    return QStringLiteral("sqlite:") + text;
}

void OpenDatabaseDialog::browse() {
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Open Question Database"), QString(),
        tr("SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)"));
    if (!file.isEmpty())
        m_source->setCurrentText(QStringLiteral("sqlite:") + QFileInfo(file).absoluteFilePath());
}
