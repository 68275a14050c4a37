/*
 * Runs branch, tag, stash and remote operations through a session and checks their effect with
 * plain git in a temporary repository. Operations on listed things take names and object IDs from
 * the records the session returned, so the tests cover both the round trip and the refusal when an
 * ID is out of date. Work on a remote runs under an ID from beginSync, whose progress is read
 * afterwards. Several tests use names that are not UTF-8, where the raw bytes go back to git and
 * the display name is for showing. The last test sends malformed arguments to the exported C
 * functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "binding_values.h"
#include "bindings/app_generated.h"
#include "failure_of.h"
#include "lift_failure.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

// Holds a repository with one commit and a session on it. The order of the members matters: the
// session is opened from the path of m_repo, so m_repo must be declared first, and it is also
// destroyed last.
class BindingsReferences : public testing::Test {
  protected:
    // This body runs after the member initializers, so the session is already open when the first
    // commit is made and has to see it without being opened again.
    BindingsReferences() { m_first = m_repo.commit_file("a.txt", "a\n", "first"); }

    // Returns the names in the order of the listing; a caller that expects more than one sorts
    // them first.
    std::vector<std::string> branch_names() {
        std::vector<std::string> names;
        for (const BranchInfo& branch : m_session->localBranches()) {
            names.push_back(branch.displayName);
        }
        return names;
    }

    test::TempRepo m_repo;
    std::string m_first;
    std::shared_ptr<RepositorySession> m_session =
        RepositorySession::open(m_repo.path().string(), std::nullopt);
};

TEST_F(BindingsReferences, CreatesRenamesSwitchesAndDeletesBranches) {
    // Without a start point the branch begins at HEAD, and without checkout HEAD stays on main.
    m_session->createBranch("side", std::nullopt, false, false);
    EXPECT_EQ(m_repo.rev_parse("side"), m_first);
    EXPECT_EQ(m_repo.git({"symbolic-ref", "--short", "HEAD"}), "main\n");
    std::vector<std::string> names = branch_names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"main", "side"}));

    m_session->renameBranch(bytes("side"), "feature");
    m_session->switchBranch(bytes("feature"), false);
    // The commit is made by plain git behind the session's back, so the listing below must read
    // the new tip and not one remembered from before.
    std::string ahead = m_repo.commit_file("b.txt", "b\n", "on feature");
    m_session->switchBranch(bytes("main"), false);
    std::map<std::string, BranchInfo> branches;
    for (BranchInfo& branch : m_session->localBranches()) {
        branches[branch.displayName] = branch;
    }
    // The size is asserted first because operator[] would quietly add an empty record for a
    // missing name.
    ASSERT_EQ(branches.size(), 2u);
    EXPECT_EQ(branches["feature"].oid, ahead);
    EXPECT_FALSE(branches["feature"].isHead);
    EXPECT_FALSE(branches["feature"].isMerged);
    EXPECT_TRUE(branches["main"].isHead);

    // feature has a commit that main lacks, so a deletion without force is refused and the branch
    // stays at its tip. The same call with force removes it.
    GitError unmerged = failure_of([&] { m_session->deleteBranch(bytes("feature"), false); });
    EXPECT_EQ(unmerged.code, GitErrorCode::commandFailed) << unmerged.message;
    EXPECT_EQ(m_repo.rev_parse("feature"), ahead);
    m_session->deleteBranch(bytes("feature"), true);
    EXPECT_EQ(branch_names(), std::vector<std::string>{"main"});

    // The start point travels as bytes, here the text of an object ID. With checkout set, HEAD
    // moves to the new branch.
    m_session->createBranch("next", bytes(m_first), true, false);
    EXPECT_EQ(m_repo.git({"symbolic-ref", "--short", "HEAD"}), "next\n");
}

TEST_F(BindingsReferences, SwitchesCarryingLocalChangesInAStash) {
    m_repo.create_branch("other");
    m_repo.write("a.txt", "changed\n");
    // The change is left behind in the stash: the branch switches and a.txt is back to its
    // committed text.
    m_session->stashAndSwitchBranch(bytes("other"));
    EXPECT_EQ(m_repo.git({"symbolic-ref", "--short", "HEAD"}), "other\n");
    EXPECT_EQ(m_repo.read("a.txt"), "a\n");
    std::vector<StashEntry> entries = m_session->stashes();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message.find("Corvane auto-stash before switching to other") !=
                  std::string::npos,
              true)
        << entries[0].message;

    // This change takes the other way: it is stashed, the branch switches and the change is put
    // back. Its own entry is gone afterwards, so the single stash left is the one from the first
    // switch.
    m_repo.write("a.txt", "carried\n");
    m_session->autoStashSwitchAndReapply(bytes("main"));
    EXPECT_EQ(m_repo.git({"symbolic-ref", "--short", "HEAD"}), "main\n");
    EXPECT_EQ(m_repo.read("a.txt"), "carried\n");
    EXPECT_EQ(m_session->stashes().size(), 1u);
}

TEST_F(BindingsReferences, TagOperationsRefuseAnIdTheTagNoLongerHas) {
    TagInfo tag = m_session->createTag(TagCreateOptions{.name = "v1",
                                                        .targetOid = std::nullopt,
                                                        .kind = TagKind::annotated,
                                                        .message = "first release"});
    EXPECT_EQ(tag.kind, TagKind::annotated);
    // An annotated tag is an object of its own. The record's oid is that object, while targetOid
    // is the commit it points to, so the two differ.
    EXPECT_EQ(tag.targetOid, m_first);
    EXPECT_EQ(tag.oid, m_repo.rev_parse("refs/tags/v1"));
    EXPECT_EQ(m_session->tags(), std::vector<TagInfo>{tag});
    EXPECT_EQ(tag.name, (std::vector<std::uint8_t>{'v', '1'}));
    EXPECT_EQ(tag.displayName, "v1");

    // Dropping the first digit makes the ID one too short, so it fails the format check before any
    // comparison with the reference.
    GitError short_id = failure_of([&] { m_session->deleteLocalTag(tag.name, tag.oid.substr(1)); });
    EXPECT_EQ(short_id.message, "tag object ID has an invalid format");
    // The commit's ID is well formed and does exist, but the tag reference holds the ID of the tag
    // object. It therefore stands for an ID the tag no longer has, and checkout refuses it with
    // the same message.
    GitError stale = failure_of([&] { m_session->deleteLocalTag(tag.name, m_first); });
    EXPECT_EQ(stale.message, "tag reference changed; refresh the tag list and try again");
    EXPECT_EQ(failure_of([&] { m_session->checkoutTag(tag.name, m_first, false); }).message,
              stale.message);
    EXPECT_EQ(m_repo.rev_parse("refs/tags/v1"), tag.oid);

    // A second commit moves main on, so checking out the tag has to bring HEAD back to the first
    // one.
    m_repo.commit_file("b.txt", "b\n", "second");
    m_session->checkoutTag(tag.name, tag.oid, false);
    EXPECT_EQ(m_repo.head(), m_first);
    // symbolic-ref fails when HEAD names no branch, which shows that the checkout detached it.
    EXPECT_NE(m_repo.git_result({"symbolic-ref", "-q", "HEAD"}).exit_code, 0);
    m_session->deleteLocalTag(tag.name, tag.oid);
    EXPECT_TRUE(m_session->tags().empty());
}

// A name that is not UTF-8 goes back to git as the listing's bytes.
TEST_F(BindingsReferences, TagNamedWithBytesThatAreNotUtf8IsDeletedByItsRecord) {
    m_repo.git({"tag", "v\xff"});
    const std::vector<TagInfo> tags = m_session->tags();
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, (std::vector<std::uint8_t>{'v', 0xff}));
    // The display name spells the byte out as a backslash, an x and two hex digits, so it is a
    // different string from the name. Passing it back to git would miss the tag.
    EXPECT_EQ(tags[0].displayName, "v\\xFF");
    m_session->deleteLocalTag(tags[0].name, tags[0].oid);
    EXPECT_EQ(m_repo.git({"tag", "--list"}), "");
}

TEST_F(BindingsReferences, RemoteTagAndBranchOperationsRunUnderAPushId) {
    test::TempRepo bare(test::TempRepo::Options{.bare = true});
    m_repo.git({"remote", "add", "origin", bare.path().string()});
    // The same commit is pushed under two names so that "gone" can be deleted from the remote
    // while main stays.
    m_repo.git({"push", "--quiet", "origin", "main", "main:gone"});
    m_repo.git({"tag", "v1"});
    const std::vector<std::uint8_t> v1 = {'v', '1'};

    // An ID begun for a fetch may not be used for a push. The refused call also ends the operation
    // as failed, so the next step begins a new one.
    std::uint64_t fetch_id = m_session->beginSync(SyncOperationKind::fetch);
    GitError wrong_kind =
        failure_of([&] { m_session->pushTag(fetch_id, v1, m_first, bytes("origin")); });
    EXPECT_EQ(wrong_kind.code, GitErrorCode::staleSyncOperation);
    EXPECT_EQ(m_session->syncProgress(fetch_id).status, SyncOperationStatus::failed);

    std::uint64_t push_id = m_session->beginSync(SyncOperationKind::push);
    m_session->pushTag(push_id, v1, m_first, bytes("origin"));
    EXPECT_EQ(m_session->syncProgress(push_id).status, SyncOperationStatus::succeeded);
    EXPECT_EQ(bare.rev_parse("refs/tags/v1"), m_first);

    std::uint64_t delete_id = m_session->beginSync(SyncOperationKind::push);
    // Forty ones form a well-formed ID that the remote branch does not have. The deletion must
    // fail on that difference and leave the branch where it was.
    GitError moved = failure_of([&] {
        m_session->deleteRemoteBranch(delete_id, bytes("gone"), std::string(40, '1'),
                                      bytes("origin"), std::nullopt);
    });
    EXPECT_EQ(m_session->syncProgress(delete_id).status, SyncOperationStatus::failed)
        << moved.message;
    EXPECT_EQ(bare.rev_parse("refs/heads/gone"), m_first);

    // The earlier operation has ended as failed, so the deletion with the right ID runs under a
    // new one.
    delete_id = m_session->beginSync(SyncOperationKind::push);
    m_session->deleteRemoteBranch(delete_id, bytes("gone"), m_first, bytes("origin"), std::nullopt);
    // With --verify and -q, rev-parse exits non-zero without a message when the reference is gone.
    EXPECT_NE(bare.git_result({"rev-parse", "--verify", "-q", "refs/heads/gone"}).exit_code, 0);

    std::uint64_t tag_id = m_session->beginSync(SyncOperationKind::push);
    m_session->deleteRemoteTag(tag_id, v1, m_first, bytes("origin"));
    EXPECT_NE(bare.git_result({"rev-parse", "--verify", "-q", "refs/tags/v1"}).exit_code, 0);
}

// Branch names are git's bytes from the listing back to git: each operation on a branch whose
// name is not UTF-8 leaves what plain git leaves doing the same in a twin repository.
TEST_F(BindingsReferences, ABranchNamedWithAByteThatIsNotUtf8IsUsedByItsBytes) {
    const std::string odd = "nonutf8-\xFF";
    const std::string other = "other-\xFE";
    const std::string second = m_repo.commit_file("b.txt", "b\n", "second");
    m_repo.git({"branch", odd, m_first});
    m_repo.git({"branch", other});
    test::TempRepo twin;
    // Copies every reference, so the twin starts with the same branches. Git normally refuses to
    // fetch into the branch that is checked out, hence --update-head-ok; the reset then brings the
    // twin's index and files into line with the replaced main.
    twin.git({"fetch", "--quiet", "--update-head-ok", m_repo.path().string(), "+refs/*:refs/*"});
    twin.git({"reset", "--quiet", "--hard", "main"});
    // The state compared is each branch with its commit, followed by the branch HEAD names. Files
    // and worktrees are not part of it.
    const auto state = [](const test::TempRepo& repo) {
        return repo.git({"for-each-ref", "--format=%(refname) %(objectname)", "refs/heads"}) +
               repo.git({"symbolic-ref", "HEAD"});
    };
    // Finds a branch by its raw name, not its display name. If there is none it records a failure
    // and returns an empty record, so the test goes on with failing checks.
    const auto listed = [&](const std::string& name) {
        for (const BranchInfo& branch : m_session->localBranches()) {
            if (branch.name == bytes(name)) {
                return branch;
            }
        }
        ADD_FAILURE() << "not listed: " << name;
        return BranchInfo{};
    };

    const BranchInfo branch = listed(odd);
    EXPECT_EQ(branch.reference, bytes("refs/heads/" + odd));
    EXPECT_EQ(branch.displayName, "nonutf8-\\xFF");
    EXPECT_EQ(branch.fullName, "refs/heads/nonutf8-\\xFF");

    // Its history, as the sidebar asks for it.
    HistoryQuery query{.text = "",
                       .field = HistorySearchField::all,
                       .path = std::nullopt,
                       .pathFilter = std::nullopt,
                       .refName = branch.reference,
                       .sinceTimestamp = std::nullopt,
                       .untilTimestamp = std::nullopt,
                       .allBranches = false,
                       .collapsedMergeOids = {}};
    // Each ID gets a newline so that the joined text equals the output of git log as it stands.
    std::string shown;
    for (const CommitSummary& commit : m_session->historyPageFiltered(10, true, query).commits) {
        shown += commit.oid + "\n";
    }
    EXPECT_EQ(shown, m_repo.git({"log", "--format=%H", "refs/heads/" + odd}));

    m_session->switchBranch(branch.name, false);
    // Every step that changes branches or HEAD is repeated in the twin, or the two states could
    // not be compared.
    twin.git({"switch", "--quiet", odd});
    EXPECT_EQ(state(m_repo), state(twin));
    const SyncConfiguration sync = m_session->syncConfiguration();
    EXPECT_EQ(sync.currentBranch, bytes(odd));
    EXPECT_EQ(sync.currentBranchDisplayName, "nonutf8-\\xFF");

    // Merging and rebasing onto it, and a worktree started from it.
    m_session->switchBranch(bytes("main"), false);
    twin.git({"switch", "--quiet", "main"});
    // The odd branch is at the first commit, an ancestor of main. Merging it and rebasing onto it
    // therefore have nothing to do and HEAD stays at the second commit, but both calls still have
    // to resolve the name.
    m_session->mergeIntoHead(branch.reference);
    m_session->rebaseOnto(branch.reference);
    EXPECT_EQ(m_repo.head(), second);
    test::TempDir place("corvane-odd-worktree");
    const WorktreeInfo worktree =
        m_session->createWorktree(WorktreeCreateOptions{.path = (place / "linked").string(),
                                                        .startPoint = branch.reference,
                                                        .newBranch = "linked",
                                                        .detach = false,
                                                        .track = false});
    // The twin makes the branch without a worktree, as the state holds references alone. Removing
    // the worktree below leaves its branch, so "linked" remains on both sides.
    twin.git({"branch", "linked", "refs/heads/" + odd});
    EXPECT_EQ(test::git(place / "linked", {"rev-parse", "HEAD"}), m_first + "\n");
    m_session->removeWorktree(worktree.path, worktree.headOid, false);

    m_session->renameBranch(listed(other).name, "renamed");
    twin.git({"branch", "--move", other, "renamed"});
    // No force is needed, because the branch's commit is already contained in main, the current
    // branch.
    m_session->deleteBranch(branch.name, false);
    twin.git({"branch", "--delete", odd});
    EXPECT_EQ(state(m_repo), state(twin));
    // Git puts two spaces before a branch that is not checked out, and the test counts on them.
    EXPECT_EQ(m_repo.git({"branch", "--list", "renamed"}), "  renamed\n");
}

// The remote-tracking branches of a remote whose name is not UTF-8 are listed, fast-forwarded
// to and deleted on the remote by their bytes.
TEST_F(BindingsReferences, RemoteBranchesOfARemoteNamedWithAByteThatIsNotUtf8AreUsedByTheirBytes) {
    // The hex escape ends at the "o", which is not a hex digit. A letter from a to f there would
    // have been read as part of the escape.
    const std::string remote = "rem\xFFote";
    test::TempRepo bare(test::TempRepo::Options{.bare = true});
    // Created before the next commit, so this branch stays one commit behind main and can be
    // fast-forwarded later. Its upstream is main at first and is changed to the remote's main once
    // that has been pushed and fetched.
    m_repo.git({"branch", "--track", "side-\xFE", "main"});
    m_repo.git({"remote", "add", remote, bare.path().string()});
    const std::string ahead = m_repo.commit_file("b.txt", "b\n", "ahead");
    m_repo.git({"push", "--quiet", remote, "main", "main:gone"});
    m_repo.git({"fetch", "--quiet", remote});
    m_repo.git({"branch", "--set-upstream-to", remote + "/main", "side-\xFE"});

    std::vector<RemoteBranchInfo> listed = m_session->remoteBranches();
    // Keeps the branches of this remote alone. The checks below rely on the order of the listing,
    // with "gone" before "main".
    std::erase_if(listed,
                  [&](const RemoteBranchInfo& branch) { return branch.remote != bytes(remote); });
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].reference, bytes("refs/remotes/" + remote + "/gone"));
    EXPECT_EQ(listed[0].name, bytes("gone"));
    EXPECT_EQ(listed[0].remoteDisplayName, "rem\\xFFote");
    EXPECT_EQ(listed[0].fullName, "refs/remotes/rem\\xFFote/gone");
    EXPECT_EQ(listed[1].name, bytes("main"));

    // A branch started from one, tracking it.
    m_session->createBranch("tracked", listed[1].reference, false, true);
    // Reading the setting back from git shows that the remote's raw name was stored, not its
    // escaped form.
    EXPECT_EQ(m_repo.git({"config", "--get", "branch.tracked.remote"}), remote + "\n");
    EXPECT_EQ(m_repo.rev_parse("tracked"), ahead);

    BranchInfo side;
    for (const BranchInfo& branch : m_session->localBranches()) {
        if (branch.name == bytes("side-\xFE")) {
            side = branch;
        }
    }
    EXPECT_EQ(side.upstream, bytes(remote + "/main"));
    EXPECT_EQ(side.upstreamDisplayName, "rem\\xFFote/main");
    // The branch is moved without being checked out, as HEAD is on main. Its name and the commit
    // it was last seen at both come from the listed record, and it goes from the first commit to
    // the one on the remote.
    std::uint64_t id = m_session->beginSync(SyncOperationKind::fetch);
    m_session->fastForwardBranch(id, side.name, side.oid);
    EXPECT_EQ(m_session->syncProgress(id).status, SyncOperationStatus::succeeded);
    EXPECT_EQ(m_repo.rev_parse("side-\xFE"), ahead);

    id = m_session->beginSync(SyncOperationKind::push);
    // Name, expected commit and remote are all taken from the listed record, so no text is built
    // or decoded on the way.
    m_session->deleteRemoteBranch(id, listed[0].name, listed[0].oid, listed[0].remote,
                                  std::nullopt);
    EXPECT_EQ(m_session->syncProgress(id).status, SyncOperationStatus::succeeded);
    EXPECT_EQ(bare.git({"for-each-ref", "--format=%(refname)", "refs/heads"}), "refs/heads/main\n");
}

// A pull from and a push to an upstream whose branch name is not UTF-8 name it by the bytes
// the sync configuration read.
TEST_F(BindingsReferences, PullAndPushNameAnUpstreamBranchThatIsNotUtf8ByItsBytes) {
    const std::string remote = "rem\xFFote";
    const std::string upstream = "up-\xFD";
    test::TempRepo bare(test::TempRepo::Options{.bare = true});
    // The branch starts at the first commit, before main moves on, which leaves the pull below
    // exactly one commit to bring in.
    m_repo.git({"branch", "side-\xFE", m_first});
    const std::string ahead = m_repo.commit_file("b.txt", "b\n", "ahead");
    m_repo.git({"remote", "add", remote, bare.path().string()});
    m_repo.git({"push", "--quiet", remote, "main:refs/heads/" + upstream});
    m_repo.git({"fetch", "--quiet", remote});
    m_repo.git({"branch", "--set-upstream-to", remote + "/" + upstream, "side-\xFE"});
    // The sync configuration describes the branch that is checked out, so the switch has to come
    // before it is read.
    m_repo.git({"switch", "--quiet", "side-\xFE"});

    const SyncConfiguration sync = m_session->syncConfiguration();
    EXPECT_EQ(sync.currentBranch, bytes("side-\xFE"));
    EXPECT_EQ(sync.upstreamRemote, bytes(remote));
    EXPECT_EQ(sync.upstreamBranch, bytes(upstream));
    EXPECT_EQ(sync.upstreamBranchDisplayName, "up-\\xFD");
    // Both values are dereferenced below, so the test must stop here if either one is missing.
    ASSERT_TRUE(sync.upstreamRemote && sync.upstreamBranch);

    std::uint64_t id = m_session->beginSync(SyncOperationKind::pull);
    // The branch has no commits of its own yet, so fast-forward alone is enough and HEAD lands on
    // the remote's commit.
    m_session->pull(id, PullOptions{.remote = *sync.upstreamRemote,
                                    .branch = *sync.upstreamBranch,
                                    .strategy = PullStrategy::fastForwardOnly});
    EXPECT_EQ(m_session->syncProgress(id).status, SyncOperationStatus::succeeded);
    EXPECT_EQ(m_repo.head(), ahead);

    // A new commit on top of the pulled one makes the push a plain fast-forward, so it needs
    // neither force nor an expected remote ID.
    const std::string mine = m_repo.commit_file("c.txt", "c\n", "mine");
    id = m_session->beginSync(SyncOperationKind::push);
    m_session->push(id, PushOptions{.remote = *sync.upstreamRemote,
                                    .sourceBranch = sync.currentBranch,
                                    .destinationBranch = *sync.upstreamBranch,
                                    .setUpstream = false,
                                    .pushTags = false,
                                    .forceWithLease = false,
                                    .expectedRemoteOid = std::nullopt});
    EXPECT_EQ(m_session->syncProgress(id).status, SyncOperationStatus::succeeded);
    EXPECT_EQ(bare.rev_parse("refs/heads/" + upstream), mine);
}

// A position such as stash@{0} names another entry as soon as a stash is added or dropped.
// Operations on an existing stash therefore take the position together with the object ID, and the
// test checks that a pair that no longer matches is refused.
TEST_F(BindingsReferences, StashesAreNamedByTheIdTheUserSaw) {
    m_repo.write("a.txt", "one\n");
    StashEntry first = m_session->createStash(StashCreateOptions{
        .mode = StashCreateMode::all, .includeUntracked = false, .message = "one"});
    EXPECT_EQ(first.reference, "stash@{0}");
    EXPECT_EQ(first.oid, m_repo.rev_parse("stash@{0}"));
    EXPECT_EQ(m_repo.read("a.txt"), "a\n");
    // The first stash has left the files clean, so there is nothing to save, and this is reported
    // with a code of its own.
    EXPECT_EQ(
        failure_of([&] {
            m_session->createStash(StashCreateOptions{
                .mode = StashCreateMode::all, .includeUntracked = true, .message = std::nullopt});
        }).code,
        GitErrorCode::nothingToStash);

    m_repo.write("a.txt", "two\n");
    m_repo.write("new.txt", "untracked\n");
    StashEntry second = m_session->createStash(StashCreateOptions{
        .mode = StashCreateMode::all, .includeUntracked = true, .message = "two"});
    ASSERT_EQ(m_session->stashes().size(), 2u);

    // The list the user saw had `first` at stash@{0}; it is stash@{1} now.
    const std::string stale = "stash reference changed; refresh the stash list and try again";
    // The position is valid but now holds the second stash. Without the ID check, drop would
    // delete the wrong entry, and pop and apply would restore the wrong changes.
    EXPECT_EQ(failure_of([&] { m_session->dropStash("stash@{0}", first.oid); }).message, stale);
    EXPECT_EQ(failure_of([&] { m_session->popStash("stash@{0}", first.oid); }).message, stale);
    EXPECT_EQ(failure_of([&] { m_session->applyStash("stash@{0}", first.oid); }).message, stale);
    // "abc" is too short to be an object ID, so it is refused for its format and not as out of
    // date.
    EXPECT_EQ(failure_of([&] { m_session->stashDetail("stash@{0}", "abc", 1 << 20); }).message,
              "stash object ID has an invalid format");
    EXPECT_EQ(m_session->stashes().size(), 2u);
    EXPECT_EQ(m_repo.read("a.txt"), "a\n");

    StashDetail detail = m_session->stashDetail("stash@{0}", second.oid, 1 << 20);
    std::vector<std::string> paths;
    for (const StashFile& file : detail.files) {
        paths.push_back(file.displayPath);
    }
    // The untracked file is listed beside the changed one, since the stash was made with
    // includeUntracked.
    EXPECT_EQ(paths, (std::vector<std::string>{"a.txt", "new.txt"}));

    // With the right position the ID matches. Apply restores the change but keeps the entry, so
    // there are still two.
    m_session->applyStash("stash@{1}", first.oid);
    EXPECT_EQ(m_repo.read("a.txt"), "one\n");
    EXPECT_EQ(m_session->stashes().size(), 2u);
    // Undoes the applied change. Otherwise a.txt would still hold "one" when the other stash is
    // restored over it below.
    m_repo.git({"checkout", "--", "a.txt"});
    m_session->dropStash("stash@{1}", first.oid);
    ASSERT_EQ(m_session->stashes().size(), 1u);
    EXPECT_EQ(m_session->stashes()[0].oid, second.oid);

    // Starts a branch from the stash, switches to it, restores the changed and the untracked file,
    // and drops the entry.
    m_session->branchFromStash("from-stash", "stash@{0}", second.oid);
    EXPECT_EQ(m_repo.git({"symbolic-ref", "--short", "HEAD"}), "from-stash\n");
    EXPECT_EQ(m_repo.read("a.txt"), "two\n");
    EXPECT_EQ(m_repo.read("new.txt"), "untracked\n");
    EXPECT_TRUE(m_session->stashes().empty());

    m_repo.write("a.txt", "three\n");
    StashEntry third = m_session->createStash(StashCreateOptions{
        .mode = StashCreateMode::unstaged, .includeUntracked = false, .message = std::nullopt});
    // The position and ID from the record that createStash returned can be used directly as long
    // as no other stash is made in between. Unlike apply, pop removes the entry.
    m_session->popStash(third.reference, third.oid);
    EXPECT_EQ(m_repo.read("a.txt"), "three\n");
    EXPECT_TRUE(m_session->stashes().empty());
}

TEST_F(BindingsReferences, MalformedArgumentsAreRefusedNamingThem) {
    // These two records are valid in themselves; the extra byte that with_junk appends is what
    // gets them refused. The rows capture them by reference, so they must stay alive until the
    // loop has run.
    TagCreateOptions tag{.name = "v1",
                         .targetOid = std::nullopt,
                         .kind = TagKind::lightweight,
                         .message = std::nullopt};
    StashCreateOptions stash{
        .mode = StashCreateMode::all, .includeUntracked = false, .message = std::nullopt};
    // Each row spoils one argument and keeps the others well formed, so the message can name that
    // one alone. Flags are passed as 2, which is neither false nor true. The first row's
    // start_point buffer holds 2, while the next two rows pass 0 there, which is accepted as an
    // absent value, so that their flag is what fails.
    const LiftFailureRow rows[] = {
        {"start_point",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_create_branch(handle, text_buffer("b"),
                                                                   bytes_buffer({2}), 0, 0, status);
         }},
        {"checkout",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_create_branch(handle, text_buffer("b"),
                                                                   bytes_buffer({0}), 2, 0, status);
         }},
        {"track",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_create_branch(handle, text_buffer("b"),
                                                                   bytes_buffer({0}), 0, 2, status);
         }},
        {"force",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_delete_branch(
                 handle, FfiConverterData::lower(bytes("main")), 2, status);
         }},
        {"local_branch",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_delete_remote_branch(
                 handle, 1, FfiConverterData::lower(bytes("b")), text_buffer(std::string(40, '0')),
                 FfiConverterData::lower(bytes("origin")), bytes_buffer({3}), status);
         }},
        {"discard_changes",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_switch_branch(
                 handle, FfiConverterData::lower(bytes("main")), 2, status);
         }},
        {"discard_changes",
         [](std::uint64_t handle, CoreCallStatus* status) {
             // The same argument name belongs to a different function here, so both functions are
             // tested.
             corvane_ffi_fn_method_repositorysession_checkout_tag(
                 handle, FfiConverterData::lower({'v', '1'}), text_buffer(std::string(40, '0')), 2,
                 status);
         }},
        {"options",
         [&](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_create_tag(
                 handle, with_junk<FfiConverterTypeTagCreateOptions>(tag), status);
         }},
        {"options",
         [&](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_create_stash(
                 handle, with_junk<FfiConverterTypeStashCreateOptions>(stash), status);
         }},
    };
    // An uncommitted change gives a wrongly accepted stash call something to take, which the
    // checks after the loop would notice.
    m_repo.write("a.txt", "changed\n");
    for (const LiftFailureRow& row : rows) {
        SCOPED_TRACE(row.argument);
        // A call that was not refused yields an empty message, in which the prefix is not found,
        // so the row fails.
        EXPECT_EQ(frame_refusal(*m_session, row)
                      .rfind(std::string("Failed to convert arg '") + row.argument + "':", 0),
                  0u);
    }
    // None of the calls reached the core.
    EXPECT_EQ(branch_names(), std::vector<std::string>{"main"});
    // No tag and no stash may have appeared, and a.txt must still hold the uncommitted text.
    EXPECT_TRUE(m_session->tags().empty());
    EXPECT_TRUE(m_session->stashes().empty());
    EXPECT_EQ(m_repo.read("a.txt"), "changed\n");
}

}  // namespace
}  // namespace corvane::bindings
