#pragma once

#include "questionmodel.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>

class DatabaseConnection;
class FoldablePanel;
class TQitem;

// A scrolling section of a questionnaire: one titled main panel that stacks question items top
// to bottom in the order they were added, and grows to hold them all.
class TQlist : public QScrollArea {
    Q_OBJECT
public:
    TQlist(QWidget *aOwner, const QString &aTitle);
    ~TQlist() override;

    // Looks the question up (in the database when a connection is held, otherwise in the
    // compiled-in bank) and appends it numbered "Question <n> [<id>]". Returns the new entry's
    // index, or -1 when the source does not know the id (then nothing changes). Errors of the
    // source or of the item pass to the caller, with nothing appended.
    int AddQitem(qint32 aQID, TQroleSet aQroleSet);
    // Appends a bare item of the given type, titled aTitle unchanged. Returns its index.
    int AddQitem(TQuestionType aQuestionType, const QString &aTitle);

    QString Title() const;
    void setTitle(const QString &aTitle);
    // Not owned. Each add uses the connection held at that moment.
    DatabaseConnection *Connection() const { return FConnection; }
    void setConnection(DatabaseConnection *aConnection) { FConnection = aConnection; }

    int itemCount() const;
    TQitem *item(int index) const;
    QString itemName(int index) const;

    FoldablePanel *panelMain() const { return FPanelMain; }
    int panelMainHeight() const;

    // For export: unfolds every item, lays the whole section out at the given width and sizes
    // the main panel to hold all of it, so that panelMain()->render() draws the section.
    // Returns the main panel's size.
    QSize layoutWholeSection(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Entry {
        QString name;
        QPointer<TQitem> item;
    };
    int appendItem(TQitem *aItem, const QString &aName);
    void AdjustPanelMainHeight();
    void followItemHeights();
    void syncPanelWidth();
    int estimatedViewportWidth() const;

    DatabaseConnection *FConnection = nullptr;
    QList<Entry> FQItems;
    FoldablePanel *FPanelMain = nullptr;
    bool m_adjusting = false;
};
