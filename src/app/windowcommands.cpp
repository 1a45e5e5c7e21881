/*
 * Builds one QAction per main-window command, each parented to and added to the window and calling
 * a TfBrivane method through BrivaneApplication::guarded, then places the File and View menu
 * buttons. The File, View and section menus are filled on first use and share these same actions,
 * so setPossible turns a command on or off in every menu and for its keys at once. A command given
 * a why-off text also gets a QShortcut per key that is enabled only while the action is disabled.
 * Copy uses the question the section menu was opened on once, else the focused question.
 */
#include "windowcommands.h"

#include "brivaneapplication.h"
#include "menubutton.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "questionplaintext.h"
#include "tfbrivane.h"
#include "windowanswers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

#include <utility>

namespace {

// The question a widget of the section belongs to, if any.
TQitem *questionOf(QWidget *widget) {
    // Starts at the widget itself and walks up the parents, so a click on a label inside a
    // question still finds it; the innermost TQitem is returned.
    for (; widget; widget = widget->parentWidget())
        if (auto *question = qobject_cast<TQitem *>(widget))
            return question;
    // Reached for a null widget or when no ancestor is a TQitem.
    return nullptr;
}

} // namespace

// `after` is dereferenced for the button geometry, so it must not be null; the keys work from here
// on, before any menu exists, because every action is added to the window.
WindowCommands::WindowCommands(TfBrivane &window, QWidget *topBar, const QWidget *after)
    : QObject(&window)
    , m_window(window) {
    // The shared tail of the why-off texts for commands that need a loaded section.
    const QString noSection = tr("press Load Questions first.");
    m_open = addAction(tr("&Open…"), QStringLiteral("actionOpenDatabase"),
                       QKeySequence::keyBindings(QKeySequence::Open),
                       [this] { m_window.openDatabaseWithDialog(); });
    // Reload's why-off text differs because setPossible ties Reload to a database source, not to a
    // loaded section.
    m_reload = addAction(
        tr("&Reload"), QStringLiteral("actionReload"),
        QKeySequence::keyBindings(QKeySequence::Refresh), [this] { m_window.reloadSection(); },
        tr("Nothing to reload: the questions are compiled in; open a database "
           "first."));
    m_export = addAction(
        tr("&Export…"), QStringLiteral("actionExport"), {QKeySequence(tr("Ctrl+E"))},
        [this] { m_window.exportWithDialog(); }, tr("Nothing to export yet: %1").arg(noSection));
    m_print = addAction(
        tr("&Print…"), QStringLiteral("actionPrint"),
        QKeySequence::keyBindings(QKeySequence::Print), [this] { m_window.printWithDialog(); },
        tr("Nothing to print yet: %1").arg(noSection));
    m_copy = addAction(
        tr("&Copy"), QStringLiteral("actionCopy"), QKeySequence::keyBindings(QKeySequence::Copy),
        [this] { copyQuestion(); }, tr("Nothing to copy yet: %1").arg(noSection));
    m_saveAnswers = addAction(
        tr("&Save Answers…"), QStringLiteral("actionSaveAnswers"),
        QKeySequence::keyBindings(QKeySequence::Save), [this] { m_window.answers()->save(); },
        tr("No answers to save yet: %1").arg(noSection));
    m_openAnswers = addAction(
        tr("Open &Answers…"), QStringLiteral("actionOpenAnswers"),
        {QKeySequence(tr("Ctrl+Shift+O"))}, [this] { m_window.answers()->openWithDialog(); },
        tr("Nothing to answer yet: %1").arg(noSection));
    // No keys are given here, so addAction makes no why-off shortcut for Clear, Mark as Complete,
    // Patient and Author or Send.
    m_clearAnswers = addAction(tr("C&lear Answers"), QStringLiteral("actionClearAnswers"), {},
                               [this] { m_window.answers()->clear(); });
    m_markComplete = addAction(tr("&Mark as Complete"), QStringLiteral("actionMarkComplete"), {},
                               [this] { m_window.answers()->markComplete(); });
    m_responseDetails =
        addAction(tr("Patient and A&uthor…"), QStringLiteral("actionResponseDetails"), {},
                  [this] { m_window.answers()->editDetails(); });
    m_sendAnswers = addAction(tr("Se&nd Answers…"), QStringLiteral("actionSendAnswers"), {},
                              [this] { m_window.answers()->sendWithDialog(); });
    m_find = addAction(tr("&Find…"), QStringLiteral("actionFind"), {QKeySequence::Find},
                       [this] { m_window.openFindBar(); });
    m_findNext = addAction(tr("Find &Next"), QStringLiteral("actionFindNext"),
                           {QKeySequence::FindNext}, [this] { m_window.findNext(); });
    m_findPrevious = addAction(tr("Find &Previous"), QStringLiteral("actionFindPrevious"),
                               {QKeySequence::FindPrevious}, [this] { m_window.findPrevious(); });
    // Escape is the window's only while the find bar is open.
    m_closeFind = addAction(tr("Close Find"), QStringLiteral("actionCloseFind"),
                            {QKeySequence(Qt::Key_Escape)}, [this] { m_window.closeFindBar(); });
    // Two bindings: the platform's Zoom In, plus Ctrl+= so the key works without Shift where Zoom
    // In needs Ctrl and plus.
    m_zoomIn = addAction(tr("Zoom &In"), QStringLiteral("actionZoomIn"),
                         {QKeySequence::ZoomIn, QKeySequence(tr("Ctrl+="))},
                         [this] { m_window.zoomIn(); });
    m_zoomOut = addAction(tr("Zoom &Out"), QStringLiteral("actionZoomOut"), {QKeySequence::ZoomOut},
                          [this] { m_window.zoomOut(); });
    m_resetZoom = addAction(tr("&Actual Size"), QStringLiteral("actionZoomReset"),
                            {QKeySequence(tr("Ctrl+0"))}, [this] { m_window.resetZoom(); });
    m_showAll = addAction(tr("Show &All Questions of This Source"),
                          QStringLiteral("actionShowAllQuestions"), {},
                          [this] { m_window.showAllQuestions(); });
    m_expandAll = addAction(tr("&Expand All"), QStringLiteral("actionExpandAll"), {},
                            [this] { m_window.expandAll(); });
    m_collapseAll = addAction(tr("&Collapse All"), QStringLiteral("actionCollapseAll"), {},
                              [this] { m_window.collapseAll(); });
    // The keyboard's way to the section's context menu beside the Menu key.
    addAction(tr("Section Menu"), QStringLiteral("actionSectionMenu"),
              {QKeySequence(Qt::SHIFT | Qt::Key_F10)}, [this] {
                  // Anchored at the bottom-left of the focused question's header; a null question
                  // is passed on, so Copy falls back to the focus.
                  TQitem *question = focusedQuestion();
                  QWidget *at = question ? question->headerWidget() : nullptr;
                  // Without a focused question or header the menu opens at the question list; with
                  // no list either, nothing opens.
                  if (!at)
                      at = m_window.questionList();
                  if (at)
                      popUpSectionMenu(at->mapToGlobal(QPoint(0, at->height())), question);
              });

    // Beside Roles, as it stands beside "Load Questions"; the designed buttons keep their places.
    m_fileButton = new MenuButton(
        tr("&File"), tr("Open, recent sources, reload, answers, export, print (Alt+F)"), topBar);
    m_fileButton->setObjectName(QStringLiteral("btnFile"));
    m_fileButton->setMenuFiller([this](QMenu &menu) { fillFileMenu(menu); });
    m_viewButton = new MenuButton(
        tr("&View"), tr("Find, zoom, expand and collapse all, show all questions (Alt+V)"), topBar);
    m_viewButton->setObjectName(QStringLiteral("btnView"));
    m_viewButton->setMenuFiller([this](QMenu &menu) { fillViewMenu(menu); });
    // As narrow as their texts: the hidden "Add Qlist" keeps its place free of them.
    int left = after->geometry().right() + 7;
    for (MenuButton *button : {m_fileButton, m_viewButton}) {
        button->setGeometry(left, after->geometry().top(), button->sizeHint().width(),
                            after->geometry().height());
        left = button->geometry().right() + 7;
    }
}

