// Changes the answers of a response without end, writing its draft after every change, and says
// on standard output how many drafts it wrote: a process for a test to kill in the middle of a
// write.
#include "questionbank.h"
#include "responserecorder.h"
#include "sectionchoice.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brivane-draft-test"));
    QStandardPaths::setTestModeEnabled(true);
    ResponseRecorder recorder;
    const SectionData section = SectionChoice().loadFrom(QuestionBank::instance(), kDefaultRoleSet);
    recorder.setSection(section, QuestionBank::instance().questionnaireCanonical());
    recorder.setSubject(QStringLiteral("test subject"));
    for (quint64 written = 1;; ++written) {
        const int question = int(written % section.questions.size());
        const int answers = int(section.questions[question].answers.size());
        recorder.setAnswer(question, int(written / section.questions.size() % answers));
        recorder.flushDraft();
        std::printf("%llu\n", static_cast<unsigned long long>(written));
        std::fflush(stdout);
    }
}
