#include "changes/state_files.h"

#include <algorithm>

#include "base/text.h"

namespace corvane::core::state_files {

std::optional<std::string> reference_text(std::string_view bytes) {
    if (!text::is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    const std::string_view trimmed = text::trim_ascii_whitespace(bytes);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::uint32_t> step_number(std::string_view bytes) {
    const std::optional<std::string> content = reference_text(bytes);
    if (!content) {
        return std::nullopt;
    }
    return text::parse_u32(*content);
}

std::optional<std::string> first_line(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    // Without a line feed the whole input is the line. A file that starts with a line feed gives
    // an empty string, not nothing.
    std::string line(bytes.substr(0, bytes.find('\n')));
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    return line;
}

std::vector<std::string> lines(std::string_view bytes) {
    std::vector<std::string> found;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view line = text::trim_ascii_whitespace(bytes.substr(0, end));
        if (!line.empty()) {
            found.emplace_back(line);
        }
        // The last line may lack a feed: npos + 1 would wrap to 0 and read the same text forever.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    }
    return found;
}

bool todo_has_steps(std::string_view todo) {
    return std::ranges::any_of(lines(todo),
                               [](const std::string& line) { return !line.starts_with('#'); });
}

std::optional<std::string> last_step_commit(std::string_view done) {
    const std::vector<std::string> steps = lines(done);
    if (steps.empty()) {
        return std::nullopt;
    }
    std::string_view rest = steps.back();
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        const std::string_view word = rest.substr(0, end);
        // In "pick 1a2b3c4 Fix" the word "pick" is too short and not hexadecimal, so "1a2b3c4" is
        // returned.
        if (word.size() >= 7 &&
            word.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
            return std::string(word);
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return std::nullopt;
}

RescheduledStep reschedule_last_step(std::string_view done, std::string_view todo) {
    while (done.ends_with('\n')) {
        done.remove_suffix(1);
    }
    const std::size_t feed = done.rfind('\n');
    const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
    std::string moved(done.substr(start));
    moved += '\n';
    moved += todo;
    return {std::string(done.substr(0, start)), std::move(moved)};
}

std::optional<std::pair<std::string, std::string>> newest_logged_move(std::string_view log) {
    const std::vector<std::string> entries = lines(log);
    if (entries.empty()) {
        return std::nullopt;
    }
    const std::string& line = entries.back();
    const std::size_t first = line.find(' ');
    // A missing first space stays npos here, so the one check below covers both. "aaa bbb name"
    // has spaces at 3 and 7 and gives "aaa" and "bbb".
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    return std::pair(line.substr(0, first), line.substr(first + 1, second - first - 1));
}

std::vector<BranchUpdate> branch_updates(std::string_view records) {
    const std::vector<std::string> found = lines(records);
    std::vector<BranchUpdate> updates;
    // An incomplete last group is ignored: seven lines give groups at 0 and 3.
    for (std::size_t index = 0; index + 2 < found.size(); index += 3) {
        if (found[index + 2].find_first_not_of('0') != std::string::npos) {
            updates.push_back({found[index], found[index + 1], found[index + 2]});
        }
    }
    return updates;
}

std::optional<std::filesystem::path> marked_helper_folder(std::string_view marker,
                                                          const std::filesystem::path& git_dir,
                                                          std::string_view prefix) {
    const std::filesystem::path helper(std::string(text::trim_ascii_whitespace(marker)));
    const std::string name = helper.filename().native();
    // The folders are compared as text, without resolving symbolic links.
    if (!helper.has_parent_path() ||
        helper.parent_path().lexically_normal() != git_dir.lexically_normal() ||
        !text::is_valid_utf8(name) || !name.starts_with(prefix)) {
        return std::nullopt;
    }
    return git_dir / name;
}

}  // namespace corvane::core::state_files