QAction *WindowCommands::addAction(const QString &text, const QString &name,
                                   const QList<QKeySequence> &keys, std::function<void()> command,
                                   const QString &whyOff) {
    // Parented to the window, so the action lives as long as the window, not only as long as this
    // object.
    auto *action = new QAction(text, &m_window);
    action->setObjectName(name);
    action->setShortcuts(keys);
    // Keys act anywhere in the window, not only while a menu is open.
    action->setShortcutContext(Qt::WindowShortcut);
    m_window.addAction(action);
    // The command is moved into the handler, so the caller's function object is left empty.
    connect(action, &QAction::triggered, this,
            [command = std::move(command)] { BrivaneApplication::guarded(command); });
    // Without a why-off text or without keys there is nothing to answer, so only the action is
    // made.
    if (whyOff.isEmpty() || keys.isEmpty())
        return action;
    // While the command is off its key says why rather than nothing.
    for (const QKeySequence &key : keys) {
        // One QShortcut per key, as a QShortcut holds one sequence; it starts as the inverse of
        // the action's state and follows every enabledChanged, so the action and the shortcut
        // never own the key at the same time.
        auto *shortcut = new QShortcut(key, &m_window);
        shortcut->setEnabled(!action->isEnabled());
        connect(shortcut, &QShortcut::activated, this, [this, whyOff] {
            BrivaneApplication::guarded([this, &whyOff] { m_window.showStatusMessage(whyOff); });
        });
        // The shortcut is the connection's context, so the connection ends when the shortcut is
        // deleted.
        connect(action, &QAction::enabledChanged, shortcut,
                [shortcut](bool enabled) { shortcut->setEnabled(!enabled); });
    }
    return action;
}

