#pragma once

#include <QString>

namespace corvane::store {

// Whether `text` contains `needle`, ignoring case and diacritics, as a user expects a filter
// field to match ("resume" finds "Résumé").
bool searchTextContains(const QString& text, const QString& needle);
// How often `needle` occurs in `text` without overlapping, by the same rule.
qsizetype searchTextOccurrences(const QString& text, const QString& needle);

}  // namespace corvane::store
