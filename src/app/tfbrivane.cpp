#include "tfbrivane.h"

#include "brivaneapplication.h"
#include "brivaneversion.h"
#include "checkedint.h"
#include "databaseconnection.h"
#include "errors.h"
#include "exportformat.h"
#include "findbar.h"
#include "opendatabasedialog.h"
#include "printabletext.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "readersettings.h"
#include "rolesbutton.h"
#include "screenplacement.h"
#include "sectionexport.h"
#include "sectionfind.h"
#include "sectionoutputdialogs.h"
#include "sectionpages.h"
#include "sectionsearch.h"
#include "sectionsession.h"
#include "statusline.h"
#include "ui_tfbrivane.h"
#include "windowaccessibility.h"
#include "windowparts.h"

#include <QAction>
#include <QDir>
#include <QHash>
#include <QMenu>
#include <QPrinter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>

#include <QToolButton>
#include <utility>

TfBrivane::TfBrivane(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TfBrivane>()) {
    installWindowAccessibility();
    ui->setupUi(this);
    m_session = new SectionSession(this);
    connect(m_session, &SectionSession::reloaded, this, &TfBrivane::showReloaded);
    connect(m_session, &SectionSession::reloadFailed, this, &TfBrivane::showReloadFailure);
    connect(m_session, &SectionSession::problem, this, &TfBrivane::showSourceProblem);
    ui->PanelTop->setAccessibleName(tr("Section commands"));
    setWindowTextSize(*this);
    move(kDesignedPosition);

    connect(ui->btnAddQlist, &QPushButton::clicked, this,
            [this] { BrivaneApplication::guarded([this] { btnAddQlistClick(); }); });
    connect(ui->btnAddQItem, &QPushButton::clicked, this,
            [this] { BrivaneApplication::guarded([this] { btnAddQItemClick(); }); });
    // Enter presses it when it has the focus, as Space does (a button outside a dialog answers
    // only Space unless it is an auto-default one).
    ui->btnLoadQuestions->setAutoDefault(true);
    connect(ui->btnLoadQuestions, &QPushButton::clicked, this,
            [this] { BrivaneApplication::guarded([this] { btnLoadQuestionsClick(); }); });

    m_printAction = addWindowAction(tr("Print…"), QStringLiteral("actionPrint"),
                                    QKeySequence::keyBindings(QKeySequence::Print),
                                    &TfBrivane::printWithDialog);
    // While there is nothing to print the print command is off; Ctrl+P then says why.
    m_nothingToPrint = new QShortcut(QKeySequence::Print, this);
    connect(m_nothingToPrint, &QShortcut::activated, this, [this] {
        BrivaneApplication::guarded(
            [this] { showStatusMessage(tr("Nothing to print yet: press Load Questions first.")); });
    });

    m_openAction = addWindowAction(tr("Open Database…"), QStringLiteral("actionOpenDatabase"),
                                   QKeySequence::keyBindings(QKeySequence::Open),
                                   &TfBrivane::openDatabaseWithDialog);
    m_reloadAction = addWindowAction(tr("Reload"), QStringLiteral("actionReload"),
                                     QKeySequence::keyBindings(QKeySequence::Refresh),
                                     &TfBrivane::reloadSection);

    // The reader roles, beside "Load Questions".
    m_rolesButton = new RolesButton(ui->PanelTop);
    m_rolesButton->setGeometry(ui->btnLoadQuestions->geometry().right() + 9,
                               ui->btnLoadQuestions->geometry().top(), 70,
                               ui->btnLoadQuestions->geometry().height());
    m_rolesButton->setRoles(roleSet());
    connect(m_rolesButton, &RolesButton::rolesChosen, this, [this](TQroleSet chosen) {
        BrivaneApplication::guarded([this, chosen] { chooseRoles(chosen); });
    });

    setUpViewMenu();

    m_statusLine = makeStatusLine(this);

    FormCreate();
    refreshStatus();
}

TfBrivane::~TfBrivane() {
    m_find->setSection(nullptr);
    if (m_sectionViewport)
        m_sectionViewport->removeEventFilter(this);
    FormDestroy();
}

void TfBrivane::setConnection(DatabaseConnection *connection) {
    m_session->setConnection(connection);
    refreshStatus();
}

DatabaseConnection *TfBrivane::connection() const {
    return m_session->connection();
}

