/*
 * Builds two git repositories by running real git commands, and prints blame listings of the first
 * as corpus inputs. Each repository is made on first use, kept in a static and handed out by const
 * reference, so all callers read the same one. The build functions are scripts whose order
 * matters: every checkout, reset, stash and merge acts on the state left by the steps above it.
 * Changes that are meant to stay uncommitted therefore come last, where no later commit or stash
 * can take them in.
 */
#include "fuzz/corpus_repositories.h"

#include <filesystem>
#include <memory>

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;

// The repository with the remote and the submodule source it names, kept while it is.
struct RichFixture {
    // Members are destroyed in reverse order, so the repository goes before the two it refers to.
    // The origin is bare because git by default refuses a push to a branch that is checked out at
    // the other end.
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    test::TempRepo library;
    test::TempRepo repository;
};

void fill_rich_repository(const RichFixture& fixture) {
    const test::TempRepo& origin = fixture.origin;
    const test::TempRepo& library = fixture.library;
    library.commit_file("library.txt", "library\n", "Library");
    const test::TempRepo& r = fixture.repository;
    r.git({"remote", "add", "origin", origin.path().string()});
    r.write(".gitignore", "*.log\n");
    r.write("a.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n");
    r.write("dir/b file.txt", "b\n");
    // The sv suffix carries the length. Without it the string would end at the leading zero byte
    // and the file would be empty.
    r.write("binary.bin", std::string("\0\x01\x02\xff\xfe binary"sv));
    r.write("crlf.txt", "first\r\nsecond\r\n");
    r.write("no-newline.txt", "no final line feed");
    r.commit_all("First commit\n\nWith a body that says more.\n");
    for (const std::string& name : awkward_names()) {
        r.write(name, "awkward " + name + "\n");
    }
    r.commit_all("Awkward names \xe9\xe0 and a record marker \x1e in the subject");
    // The -c options set the author for this one commit, and --allow-empty is needed because
    // nothing has changed since the commit above.
    r.git({"-c", "user.name=Jos\xe9 L\xf3pez", "-c", "user.email=jose@example.com", "commit",
           "--quiet", "--allow-empty", "-m", "Author not in UTF-8"});
    r.git({"tag", "v1"});
    r.git({"tag", "-a", "v2", "-m", "Annotated tag\n\nwith a body\x1e and bytes \xff"});

    // The branches change different lines of a.txt, line four on topic and line one on main, so
    // the merge below joins them without a conflict.
    r.git({"checkout", "--quiet", "-b", "topic"});
    r.write("a.txt", "one\ntwo\nthree\nfour changed on topic\nfive\nsix\nseven\neight\n");
    r.git({"mv", "dir/b file.txt", "dir/renamed b.txt"});
    r.write("binary.bin", std::string("\0\x03\x04 changed binary"sv));
    r.commit_all("Topic change");
    r.write("\xf0\x9f\x98\x80 emoji.txt", "\xf0\x9f\x98\x80 smile\n");
    r.commit_all("Emoji file");
    r.checkout("main");
    r.write("a.txt", "one changed on main\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n");
    r.commit_all("Main change");
    r.merge("topic", "Merge topic");
    r.git({"tag", "-a", "v3", "-m", "Tag on the merge"});
    // HEAD is the merge here and ~ follows first parents: HEAD~1 is "Main change" and HEAD~2 is
    // "Author not in UTF-8", where topic split off.
    r.git({"branch", "feature/x", "HEAD~2"});
    r.git({"branch", "caf\xe9-branch", "HEAD~1"});
    r.git({"push", "--quiet", "origin", "main", "topic"});
    // The push above also created origin/main and origin/topic here, and an upstream can only be
    // set to a ref that exists.
    r.git({"branch", "--set-upstream-to=origin/main", "main"});
    // feature/x stands where topic began, so it is behind this upstream by topic's two commits and
    // ahead by none.
    r.git({"branch", "--set-upstream-to=origin/topic", "feature/x"});
    // Ahead of its upstream by one and behind it by one.
    r.git({"reset", "--quiet", "--hard", "HEAD~1"});
    r.commit_file("ahead.txt", "ahead\n", "Ahead of origin");
    r.git({"fetch", "--quiet", "origin"});
    // An upstream that is gone.
    r.git({"push", "--quiet", "origin", "HEAD:refs/heads/gone"});
    r.git({"fetch", "--quiet", "origin"});
    r.git({"branch", "tracking-gone", "HEAD"});
    r.git({"branch", "--set-upstream-to=origin/gone", "tracking-gone"});
    // Deleting the branch through a push removes origin/gone here as well, while the upstream
    // setting of tracking-gone stays and now names a missing ref. The branch had to exist until
    // that setting was made.
    r.git({"push", "--quiet", "origin", "--delete", "gone"});
    r.git({"remote", "add", "mirror", origin.path().string()});
    // A fetch refspec that begins with ^ excludes what it matches, so the mirror remote gets main
    // but not topic, although its URL is the same as origin's.
    r.git({"config", "--add", "remote.mirror.fetch", "^refs/heads/topic"});
    r.git({"fetch", "--quiet", "mirror"});

    // Git does not clone submodules from local paths by default; the option allows it for this
    // command alone.
    r.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
           library.path().string(), "modules/library"});
    r.commit_all("Add a submodule");

    r.write("a.txt", "stashed change\n");
    r.git({"stash", "push", "--quiet", "-m", "First stash"});
    // With --include-untracked git stores this file in a third parent of the stash commit, which
    // the first stash does not have. Each stash also sets the tree back to HEAD, so the second
    // starts from a clean a.txt.
    r.write("untracked-stash.txt", "untracked\n");
    r.write("a.txt", "second stashed change\n");
    r.git({"stash", "push", "--quiet", "--include-untracked", "-m", "Stash \xe9 not UTF-8"});

    const std::filesystem::path worktrees = r.path().parent_path();
    // Git refuses to check out one branch in two worktrees. topic is free because the repository
    // itself is on main; the others detach HEAD or make a new branch.
    r.git({"worktree", "add", "--quiet", (worktrees / "linked").string(), "topic"});
    r.git({"worktree", "add", "--quiet", "--detach", (worktrees / "detached wt").string()});
    r.git({"worktree", "add", "--quiet", "-b", "locked-branch", (worktrees / "locked").string()});
    // The line feed inside the reason makes git quote it in its listing.
    r.git({"worktree", "lock", "--reason", "kept on a\nremovable disk",
           (worktrees / "locked").string()});
    r.git({"worktree", "add", "--quiet", "--detach", (worktrees / "gone").string()});
    // Deleting the folder behind git's back leaves its record in the repository, so git goes on
    // listing a worktree that is not there.
    std::filesystem::remove_all(worktrees / "gone");

    // Nothing below is committed. The add and the mv put their changes into the index, a.txt
    // differs only on disk, and debug.log matches the "*.log" line of .gitignore.
    r.write("a.txt", "unstaged change\n");
    r.write("dir/staged.txt", "staged\n");
    r.git({"add", "dir/staged.txt"});
    r.git({"mv", "crlf.txt", "moved crlf.txt"});
    r.remove("no-newline.txt");
    r.write("untracked \xe9.txt", "untracked\n");
    r.write("debug.log", "ignored\n");
    r.write("untracked dir/inner.txt", "inner\n");
}

