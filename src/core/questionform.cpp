/*
 * Evaluates a question's enable rule against the answers chosen so far, and maps the enable
 * operators to and from their FHIR texts. EnableRule::holds calls the caller's chosenAnswer
 * callback once for each condition it tests and combines the results with all or any.
 */
#include "questionform.h"

#include <algorithm>

namespace {

bool conditionHolds(const EnableCondition &condition,
                    const std::function<std::optional<qint32>(qint32)> &chosenAnswer) {
    // No value means nothing is chosen, which also covers a hidden question.
    const std::optional<qint32> chosen = chosenAnswer(condition.whenQID);
    switch (condition.op) {
    case EnableCondition::Operator::Equal:
        return chosen && *chosen == condition.whenQSID;
    case EnableCondition::Operator::NotEqual:
        // As FHIR has it: true when no chosen answer equals the value, also when none is chosen.
        return !chosen || *chosen != condition.whenQSID;
    case EnableCondition::Operator::Exists:
        // Exists compares presence with the wanted state: with answered false it holds only while
        // nothing is chosen.
        return chosen.has_value() == condition.answered;
    }
    // Reached only for a value outside the three operators.
    return false;
}

} // namespace

bool EnableRule::holds(const std::function<std::optional<qint32>(qint32)> &chosenAnswer) const {
    // A rule without conditions shows the question, whether all is set or not.
    if (conditions.isEmpty())
        return true;
    const auto one = [&](const EnableCondition &c) { return conditionHolds(c, chosenAnswer); };
    // Both algorithms stop at the first deciding condition, so the callback may not be asked about
    // later conditions.
    return all ? std::all_of(conditions.cbegin(), conditions.cend(), one)
               : std::any_of(conditions.cbegin(), conditions.cend(), one);
}

QString enableOperatorText(EnableCondition::Operator op) {
    switch (op) {
    case EnableCondition::Operator::Equal:
        return QStringLiteral("=");
    case EnableCondition::Operator::NotEqual:
        return QStringLiteral("!=");
    case EnableCondition::Operator::Exists:
        return QStringLiteral("exists");
    }
    return QString();
}

// Tries each operator through enableOperatorText, so the two directions cannot drift apart. The
// match is exact and case-sensitive: "!=" gives NotEqual, "EXISTS" gives nothing.
std::optional<EnableCondition::Operator> enableOperatorFrom(const QString &text) {
    for (EnableCondition::Operator op :
         {EnableCondition::Operator::Equal, EnableCondition::Operator::NotEqual,
          EnableCondition::Operator::Exists})
        if (enableOperatorText(op) == text)
            return op;
    return std::nullopt;
}
