#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

namespace corvane::views {

// The bytes up to `limit`, cut back to the start of a character.
std::string_view utf8Prefix(std::string_view bytes, std::size_t limit);

// A repository text of any length as at most `limit` bytes of it, with an ellipsis where it was
// cut: a line of megabytes costs what a label or cell can show of it.
QString boundedText(std::string_view bytes, std::size_t limit);

}  // namespace corvane::views
