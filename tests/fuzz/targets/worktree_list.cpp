// `git worktree list --porcelain -z`: records of NUL-ended lines, apart at an empty line.
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "repository/worktree.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace worktree = core::worktree;

// Checks the worktree list parser, which needs the current root besides the listing. The paths in
// the samples belong to a temporary repository, so make_corpus saves its root beside them and
// root() reads it back; a repository made in a later run may lie elsewhere, and no sample would
// then be current. The corpus must therefore exist before read is first called.
std::string current_root() {
    return rich_repository().path().string();
}

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("worktrees", printed(rich, {"worktree", "list", "--porcelain", "-z"}));
    test::TempRepo bare(test::TempRepo::Options{.bare = true});
    test::TempRepo seed;
    seed.commit_file("a.txt", "a\n", "Base");
    // The bare repository needs a commit on main before a worktree can check it out.
    seed.git({"push", "--quiet", bare.path().string(), "main"});
    bare.git(
        {"worktree", "add", "--quiet", (bare.path().parent_path() / "checkout").string(), "main"});
    corpus.add("bare", printed(bare, {"worktree", "list", "--porcelain", "-z"}));
    corpus.add_beside("root", current_root());
}

const std::string& root() {
    // Read from disk once, at the first call, and kept for the inputs that follow.
    static const std::string read = test::read_file(corpus_folder() / "beside" / "root");
    return read;
}

// Saves no root of its own, so read compares these paths with the one from make_corpus.
void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    corpus.add("worktrees", printed_in(repository, {"worktree", "list", "--porcelain", "-z"}));
}

bool read(std::string_view bytes) {
    const auto worktrees = worktree::parse_worktree_list(bytes, root());
    const auto* parsed = parsed_or_refused<core::GitCoreError::InvalidRefs>(worktrees);
    if (parsed == nullptr) {
        return false;
    }
    for (const worktree::WorktreeInfo& info : *parsed) {
        require(core::text::is_valid_utf8(info.display_path) &&
                    info.is_lossy_display == !core::text::is_valid_utf8(info.path),
                "a display path that is not UTF-8 or told lossy wrongly");
        require(info.branch.has_value() == info.branch_display.has_value(),
                "a branch without its display name");
        // Equality in both directions: the entry at the root must be marked current, and no other
        // entry may be.
        require(info.is_current == (info.path == root()), "the current worktree told wrongly");
    }
    return true;
}

const TargetRegistration registration({
    .name = "worktree_list",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = " /"sv,
});

}  // namespace
}  // namespace corvane::fuzz
