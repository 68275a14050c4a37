#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace corvane::store {

// Whether `text` contains `needle`, ignoring case and diacritics, as a user expects a filter
// field to match ("resume" finds "Résumé").
bool searchTextContains(const QString& text, const QString& needle);
// How often `needle` occurs in `text` without overlapping, by the same rule.
qsizetype searchTextOccurrences(const QString& text, const QString& needle);

// The needle as the range search compares it: case and diacritics folded away.
QString foldedSearchNeedle(const QString& needle);
// Appends to `matches` (location, length) pairs, in `text`'s own units and offset by `base`, of
// every non-overlapping occurrence of a needle folded by foldedSearchNeedle, by the same rule as
// searchTextContains.
void appendSearchTextMatches(QStringView text, const QString& foldedNeedle, qsizetype base,
                             std::vector<std::pair<qsizetype, qsizetype>>& matches);

}  // namespace corvane::store
