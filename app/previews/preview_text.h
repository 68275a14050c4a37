#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace corvane::previews {

// The one rule for showing bytes as text: no NUL byte, and valid UTF-8. Bytes cut at a limit
// (`cut`) may end inside a character; that partial character is dropped, not held against them.
std::optional<QString> decodePreviewText(std::string_view bytes, bool cut);

}  // namespace corvane::previews