// Commits a base, changes the same paths differently on two branches and merges them. The merge is
// neither finished nor aborted, so the index keeps the conflicting versions of each path.
test::TempRepo make_conflicted_repository() {
    test::TempRepo repository;
    const test::TempRepo& r = repository;
    r.write("both-modified.txt", "base\n");
    r.write("deleted-by-them.txt", "base\n");
    r.write("deleted-by-us.txt", "base\n");
    r.write("both-deleted.txt", "base\n");
    r.write("clean.txt", "base\n");
    r.commit_all("Base");
    r.git({"checkout", "--quiet", "-b", "theirs"});
    r.write("both-modified.txt", "theirs\n");
    r.remove("deleted-by-them.txt");
    r.write("deleted-by-us.txt", "theirs\n");
    r.git({"mv", "both-deleted.txt", "renamed-theirs.txt"});
    r.write("both-added.txt", "theirs\n");
    r.write("added-by-them/file.txt", "theirs\n");
    r.commit_all("Theirs");
    r.checkout("main");
    r.write("both-modified.txt", "ours\n");
    r.write("deleted-by-them.txt", "ours\n");
    r.remove("deleted-by-us.txt");
    // Both sides rename this file, each to another name, so the old name ends up deleted on both
    // sides and each new name is added by one side.
    r.git({"mv", "both-deleted.txt", "renamed-ours.txt"});
    r.write("both-added.txt", "ours\n");
    // One path cannot be a file and a folder at once, so this conflicts although the two sides
    // never edited the same file.
    r.write("added-by-them", "ours, a file where theirs has a folder\n");
    r.commit_all("Ours");
    r.merge("theirs", "Merge theirs");
    r.write("untracked.txt", "untracked\n");
    return repository;
}

}  // namespace

