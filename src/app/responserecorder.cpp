/*
 * Holds one chosen answer index per question of the section in m_chosen, and the response's other
 * fields in m_response. response() joins the two through responseForSection. Each change sets
 * m_modified and restarts a single-shot timer, which writes the draft and a ".file" note that
 * names the saved file. saveTo() and clear() stop the timer and remove both files. setSection()
 * must precede setAnswer(), since answer indices refer to m_section.
 */
#include "responserecorder.h"

#include "checkedfilewriter.h"
#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace {

// Read and write for the owner only, for both response files and drafts.
constexpr mode_t kOwnerOnly = 0600;
// Each change restarts the timer, so a burst of changes writes one draft 500 ms after the last of
// them.
constexpr int kDraftDelayMilliseconds = 500;
// Beside the draft, owner-only like it: the file its response was saved to before, so that the
// next save goes to the same file. Not in the settings: a file's name may name the patient.
QString draftFileNotePath() {
    return ResponseRecorder::draftPath() + QStringLiteral(".file");
}

} // namespace

ResponseRecorder::ResponseRecorder(QObject *parent)
    : QObject(parent) {
    m_draftTimer.setSingleShot(true);
    m_draftTimer.setInterval(kDraftDelayMilliseconds);
    connect(&m_draftTimer, &QTimer::timeout, this, [this] {
        try {
            writeDraft();
        } catch (const BrivaneError &) {
            // A draft that cannot be written leaves the answers in the window; saving says why.
        }
    });
}

// Writes a draft still pending from the last 500 ms. Errors are dropped because an exception
// leaving a destructor would end the program.
ResponseRecorder::~ResponseRecorder() {
    if (m_draftTimer.isActive()) {
        try {
            writeDraft();
        } catch (const BrivaneError &) {
        }
    }
}

// A new response starts only when a previous questionnaire was set and the URL differs. The author
// survives that reset. Otherwise the codes of the chosen answers are collected by linkId from the
// old section. This does not count as a change: nothing is marked modified.
void ResponseRecorder::setSection(const SectionData &section,
                                  const CanonicalReference &questionnaire) {
    QHash<QString, ResponseCoding> kept;
    if (questionnaire.url != m_response.questionnaire.url && !m_response.questionnaire.isEmpty()) {
        const QString author = m_response.author;
        m_response = QuestionnaireResponse();
        m_response.author = author;
        m_filePath.clear();
        m_modified = false;
        m_draftTimer.stop();
    } else {
        for (qsizetype i = 0; i < m_chosen.size(); ++i)
            if (m_chosen[i] >= 0)
                kept.insert(responseLinkId(m_section.questions[i]),
                            responseCodingOf(m_section.questions[i].answers[m_chosen[i]]));
    }
    m_section = section;
    m_response.questionnaire = questionnaire;
    m_chosen = QList<int>(section.questions.size(), -1);
    // Answers are matched by code, not by index: code "2" moving from index 1 to 3 leaves
    // m_chosen[i] at 3. When several answers share a code, the last one wins.
    for (qsizetype i = 0; i < section.questions.size(); ++i) {
        const auto coding = kept.constFind(responseLinkId(section.questions[i]));
        if (coding == kept.constEnd())
            continue;
        const QList<AnswerItem> &answers = section.questions[i].answers;
        for (qsizetype a = 0; a < answers.size(); ++a)
            if (responseCodingOf(answers[a]).code == coding->code)
                m_chosen[i] = int(a);
    }
    emit changed();
}

// Messages count questions and answers from 1. An answer of -1 clears the choice. Choosing the
// answer already held returns early, so status and time stay as they were.
void ResponseRecorder::setAnswer(int question, int answer) {
    if (question < 0 || question >= m_chosen.size())
        throw RangeError(
            QStringLiteral("There is no question %1 in the section.").arg(question + 1));
    if (answer >= m_section.questions[question].answers.size() || answer < -1)
        throw RangeError(
            QStringLiteral("Question %1 has no answer %2.").arg(question + 1).arg(answer + 1));
    if (m_chosen[question] == answer)
        return;
    m_chosen[question] = answer;
    touch();
}

int ResponseRecorder::answer(int question) const {
    return question >= 0 && question < m_chosen.size() ? m_chosen[question] : -1;
}

int ResponseRecorder::answeredCount() const {
    return int(std::count_if(m_chosen.cbegin(), m_chosen.cend(), [](int a) { return a >= 0; }));
}

int ResponseRecorder::answerableCount() const {
    return int(std::count_if(m_section.questions.cbegin(), m_section.questions.cend(),
                             [](const QuestionData &question) {
                                 return !question.heading && !question.answers.isEmpty();
                             }));
}

QString ResponseRecorder::progressText() const {
    return tr("%1 of %2 answered").arg(answeredCount()).arg(answerableCount());
}

void ResponseRecorder::setSubject(const QString &subject) {
    if (subject == m_response.subject)
        return;
    m_response.subject = subject;
    touch();
}

void ResponseRecorder::setAuthor(const QString &author) {
    if (author == m_response.author)
        return;
    m_response.author = author;
    touch();
}

