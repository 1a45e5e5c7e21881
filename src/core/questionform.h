#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One condition of a question that shows only on conditions: what the answer to an earlier (or
// later) single-choice question must be.
struct EnableCondition {
    enum class Operator { Equal, NotEqual, Exists };

    qint32 whenQID = 0; // the question whose answer is looked at
    Operator op = Operator::Equal;
    qint32 whenQSID = 0;  // Equal, NotEqual: the answer (QSID) compared with
    bool answered = true; // Exists: true when an answer must be chosen, false when none

    bool operator==(const EnableCondition &) const = default;
};

// When a question shows: always (no conditions), or while any (all) of its conditions hold.
struct EnableRule {
    bool all = false;
    QList<EnableCondition> conditions;

    bool isConditional() const { return !conditions.isEmpty(); }
    // Whether the question shows. `chosenAnswer` gives the QSID chosen for a question, or nothing
    // while none is chosen (or the question is hidden itself).
    bool holds(const std::function<std::optional<qint32>(qint32 QID)> &chosenAnswer) const;

    bool operator==(const EnableRule &) const = default;
};

// What a question database may say about a question beyond the five tables: that it heads the
// questions after it (a heading has no answers and no comments), and when it shows.
struct QuestionForm {
    bool heading = false;
    EnableRule enableWhen;

    bool operator==(const QuestionForm &) const = default;
};

// The operator as FHIR writes it ("=", "!=", "exists"), and back; nothing for another text.
QString enableOperatorText(EnableCondition::Operator op);
std::optional<EnableCondition::Operator> enableOperatorFrom(const QString &text);
