#pragma once

#include "questionmodel.h"
#include "rolesbutton.h"
#include "sectionchoice.h"
#include "sectionfind.h"
#include "sectionsession.h"
#include "sectionzoom.h"
#include "statusline.h"
#include "windowcommands.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class DatabaseConnection;
class FindBar;
class SectionSearch;
class QAction;
class QLabel;
class QMenu;
struct SectionData;
class QPrinter;
class TQitem;
class TQlist;
class FhirClient;
class QuestionnaireDownload;
class WindowAnswers;
class WindowStatus;

namespace Ui {
class TfBrivane;
}

// The main window: a top bar with "Load Questions" (and the hidden "Add Qlist" and "Add Qitem"),
// and below it the section those commands build. Its layout comes from tfbrivane.ui.
class TfBrivane : public QWidget {
    Q_OBJECT
public:
    static constexpr QPoint kDesignedPosition{1332, 200};
    // The size tfbrivane.ui gives the window; --export draws a PNG as wide.
    static constexpr QSize kDesignedSize{464, 879};

    explicit TfBrivane(QWidget *parent = nullptr);
    ~TfBrivane() override;

    // Where the section reads its questions: the compiled-in bank unless a connection is given.
    // The window does not own the connection; it must outlive the window. Takes effect for the
    // next "Add Qlist". An SQLite file replaced at the connection's path is opened again through
    // it (DatabaseConnection::reopen) when the section is read again.
    void setConnection(DatabaseConnection *connection);
    DatabaseConnection *connection() const { return m_session->connection(); }
    // Reads the questions from a FHIR questionnaire read before (in place of a connection), which
    // the window then owns; `followedPath` as SectionSession::setQuestionnaire takes it.
    void setQuestionnaire(std::unique_ptr<FhirQuestionnaireSource> questionnaire,
                          const QString &followedPath = QString());
    // The reader roles the section shows comments for; kDefaultRoleSet unless set.
    void setRoleSet(TQroleSet roleSet);
    TQroleSet roleSet() const { return m_session->roleSet(); }
    // The role set the reader last chose with the Roles control; kDefaultRoleSet the first time.
    static TQroleSet savedRoleSet() { return SectionSession::savedRoleSet(); }
    // The Roles control's menu: one checkable entry per role, in role order.
    QMenu *rolesMenu() const { return m_rolesButton->ensureMenu(); }
    // What the Roles control does: shows the comments for these roles, rebuilding a loaded
    // section, and remembers the choice for the next start.
    void chooseRoles(TQroleSet roleSet);
    // Reads the section again from its source with the current roles, keeping the scroll
    // position and each question's fold state and chosen answer. A failed read keeps the section
    // as it was and raises the error.
    void rebuildSection();
    // "Show All Questions of This Source": every question of the source, in id order, in place of
    // the chosen ones (offered on the status line when some of those were not found).
    void showAllQuestions();
    QAction *showAllAction() const;

    // "Open…" (Ctrl+O): asks for a source, then openSource().
    void openDatabaseWithDialog();
    // Opens the database at url, or the questionnaire file a url ending in .json names, and shows
    // the section from it (when one is loaded). A source
    // that fails to open or to read raises the error and leaves the section and its source as
    // they were. The window owns the connection it opens.
    // An https:// address (or plain http:// to this computer) is a Questionnaire on a FHIR
    // server, read without holding the window up (questionnaireDownload()).
    void openSource(const QString &url);
    // Makes the Questionnaire in `json`, read from `location`, the source and shows the section
    // from it (when one is loaded), as openSource does. False when the reader kept unsaved
    // answers rather than set them aside; the source then stays as it was.
    bool openQuestionnaireBytes(const QByteArray &json, const QString &location);
    // Reads questionnaires from FHIR servers into the window.
    QuestionnaireDownload *questionnaireDownload() const { return m_download; }
    // The sources opened before, most recent first, as they may be shown (without a password).
    static QStringList recentSources() { return SectionSession::recentSources(); }
    // "Reload" (F5): reads the section again from its source (rebuildSection), from the file now
    // at an SQLite source's path when it was replaced, a questionnaire file anew, and one read
    // from a server from the server again (without holding the window up); while the
    // path holds no readable file, or no questionnaire Brivane reads, the section stays and the
    // status line says why.
    void reloadSection();
    QAction *openAction() const { return m_commands->openAction(); }
    QAction *reloadAction() const { return m_commands->reloadAction(); }

    // The questions "Add Qitem" adds and the section's title; the default section unless set.
    // Takes effect for the next "Add Qlist" and "Add Qitem".
    void setSectionChoice(const SectionChoice &choice) { m_session->setSectionChoice(choice); }
    const SectionChoice &sectionChoice() const { return m_session->sectionChoice(); }

    TQitem *questionItem() const { return m_questionItem; }
    TQlist *questionList() const { return m_questionList; }
    qint32 questionCounter() const { return m_addCount; }
    QAction *printAction() const { return m_commands->printAction(); }

    // Moves the window to its designed position, or onto the screen when it would not fit there.
    void placeOnScreen();

    // Prints the loaded section with the same pages as the PDF export: every panel unfolded, at
    // the designed width, from the content loaded for the screen (the source is not asked
    // again but for the role paragraphs of its comments). With answers chosen, the filled form.
    // The section on screen stays as the user left it.
    void printSection(QPrinter &printer);

