/*
 * Turns the text of a path filter into a list of checked terms, and turns a path into a git
 * pathspec. The parser walks the text one character at a time and collects pieces in a buffer that
 * remember whether they were quoted or escaped. At each separator, and once more at the end, the
 * buffer becomes a term that is trimmed, checked against the match mode, normalised and added if
 * it is new. The first failure ends the parse with an error key, so a caller gets either the full
 * list or no terms.
 */
#include "history/history_path.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"

namespace corvane::core::history_path {
namespace {

// One character of a term; a literal one (quoted or escaped) is never trimmed.
struct Character {
    // A view into the filter's text, so buffered characters are usable only while that text lives.
    std::string_view bytes;
    bool literal = false;
};

GitCoreError path_error(std::string_view kind) {
    return GitCoreError::InvalidHistory{"history.path_error." + std::string(kind)};
}

// Splits at each slash and keeps empty parts: "a//b" gives "a", "" and "b". The views point into
// the term and go stale once it is modified.
std::vector<std::string_view> components(std::string_view term) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = term.find('/', start);
        parts.push_back(term.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool is_trimmable(const Character& character) {
    if (character.literal) {
        return false;
    }
    const text::DecodedUnit unit = text::decode_one(character.bytes);
    return unit.valid && text::is_whitespace(unit.code_point);
}

// Empties the buffer into one term. A blank term is skipped without an error, so "a;;b" yields two
// terms.
Result<void> finish_term(std::vector<Character>& buffer, const HistoryPathFilter& filter,
                         std::vector<std::string>& terms) {
    // The backward search stops at `first`, so a buffer of nothing but whitespace gives an empty
    // range instead of crossing over.
    auto first = std::find_if_not(buffer.begin(), buffer.end(), is_trimmable);
    auto last =
        std::find_if_not(buffer.rbegin(), std::make_reverse_iterator(first), is_trimmable).base();
    std::string term;
    for (auto character = first; character != last; ++character) {
        term.append(character->bytes);
    }
    buffer.clear();
    if (term.empty()) {
        return {};
    }
    if (term.size() > max_term_bytes) {
        return std::unexpected(path_error("term_limit"));
    }
    // Comparing whole components refuses "a/../b" but lets a name such as "a..b" through.
    const std::vector<std::string_view> parts = components(term);
    // A drive-letter form such as "C:/" or "C:\" is refused like an absolute path.
    if (term.front() == '/' || std::ranges::find(parts, "..") != parts.end() ||
        (term.size() >= 3 && term[1] == ':' && (term[2] == '/' || term[2] == '\\'))) {
        return std::unexpected(path_error("invalid_path"));
    }
    switch (filter.mode) {
        case HistoryPathMatch::contains:
            break;
        case HistoryPathMatch::filename:
            if (term.find('/') != std::string::npos) {
                return std::unexpected(path_error("filename"));
            }
            break;
        case HistoryPathMatch::exact:
        case HistoryPathMatch::glob:
            // Repeated prefixes go too: "././src" becomes "src", and "./" alone ends up as ".",
            // the root itself.
            while (term.starts_with("./")) {
                term.erase(0, 2);
            }
            if (term.empty()) {
                term = ".";
            }
            if (filter.mode == HistoryPathMatch::glob) {
                for (std::string_view part : components(term)) {
                    if (part.find("**") != std::string_view::npos && part != "**") {
                        return std::unexpected(path_error("glob"));
                    }
                }
            }
            break;
    }
    // Compared after normalisation, so in exact mode "./a" repeats "a". Testing this before the
    // count lets a repeat through even when the list is full.
    if (std::ranges::find(terms, term) != terms.end()) {
        return {};
    }
    if (terms.size() == max_terms) {
        return std::unexpected(path_error("count_limit"));
    }
    terms.push_back(std::move(term));
    return {};
}

// Makes the wildcard characters of a plain text match themselves: "a[1]" becomes "a\[1\]".
std::string glob_escaped(std::string_view path) {
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

bool is_escapable(std::string_view bytes) {
    return bytes == "\"" || bytes == ";" || bytes == "\\" || bytes == "\n";
}

}  // namespace

Result<std::vector<std::string>> parse_path_filter(const HistoryPathFilter& filter) {
    const std::string_view input = filter.text;
    if (input.size() > max_filter_bytes) {
        return std::unexpected(path_error("input_limit"));
    }
    if (input.find('\0') != std::string_view::npos) {
        return std::unexpected(path_error("invalid_path"));
    }
    std::vector<std::string> terms;
    std::vector<Character> buffer;
    bool quoted = false;
    std::size_t offset = 0;
    const auto next_character = [&]() {
        const std::size_t length = text::decode_one(input.substr(offset)).length;
        const std::string_view bytes = input.substr(offset, length);
        offset += length;
        return bytes;
    };
    while (offset < input.size()) {
        const std::string_view character = next_character();
        if (character == "\"") {
            // The quote itself is not stored and may open in the middle of a term: a" b" gives the
            // term "a b".
            quoted = !quoted;
        } else if ((character == ";" || character == "\n") && !quoted) {
            if (auto finished = finish_term(buffer, filter, terms); !finished) {
                return std::unexpected(finished.error());
            }
        } else if (character == "\\" && offset < input.size() &&
                   is_escapable(input.substr(offset, 1))) {
            // The escaped character is taken here, so it neither ends the term nor toggles
            // quoting. A backslash before anything else falls to the branch below and stays in the
            // term, which keeps a glob's "\*" intact.
            buffer.push_back({next_character(), true});
        } else {
            buffer.push_back({character, quoted});
        }
    }
    if (quoted) {
        return std::unexpected(path_error("quotes"));
    }
    if (auto finished = finish_term(buffer, filter, terms); !finished) {
        return std::unexpected(finished.error());
    }
    if (terms.empty()) {
        return std::unexpected(path_error("empty"));
    }
    // git log follows renames for a single path only. The count is taken after duplicates are
    // dropped, so "a;a" still qualifies.
    if (filter.follow_renames &&
        (terms.size() != 1 || filter.mode != HistoryPathMatch::exact || filter.ignore_case)) {
        return std::unexpected(path_error("follow_options"));
    }
    return terms;
}

std::string pathspec(std::string_view path, HistoryPathMatch match, bool ignore_case) {
    const std::string_view icase = ignore_case ? ",icase" : "";
    std::string pathspec_text;
    switch (match) {
        case HistoryPathMatch::exact:
            pathspec_text.append(":(top,literal").append(icase).append(")").append(path);
            break;
        case HistoryPathMatch::contains:
            // Without the glob magic a star also matches slashes, so "foo" becomes ":(top)*foo*"
            // and finds the text anywhere in the path.
            pathspec_text.append(":(top")
                .append(icase)
                .append(")*")
                .append(glob_escaped(path))
                .append("*");
            break;
        case HistoryPathMatch::filename:
            pathspec_text.append(":(top,glob")
                .append(icase)
                .append(")**/*")
                .append(glob_escaped(path))
                .append("*");
            break;
        case HistoryPathMatch::glob:
            pathspec_text.append(":(top,glob").append(icase).append(")").append(path);
            break;
    }
    return pathspec_text;
}

}  // namespace corvane::core::history_path
