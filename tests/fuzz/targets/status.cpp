// `git status --porcelain=v2 --branch -z` through the status parser.
#include "changes/status.h"
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace status = core::status;

// Runs the status parser on arbitrary bytes and checks that the changes in its snapshot agree with
// themselves and with each other. The samples share this argument list, extended or prefixed where
// one needs more, and come from repositories in different states: rich, conflicted, without a
// commit, and detached. read stops at a refused input and otherwise walks the changes once, in the
// order the parser left them.
const std::vector<std::string> status_arguments = {"status", "--porcelain=v2", "--branch", "-z",
                                                   "--untracked-files=all"};

// The list is taken by value, so the shared arguments stay as they are.
std::vector<std::string> with(std::vector<std::string> arguments,
                              std::initializer_list<std::string> more) {
    arguments.insert(arguments.end(), more);
    return arguments;
}

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("rich", printed(rich, status_arguments));
    corpus.add("rich-ignored", printed(rich, with(status_arguments, {"--ignored"})));
    // "-c" is an option of git itself and must stand before the subcommand, so the shared
    // arguments are appended to it here.
    std::vector<std::string> copies = {"-c", "status.renames=copies"};
    copies.insert(copies.end(), status_arguments.begin(), status_arguments.end());
    corpus.add("rich-copies", printed(rich, copies));
    corpus.add("conflicted", printed(conflicted_repository(), status_arguments));
    const test::TempRepo empty;
    empty.write("new file.txt", "new\n");
    corpus.add("unborn", printed(empty, status_arguments));
    corpus.add("detached", test::git(rich.path().parent_path() / "detached wt", status_arguments));
}

bool read(std::string_view bytes) {
    const auto parsed = status::parse_status(bytes);
    const auto* snapshot = parsed_or_refused<core::GitCoreError::InvalidStatus>(parsed);
    if (snapshot == nullptr) {
        return false;
    }
    // An upper bound, not an equality: branch headers are records too, and a rename takes two
    // pieces, its new and its old path.
    require(snapshot->files.size() <= split_at(bytes, '\0').size(), "more changes than records");
    std::string previous_key;
    for (const status::FileChange& file : snapshot->files) {
        require(!file.path.empty(), "a change without a path");
        require(core::text::is_valid_utf8(file.display_path), "a display path that is not UTF-8");
        const bool moved = file.kind == status::FileChangeKind::renamed ||
                           file.kind == status::FileChangeKind::copied;
        require(file.original_path.has_value() == moved &&
                    file.original_display_path.has_value() == moved,
                "an original path on a change that did not move, or none on one that did");
        // Written as "another kind, or the right flags", so that other kinds pass untouched.
        require(
            file.kind != status::FileChangeKind::untracked || (file.is_unstaged && !file.is_staged),
            "an untracked file that is staged or not unstaged");
        require(file.kind != status::FileChangeKind::unmerged || file.is_conflicted,
                "an unmerged record that is not conflicted");
        // Order is judged on the lowered display path and ties pass: "A.txt" and "a.txt" share a
        // key and may come either way round. The empty first key sorts before any other.
        std::string key = core::text::to_lower(file.display_path);
        require(previous_key <= key, "changes out of order");
        previous_key = std::move(key);
    }
    return true;
}

const TargetRegistration registration({
    .name = "status",
    .make_corpus = make_corpus,
    .read = read,
    .separators = " #?!.12u"sv,
    .bounded_inputs = 15000,
});

}  // namespace
}  // namespace corvane::fuzz