    // The reader's answers to the section and the commands on them.
    WindowAnswers *answers() const { return m_answers; }
    // The window's way to FHIR servers: reading questionnaires, sending answers. The launcher
    // gives it the reader's authority and token files.
    FhirClient *fhirClient() const { return m_fhirClient; }
    // At the start: loads the section and chooses the answers of the response at `path` on it.
    void openAnswersAtStart(const QString &path);
    // At the start: loads the section and chooses these answers (question id, answer id) on it.
    void chooseAnswersAtStart(const QList<QPair<qint32, qint32>> &ids);
    // At the start: offers the answers a run left unsaved, and restores them on the section
    // loaded for them when the reader asks.
    void offerDraftAtStart();

    // The window's commands. They throw on error; the buttons report through the application.
    void btnAddQlistClick();
    void FormDestroy();
    void FormCreate();
    void btnAddQItemClick();
    void btnLoadQuestionsClick();
    // Ctrl+P: the standard print dialog, then printSection.
    void printWithDialog();
    // "Export…" (Ctrl+E): asks for a file, then exportTo().
    void exportWithDialog();
    // Writes the loaded section to path as --export does (the format from the file's ending),
    // PNG laid out at the window's width; the section on screen stays as the reader left it.
    void exportTo(const QString &path, bool pdfArchive = false);
    QAction *exportAction() const { return m_commands->exportAction(); }

    // The actions and menus of the window's commands (File, View, the section's context menu).
    WindowCommands *commands() const { return m_commands; }
    // The View control's menu: find, zoom, expand and collapse all.
    QMenu *viewMenu() const { return m_commands->viewMenu(); }
    // Ctrl+F: the find bar over the section; F3 and Shift+F3 go to the next and previous match;
    // Escape closes the bar and removes the marks.
    FindBar *findBar() const { return m_find->bar(); }
    SectionSearch *sectionSearch() const { return m_find->search(); }
    void openFindBar() { m_find->open(); }
    void closeFindBar() { m_find->close(); }
    void findNext() { m_find->next(); }
    void findPrevious() { m_find->previous(); }
    // The section's zoom in percent (50 to 300). Ctrl++, Ctrl+-, Ctrl+0 and Ctrl with the wheel
    // change it as the reader's choice, remembered for the next start (savedZoomPercent).
    int zoomPercent() const { return m_zoom->percent(); }
    void setZoomPercent(int percent) { m_zoom->setPercent(percent); }
    static int savedZoomPercent() { return SectionZoom::savedPercent(); }
    void zoomIn() { m_zoom->zoomIn(); }
    void zoomOut() { m_zoom->zoomOut(); }
    void resetZoom() { m_zoom->reset(); }
    // "Expand All" and "Collapse All".
    void expandAll() { setAllExpanded(true); }
    void collapseAll() { setAllExpanded(false); }

    // The line below the section saying what the window shows: source, reader roles and the
    // number of questions; or, for a while, a message about the last command.
    QLabel *statusLine() const { return m_statusLine; }
    // For a few seconds, then the description of the section again.
    void showStatusMessage(const QString &message) { m_statusLine->showMessage(message); }
    // Until the section is read again or another message comes.
    void showStatusError(const QString &error) { m_statusLine->showError(error); }

signals:
    // The section was read again after its SQLite file changed.
    void sectionReloaded();
    // Reading it again failed, or the file is gone or cannot be read; the section stays as it
    // was and the status line says why.
    void reloadFailed(const QString &message);

protected:
    // Right click or the Menu key over the section: the commands that act on it.
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Unsaved answers ask Save / Discard / Cancel first.
    void closeEvent(QCloseEvent *event) override;

private:
    void setAllExpanded(bool expanded);
    void updateCommands();
    void focusFirstQuestion();
    void installSection(TQlist *section);
    // Back to the window before "Load Questions": no section, "Add Qlist" on.
    void removeSection();
    void refreshStatus();
    // Adds the chosen questions to section with the window's roles and, for a chosen list, sets
    // the title that counts them. False when the choice needed questions and none was found.
    bool addChosenQuestions(TQlist &section);
    // Shows the section read again in place of the one shown, keeping each question's fold
    // state and chosen answer and the scroll position.
    void showReadAgain(SectionData section);
    // After a source was opened: the section read from it, the recent sources, the status line.
    void showOpened(const std::optional<SectionData> &section);
    void showReloaded(const SectionData &section);
    void showReloadFailure(const QString &reason);
    // A long section's reading failed between the reader's events: it keeps what it read, and
    // Load Questions may be pressed again, as after a reading that failed at once.
    void showReadingFailure(const QString &message);
    void showSourceProblem(const QString &reason);

    std::unique_ptr<Ui::TfBrivane> ui;
    // No command assigns it; kept so that FormDestroy frees it if one ever does.
    TQitem *m_questionItem = nullptr;
    TQlist *m_questionList = nullptr; // owned by the window once "Add Qlist" has run
    qint32 m_addCount = 0;            // how often "Add Qitem" has run

    SectionSession *m_session = nullptr; // the source, roles and choice, the file followed
    StatusLine *m_statusLine = nullptr;
    RolesButton *m_rolesButton = nullptr;
    WindowStatus *m_status = nullptr; // places the status line and says what is shown
    SectionFind *m_find = nullptr;
    SectionZoom *m_zoom = nullptr;
    WindowCommands *m_commands = nullptr;
    WindowAnswers *m_answers = nullptr;
    FhirClient *m_fhirClient = nullptr;
    QuestionnaireDownload *m_download = nullptr;
};
