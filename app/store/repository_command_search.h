#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "store/store_types.h"

namespace corvane::store::RepositoryCommandSearch {

// Folded text as a list of characters: case, accents and character width do not count.
using FoldedText = std::vector<char32_t>;
FoldedText fold(const QString& text);

// The searched texts of a catalog, folded once: the ranking runs over every command on each
// keystroke, and folding the fields of ten thousand commands anew each time took a frame.
// Folding does not depend on the locale, so a catalog folded once ranks as one folded anew.
class FoldedCatalog {
  public:
    FoldedCatalog() = default;
    explicit FoldedCatalog(const std::vector<RepositoryCommand>& commands);

    std::size_t size() const { return m_firstField.empty() ? 0 : m_firstField.size() - 1; }
    // The command's fields: its title, its subtitle (empty when it has none), then its keywords
    // that are not empty.
    std::size_t fieldCount(std::size_t command) const {
        return m_firstField[command + 1] - m_firstField[command];
    }
    std::u32string_view field(std::size_t command, std::size_t index) const;

  private:
    void append(const QString& text);

    std::vector<char32_t> m_characters;
    // Where each field's characters start, and one past the last field's end.
    std::vector<std::uint32_t> m_fieldStart{0};
    // Each command's first field, and one past the last command's fields.
    std::vector<std::uint32_t> m_firstField;
};

// The commands that match every word of the query, best first; all of them, in catalog order,
// when the query has no word.
std::vector<RepositoryCommand> results(const std::vector<RepositoryCommand>& commands,
                                       const QString& query);
// The same, with the catalog's texts folded beforehand.
std::vector<RepositoryCommand> results(const std::vector<RepositoryCommand>& commands,
                                       const FoldedCatalog& folded, const QString& query);
std::optional<std::int64_t> score(const RepositoryCommand& command,
                                  const std::vector<FoldedText>& tokens);
std::optional<std::int64_t> fieldScore(std::u32string_view token, std::u32string_view field,
                                       bool isTitle);
bool wordHasPrefix(std::u32string_view token, std::u32string_view word);
std::optional<std::int64_t> subsequenceSpan(std::u32string_view token, std::u32string_view field);

}  // namespace corvane::store::RepositoryCommandSearch
