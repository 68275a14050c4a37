// A commit's detail record and its per-file line counts, as the commit view reads them.
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/history.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace history = core::history;
using InvalidHistory = core::GitCoreError::InvalidHistory;

// Each of at most twelve commits reachable from any ref gives two seeds that share a number, so
// "detail-0" and "numstat-0" come from the same commit.
void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    const std::string listed = printed(rich, {"rev-list", "--all", "--max-count=12"});
    int index = 0;
    for (const std::string_view oid : split_at(listed, '\n')) {
        const std::string name = std::to_string(index++);
        corpus.add("detail-" + name, printed(rich, history::commit_detail_arguments(oid)));
        // `--root` makes a commit without parents list its files, where diff-tree would print
        // nothing. `--no-renames` keeps each record to one path, since under `-z` a rename would
        // be followed by two NUL-ended ones.
        corpus.add("numstat-" + name,
                   printed(rich, {"diff-tree", "--root", "--no-commit-id", "-r", "-z", "--numstat",
                                  "--no-renames", "--no-ext-diff", "--no-textconv",
                                  std::string(oid), "--"}));
    }
}

bool read_detail(std::string_view bytes) {
    const auto detail = history::parse_commit_detail(bytes);
    const history::CommitDetail* parsed = parsed_or_refused<InvalidHistory>(detail);
    if (parsed == nullptr) {
        return false;
    }
    require(!parsed->oid.empty(), "a detail without its id");
    // Only the end of the message counts: line ends inside it are allowed, and an empty message
    // passes.
    require(!parsed->message.ends_with('\n') && !parsed->message.ends_with('\r'),
            "a message with its line ends");
    require(core::text::is_valid_utf8(parsed->message) &&
                core::text::is_valid_utf8(parsed->author_name) &&
                core::text::is_valid_utf8(parsed->committer_name),
            "text of a detail that is not UTF-8");
    return true;
}

bool read_numstat(std::string_view bytes) {
    const auto files = history::parse_numstat_records(bytes);
    const std::vector<history::CommitFileChange>* parsed = parsed_or_refused<InvalidHistory>(files);
    if (parsed == nullptr) {
        return false;
    }
    for (const history::CommitFileChange& file : *parsed) {
        // Git's paths are plain bytes, so `path` only has to be there, while `display_path` must
        // be UTF-8.
        require(!file.path.empty() && core::text::is_valid_utf8(file.display_path),
                "a file without a path or with a display path that is not UTF-8");
    }
    return true;
}

// Both readers run on every input before their results are joined. With the calls written straight
// into the `||`, bytes accepted as a detail would never reach the numstat parser.
bool read(std::string_view bytes) {
    const bool detail = read_detail(bytes);
    const bool numstat = read_numstat(bytes);
    return detail || numstat;
}

const TargetRegistration registration({
    .name = "commit_detail",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "\t-"sv,
});

}  // namespace
}  // namespace corvane::fuzz
