/*
 * Runs a session's stash operations on temporary repositories and checks them against what git
 * itself reports. A test builds its state with plain git, opens a session on the same path, acts
 * through the session, then reads the result back with git or from the files. Actions on an
 * existing entry take a position such as stash@{1} together with the hash seen there, so a shifted
 * list is noticed; the hashes come from listed_oids and have to be read before the session acts.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "repository/stash.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::TempRepo;

// A repository with one commit of a.txt and b.txt.
TempRepo committed_repository() {
    TempRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("base");
    return repo;
}

// Returns the stash hashes newest first, in the order of the stash@{n} positions. It cuts git's
// output at newlines and relies on the last line ending in one too: for "h1\nh2\n" start moves 0,
// 3, 6 and the loop stops at the size. With no stash the output is empty and so is the vector.
std::vector<std::string> listed_oids(const TempRepo& repo) {
    const std::string out = repo.git({"stash", "list", "--format=%H"});
    std::vector<std::string> oids;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        oids.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return oids;
}

TEST(Stashes, ListEqualsGitStashList) {
    TempRepo repo = committed_repository();
    repo.write("a.txt", "one\n");
    // The colon in the message matters because git stores this entry as "On main: first: with
    // colon"; the branch has to end at the first colon and the rest has to stay whole.
    repo.git({"stash", "push", "--quiet", "--message", "first: with colon"});
    repo.git({"switch", "--quiet", "--create", "feature/x"});
    repo.write("b.txt", "two\n");
    repo.git({"stash", "push", "--quiet"});

    auto session = open_session(repo.path());
    auto entries = session->stashes();
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].reference, "stash@{0}");
    EXPECT_EQ((*entries)[0].branch, "feature/x");
    // Without --message git writes "WIP on feature/x:", a short hash and the commit subject. The
    // hash isn't known here, so the check is on the subject at the end.
    EXPECT_TRUE((*entries)[0].message.ends_with("base"));
    EXPECT_EQ((*entries)[1].reference, "stash@{1}");
    EXPECT_EQ((*entries)[1].branch, "main");
    EXPECT_EQ((*entries)[1].message, "first: with colon");
    EXPECT_EQ((std::vector<std::string>{(*entries)[0].oid, (*entries)[1].oid}), listed_oids(repo));
}

// The three modes give the entry git itself makes and leave what git leaves.
TEST(Stashes, CreateModesMatchGit) {
    struct Row {
        const char* name;
        StashCreateMode mode;
        bool untracked;
        std::vector<std::string> git_flags;
    };
    const std::vector<Row> rows = {
        {"all", StashCreateMode::all, false, {}},
        {"all with untracked", StashCreateMode::all, true, {"--include-untracked"}},
        {"staged", StashCreateMode::staged, false, {"--staged"}},
        {"unstaged", StashCreateMode::unstaged, false, {"--keep-index"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo ours = committed_repository();
        TempRepo theirs = committed_repository();
        // Both repositories get a staged, an unstaged and an untracked change, so a mode that
        // takes too much or too little shows up in the trees or in what is left.
        for (const TempRepo* repo : {&ours, &theirs}) {
            repo->write("a.txt", "staged\n");
            repo->git({"add", "a.txt"});
            repo->write("b.txt", "unstaged\n");
            repo->write("new.txt", "untracked\n");
        }
        std::vector<std::string> arguments{"stash", "push", "--quiet"};
        arguments.insert(arguments.end(), row.git_flags.begin(), row.git_flags.end());
        arguments.insert(arguments.end(), {"--message", "saved"});
        theirs.git(arguments);

        auto session = open_session(ours.path());
        auto entry = session->create_stash({row.mode, row.untracked, "  saved  "});
        ASSERT_TRUE(entry) << entry.error();
        EXPECT_EQ(entry->message, "saved");
        EXPECT_EQ(entry->oid, listed_oids(ours).front());
        const auto tree_of = [](const TempRepo& repo, const std::string& revision) {
            return repo.git({"rev-parse", revision});
        };
        // Trees are compared, not commits, because a stash commit also hashes its dates and
        // parents. The entry's own tree holds the working files and its second parent the index.
        // Untracked files sit in a third parent, so for them the status comparison below tells
        // whether they were taken.
        EXPECT_EQ(tree_of(ours, "stash@{0}^{tree}"), tree_of(theirs, "stash@{0}^{tree}"));
        EXPECT_EQ(tree_of(ours, "stash@{0}^2^{tree}"), tree_of(theirs, "stash@{0}^2^{tree}"));
        EXPECT_EQ(ours.git({"status", "--porcelain=v1", "-uall"}),
                  theirs.git({"status", "--porcelain=v1", "-uall"}));
    }
}

TEST(Stashes, CreateRefusals) {
    TempRepo repo = committed_repository();
    // The tree stays clean throughout, so the two InvalidStash results also show that a bad
    // request is reported ahead of NothingToStash.
    auto session = open_session(repo.path());
    EXPECT_EQ(session->create_stash({StashCreateMode::all, false, std::nullopt}).error(),
              GitCoreError::NothingToStash{});
    EXPECT_EQ(session->create_stash({StashCreateMode::staged, true, std::nullopt}).error(),
              GitCoreError::InvalidStash{"staged-only stash cannot include untracked files"});
    // The length is given because a string built from the literal alone would end at the NUL and
    // hold just "a".
    EXPECT_EQ(session->create_stash({StashCreateMode::all, false, std::string("a\0b", 3)}).error(),
              GitCoreError::InvalidStash{"stash message cannot contain a NUL byte"});
    EXPECT_TRUE(listed_oids(repo).empty());
}

// Git saves a push of exactly the state the newest entry holds, made within the same second, as
// that same commit: the tree is cleaned though the listing gains no entry. That is a stash, not
// a refusal; a push of nothing still is one.
TEST(Stashes, APushOfTheNewestEntrysStateInTheSameSecondIsAStash) {
    // Fixed dates make the two pushes the same commit however slow the machine is.
    const test::ScopedVariable author_date("GIT_AUTHOR_DATE", "1700000000 +0000");
    // A commit's hash covers both dates as well as tree, parents and message, so both variables
    // have to be in place before the first push and stay set until the session has made its own.
    const test::ScopedVariable committer_date("GIT_COMMITTER_DATE", "1700000000 +0000");
    for (const bool auto_stash : {false, true}) {
        SCOPED_TRACE(auto_stash ? "before a switch" : "create");
        TempRepo repo = committed_repository();
        repo.git({"branch", "topic"});
        repo.write("a.txt", "changed\n");
        repo.write("new.txt", "untracked\n");
        // The text for the switch case has to equal the one stash_and_switch_branch gives its
        // entry; a differing message would change the hash and add a second entry.
        repo.git({"stash", "push", "--quiet", "--include-untracked", "--message",
                  auto_stash ? "Corvane auto-stash before switching to topic" : "saved"});
        // Apply brings the files back and keeps the entry, so the tree again holds exactly what
        // stash@{0} has saved.
        repo.git({"stash", "apply", "--quiet"});
        const std::vector<std::string> first = listed_oids(repo);
        ASSERT_EQ(first.size(), 1u);

        auto session = open_session(repo.path());
        if (auto_stash) {
            auto switched = session->stash_and_switch_branch("topic");
            ASSERT_TRUE(switched) << switched.error();
            EXPECT_EQ(repo.git({"branch", "--show-current"}), "topic\n");
        } else {
            auto entry = session->create_stash({StashCreateMode::all, true, "saved"});
            ASSERT_TRUE(entry) << entry.error();
            EXPECT_EQ(entry->oid, first.front());
        }
        EXPECT_EQ(listed_oids(repo), first);
        EXPECT_EQ(repo.git({"status", "--porcelain=v1", "-uall"}), "");
        EXPECT_EQ(repo.git({"show", "stash@{0}:a.txt"}), "changed\n");
        // Here too the listing gains nothing, but the tree was clean beforehand, so an unchanged
        // listing can't by itself decide between success and NothingToStash.
        EXPECT_EQ(session->create_stash({StashCreateMode::all, true, std::nullopt}).error(),
                  GitCoreError::NothingToStash{});
    }
}

// Two entries; the user saw stash@{1} as the older one.
struct TwoEntries {
    // Initialised before the constructor body, which pushes into it. The two entries touch
    // different files, so either can be applied without the other.
    TempRepo repo = committed_repository();
    std::string older;
    std::string newer;
    TwoEntries() {
        repo.write("a.txt", "older\n");
        repo.git({"stash", "push", "--quiet"});
        repo.write("b.txt", "newer\n");
        repo.git({"stash", "push", "--quiet"});
        newer = listed_oids(repo)[0];
        older = listed_oids(repo)[1];
    }
};

TEST(Stashes, ActionsRefuseAnEntryThatMovedSinceTheUserSawIt) {
    TwoEntries fixture;
    fixture.repo.write("c.txt", "newest\n");
    fixture.repo.git({"stash", "push", "--quiet", "--include-untracked"});
    // The list is now newest, newer, older at positions 0, 1, 2; dropping position 0 below moves
    // newer to 0 and older to 1.
    const std::string newest = listed_oids(fixture.repo)[0];
    auto session = open_session(fixture.repo.path());
    // The user saw stash@{1} as `newer`; another program drops stash@{0}, so stash@{1} now
    // names `older`.
    fixture.repo.git({"stash", "drop", "--quiet", "stash@{0}"});
    const GitCoreError changed =
        GitCoreError::InvalidStash{"stash reference changed; refresh the stash list and try again"};
    // Position 1 exists but holds another commit, so position and hash no longer match, and the
    // refused action has to leave files and list as they are.
    EXPECT_EQ(session->pop_stash("stash@{1}", fixture.newer).error(), changed);
    EXPECT_EQ(session->apply_stash("stash@{1}", fixture.newer).error(), changed);
    EXPECT_EQ(session->drop_stash("stash@{1}", fixture.newer).error(), changed);
    std::string upper = fixture.newer;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Here the position is right and the hash differs in letter case alone: the match is on exact
    // text.
    EXPECT_EQ(session->apply_stash("stash@{0}", upper).error(), changed);
    EXPECT_EQ(listed_oids(fixture.repo), (std::vector<std::string>{fixture.newer, fixture.older}));
    EXPECT_EQ(fixture.repo.read("a.txt"), "a\n");
    EXPECT_EQ(fixture.repo.read("b.txt"), "b\n");
    EXPECT_NE(newest, fixture.newer);

    ASSERT_TRUE(session->pop_stash("stash@{1}", fixture.older));
    EXPECT_EQ(fixture.repo.read("a.txt"), "older\n");
    EXPECT_EQ(listed_oids(fixture.repo), std::vector<std::string>{fixture.newer});
    // An entry that no longer exists at all is stale too, not git's "Needed a single revision".
    EXPECT_EQ(session->apply_stash("stash@{1}", fixture.older).error(), changed);
    EXPECT_EQ(session->drop_stash("stash@{1}", fixture.older).error(), changed);
}

TEST(Stashes, ApplyKeepsAndDropRemovesTheEntrySeen) {
    TwoEntries fixture;
    auto session = open_session(fixture.repo.path());
    ASSERT_TRUE(session->apply_stash("stash@{1}", fixture.older));
    EXPECT_EQ(fixture.repo.read("a.txt"), "older\n");
    EXPECT_EQ(listed_oids(fixture.repo).size(), 2u);
    ASSERT_TRUE(session->drop_stash("stash@{1}", fixture.older));
    EXPECT_EQ(listed_oids(fixture.repo), std::vector<std::string>{fixture.newer});
}

TEST(Stashes, PopWithAConflictKeepsTheEntry) {
    TempRepo repo = committed_repository();
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "push", "--quiet"});
    const std::string oid = listed_oids(repo)[0];
    // Stash and commit both change the single line of a.txt from the same base, so the pop runs
    // into a conflict. Git then exits with an error and keeps the entry, which reaches the caller
    // as a failed command while the markers stay in the file.
    repo.commit_file("a.txt", "committed\n", "clash");

    auto session = open_session(repo.path());
    auto popped = session->pop_stash("stash@{0}", oid);
    ASSERT_FALSE(popped);
    EXPECT_TRUE(popped.error().is<GitCoreError::CommandFailed>()) << popped.error();
    EXPECT_EQ(listed_oids(repo), std::vector<std::string>{oid});
    EXPECT_NE(repo.read("a.txt").find("<<<<<<<"), std::string::npos);
}

TEST(Stashes, BranchFromStash) {
    TwoEntries fixture;
    const std::string base = fixture.repo.head();
    fixture.repo.commit_file("c.txt", "c\n", "later");
    auto session = open_session(fixture.repo.path());
    // The branch starts at the commit the stash was made on, so HEAD goes back from "later" to
    // base; once the changes are applied there, the entry is dropped.
    ASSERT_TRUE(session->branch_from_stash("from-stash", "stash@{1}", fixture.older));
    EXPECT_EQ(fixture.repo.git({"symbolic-ref", "--short", "HEAD"}), "from-stash\n");
    EXPECT_EQ(fixture.repo.head(), base);
    EXPECT_EQ(fixture.repo.read("a.txt"), "older\n");
    EXPECT_EQ(listed_oids(fixture.repo), std::vector<std::string>{fixture.newer});
}

TEST(Stashes, DetailListsTheFilesGitShows) {
    TempRepo repo = committed_repository();
    repo.write("a.txt", "changed\n");
    repo.write("dir/new file.txt", "untracked\n");
    repo.git({"stash", "push", "--quiet", "--include-untracked"});
    const std::string oid = listed_oids(repo)[0];

    auto session = open_session(repo.path());
    // 1 << 20 is a limit of 1048576 bytes, inside the accepted 1 to 104857600; the 0 at the end of
    // the test falls just below that range.
    auto detail = session->stash_detail("stash@{0}", oid, 1 << 20);
    ASSERT_TRUE(detail) << detail.error();
    std::string names;
    for (const StashFile& file : detail->files) {
        names += file.path + "\n";
    }
    const std::string expected =
        repo.git({"stash", "show", "--include-untracked", "--name-only", "--format=", oid});
    EXPECT_EQ(names, expected);
    EXPECT_NE(detail->diff.text.find("b/a.txt"), std::string::npos);
    EXPECT_NE(detail->diff.text.find("b/dir/new file.txt"), std::string::npos);
    EXPECT_EQ(session->stash_detail("stash@{0}", oid, 0).error(),
              GitCoreError::InvalidDiff{"diff byte limit must be between 1 and 104857600"});
}

}  // namespace
}  // namespace corvane::core::repository
