#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class MenuButton;
class QAction;
class QContextMenuEvent;
class QMenu;
class QPoint;
class QWidget;
class TfBrivane;
class TQitem;

// The main window's commands: one action per command, with its keys, working from the start, and
// the menus that show them, each made the first time it opens: "File" and "View" in the top bar
// and the section's context menu. A command's key pressed while the command is off says why on
// the status line.
class WindowCommands : public QObject {
    Q_OBJECT
public:
    // The File and View buttons go into topBar, right of `after` and as high as it.
    WindowCommands(TfBrivane &window, QWidget *topBar, const QWidget *after);

    QAction *openAction() const { return m_open; }
    QAction *reloadAction() const { return m_reload; }
    QAction *exportAction() const { return m_export; }
    QAction *printAction() const { return m_print; }
    QAction *copyAction() const { return m_copy; }
    QAction *closeFindAction() const { return m_closeFind; }
    QAction *saveAnswersAction() const { return m_saveAnswers; }
    QAction *openAnswersAction() const { return m_openAnswers; }
    QAction *clearAnswersAction() const { return m_clearAnswers; }
    QAction *markCompleteAction() const { return m_markComplete; }
    QAction *responseDetailsAction() const { return m_responseDetails; }
    QAction *sendAnswersAction() const { return m_sendAnswers; }
    // Every question of the source in place of the chosen ones.
    QAction *showAllAction() const { return m_showAll; }

    MenuButton *fileButton() const { return m_fileButton; }
    MenuButton *viewButton() const { return m_viewButton; }
    // The menus, made now if they were not yet.
    QMenu *fileMenu();
    QMenu *viewMenu();
    QMenu *sectionMenu();

    // Print, Export, Copy and the answers' commands need a loaded section; Reload needs a
    // database source.
    void setPossible(bool sectionLoaded, bool databaseSource);
    // The File menu's "Open Recent" lists the sources opened last, most recent first.
    void showRecentSources();
    // Opens the section's context menu at globalPos; Copy then copies `question` (none: the
    // question with the focus).
    void popUpSectionMenu(const QPoint &globalPos, TQitem *question);
    // A context menu asked for over the window: the section's menu for the question under the
    // pointer (or, from the keyboard, the focused one). Ignored outside the section.
    void popUpSectionMenu(QContextMenuEvent &event);
    // Copy: the plain text of the question the section menu was opened on, else of the question
    // with the focus, to the clipboard.
    void copyQuestion();

private:
    QAction *addAction(const QString &text, const QString &name, const QList<QKeySequence> &keys,
                       std::function<void()> command, const QString &whyOff = {});
    void fillFileMenu(QMenu &menu);
    void fillViewMenu(QMenu &menu);
    TQitem *focusedQuestion() const;

    TfBrivane &m_window;
    QAction *m_open;
    QAction *m_reload;
    QAction *m_export;
    QAction *m_print;
    QAction *m_copy;
    QAction *m_find;
    QAction *m_findNext;
    QAction *m_findPrevious;
    QAction *m_closeFind;
    QAction *m_zoomIn;
    QAction *m_zoomOut;
    QAction *m_resetZoom;
    QAction *m_showAll;
    QAction *m_saveAnswers;
    QAction *m_openAnswers;
    QAction *m_clearAnswers;
    QAction *m_markComplete;
    QAction *m_responseDetails;
    QAction *m_sendAnswers;
    QAction *m_expandAll;
    QAction *m_collapseAll;
    MenuButton *m_fileButton;
    MenuButton *m_viewButton;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_sectionMenu = nullptr;
    QPointer<TQitem> m_menuQuestion;
};
