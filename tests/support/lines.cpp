/*
 * Splits text into lines, with or without their line feeds, joins lines again, and makes a 20-line
 * sample text with chosen lines replaced.
 */
#include "support/lines.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace corvane::test {

// A final line feed adds no empty entry: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream stream{std::string(text)};
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The pieces put together give the text back exactly: "a\nb" gives "a\n" and "b".
std::vector<std::string> lines_with_ends(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // Adds a feed only between lines that lack one; the last line stays as it is.
        if (i + 1 < lines.size() && !lines[i].ends_with('\n')) {
            text += '\n';
        }
    }
    return text;
}

std::string numbered(const std::vector<std::pair<int, std::string>>& changes) {
    std::string out;
    for (int line = 1; line <= 20; ++line) {
        // The first entry for a line number wins, and numbers outside 1 to 20 have no effect.
        auto found = std::ranges::find(changes, line, &std::pair<int, std::string>::first);
        out += found == changes.end() ? "line " + std::to_string(line) : found->second;
        out += "\n";
    }
    return out;
}

}  // namespace corvane::test