QStringList TfBrivane::recentSources() {
    return SectionSession::recentSources();
}

void TfBrivane::openDatabaseWithDialog() {
    OpenDatabaseDialog dialog(recentSources(), this);
    if (dialog.exec() == QDialog::Accepted)
        openSource(dialog.url());
}

void TfBrivane::openSource(const QString &url) {
    const std::optional<SectionData> section = m_session->open(url, m_questionList != nullptr);
    if (section)
        showReadAgain(*section);
    refreshStatus();
}

void TfBrivane::reloadSection() {
    if (!m_questionList) {
        showStatusMessage(tr("Nothing to reload yet: press Load Questions first."));
        return;
    }
    if (m_session->reopenReplacedSource())
        rebuildSection();
}

void TfBrivane::showReloaded(const SectionData &section) {
    try {
        showReadAgain(section);
    } catch (const BrivaneError &error) {
        showReloadFailure(error.message());
        return;
    }
    emit sectionReloaded();
}

void TfBrivane::showReloadFailure(const QString &reason) {
    const QString message = tr("The database changed but could not be read again; the "
                               "section is shown as it was. %1")
                                .arg(reason);
    showStatusError(message);
    emit reloadFailed(message);
}

void TfBrivane::showSourceProblem(const QString &reason) {
    const QString message =
        m_questionList
            ? tr("%1: the section is shown as it was until the file is back.").arg(reason)
            : reason;
    showStatusError(message);
    if (m_questionList)
        emit reloadFailed(message);
}

void TfBrivane::setRoleSet(TQroleSet roleSet) {
    m_session->setRoleSet(roleSet);
    if (m_rolesButton)
        m_rolesButton->setRoles(roleSet);
    refreshStatus();
}

QMenu *TfBrivane::rolesMenu() const {
    return m_rolesButton->menu();
}

TQroleSet TfBrivane::roleSet() const {
    return m_session->roleSet();
}

TQroleSet TfBrivane::savedRoleSet() {
    return SectionSession::savedRoleSet();
}

void TfBrivane::setSectionChoice(const SectionChoice &choice) {
    m_session->setSectionChoice(choice);
}

const SectionChoice &TfBrivane::sectionChoice() const {
    return m_session->sectionChoice();
}

void TfBrivane::chooseRoles(TQroleSet roleSet) {
    SectionSession::saveRoleSet(roleSet);
    const TQroleSet previous = this->roleSet();
    setRoleSet(roleSet);
    if (!m_questionList)
        return;
    try {
        rebuildSection();
    } catch (...) {
        // The section on screen still shows the roles it was read for.
        setRoleSet(previous);
        throw;
    }
}

void TfBrivane::rebuildSection() {
    if (m_questionList)
        showReadAgain(m_session->load());
}

void TfBrivane::showReadAgain(SectionData section) {
    struct ReaderState {
        bool folded;
        int chosen;
    };
    QHash<qint32, ReaderState> kept;
    for (int i = 0; i < m_questionList->itemCount(); ++i) {
        const TQitem *item = m_questionList->item(i);
        if (!kept.contains(item->question().QID))
            kept.insert(item->question().QID,
                        {item->ExpandState() == pesCollapsed, item->chosenAnswer()});
    }
    const int scrolled = m_questionList->verticalScrollBar()->value();

    // A title that does not count the questions stays the one the section was given.
    if (!sectionChoice().titleCountsQuestions())
        section.title = m_questionList->Title();
    // Built aside: the section on screen stays until the new one is complete.
    std::unique_ptr<TQlist> list(new TQlist(this, section));
    list->hide();
    list->setConnection(connection());
    for (int i = 0; i < list->itemCount(); ++i)
        list->item(i)->setConnection(connection());
    installSection(list.release());

    for (int i = 0; i < m_questionList->itemCount(); ++i) {
        TQitem *item = m_questionList->item(i);
        const auto state = kept.constFind(item->question().QID);
        if (state == kept.constEnd())
            continue;
        if (state->chosen >= 0)
            item->chooseAnswer(state->chosen);
        if (state->folded)
            item->toggle();
    }
    m_questionList->verticalScrollBar()->setValue(scrolled);
    refreshStatus();
}

void TfBrivane::FormCreate() {
    m_addCount = 0;
    ui->btnAddQItem->setEnabled(m_questionList != nullptr);
    updatePrintAction();
}

