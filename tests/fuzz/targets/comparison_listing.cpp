// git's raw listing of what differs between two revisions (`diff --raw -z`), the file list of a
// revision comparison.
#include <algorithm>

#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/history.h"
#include "history/revision_reading.h"
#include "support/lines.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace revision_reading = core::revision_reading;
using Error = core::GitCoreError;

// The listing as the comparison asks git for it, of the paths under `folder` when one is given.
std::string listing_in(const std::filesystem::path& repository, const std::string& base,
                       const std::string& target, const std::string& folder = {}) {
    // `--no-abbrev` prints object ids in full, which `read` demands of both sides. `-z` ends paths
    // with a NUL and leaves them unquoted. The revisions stand before the `--` and a folder after
    // it, so that neither can be taken for the other.
    std::vector<std::string> arguments = {"diff",
                                          "--raw",
                                          "-z",
                                          "--no-abbrev",
                                          "--find-renames",
                                          "--no-ext-diff",
                                          "--no-textconv",
                                          "--ignore-submodules=none",
                                          base,
                                          target,
                                          "--"};
    // Without a folder nothing follows the `--` and the whole tree is listed. Git refuses an empty
    // string as a path, so it must not be passed on.
    if (!folder.empty()) {
        arguments.push_back(folder);
    }
    return printed_in(repository, arguments);
}

std::string listing(const test::TempRepo& repository, const std::string& base,
                    const std::string& target) {
    return listing_in(repository.path(), base, target);
}

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    // Hashing empty input as a tree gives the id of the empty tree, and without `-w` nothing is
    // written to the repository. The cut at 40 characters keeps a SHA-1 id and drops the line end
    // after it.
    const std::string empty_tree =
        printed(rich, {"hash-object", "-t", "tree", "/dev/null"}).substr(0, 40);
    corpus.add("tags", listing(rich, "v1", "v3"));
    // Against the empty tree each file of HEAD is an addition, so these records have mode 000000
    // on their old side.
    corpus.add("from-nothing", listing(rich, empty_tree, "HEAD"));
    corpus.add("renames-and-submodule", listing(rich, "v2", "HEAD"));
    corpus.add("branches", listing(rich, "topic", "main"));
    const test::TempRepo& conflicted = conflicted_repository();
    corpus.add("file-and-folder", listing(conflicted, "HEAD", "theirs"));
}

// The changes of the newest commits, each against its first parent; a repository of one commit
// lists its first folder against nothing.
void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    const std::vector<std::string> commits = test::lines_of(
        printed_in(repository, {"rev-list", "--first-parent", "--max-count=6", "HEAD"}));
    // The list runs from the newest commit to older ones, so `commits[index + 1]` is the first
    // parent of `commits[index]`. Six commits give five listings, "commit-0" to "commit-4", and a
    // single commit gives none.
    for (std::size_t index = 0; index + 1 < commits.size(); ++index) {
        corpus.add("commit-" + std::to_string(index),
                   listing_in(repository, commits[index + 1], commits[index]));
    }
    // This spans the oldest listed commit to the newest. With a single commit both sides are the
    // same and the listing is empty, which is why the branch below adds another seed.
    corpus.add("across", listing_in(repository, commits.back(), commits.front()));
    if (commits.size() == 1) {
        const std::string empty_tree =
            printed_in(repository, {"hash-object", "-t", "tree", "/dev/null"}).substr(0, 40);
        const std::vector<std::string> folders =
            test::lines_of(printed_in(repository, {"ls-tree", "-d", "--name-only", "HEAD"}));
        corpus.add("first-folder",
                   listing_in(repository, empty_tree, commits.front(), folders.front()));
    }
}

bool read(std::string_view bytes) {
    const auto files = revision_reading::parse_comparison_listing(bytes);
    // Two kinds of refusal are expected here, because a listing can fail by its form or by a path
    // in it.
    const auto* parsed = parsed_or_refused<Error::InvalidHistory, Error::InvalidPath>(files);
    if (parsed == nullptr) {
        return false;
    }
    require(parsed->size() <= revision_reading::max_comparison_files, "more files than allowed");
    for (const revision_reading::RevisionComparisonFile& file : *parsed) {
        // Git writes mode 000000 for a side that does not exist. The comparison holds in both
        // directions: a path beside 000000 fails, and so does a missing path beside 100644. An
        // added file thus has no old path and a deleted one no new path.
        require(file.old_path.empty() == (file.old_mode == "000000") &&
                    file.new_path.empty() == (file.new_mode == "000000"),
                "a side's path that is not there as its mode says");
        // The check above lets a record pass whose modes are both 000000 and whose paths are both
        // empty, so that case is caught here.
        require(!file.old_path.empty() || !file.new_path.empty(), "a file with neither side");
        // A missing side is not excused: git prints a run of zeros of full length for it, and that
        // id has to pass the same check.
        require(core::history::validate_commit_oid(file.old_oid).has_value() &&
                    core::history::validate_commit_oid(file.new_oid).has_value(),
                "an object id that is not a full one");
        require(!file.status.empty(), "a file without its status");
        require(core::text::is_valid_utf8(file.display_path) && !file.display_path.empty(),
                "a display path that is empty or not UTF-8");
        for (const std::string& path : {file.old_path, file.new_path}) {
            // The empty path of a missing side is let through first, and the path check applies to
            // a side that exists.
            require(path.empty() || revision_reading::validate_revision_path(path).has_value(),
                    "a path that the comparison's own check refuses");
        }
    }
    return true;
}

// In a raw record a colon comes first and spaces part the modes, the ids and the status.
const TargetRegistration registration({
    .name = "comparison_listing",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = ": /"sv,
});

}  // namespace
}  // namespace corvane::fuzz