// Bypasses touch(): the status and the time of the last change stay, but the file is marked
// modified.
void ResponseRecorder::setSent(const ResponseServerCopy &sent) {
    m_response.sent = sent;
    // Where it went is part of the file: a save or the draft keeps it.
    m_modified = true;
    m_draftTimer.start();
    emit changed();
}

// Sets no modified flag, starts no draft and emits nothing.
void ResponseRecorder::presetAuthor(const QString &author) {
    if (m_response.author.isEmpty())
        m_response.author = author;
}

// Completing sets the time to now. A later touch() turns Completed into Amended.
void ResponseRecorder::markComplete() {
    if (m_response.status == QuestionnaireResponse::Status::Completed)
        return;
    m_response.status = QuestionnaireResponse::Status::Completed;
    m_response.authored = QDateTime::currentDateTime();
    m_modified = true;
    m_draftTimer.start();
    emit changed();
}

void ResponseRecorder::touch() {
    if (m_response.status == QuestionnaireResponse::Status::Completed)
        m_response.status = QuestionnaireResponse::Status::Amended;
    m_response.authored = QDateTime::currentDateTime();
    m_modified = true;
    m_draftTimer.start();
    emit changed();
}

// Before the first change, authored is invalid and the current time is used instead.
QuestionnaireResponse ResponseRecorder::response() const {
    QuestionnaireResponse response = responseForSection(m_section, m_chosen, questionnaire());
    response.status = m_response.status;
    response.authored =
        m_response.authored.isValid() ? m_response.authored : QDateTime::currentDateTime();
    response.subject = m_response.subject;
    response.author = m_response.author;
    response.sent = m_response.sent;
    return response;
}

// The author and the status are ignored here.
bool ResponseRecorder::isEmpty() const {
    return answeredCount() == 0 && m_response.subject.isEmpty();
}

// writeFile raises before any state changes, so on failure the path, the modified flag and the
// draft stay as they were.
void ResponseRecorder::saveTo(const QString &path) {
    CheckedFileWriter::writeFile(path, questionnaireResponseBytes(response()), kOwnerOnly);
    m_filePath = path;
    m_modified = false;
    m_draftTimer.stop();
    removeDraft();
    emit changed();
}

QStringList ResponseRecorder::openFrom(const QString &path) {
    return restore(readQuestionnaireResponseFile(path), path, false);
}

// The questionnaire is not taken from the response: the one set by setSection() stays. Answers
// placeResponse() cannot put on the section come back as placed.notShown.
QStringList ResponseRecorder::restore(const QuestionnaireResponse &response,
                                      const QString &filePath, bool modified) {
    const PlacedResponse placed = placeResponse(response, m_section, questionnaire());
    m_chosen = placed.chosen;
    m_response.status = response.status;
    m_response.authored = response.authored;
    m_response.subject = response.subject;
    m_response.author = response.author;
    m_response.sent = response.sent;
    m_filePath = filePath;
    m_modified = modified;
    if (modified)
        m_draftTimer.start();
    emit answersReplaced();
    emit changed();
    return placed.notShown;
}

// Unlike a change of questionnaire, this also forgets the author. Only the questionnaire is kept.
void ResponseRecorder::clear() {
    m_chosen.fill(-1);
    const CanonicalReference questionnaire = m_response.questionnaire;
    m_response = QuestionnaireResponse();
    m_response.questionnaire = questionnaire;
    m_filePath.clear();
    m_modified = false;
    m_draftTimer.stop();
    removeDraft();
    emit answersReplaced();
    emit changed();
}

QString ResponseRecorder::draftPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/draft.response.json");
}

// A draft that exists but cannot be read counts as none.
std::optional<QuestionnaireResponse> ResponseRecorder::unsavedDraft() {
    if (!QFile::exists(draftPath()))
        return std::nullopt;
    try {
        return readQuestionnaireResponseFile(draftPath());
    } catch (const BrivaneError &) {
        return std::nullopt;
    }
}

// Gives empty when there is no draft, even if a note is left. At most 64 KiB of the note is read.
QString ResponseRecorder::unsavedDraftFile() {
    QFile note(draftFileNotePath());
    if (!QFile::exists(draftPath()) || !note.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(note.read(64 * 1024));
}

void ResponseRecorder::discardDraft() {
    QFile::remove(draftPath());
    QFile::remove(draftFileNotePath());
}

// Unlike the timer's slot, this lets errors from writeDraft() reach the caller.
void ResponseRecorder::flushDraft() {
    if (!m_draftTimer.isActive())
        return;
    m_draftTimer.stop();
    writeDraft();
}

// Does nothing while unmodified. The note is rewritten after the draft, and an empty m_filePath
// removes an old note so that it can't name a file from an earlier response.
void ResponseRecorder::writeDraft() {
    if (!m_modified)
        return;
    const QString path = draftPath();
    // The folder too is the owner's alone.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw FileError(QStringLiteral("Cannot make the folder for drafts, %1.")
                            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    // The result of setPermissions is not checked.
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    CheckedFileWriter::writeFile(path, questionnaireResponseBytes(response()), kOwnerOnly);
    if (m_filePath.isEmpty())
        QFile::remove(draftFileNotePath());
    else
        CheckedFileWriter::writeFile(draftFileNotePath(), m_filePath.toUtf8(), kOwnerOnly);
}

void ResponseRecorder::removeDraft() {
    discardDraft();
}