void TfBrivane::FormDestroy() {
    delete m_questionItem;
    m_questionItem = nullptr;
}

void TfBrivane::btnAddQlistClick() {
    auto *section = new TQlist(this, sectionChoice().titleFor(0));
    section->setConnection(connection());
    installSection(section);
    ui->btnAddQlist->setEnabled(false);
    ui->btnAddQItem->setEnabled(m_questionList != nullptr);
}

void TfBrivane::installSection(TQlist *section) {
    // After a failed "Load Questions" the user may press it again; the new section replaces the
    // one left half-filled rather than sharing the client area with it.
    m_find->setSection(nullptr);
    if (m_questionList) {
        // Its viewport sends events while it is destroyed; none may reach the status line.
        m_questionList->viewport()->removeEventFilter(this);
        m_sectionViewport = nullptr;
        ui->layoutClient->removeWidget(m_questionList);
        delete std::exchange(m_questionList, nullptr);
    }
    m_questionList = section;
    // From now on a change to the source's file reads the section again.
    m_session->setReloadsOnChange(true);
    // The section fills the client area below the top bar and follows the window's size.
    if (ui->clientArea) {
        ui->layoutClient->removeItem(ui->clientArea);
        delete ui->clientArea;
        ui->clientArea = nullptr;
    }
    ui->layoutClient->addWidget(m_questionList, 1);
    m_questionList->setBottomMargin(m_statusLine->sizeHint().height());
    m_sectionViewport = m_questionList->viewport();
    m_sectionViewport->installEventFilter(this);
    // A section read again ends what an error said about reading it.
    m_statusLine->clearError();
    connect(m_questionList, &TQlist::sectionChanged, this, [this] {
        BrivaneApplication::guarded([this] {
            m_statusLine->clearError();
            refreshStatus();
        });
    });
    m_questionList->setZoomPercent(m_zoomPercent);
    // Ctrl with the mouse wheel zooms the section itself.
    connect(m_questionList, &TQlist::zoomChanged, this, [this](int percent) {
        BrivaneApplication::guarded([this, percent] { zoomAsChosen(percent); });
    });
    m_find->setSection(m_questionList);
    m_questionList->show();
    refreshStatus();
}

QAction *TfBrivane::addWindowAction(const QString &text, const QString &name,
                                    const QList<QKeySequence> &keys, void (TfBrivane::*command)()) {
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, [this, command] {
        BrivaneApplication::guarded([this, command] { (this->*command)(); });
    });
    return action;
}

void TfBrivane::setUpViewMenu() {
    m_find = new SectionFind(this);
    ui->layoutClient->insertWidget(1, m_find->bar());

    auto *view = new QToolButton(ui->PanelTop);
    view->setObjectName(QStringLiteral("btnView"));
    view->setText(tr("&View"));
    view->setToolTip(tr("Find, zoom, expand and collapse, export (Alt+V)"));
    view->setFocusPolicy(Qt::NoFocus);
    view->setPopupMode(QToolButton::InstantPopup);
    view->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const QWidget *roles = ui->PanelTop->findChild<QWidget *>(QStringLiteral("btnRoles"));
    view->setGeometry(roles->geometry().right() + 7, roles->geometry().top(), 60,
                      roles->geometry().height());
    // The top bar keeps its designed places (the hidden buttons' among them): "Export…" is a
    // command of the menu, for the same files as --export.
    m_exportAction = addWindowAction(tr("&Export…"), QStringLiteral("actionExport"),
                                     {QKeySequence(tr("Ctrl+E"))}, &TfBrivane::exportWithDialog);
    m_viewMenu = new QMenu(view);
    m_viewMenu->addAction(addWindowAction(tr("&Find…"), QStringLiteral("actionFind"),
                                          {QKeySequence::Find}, &TfBrivane::openFindBar));
    m_viewMenu->addAction(addWindowAction(tr("Find &Next"), QStringLiteral("actionFindNext"),
                                          {QKeySequence::FindNext}, &TfBrivane::findNext));
    m_viewMenu->addAction(addWindowAction(tr("Find &Previous"),
                                          QStringLiteral("actionFindPrevious"),
                                          {QKeySequence::FindPrevious}, &TfBrivane::findPrevious));
    // Escape is the window's only while the bar is open.
    m_find->setCloseAction(addWindowAction(tr("Close Find"), QStringLiteral("actionCloseFind"),
                                           {QKeySequence(Qt::Key_Escape)},
                                           &TfBrivane::closeFindBar));
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(addWindowAction(tr("Zoom &In"), QStringLiteral("actionZoomIn"),
                                          {QKeySequence::ZoomIn, QKeySequence(tr("Ctrl+="))},
                                          &TfBrivane::zoomIn));
    m_viewMenu->addAction(addWindowAction(tr("Zoom &Out"), QStringLiteral("actionZoomOut"),
                                          {QKeySequence::ZoomOut}, &TfBrivane::zoomOut));
    m_viewMenu->addAction(addWindowAction(tr("&Actual Size"), QStringLiteral("actionZoomReset"),
                                          {QKeySequence(tr("Ctrl+0"))}, &TfBrivane::resetZoom));
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(addWindowAction(tr("&Expand All"), QStringLiteral("actionExpandAll"), {},
                                          &TfBrivane::expandAll));
    m_viewMenu->addAction(addWindowAction(tr("&Collapse All"), QStringLiteral("actionCollapseAll"),
                                          {}, &TfBrivane::collapseAll));
    view->setMenu(m_viewMenu);
}

