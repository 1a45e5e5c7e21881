#pragma once

#include "questionnaireresponse.h"
#include "sectiondata.h"
#include "sectionresponse.h"

#include <QObject>
#include <QTimer>

#include <optional>

// The reader's answers to the section shown, kept as a FHIR QuestionnaireResponse: which answer
// is chosen for each question, who the response is about and who gave it, its status, where it was
// saved, and whether it changed since. Every change is written within a second to a draft in the
// user's data folder, which a save or a clear removes. Response files and drafts are readable by
// their owner only: they hold a patient's data. No widget: the window shows what it holds.
class ResponseRecorder : public QObject {
    Q_OBJECT
public:
    explicit ResponseRecorder(QObject *parent = nullptr);
    ~ResponseRecorder() override;

    // The section answered and its questionnaire. Answers to questions of the same linkId are
    // kept (a section read again); the others are dropped. Another questionnaire starts a new
    // response: who, status and file are forgotten (the window asks to save them first).
    void setSection(const SectionData &section, const CanonicalReference &questionnaire);
    const SectionData &section() const { return m_section; }
    const CanonicalReference &questionnaire() const { return m_response.questionnaire; }

    // The answer chosen for question `question` of the section (an index into its answers; -1
    // clears it). A change after the response was completed makes it amended.
    void setAnswer(int question, int answer);
    int answer(int question) const;
    // For each question of the section, the index of its chosen answer or -1.
    const QList<int> &answers() const { return m_chosen; }
    int answeredCount() const;
    // The questions of the section that take an answer (not headings, not questions without
    // answers to choose).
    int answerableCount() const;
    // "3 of 4 answered".
    QString progressText() const;

    void setSubject(const QString &subject);
    void setAuthor(const QString &author);
    const QString &subject() const { return m_response.subject; }
    const QString &author() const { return m_response.author; }
    // The reader's remembered name as author of a response that names none; not a change.
    void presetAuthor(const QString &author);
    void markComplete();
    QuestionnaireResponse::Status status() const { return m_response.status; }
    // The server the response was sent to, its id there and when; not a change of the answers.
    void setSent(const ResponseServerCopy &sent);
    const ResponseServerCopy &sent() const { return m_response.sent; }
    // The time of the last change; invalid before the first.
    const QDateTime &lastChange() const { return m_response.authored; }
    // Sent to a server, and not changed since.
    bool isSentAsIs() const { return m_response.isSentAsIs(); }

    // The response as it stands; its time is that of the last change.
    QuestionnaireResponse response() const;
    // Whether there are answers (or who or status) not saved to a file yet.
    bool isModified() const { return m_modified; }
    bool isEmpty() const;
    // The file the response was saved to or opened from; empty until then.
    const QString &filePath() const { return m_filePath; }

    // Writes the response to `path` (mode 0600, also over an existing file) and remembers it.
    // Raises FileError naming the file; the draft is then kept.
    void saveTo(const QString &path);
    // Reads the response at `path` and chooses its answers on the section. Raises InputError
    // naming what is wrong; the answers held stay as they were. Returns the lines for answers to
    // questions the section does not show.
    QStringList openFrom(const QString &path);
    // Takes a response read elsewhere (a restored draft, --answers) as the one held, saved at
    // `filePath` (empty: none) and, when `modified`, with changes not saved there.
    QStringList restore(const QuestionnaireResponse &response, const QString &filePath,
                        bool modified);
    // Forgets every answer, who and status; the draft goes too.
    void clear();

    // The draft file, in the user's data folder.
    static QString draftPath();
    // A draft left by a run that did not save it, if any can be read.
    static std::optional<QuestionnaireResponse> unsavedDraft();
    // The file the draft's response was saved to before its last changes; empty: none.
    static QString unsavedDraftFile();
    // Removes the draft (the reader discarded it).
    static void discardDraft();
    // Writes a pending draft at once (the timer would within a second).
    void flushDraft();

signals:
    // Answers, who, status or the saved state changed.
    void changed();
    // An answer was chosen or cleared by restoring a response, for the view to follow.
    void answersReplaced();

private:
    void touch();
    void writeDraft();
    void removeDraft();

    SectionData m_section;
    QuestionnaireResponse m_response; // questionnaire, status, authored, subject, author
    QList<int> m_chosen;
    QString m_filePath;
    bool m_modified = false;
    QTimer m_draftTimer;
};
