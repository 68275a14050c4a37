#pragma once

#include <string>
#include <string_view>

namespace corvane::core::history_path {

enum class HistoryPathMatch { exact, contains, filename, glob };

// The pathspec for one path text of the history filter, anchored at the working-tree root. Git
// must run with literal pathspecs off for its magic to act.
std::string pathspec(std::string_view path, HistoryPathMatch match, bool ignore_case);

}  // namespace corvane::core::history_path
