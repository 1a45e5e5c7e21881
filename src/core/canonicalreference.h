#pragma once

#include <QString>

class QuestionSource;

// A questionnaire's canonical reference: "URL" or "URL|VERSION".
struct CanonicalReference {
    QString url;
    QString version; // empty: any version

    bool isEmpty() const { return url.isEmpty(); }
    QString text() const;
    bool operator==(const CanonicalReference &) const = default;
};

// Takes "URL|VERSION" apart. Raises InputError naming the text when the URL is not an absolute
// URI (a scheme, no spaces or control characters) or the version after "|" is empty.
CanonicalReference parseCanonical(const QString &text);

// The canonical URL of the compiled-in questions.
inline constexpr QLatin1StringView kBankQuestionnaireUrl{
    "https://brivane.org/fhir/Questionnaire/tloc-history"};

// The questionnaire a source holds: the URL and version it stores, or, for a database that stores
// none, a URL made from its location (the same for the same database, without version).
struct SourceQuestionnaire {
    CanonicalReference canonical;
    bool derived = false; // the source stores none; the URL was made from its location
};
SourceQuestionnaire questionnaireOf(const QuestionSource &source);
