#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// Asks for a question database: an SQLite file (typed, or chosen with a file chooser) or a URL
// (postgresql://..., odbc:...), or for a FHIR questionnaire file (FILE.json) or a Questionnaire
// on a FHIR server (https://HOST/fhir/Questionnaire/ID, plain http only to this computer). The
// sources opened before are offered again, as they are shown elsewhere: never with a password. An
// ODBC password is typed into a field of its own, which shows no character of it and is never kept.
class OpenDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit OpenDatabaseDialog(const QStringList &recentSources, QWidget *parent = nullptr);

    // What the user chose, as a URL: a bare file name becomes "sqlite:FILE" (one ending in .json
    // stays as it is: a questionnaire file, as does a server's https:// or http:// address); an
    // ODBC text gets the password typed, as its PWD.
    QString url() const;

private:
    void browse();
    void sourceChanged();

    QComboBox *m_source;
    QLineEdit *m_password;
};
