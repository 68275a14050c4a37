// `git ls-tree -z -l` records, as the commit tree's pages read them one NUL-ended record at a
// time.
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/commit_tree.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace commit_tree = core::commit_tree;

// The three listings differ in their paths: names at the root, names relative to `dir`, and full
// paths with slashes, where `-t` keeps the folders among the files. For a folder `-l` prints `-`
// in place of a size.
void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("root", printed(rich, {"ls-tree", "-z", "-l", "HEAD", "--"}));
    corpus.add("folder", printed(rich, {"ls-tree", "-z", "-l", "HEAD:dir", "--"}));
    corpus.add("recursive", printed(rich, {"ls-tree", "-z", "-l", "-r", "-t", "HEAD", "--"}));
}

// An empty input has no record to refuse and returns true.
bool read(std::string_view bytes) {
    bool parsed_all = true;
    while (!bytes.empty()) {
        // The NUL stays with its record, and a last record without one is passed on unended:
        // `ab\0cd` is read as `ab\0` and then `cd`.
        const std::size_t end = bytes.find('\0');
        const std::string_view record =
            bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        // Removing the record before it is parsed lets the `continue` below move on. A record
        // holds at least one byte here, so the loop ends.
        bytes.remove_prefix(record.size());
        const auto entry = commit_tree::parse_tree_entry(record);
        const auto* parsed =
            parsed_or_refused<core::GitCoreError::InvalidHistory, core::GitCoreError::InvalidPath>(
                entry);
        if (parsed == nullptr) {
            // One refused record settles the result, but the records after it are still read and
            // checked.
            parsed_all = false;
            continue;
        }
        require(!parsed->path.empty() && !parsed->name.empty(), "an entry without a name");
        require(commit_tree::validate_tree_path(parsed->path, false).has_value(),
                "an entry path that the tree's own check refuses");
        require(core::text::is_valid_utf8(parsed->display_path) &&
                    core::text::is_valid_utf8(parsed->name),
                "a display path or name that is not UTF-8");
    }
    return parsed_all;
}

const TargetRegistration registration({
    .name = "ls_tree",
    .make_corpus = make_corpus,
    .read = read,
    .separators = " \t/-"sv,
});

}  // namespace
}  // namespace corvane::fuzz
