// `git stash list` in the stash listing's format, and the NUL-separated file listing of one
// stash.
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/history.h"
#include "repository/stash.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace repository = core::repository;

// Pushes arbitrary bytes through the stash listing parser and the stash file parser and checks
// what they return. make_corpus gathers real git output as starting inputs, read runs one input,
// and the registration at the end ties both to the target's name. An input goes to both parsers
// whichever listing it resembles, so each also meets the other's format. The answer of read
// depends on the listing parser alone; the file parser only has to keep its promises.
void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("list",
               printed(rich, {"stash", "list", std::string(repository::STASH_LIST_FORMAT)}));
    corpus.add("files", printed(rich, {"diff", "--name-only", "-z", "stash@{1}^1", "stash@{1}"}));
    // The third parent of a stash commit holds the untracked files and exists only when they were
    // stashed too, so the newest stash of the rich repository must have been made that way.
    corpus.add("untracked-files",
               printed(rich, {"ls-tree", "-r", "-z", "--name-only", "stash@{0}^3"}));
}

// Git reads the digits of "stash@{01}" as the number they write, as the reader does.
bool names_entry(std::string_view reference, std::uint64_t index) {
    if (!reference.starts_with("stash@{") || !reference.ends_with('}')) {
        return false;
    }
    // The prefix has 7 characters and the brace is one more: "stash@{12}" has 10, which leaves the
    // 2 digits at offset 7. The prefix ends in an opening brace, so the closing one cannot overlap
    // it and the size is at least 8.
    std::string_view digits = reference.substr(7, reference.size() - 8);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    // The last digit stays, so "00" becomes "0" and matches index 0. Comparing as text also needs
    // no conversion that could overflow: a number too long for 64 bits just equals no index.
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits == std::to_string(index);
}

bool read(std::string_view bytes) {
    const auto entries = repository::parse_stash_list(bytes);
    const auto* parsed = parsed_or_refused<core::GitCoreError::InvalidStash>(entries);
    if (parsed != nullptr) {
        for (const repository::StashEntry& entry : *parsed) {
            require(names_entry(entry.reference, entry.index),
                    "a stash entry whose index is not its reference's");
            require(core::history::validate_commit_oid(entry.oid).has_value(),
                    "a stash entry without a full commit id");
            require(
                core::text::is_valid_utf8(entry.message) && core::text::is_valid_utf8(entry.branch),
                "text of a stash entry that is not UTF-8");
        }
    }
    for (const repository::StashFile& file : repository::parse_stash_files(bytes)) {
        require(!file.path.empty() && file.path.find('\0') == std::string::npos,
                "a stashed file without a path or with a NUL in it");
        // The flag must hold in both directions: set for a path that is not UTF-8, and clear for
        // one that is.
        require(core::text::is_valid_utf8(file.display_path) &&
                    file.is_lossy_display == !core::text::is_valid_utf8(file.path),
                "a display path that is not UTF-8 or told lossy wrongly");
    }
    return parsed != nullptr;
}

// An input that once broke the target's own promise: a number written with a leading zero.
const RegressionRow regressions[] = {
    {"a stash reference with a leading zero",
     "stash@{01}\x00"
     "0726b588814c332543489614243f9c29aa13d516\x00"
     "1798425454\x00On main: First "
     "stash\n"sv},
};

const TargetRegistration registration({
    .name = "stash_list",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "@{}:"sv,
    .regressions = regressions,
});

}  // namespace
}  // namespace corvane::fuzz