FindBar *TfBrivane::findBar() const {
    return m_find->bar();
}

SectionSearch *TfBrivane::sectionSearch() const {
    return m_find->search();
}

void TfBrivane::openFindBar() {
    m_find->open();
}

void TfBrivane::closeFindBar() {
    m_find->close();
}

void TfBrivane::findNext() {
    m_find->next();
}

void TfBrivane::findPrevious() {
    m_find->previous();
}

int TfBrivane::savedZoomPercent() {
    const int saved = ReaderSettings::zoomPercent();
    const QList<int> steps = TQlist::zoomSteps();
    return saved > 0 ? qBound(steps.first(), saved, steps.last()) : 100;
}

void TfBrivane::setZoomPercent(int percent) {
    m_zoomPercent = qBound(TQlist::zoomSteps().first(), percent, TQlist::zoomSteps().last());
    if (m_questionList)
        m_questionList->setZoomPercent(m_zoomPercent);
}

// A zoom the reader chose: remembered for the next start, and said on the status line.
void TfBrivane::zoomAsChosen(int percent) {
    const int before = m_zoomPercent;
    setZoomPercent(percent);
    if (m_zoomPercent == before)
        return;
    ReaderSettings::setZoomPercent(m_zoomPercent);
    showStatusMessage(tr("Zoom %1 %").arg(m_zoomPercent));
}

void TfBrivane::zoomIn() {
    zoomAsChosen(TQlist::zoomStepFrom(m_zoomPercent, 1));
}

void TfBrivane::zoomOut() {
    zoomAsChosen(TQlist::zoomStepFrom(m_zoomPercent, -1));
}

void TfBrivane::resetZoom() {
    zoomAsChosen(100);
}

void TfBrivane::expandAll() {
    if (m_questionList)
        m_questionList->setAllExpanded(true);
}

void TfBrivane::collapseAll() {
    if (m_questionList)
        m_questionList->setAllExpanded(false);
}

void TfBrivane::showStatusMessage(const QString &message) {
    m_statusLine->showMessage(message);
}

void TfBrivane::showStatusError(const QString &error) {
    m_statusLine->showError(error);
}

void TfBrivane::refreshStatus() {
    QString text;
    if (m_questionList) {
        text = sectionSummary(m_questionList->section());
    } else {
        const QString source = connection() ? sourceDescription(QuestionSource::Kind::Database,
                                                                connection()->displayUrl())
                                            : sourceDescription(QuestionSource::Kind::Bank, {});
        text = tr("%1 · Roles: %2 · No section loaded").arg(source, roleNames(roleSet()));
    }
    m_statusLine->setDescription(text);
}

// The status line lies over the strip the section keeps free at its bottom, beside its scroll
// bar; without a section, along the bottom of the window.
void TfBrivane::placeStatusLine() {
    const int height = m_statusLine->sizeHint().height();
    QRect place(0, this->height() - height, width(), height);
    if (m_questionList) {
        const QRect viewport(m_questionList->viewport()->mapTo(this, QPoint(0, 0)),
                             m_questionList->viewport()->size());
        place = QRect(viewport.left(), viewport.bottom() + 1, viewport.width(), height);
    }
    m_statusLine->setGeometry(place);
    m_statusLine->raise();
}