void WindowCommands::fillFileMenu(QMenu &menu) {
    menu.addAction(m_open);
    // A new submenu is made each time this filler runs; m_recentMenu points at the latest one,
    // which showRecentSources rebuilds.
    m_recentMenu = menu.addMenu(tr("Open Re&cent"));
    m_recentMenu->setObjectName(QStringLiteral("menuRecentSources"));
    menu.addAction(m_reload);
    menu.addSeparator();
    menu.addAction(m_saveAnswers);
    menu.addAction(m_openAnswers);
    menu.addAction(m_responseDetails);
    menu.addAction(m_markComplete);
    menu.addAction(m_sendAnswers);
    menu.addAction(m_clearAnswers);
    menu.addSeparator();
    menu.addAction(m_export);
    menu.addAction(m_print);
    // Filled once now so the menu is complete even before its first aboutToShow.
    showRecentSources();
    // Another window may have opened a source since.
    connect(&menu, &QMenu::aboutToShow, this,
            [this] { BrivaneApplication::guarded([this] { showRecentSources(); }); });
}

void WindowCommands::fillViewMenu(QMenu &menu) {
    menu.addAction(m_find);
    menu.addAction(m_findNext);
    menu.addAction(m_findPrevious);
    menu.addSeparator();
    menu.addAction(m_zoomIn);
    menu.addAction(m_zoomOut);
    menu.addAction(m_resetZoom);
    menu.addSeparator();
    menu.addAction(m_expandAll);
    menu.addAction(m_collapseAll);
    menu.addSeparator();
    menu.addAction(m_showAll);
}

QMenu *WindowCommands::fileMenu() {
    return m_fileButton->ensureMenu();
}

QMenu *WindowCommands::viewMenu() {
    return m_viewButton->ensureMenu();
}

QMenu *WindowCommands::sectionMenu() {
    if (m_sectionMenu)
        return m_sectionMenu;
    // Built once and kept; later calls return the same menu.
    m_sectionMenu = new QMenu(&m_window);
    m_sectionMenu->setObjectName(QStringLiteral("menuSection"));
    m_sectionMenu->addAction(m_copy);
    m_sectionMenu->addSeparator();
    m_sectionMenu->addAction(m_find);
    m_sectionMenu->addSeparator();
    m_sectionMenu->addAction(m_expandAll);
    m_sectionMenu->addAction(m_collapseAll);
    m_sectionMenu->addSeparator();
    m_sectionMenu->addAction(m_export);
    m_sectionMenu->addAction(m_print);
    // A command chosen in the menu runs before queued calls; a menu closed without a choice
    // leaves Copy to the focused question too.
    connect(m_sectionMenu, &QMenu::aboutToHide, this, [this] {
        // copyQuestion clears m_menuQuestion itself, so after a Copy from the menu this queued
        // reset finds it already empty.
        QMetaObject::invokeMethod(
            this, [this] { m_menuQuestion = nullptr; }, Qt::QueuedConnection);
    });
    return m_sectionMenu;
}

