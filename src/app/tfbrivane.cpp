/*
 * The main window, wiring its widgets to helpers: SectionSession for the source and reading,
 * SectionZoom, SectionFind, WindowAnswers, WindowCommands, WindowStatus and QuestionnaireDownload.
 * At most one TQlist section is shown. installSection and removeSection attach it to and detach it
 * from the helpers, and the destructor detaches them first. Reading again builds a new section
 * aside, installs it, then replays the old section's folds, answers and scroll through
 * SectionReaderState. Commands that change the roles or the section choice put the old value back
 * when rebuilding throws.
 */
#include "tfbrivane.h"

#include "brivaneapplication.h"
#include "checkedint.h"
#include "databaseconnection.h"
#include "errorreporting.h"
#include "errors.h"
#include "fhirclient.h"
#include "fhirquestionnairesource.h"
#include "findbar.h"
#include "opendatabasedialog.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "questionnairedownload.h"
#include "screenplacement.h"
#include "sectionoutputdialogs.h"
#include "sectionpages.h"
#include "sectionreaderstate.h"
#include "sectionreading.h"
#include "shownsectionexport.h"
#include "ui_tfbrivane.h"
#include "windowaccessibility.h"
#include "windowanswers.h"
#include "windowparts.h"
#include "windowstatus.h"

#include <QCloseEvent>
#include <QDir>
#include <QPrinter>
#include <QResizeEvent>

#include <utility>

TfBrivane::TfBrivane(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TfBrivane>()) {
    installWindowAccessibility();
    ui->setupUi(this);
    // The session's signals drive reloads after a file change: a successful read replaces the
    // section, while failures and missing files only update the status line.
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

    // The reader roles, beside "Load Questions".
    m_rolesButton = new RolesButton(ui->PanelTop);
    // Placed 9 pixels right of Load Questions, with its top and height and 70 wide. For example,
    // if Load Questions spans x 10 to 109 (right() is left plus width minus 1), the roles button
    // starts at 118.
    m_rolesButton->setGeometry(ui->btnLoadQuestions->geometry().right() + 9,
                               ui->btnLoadQuestions->geometry().top(), 70,
                               ui->btnLoadQuestions->geometry().height());
    m_rolesButton->setRoles(roleSet());
    connect(m_rolesButton, &RolesButton::rolesChosen, this, [this](TQroleSet chosen) {
        BrivaneApplication::guarded([this, chosen] { chooseRoles(chosen); });
    });

    // The find bar, when shown, goes at index 1 of the client layout, just after its first item.
    m_find =
        new SectionFind(this, [this](FindBar &bar) { ui->layoutClient->insertWidget(1, &bar); });
    m_zoom = new SectionZoom(this);
    connect(m_zoom, &SectionZoom::chosen, this, [this](int percent) {
        BrivaneApplication::guarded(
            [this, percent] { showStatusMessage(tr("Zoom %1 %").arg(percent)); });
    });
    m_fhirClient = new FhirClient(this);
    m_answers = new WindowAnswers(*this, *m_fhirClient);
    connect(m_answers, &WindowAnswers::changed, this,
            [this] { BrivaneApplication::guarded([this] { refreshStatus(); }); });
    connect(m_answers, &WindowAnswers::message, this, &TfBrivane::showStatusMessage);
    connect(m_answers, &WindowAnswers::error, this, &TfBrivane::showStatusError);
    m_commands = new WindowCommands(*this, ui->PanelTop, m_rolesButton);
    // This needs m_commands to exist already, so the commands are created before this line.
    m_find->setCloseAction(m_commands->closeFindAction());
    m_download = new QuestionnaireDownload(*this);
    // The questionnaire server is set only after a download loads; showOpened and the source
    // setters clear it again.
    connect(m_download, &QuestionnaireDownload::loaded, this, [this] {
        m_answers->setQuestionnaireServer(m_download->installedAddress().serverBase());
    });

    m_status = new WindowStatus(*this);
    m_statusLine = m_status->line();

    // FormCreate runs after every helper exists, because updateCommands reaches into m_commands.
    FormCreate();
    refreshStatus();
}

