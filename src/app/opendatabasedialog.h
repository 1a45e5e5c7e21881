#pragma once

#include <QDialog>

class QComboBox;

// Asks for a question database: an SQLite file (typed, or chosen with a file chooser) or a URL
// (postgresql://..., odbc:...). The sources opened before are offered again, as they are shown
// elsewhere: never with a password.
class OpenDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit OpenDatabaseDialog(const QStringList &recentSources, QWidget *parent = nullptr);

    // What the user chose, as a URL: a bare file name becomes "sqlite:FILE".
    QString url() const;

private:
    void browse();

    QComboBox *m_source;
};
