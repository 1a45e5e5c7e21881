#pragma once

#include <QList>
#include <QString>

// Where a word occurs in a text as a reader would look for it: case and accents ignored
// ("Epilepsie" finds "épilepsie", "STIFF" finds "stiff").
namespace TextSearch {

struct Match {
    qsizetype start = 0; // in the text searched, in UTF-16 units
    qsizetype length = 0;
    friend bool operator==(const Match &, const Match &) = default;
};

// Every occurrence of needle in text, left to right, not overlapping. An empty needle (or one
// of accents alone) finds nothing.
QList<Match> findAll(const QString &text, const QString &needle);

// The text as compared: case-folded, without accents.
QString fold(const QString &text);

// findAll() for a needle folded already (fold(needle)): for a search over many texts.
QList<Match> findAllFolded(const QString &text, const QString &foldedNeedle);

} // namespace TextSearch