TfBrivane::~TfBrivane() {
    // The helpers let go of the section in the destructor body, which runs before QWidget's
    // destructor deletes the child widgets.
    m_answers->setSection(nullptr);
    m_find->setSection(nullptr);
    m_zoom->setSection(nullptr);
    m_status->setSection(nullptr);
    FormDestroy();
}

void TfBrivane::setConnection(DatabaseConnection *connection) {
    m_session->setConnection(connection);
    // Any source change clears the server address that answers are sent to.
    m_answers->setQuestionnaireServer({});
    refreshStatus();
}

void TfBrivane::setQuestionnaire(std::unique_ptr<FhirQuestionnaireSource> questionnaire,
                                 const QString &followedPath) {
    m_session->setQuestionnaire(std::move(questionnaire), followedPath);
    m_answers->setQuestionnaireServer({});
    refreshStatus();
}

void TfBrivane::openDatabaseWithDialog() {
    OpenDatabaseDialog dialog(recentSources(), this);
    if (dialog.exec() == QDialog::Accepted)
        openSource(dialog.url());
}

void TfBrivane::openSource(const QString &url) {
    // Web addresses are handed to the download instead of being opened as a database.
    if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
        url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        m_download->start({QUrl(url), {}});
        return;
    }
    // With a section shown, the reader may refuse to set aside their answers, and then nothing is
    // opened.
    if (m_questionList && !m_answers->maySetAside(tr("opening another source")))
        return;
    // With a section shown, the new source's section is read before the switch, so a failure
    // leaves both the old source and the shown section in place.
    showOpened(m_session->open(url, m_questionList != nullptr));
}

bool TfBrivane::openQuestionnaireBytes(const QByteArray &json, const QString &location) {
    if (m_questionList && !m_answers->maySetAside(tr("opening another source")))
        return false;
    showOpened(m_session->openQuestionnaireBytes(json, location, m_questionList != nullptr));
    // This returns false only when the reader kept the current answers; errors from opening
    // propagate.
    return true;
}

void TfBrivane::showOpened(const std::optional<SectionData> &section) {
    m_answers->setQuestionnaireServer({}); // set again when a server's questionnaire is loaded
    // There is no section when none was shown before; the source still changes.
    if (section)
        showReadAgain(*section);
    m_commands->showRecentSources();
    refreshStatus();
    // For a questionnaire with skipped items, the status line gives the summary and the first
    // skipped item.
    if (const FhirQuestionnaireSource *questionnaire = m_session->questionnaire();
        questionnaire && !questionnaire->skipped().isEmpty())
        showStatusMessage(
            tr("%1; the first: %2")
                .arg(questionnaire->skippedSummary(), questionnaire->skipped().first()));
}

void TfBrivane::reloadSection() {
    if (!m_questionList) {
        showStatusMessage(tr("Nothing to reload yet: press Load Questions first."));
        return;
    }
    // A questionnaire fetched from a server is downloaded again; otherwise the file is reopened
    // and the section rebuilt. A false result has already emitted problem(), so the shown section
    // stays.
    if (m_download->readsAgain(m_session->questionnaire()))
        m_download->readAgain();
    else if (m_session->reopenReplacedSource())
        rebuildSection();
}

void TfBrivane::showReloaded(const SectionData &section) {
    try {
        // Errors from building the new section are reported like a failed read instead of escaping
        // the session's signal.
        showReadAgain(section);
    } catch (const BrivaneError &error) {
        showReloadFailure(error.message());
        return;
    }
    emit sectionReloaded();
}

void TfBrivane::showReloadFailure(const QString &reason) {
    // The wording depends on whether the source is a questionnaire file or a database.
    const QString message =
        (m_session->questionnaire() ? tr("The questionnaire file changed but could not be read "
                                         "again; the section is shown as it was. %1")
                                    : tr("The database changed but could not be read again; the "
                                         "section is shown as it was. %1"))
            .arg(reason);
    showStatusError(message);
    emit reloadFailed(message);
}