// These names test quoting and argument order: git prints the one with a tab as "tab\tname.txt" in
// quotes unless told to end names with NUL, and "-dash.txt" reads as an option unless "--" stands
// before it.
const std::vector<std::string>& awkward_names() {
    static const std::vector<std::string> names = {
        "with space.txt",
        "tab\tname.txt",
        "line\nfeed.txt",
        "quote\"name.txt",
        "back\\slash.txt",
        "caf\xe9 latin1.txt",
        "\xc3\xa9t\xc3\xa9.txt",
        "\xf0\x9f\x8c\x8d globe.txt",
        "-dash.txt",
    };
    return names;
}

// Only the repository is handed out, but the static holds the whole fixture, so its remote and
// submodule source stay on disk as long as it does.
const test::TempRepo& rich_repository() {
    static const std::unique_ptr<RichFixture> fixture = [] {
        auto made = std::make_unique<RichFixture>();
        fill_rich_repository(*made);
        return made;
    }();
    return fixture->repository;
}

const test::TempRepo& conflicted_repository() {
    static const test::TempRepo repository = make_conflicted_repository();
    return repository;
}

void add_blames(const CorpusWriter& corpus, std::string_view format) {
    // The fixed options keep the listing independent of git settings for text conversion, root
    // commits and the diff algorithm.
    const auto blame_of = [format](std::initializer_list<std::string> more) {
        std::vector<std::string> arguments = {"blame", std::string(format), "--no-textconv",
                                              "--root", "--diff-algorithm=myers"};
        arguments.insert(arguments.end(), more);
        return printed(rich_repository(), arguments);
    };
    corpus.add("merged-file", blame_of({"HEAD", "--", "a.txt"}));
    // main was reset to before the merge, so HEAD still has "dir/b file.txt"; the renamed file has
    // to be blamed on topic.
    corpus.add("renamed-file", blame_of({"topic", "--", "dir/renamed b.txt"}));
    corpus.add("quoted-name", blame_of({"HEAD", "--", "tab\tname.txt"}));
    // Without a revision git blames the file on disk, and its uncommitted line gets an all-zero
    // commit id.
    corpus.add("working-file", blame_of({"--", "a.txt"}));
}

std::string printed(const test::TempRepo& repository, const std::vector<std::string>& arguments) {
    return repository.git(arguments);
}

std::string printed_in(const std::filesystem::path& repository,
                       const std::vector<std::string>& arguments) {
    return test::git(repository, arguments);
}

}  // namespace corvane::fuzz
