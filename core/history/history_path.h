#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "git/error.h"

namespace corvane::core::history_path {

enum class HistoryPathMatch { exact, contains, filename, glob };

// The history filter bar's path expression: terms separated by semicolons or line feeds, with
// double quotes and backslash escapes.
struct HistoryPathFilter {
    std::string text;
    HistoryPathMatch mode = HistoryPathMatch::exact;
    bool ignore_case = false;
    bool follow_renames = false;

    bool operator==(const HistoryPathFilter&) const = default;
};

inline constexpr std::size_t max_filter_bytes = 16384;
inline constexpr std::size_t max_term_bytes = 4096;
inline constexpr std::size_t max_terms = 32;

// The distinct normalised terms in input order. Every failure is InvalidHistory whose detail is
// the key "history.path_error.<kind>", which the application turns into its own text.
Result<std::vector<std::string>> parse_path_filter(const HistoryPathFilter& filter);

// The pathspec for one path text of the history filter, anchored at the working-tree root. Git
// must run with literal pathspecs off for its magic to act.
std::string pathspec(std::string_view path, HistoryPathMatch match, bool ignore_case);

}  // namespace corvane::core::history_path
