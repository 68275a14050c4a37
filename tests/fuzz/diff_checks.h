#pragma once

#include <string_view>

#include "changes/diff.h"

namespace corvane::fuzz {

// The promises of a parsed unified diff: its text is UTF-8, and its hunks and lines lie in it in
// order, where their UTF-16 offsets say, each line with its marker and numbers. `bytes` is what
// the parser was given; `truncated` whether it was told the diff was cut.
void check_diff_document(const core::diff::DiffDocument& document, std::string_view bytes,
                         bool truncated);

}  // namespace corvane::fuzz
