// A response file from outside. The reader must either refuse it with InputError or give a
// response that writes back to the same response, and placing that on the compiled-in section
// either refuses it with InputError or chooses, for each question, nothing or one of its answers.
#include "errors.h"
#include "questionbank.h"
#include "questionnaireresponse.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "sectionresponse.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    QuestionnaireResponse response;
    try {
        response = readQuestionnaireResponse(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const InputError &) {
        return 0;
    }
    QuestionnaireResponse again;
    try {
        again = readQuestionnaireResponse(questionnaireResponseBytes(response));
    } catch (const InputError &) {
        std::abort(); // what we write must read back
    }
    // A time read back keeps its instant and offset; its text may differ in milliseconds' form.
    check(again.authored == response.authored);
    again.authored = response.authored;
    check(again == response);

    static const SectionData section =
        SectionChoice().loadFrom(QuestionBank::instance(), kDefaultRoleSet);
    try {
        const PlacedResponse placed = placeResponse(response, section, response.questionnaire);
        check(placed.chosen.size() == section.questions.size());
        for (qsizetype i = 0; i < placed.chosen.size(); ++i)
            check(placed.chosen[i] >= -1 && placed.chosen[i] < section.questions[i].answers.size());
    } catch (const InputError &) {
    }
    return 0;
}
