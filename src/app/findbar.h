#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The bar that Ctrl+F opens above the section: a field for the words to find, where the reader
// is among the matches ("3 of 7"), buttons for the previous and next match, and one to close.
// Enter goes to the next match, Shift+Enter to the previous one, Escape closes.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QString query() const;
    // Shows the bar with the focus in its field, the words there selected.
    void open();
    // The position among the matches: current from 0, -1 for none.
    void showPosition(int current, int count);
    QString positionText() const;
    // Has a screen reader speak the position, which the reader moved to without the focus
    // moving.
    void announcePosition();

signals:
    void queryChanged(const QString &query);
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_field;
    QLabel *m_position;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
};
