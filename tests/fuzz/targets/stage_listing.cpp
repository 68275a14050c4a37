// git's stage listing of a conflicted path (`ls-files --stage -z -- PATH`), read for the path of
// its first record: the entries of exactly that path, each as its record alone reads.
#include <algorithm>

#include "changes/conflict_document.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "support/lines.h"
#include "support/temp_dir.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace conflict = core::conflict_document;
using InvalidConflict = core::GitCoreError::InvalidConflict;

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& conflicted = conflicted_repository();
    for (const std::string path :
         {"both-modified.txt", "deleted-by-them.txt", "deleted-by-us.txt", "both-added.txt",
          "renamed-theirs.txt", "added-by-them", "clean.txt"}) {
        corpus.add(path, printed(conflicted, {"ls-files", "--stage", "-z", "--", path}));
    }
    // A listing of many paths: `read` takes the path of its first record, so the records of the
    // others must be left out.
    corpus.add("unmerged", printed(conflicted, {"ls-files", "-u", "-z"}));
}

// The conflicts of the repository's own merges, made again in a clone: each conflicted path's
// listing and the listing of all of them. A history without a merge that conflicts gets a
// conflict of its own: the first line of a file changed apart on two branches.
void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    const test::TempRepo clone =
        test::TempRepo::clone("file://" + repository.string(), {"--quiet", "--no-tags"});
    int conflicts = 0;
    // With `--parents` a line is the merge and its parents, separated by spaces. For ids of 40
    // digits the first parent starts at 41 and the second at 82, and `--merges` makes sure that
    // both exist. Further parents of an octopus merge are not used.
    for (const std::string& line : test::lines_of(
             clone.git({"rev-list", "--merges", "--max-count=40", "--parents", "HEAD"}))) {
        if (conflicts == 3) {
            break;
        }
        const std::string ours = line.substr(41, 40);
        const std::string theirs = line.substr(82, 40);
        // `--force` throws away what an earlier merge may have left in the worktree, and
        // `--detach` moves no branch.
        clone.git({"checkout", "--quiet", "--force", "--detach", ours});
        // `--no-ff` and `--no-commit` keep even a merge without conflicts from moving HEAD; it
        // stays open and is aborted before the next one.
        if (clone.git_result({"merge", "--quiet", "--no-commit", "--no-ff", theirs}).exit_code ==
            0) {
            clone.git_result({"merge", "--abort"});
            continue;
        }
        const std::string name = "merge-" + std::to_string(conflicts++);
        const std::vector<std::string> paths =
            test::lines_of(clone.git({"diff", "--name-only", "--diff-filter=U"}));
        // At most three paths are taken from each merge, and the loop ends after three conflicting
        // merges, which bounds the corpus for a large history.
        for (std::size_t index = 0; index < std::min<std::size_t>(paths.size(), 3); ++index) {
            corpus.add(name + "-path-" + std::to_string(index),
                       clone.git({"ls-files", "--stage", "-z", "--", paths[index]}));
        }
        corpus.add(name + "-unmerged", clone.git({"ls-files", "-u", "-z"}));
        clone.git_result({"merge", "--abort"});
    }
    if (conflicts > 0) {
        return;
    }
    // Taking the first name requires that the checked-out commit has at least one file.
    const std::string file = test::lines_of(clone.git({"ls-files"})).front();
    clone.git({"checkout", "--quiet", "--force", "-b", "apart"});
    clone.write(file, "changed apart on one branch\n" + test::read_file(clone / file));
    clone.git({"commit", "--quiet", "-am", "One side"});
    // `-` goes back to where HEAD was before `apart` was made, so the file is read again below
    // without the first branch's line.
    clone.git({"checkout", "--quiet", "-"});
    // Both sides put a different line at the same place, the top of the file, which git cannot
    // merge by itself.
    clone.write(file, "changed apart on the other\n" + test::read_file(clone / file));
    clone.git({"commit", "--quiet", "-am", "Other side"});
    clone.git_result({"merge", "--quiet", "apart"});
    corpus.add("apart", clone.git({"ls-files", "--stage", "-z", "--", file}));
}

bool read(std::string_view bytes) {
    std::string_view path;
    // The path is what lies between the first tab and the next NUL. Without a NUL the computed
    // length is huge and `substr` cuts it at the end of the input; without a tab the path stays
    // empty.
    if (const std::size_t tab = bytes.find('\t'); tab != std::string_view::npos) {
        path = bytes.substr(tab + 1, bytes.find('\0', tab) - tab - 1);
    }
    const auto entries = conflict::parse_stage_listing(bytes, path);
    const auto* parsed = parsed_or_refused<InvalidConflict>(entries);
    if (parsed == nullptr) {
        return false;
    }
    std::vector<conflict::StageEntry> alone;
    for (const std::string_view record : split_at(bytes, '\0')) {
        const std::size_t tab = record.find('\t');
        // Records of other paths are skipped, but one without a tab goes on to the parser, so it
        // is not passed over silently in a listing that was accepted.
        if (record.empty() || (tab != std::string_view::npos && record.substr(tab + 1) != path)) {
            continue;
        }
        const auto entry = conflict::parse_stage_entry(record);
        const auto* read_alone = parsed_or_refused<InvalidConflict>(entry);
        require(read_alone != nullptr, "a record of the listing that alone is refused");
        alone.push_back(*read_alone);
    }
    // The lists are compared in order and with duplicates, so an entry that is dropped, repeated
    // or moved shows up here.
    require(alone == *parsed, "the listing's entries are not its records' entries");
    for (const conflict::StageEntry& entry : *parsed) {
        require(entry.stage >= 1 && entry.stage <= 3, "a stage that is not 1, 2 or 3");
        require(std::ranges::all_of(entry.oid, [](char c) { return std::isxdigit(c) != 0; }),
                "an object id that is not hexadecimal");
    }
    return true;
}

const TargetRegistration registration({
    .name = "stage_listing",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = " \t"sv,
});

}  // namespace
}  // namespace corvane::fuzz
