/*
 * Turns one path filter text into a git pathspec whose magic words and wildcards depend on the
 * match kind.
 */
#include "history_path.h"

namespace corvane::core::history_path {
namespace {

std::string glob_escaped(std::string_view path) {
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        // A backslash makes git take these bytes literally: "a[1]" becomes "a\[1\]", not a
        // character class.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

}  // namespace

std::string pathspec(std::string_view path, HistoryPathMatch match, bool ignore_case) {
    const std::string_view icase = ignore_case ? ",icase" : "";
    std::string spec;
    switch (match) {
        case HistoryPathMatch::exact:
            spec.append(":(top,literal").append(icase).append(")").append(path);
            break;
        case HistoryPathMatch::contains:
            // Without glob magic a star also crosses slashes, so the text may span directories.
            spec.append(":(top").append(icase).append(")*").append(glob_escaped(path)).append("*");
            break;
        case HistoryPathMatch::filename:
            // Here a star stops at a slash, so the text must lie within the last component, at any
            // depth.
            spec.append(":(top,glob")
                .append(icase)
                .append(")**/*")
                .append(glob_escaped(path))
                .append("*");
            break;
        case HistoryPathMatch::glob:
            spec.append(":(top,glob").append(icase).append(")").append(path);
            break;
    }
    return spec;
}

}  // namespace corvane::core::history_path