void TfBrivane::showReadingFailure(const QString &message) {
    // Load Questions is enabled again so the reader can retry; installSection then replaces the
    // half-filled section.
    ui->btnLoadQuestions->setEnabled(true);
    updateCommands();
    refreshStatus();
    ErrorReporting::show(message);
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

void TfBrivane::chooseRoles(TQroleSet roleSet) {
    // The choice is saved before rebuilding and is not undone in the catch; only the roles in use
    // are put back.
    SectionSession::saveRoleSet(roleSet);
    // The current roles are taken before setRoleSet overwrites them.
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

QAction *TfBrivane::showAllAction() const {
    return m_commands->showAllAction();
}

void TfBrivane::showAllQuestions() {
    // Only the questions field is set; the rest keep SectionChoice's defaults.
    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    const SectionChoice previous = sectionChoice();
    setSectionChoice(all);
    try {
        if (m_questionList)
            rebuildSection();
        else
            btnLoadQuestionsClick();
    } catch (...) {
        setSectionChoice(previous);
        throw;
    }
    // This is reached only when loading or rebuilding succeeded.
    refreshStatus();
}

void TfBrivane::rebuildSection() {
    // Without a section there is nothing to rebuild; reads and errors happen only with one.
    if (m_questionList)
        showReadAgain(m_session->load());
}

void TfBrivane::showReadAgain(SectionData section) {
    // The state is taken from the old list now, because installSection deletes it.
    const SectionReaderState kept = SectionReaderState::of(*m_questionList);
    // A title that does not count the questions stays the one the section was given.
    if (!sectionChoice().titleCountsQuestions())
        section.title = m_questionList->Title();
    // Built aside: the section on screen stays until the new one is complete.
    std::unique_ptr<TQlist> list(new TQlist(this, section));
    // The list is hidden until installSection puts it into the layout and shows it.
    list->hide();
    list->setConnection(connection());
    list->setSource(m_session->questionnaire());
    // Items not built yet have no view to give a connection to, so builtItem returns null for them
    // and they are skipped.
    for (int i = 0; i < list->itemCount(); ++i) {
        if (TQitem *item = list->builtItem(i))
            item->setConnection(connection());
    }
    // Ownership passes to the window; after this, m_questionList is the new section, so the state
    // is restored onto it.
    installSection(list.release());

    kept.restoreTo(*m_questionList);
    refreshStatus();
}

void TfBrivane::FormCreate() {
    // Counts presses of Add Item since the window was made.
    m_addCount = 0;
    ui->btnAddQItem->setEnabled(m_questionList != nullptr);
    updateCommands();
}

void TfBrivane::FormDestroy() {
    // delete on a null pointer does nothing, so this is fine before any item exists.
    delete m_questionItem;
    m_questionItem = nullptr;
}

void TfBrivane::btnAddQlistClick() {
    // The new section starts empty, titled from the section choice.
    auto *section = new TQlist(this, sectionChoice().initialTitle());
    section->setConnection(connection());
    section->setSource(m_session->questionnaire());
    installSection(section);
    // Only one section is added by hand; removeSection enables the button again.
    ui->btnAddQlist->setEnabled(false);
    ui->btnAddQItem->setEnabled(m_questionList != nullptr);
}

void TfBrivane::installSection(TQlist *section) {
    // After a failed "Load Questions" the user may press it again; the new section replaces the
    // one left half-filled rather than sharing the client area with it.
    m_find->setSection(nullptr);
    m_zoom->setSection(nullptr);
    // The old section is detached from the remaining helpers before it is deleted, so none keeps a
    // pointer to it.
    if (m_questionList) {
        m_answers->setSection(nullptr);
        m_status->setSection(nullptr);
        ui->layoutClient->removeWidget(m_questionList);
        // std::exchange nulls m_questionList before the old list is deleted.
        delete std::exchange(m_questionList, nullptr);
    }
    m_questionList = section;
    // From now on a change to the source's file reads the section again.
    m_session->setReloadsOnChange(true);
    // The section fills the client area below the top bar and follows the window's size.
    if (ui->clientArea) {
        // The designed spacer is removed once; removeSection adds a new one when the section goes.
        ui->layoutClient->removeItem(ui->clientArea);
        delete ui->clientArea;
        ui->clientArea = nullptr;
    }
    // A stretch of 1 lets the section take all spare height below the top bar.
    ui->layoutClient->addWidget(m_questionList, 1);
    // Leaves space at the bottom as tall as the status line.
    m_questionList->setBottomMargin(m_statusLine->sizeHint().height());
    m_status->setSection(m_questionList);
    // A section read again ends what an error said about reading it.
    m_statusLine->clearError();
    // Each new section is connected here; the connection goes away with the section when it is
    // deleted.
    connect(m_questionList, &TQlist::sectionChanged, this, [this] {
        BrivaneApplication::guarded([this] {
            m_statusLine->clearError();
            refreshStatus();
        });
    });
    m_zoom->setSection(m_questionList);
    m_find->setSection(m_questionList);
    m_answers->setSection(m_questionList);
    m_questionList->show();
    refreshStatus();
}

void TfBrivane::setAllExpanded(bool expanded) {
    if (!m_questionList)
        return;
    // Reading runs to the end first, as it does before printing and exporting, so the whole
    // section is folded or unfolded.
    SectionReading::readToEnd(*m_questionList);
    m_questionList->setAllExpanded(expanded);
}

void TfBrivane::refreshStatus() {
    updateCommands();
    const QuestionSource &from = m_session->source();
    const QString source = sourceDescription(from.kind(), from.location());
    m_status->describe(source, roleSet(), m_commands->showAllAction(), m_answers->statusText());
}

void TfBrivane::btnAddQItemClick() {
    m_addCount = Checked::add(m_addCount, 1);
    // The status is refreshed before a NothingFoundError is thrown, so commands and status match
    // the section as it stands.
    const bool found = addChosenQuestions(*m_questionList);
    updateCommands();
    refreshStatus();
    if (!found)
        throw NothingFoundError(sectionChoice().nothingFoundMessage(m_questionList->source()));
}

bool TfBrivane::addChosenQuestions(TQlist &section) {
    // Questions still being read come before those added again.
    SectionReading::readToEnd(section);
    const int before = section.itemCount();
    auto *reading = new SectionReading(section, sectionChoice(), roleSet());
    connect(reading, &SectionReading::finished, this,
            [this] { BrivaneApplication::guarded([this] { refreshStatus(); }); });
    connect(reading, &SectionReading::failed, this, &TfBrivane::showReadingFailure);
    reading->start();
    // For example, with 3 entries before and still 3 after start() for a choice that requires
    // questions, the result is false. A choice that requires none always counts as found.
    return !sectionChoice().requiresQuestions() || section.itemCount() > before;
}

void TfBrivane::btnLoadQuestionsClick() {
    // Only NothingFoundError removes the new section; other errors propagate with it in place and
    // Load Questions still enabled.
    btnAddQlistClick();
    try {
        btnAddQItemClick();
    } catch (const NothingFoundError &) {
        // A source without any of the chosen questions leaves no empty section behind.
        removeSection();
        // Points the status line at Show All, which reads without the choice's limits.
        m_statusLine->setCommand(m_commands->showAllAction());
        throw;
    }
    // Load Questions is disabled only after a successful load, and updateCommands uses that to
    // enable the section commands.
    ui->btnLoadQuestions->setEnabled(false);
    updateCommands();
    focusFirstQuestion();
}

void TfBrivane::removeSection() {
    if (!m_questionList)
        return;
    m_find->setSection(nullptr);
    m_zoom->setSection(nullptr);
    m_status->setSection(nullptr);
    m_answers->setSection(nullptr);
    ui->layoutClient->removeWidget(m_questionList);
    // Same detach order as installSection, then the pointer is nulled before deleting.
    delete std::exchange(m_questionList, nullptr);
    // The designed empty client area keeps the top bar at the top.
    ui->clientArea = new QSpacerItem(0, 822, QSizePolicy::Minimum, QSizePolicy::Expanding);
    ui->layoutClient->addItem(ui->clientArea);
    // Without a section a file change no longer reads again, though the connection still follows
    // the file.
    m_session->setReloadsOnChange(false);
    ui->btnAddQlist->setEnabled(true);
    ui->btnAddQItem->setEnabled(false);
    refreshStatus();
}

// The button that had the focus is now off; the reader goes on at the first question.
void TfBrivane::focusFirstQuestion() {
    if (!m_questionList)
        return;
    // Headings and questions hidden on their conditions take no focus.
    for (int i = 0; i < m_questionList->itemCount(); ++i) {
        if (m_questionList->question(i).heading || !m_questionList->isItemShown(i))
            continue;
        // The entry is scrolled into view before its header takes the focus.
        m_questionList->ensureItemAreaVisible(i);
        m_questionList->item(i)->headerWidget()->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void TfBrivane::placeOnScreen() {
    placeWindowOnScreen(*this, kDesignedPosition);
}

void TfBrivane::printSection(QPrinter &printer) {
    if (!m_questionList)
        throw BrivaneError(
            QStringLiteral("There is no section to print: press Load Questions first."));
    SectionReading::readToEnd(*m_questionList);
    // The answers are passed as a pointer, which is null when there are none.
    const std::optional<FilledAnswers> answers = m_answers->filledAnswers();
    ::printSection(sectionForPaper(m_questionList->section(), m_questionList->source()), printer,
                   QDateTime::currentDateTime(), answers ? &*answers : nullptr);
}

void TfBrivane::printWithDialog() {
    if (!m_questionList)
        return;
    SectionReading::readToEnd(*m_questionList);
    SectionOutputDialogs::print(
        sectionForPaper(m_questionList->section(), m_questionList->source()), this,
        m_answers->filledAnswers());
}

void TfBrivane::exportWithDialog() {
    if (!m_questionList) {
        showStatusMessage(tr("Nothing to export yet: press Load Questions first."));
        return;
    }
    const SectionOutputDialogs::ExportChoice choice = SectionOutputDialogs::askExportFile(this);
    // An empty path means the dialog was cancelled.
    if (!choice.path.isEmpty())
        exportTo(choice.path, choice.archival);
}

void TfBrivane::exportTo(const QString &path, bool pdfArchive) {
    if (!m_questionList)
        throw BrivaneError(
            QStringLiteral("There is no section to export: press Load Questions first."));
    SectionReading::readToEnd(*m_questionList);
    // The window's current width is the layout width for a PNG.
    exportShownSection(*m_questionList, path, pdfArchive, width(), m_answers->filledAnswers());
    showStatusMessage(tr("Exported to %1").arg(QDir::toNativeSeparators(path)));
}

void TfBrivane::updateCommands() {
    // Section commands need a section loaded through Load Questions (button now disabled); the
    // second flag is true when reading from a database connection or a questionnaire.
    m_commands->setPossible(m_questionList && !ui->btnLoadQuestions->isEnabled(),
                            connection() != nullptr || m_session->questionnaire() != nullptr);
}

void TfBrivane::openAnswersAtStart(const QString &path) {
    // If loading throws, the answers are never opened.
    if (!m_questionList)
        btnLoadQuestionsClick();
    m_answers->open(path);
}

void TfBrivane::chooseAnswersAtStart(const QList<QPair<qint32, qint32>> &ids) {
    if (!m_questionList)
        btnLoadQuestionsClick();
    m_answers->choose(ids);
}

void TfBrivane::offerDraftAtStart() {
    // Nothing is loaded unless offerDraft returns true.
    if (!m_answers->offerDraft())
        return;
    if (!m_questionList)
        btnLoadQuestionsClick();
    m_answers->restoreDraft();
}

void TfBrivane::closeEvent(QCloseEvent *event) {
    bool mayClose = true;
    // mayClose starts true and becomes false only when maySetAside refuses.
    BrivaneApplication::guarded(
        [this, &mayClose] { mayClose = m_answers->maySetAside(tr("closing the window")); });
    if (mayClose)
        QWidget::closeEvent(event);
    else
        event->ignore();
}

void TfBrivane::contextMenuEvent(QContextMenuEvent *event) {
    BrivaneApplication::guarded([this, event] { m_commands->popUpSectionMenu(*event); });
}