void WindowCommands::setPossible(bool sectionLoaded, bool databaseSource) {
    // Only these actions follow the state; Find, zoom, expand, collapse and Show All are never
    // turned off here, while turning an action off enables its why-off shortcuts.
    m_print->setEnabled(sectionLoaded);
    m_export->setEnabled(sectionLoaded);
    m_copy->setEnabled(sectionLoaded);
    for (QAction *answers : {m_saveAnswers, m_openAnswers, m_clearAnswers, m_markComplete,
                             m_responseDetails, m_sendAnswers})
        answers->setEnabled(sectionLoaded);
    // Reload depends only on the source being a database, not on a section being loaded.
    m_reload->setEnabled(databaseSource);
}

void WindowCommands::showRecentSources() {
    if (!m_recentMenu)
        return;
    // Rebuilt from scratch in the order TfBrivane::recentSources() gives, so removed or reordered
    // sources show at once.
    m_recentMenu->clear();
    const QStringList sources = TfBrivane::recentSources();
    for (const QString &source : sources) {
        // Each ampersand is doubled so a path such as "R&D.db" shows literally as "R&&D.db"
        // instead of marking a mnemonic.
        QAction *entry =
            m_recentMenu->addAction(QString(source).replace(QLatin1Char('&'), QLatin1String("&&")));
        // The path is captured by value, so each entry opens its own source.
        connect(entry, &QAction::triggered, this, [this, source] {
            BrivaneApplication::guarded([this, &source] { m_window.openSource(source); });
        });
    }
    // An empty list greys out the "Open Recent" entry instead of showing an empty submenu.
    m_recentMenu->menuAction()->setEnabled(!sources.isEmpty());
}

void WindowCommands::popUpSectionMenu(const QPoint &globalPos, TQitem *question) {
    // Stored before the popup, as popup returns at once and the chosen command runs later.
    m_menuQuestion = question;
    sectionMenu()->popup(globalPos);
}

void WindowCommands::popUpSectionMenu(QContextMenuEvent &event) {
    TQlist *section = m_window.questionList();
    // From the keyboard the pointer position means nothing, so the focused widget decides;
    // otherwise the window's child under the event position.
    QWidget *at = event.reason() == QContextMenuEvent::Keyboard ? QApplication::focusWidget()
                                                                : m_window.childAt(event.pos());
    // Outside the section the event is ignored so that it goes on to the parent.
    if (!section || !at || !(at == section || section->isAncestorOf(at))) {
        event.ignore();
        return;
    }
    // A click between questions gives a null question, and Copy then uses the focused one.
    popUpSectionMenu(event.globalPos(), questionOf(at));
}

TQitem *WindowCommands::focusedQuestion() const {
    TQitem *question = questionOf(QApplication::focusWidget());
    // The focused question must lie inside the current question list; a TQitem anywhere else gives
    // null.
    return question && m_window.questionList() && m_window.questionList()->isAncestorOf(question)
               ? question
               : nullptr;
}

void WindowCommands::copyQuestion() {
    // The menu's question is used once; the key afterwards means the focused one.
    TQitem *question = std::exchange(m_menuQuestion, nullptr);
    if (!question)
        question = focusedQuestion();
    if (!question) {
        m_window.showStatusMessage(
            tr("No question to copy: click one or move to it with Tab first."));
        return;
    }
    // The text is built from the question's content together with its chosen answer.
    QGuiApplication::clipboard()->setText(
        questionPlainText(question->content(), question->chosenAnswer()));
    // The status line names the copied question by its title.
    m_window.showStatusMessage(tr("Copied %1").arg(question->Title()));
}
