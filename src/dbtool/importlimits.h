#pragma once

struct FhirImportRows;

// Raises InputError, naming what is too large, when the viewer could not show all of `rows`: more
// questions (headings included) than one section holds, or a question with more answers, comment
// rows (its own, or those of all its answers together) or conditions than the viewer reads for
// one question (SourceLimits). Counted over every role, since the reader's roles are not known.
void checkImportLimits(const FhirImportRows &rows);