void TfBrivane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeStatusLine();
}

bool TfBrivane::eventFilter(QObject *watched, QEvent *event) {
    if (watched && watched == m_sectionViewport &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeStatusLine();
    return QWidget::eventFilter(watched, event);
}

void TfBrivane::btnAddQItemClick() {
    m_addCount = Checked::add(m_addCount, 1);
    const bool found = addChosenQuestions(*m_questionList);
    updatePrintAction();
    if (!found)
        throw BrivaneError(sectionChoice().nothingFoundMessage(m_questionList->source()));
}

bool TfBrivane::addChosenQuestions(TQlist &section) {
    const int before = section.itemCount();
    TQlist::BuildScope scope(section);
    const SectionChoice &choice = sectionChoice();
    for (qint32 QID : choice.idsFrom(section.source()))
        section.AddQitem(QID, roleSet());
    // After the questions: a source that cannot be read names the question it failed at.
    section.setTitle(choice.titleFor(section.questionCount(), section.source()));
    return !choice.requiresQuestions() || section.itemCount() > before;
}

void TfBrivane::btnLoadQuestionsClick() {
    btnAddQlistClick();
    btnAddQItemClick();
    ui->btnLoadQuestions->setEnabled(false);
    updatePrintAction();
    focusFirstQuestion();
}

// The button that had the focus is now off; the reader goes on at the first question.
void TfBrivane::focusFirstQuestion() {
    if (!m_questionList)
        return;
    // Headings and questions hidden on their conditions take no focus.
    for (int i = 0; i < m_questionList->itemCount(); ++i) {
        const TQitem *item = m_questionList->item(i);
        if (item->isHeading() || item->isHidden())
            continue;
        QWidget *header = item->headerWidget();
        header->setFocus(Qt::OtherFocusReason);
        m_questionList->ensureWidgetVisible(header);
        return;
    }
}

void TfBrivane::placeOnScreen() {
    QScreen *target = QGuiApplication::screenAt(kDesignedPosition);
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return;
    // Before the window is shown its frame is unknown; the client rect stands in for it.
    const QRect frame = frameGeometry().isValid() && isVisible() ? frameGeometry() : geometry();
    const QRect placed =
        placeWithin(QRect(kDesignedPosition, frame.size()), target->availableGeometry());
    if (placed.size() != frame.size())
        resize(size() - (frame.size() - placed.size()));
    move(placed.topLeft());
}

void TfBrivane::printSection(QPrinter &printer) {
    if (!m_questionList)
        throw BrivaneError(
            QStringLiteral("There is no section to print: press Load Questions first."));
    ::printSection(m_questionList->section(), printer);
}

void TfBrivane::printWithDialog() {
    if (m_questionList)
        SectionOutputDialogs::print(m_questionList->section(), this);
}

void TfBrivane::exportWithDialog() {
    if (!m_questionList) {
        showStatusMessage(tr("Nothing to export yet: press Load Questions first."));
        return;
    }
    const SectionOutputDialogs::ExportChoice choice = SectionOutputDialogs::askExportFile(this);
    if (!choice.path.isEmpty())
        exportTo(choice.path, choice.archival);
}

void TfBrivane::exportTo(const QString &path, bool pdfArchive) {
    if (!m_questionList)
        throw BrivaneError(
            QStringLiteral("There is no section to export: press Load Questions first."));
    const ExportFormat format = exportFormatOf(path);
    if (format == ExportFormat::None)
        throw BrivaneError(tr("Cannot tell what to write to %1: the file name must end in %2.")
                               .arg(printableText(path), exportSuffixesText()));
    ExportOptions options;
    options.pdfArchive = pdfArchive && !exportFileFormat(format).archivalName.isEmpty();
    options.width = width();
    // Drawn from the section's data laid out aside: the section on screen keeps its folds and
    // scrolling. A questionnaire looks each role's comments up in the section's own source.
    exportSection(m_questionList->section(), format, path, options, &m_questionList->source());
    showStatusMessage(tr("Exported to %1").arg(QDir::toNativeSeparators(path)));
}

void TfBrivane::updatePrintAction() {
    m_printAction->setEnabled(m_questionList != nullptr && !ui->btnLoadQuestions->isEnabled());
    m_nothingToPrint->setEnabled(!m_printAction->isEnabled());
}
