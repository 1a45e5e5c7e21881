// A questionnaire from outside (a file or a server's answer) as the source of a section. The
// source must either refuse it with InputError or answer every lookup a section, its printout and
// its response make, for every role set, without crashing; an error of a lookup is one of ours.
#include "canonicalreference.h"
#include "errors.h"
#include "fhirquestionnairesource.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "sectionresponse.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray json =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<FhirQuestionnaireSource> source;
    try {
        source = std::make_unique<FhirQuestionnaireSource>(json, QStringLiteral("fuzz.json"));
    } catch (const InputError &) {
        return 0;
    }
    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    for (int roles : {0x3a, 0x7f, 0x00, 0x04}) {
        try {
            const SectionData section =
                sectionForPaper(all.loadFrom(*source, TQroleSet::fromByte(roles)), *source);
            QList<int> chosen;
            for (const QuestionData &question : section.questions)
                chosen.append(question.answers.isEmpty() ? -1 : 0);
            const CanonicalReference questionnaire = questionnaireOf(*source).canonical;
            placeResponse(responseForSection(section, chosen, questionnaire), section,
                          questionnaire);
        } catch (const BrivaneError &) {
            // Refused with a message: what a reader would see.
        }
    }
    return 0;
}
