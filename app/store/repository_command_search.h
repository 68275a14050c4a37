#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "store/store_types.h"

namespace corvane::store::RepositoryCommandSearch {

// Folded text as a list of characters: case, accents and character width do not count.
using FoldedText = std::vector<char32_t>;
FoldedText fold(const QString& text);

// The commands that match every word of the query, best first; all of them, in catalog order,
// when the query has no word.
std::vector<RepositoryCommand> results(const std::vector<RepositoryCommand>& commands,
                                       const QString& query);
std::optional<std::int64_t> score(const RepositoryCommand& command,
                                  const std::vector<FoldedText>& tokens);
std::optional<std::int64_t> fieldScore(const FoldedText& token, const FoldedText& field,
                                       bool isTitle);
bool wordHasPrefix(const FoldedText& token, const FoldedText& word);
std::optional<std::int64_t> subsequenceSpan(const FoldedText& token, const FoldedText& field);

}  // namespace corvane::store::RepositoryCommandSearch
