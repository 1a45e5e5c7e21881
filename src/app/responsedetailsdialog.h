#pragma once

#include <QDialog>

class QLineEdit;

// Who a response is about (a patient identifier, free text, optional) and who gives it (the
// reader's name).
class ResponseDetailsDialog : public QDialog {
    Q_OBJECT
public:
    ResponseDetailsDialog(const QString &subject, const QString &author, QWidget *parent = nullptr);

    QString subject() const;
    QString author() const;

    QLineEdit *subjectEdit() const { return m_subject; }
    QLineEdit *authorEdit() const { return m_author; }

private:
    QLineEdit *m_subject;
    QLineEdit *m_author;
};
