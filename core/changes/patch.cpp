#include "changes/patch.h"

#include <cstddef>

#include "changes/diff.h"

namespace corvane::core::patch {
namespace {

// The lines of a file, each with its own line feed (none for an unterminated last line).
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

}  // namespace

void push_apply_options(std::vector<std::string>& arguments, std::uint32_t context_lines,
                        bool ignore_whitespace) {
    // A hunk made without context lines is refused by git apply unless it is told to expect it.
    if (context_lines == 0) {
        arguments.emplace_back("--unidiff-zero");
    }
    if (ignore_whitespace) {
        arguments.emplace_back("--ignore-whitespace");
    }
}

std::optional<std::string> keep_untouched_lines(std::string_view before, std::string_view written,
                                                std::string_view reverse_patch) {
    const auto header = diff::find_patch_hunk_header(reverse_patch);
    if (!header) {
        return std::nullopt;
    }
    const std::vector<std::string_view> old_lines = lines_of(before);
    const std::vector<std::string_view> new_lines = lines_of(written);
    // In reverse, the patch's new side is the file as it was.
    const std::uint64_t count = header->numbers.new_line_count;
    const std::uint64_t start = header->numbers.new_start;
    const std::size_t begin = count == 0 ? start : start - 1;
    if (start == 0 && count != 0) {
        return std::nullopt;
    }
    if (begin > old_lines.size() || count > old_lines.size() - begin) {
        return std::nullopt;
    }
    // Each line of the result: kept from before, or empty where git restored it.
    std::vector<std::optional<std::string_view>> kept(old_lines.begin(), old_lines.begin() + begin);
    std::size_t next = begin;
    for (const std::string_view line : lines_of(reverse_patch.substr(header->body_offset))) {
        switch (line.front()) {
            case ' ':
                if (next == old_lines.size()) {
                    return std::nullopt;
                }
                kept.emplace_back(old_lines[next++]);
                break;
            case '+':
                if (next == old_lines.size()) {
                    return std::nullopt;
                }
                ++next;
                break;
            case '-':
                kept.emplace_back(std::nullopt);
                break;
            case '\\':
                break;
            default:
                return std::nullopt;
        }
    }
    if (next - begin != count) {
        return std::nullopt;
    }
    kept.insert(kept.end(), old_lines.begin() + next, old_lines.end());
    if (kept.size() != new_lines.size()) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(before.size() + written.size() / 2);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // A line that gained or lost its line feed is git's.
        const bool own = kept[i] && kept[i]->ends_with('\n') == new_lines[i].ends_with('\n');
        result.append(own ? *kept[i] : new_lines[i]);
    }
    return result;
}

}  // namespace corvane::core::patch
