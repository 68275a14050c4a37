#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::test {

// The lines of `text` without their line feeds, as std::getline reads them.
std::vector<std::string> lines_of(std::string_view text);

// The lines of a file, each with its own line feed (none for an unterminated last line).
std::vector<std::string> lines_with_ends(std::string_view text);

// The lines one after the other; a line without its line feed gains one when another line
// follows it, as git writes a file whose unterminated last line got a successor.
std::string join_lines(const std::vector<std::string>& lines);

// Twenty lines "line 1" to "line 20", each with its line feed, the ones listed replaced by the
// given texts.
std::string numbered(const std::vector<std::pair<int, std::string>>& changes = {});

}  // namespace corvane::test
