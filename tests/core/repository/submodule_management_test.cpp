/*
 * Runs submodule listing and comparison on real repositories in temporary directories and takes
 * many expected values from git itself, so a difference from git's own answer shows as a failure.
 * A session lists the submodules, or hands out a query bound to one path and URL. The query's
 * details() compares two commits out of three: the one in the parent's HEAD, the one in its index
 * and the one checked out. Several tests change the disk between two calls on the same session or
 * query, so results must be read anew each time.
 */
#include "repository/submodule_management.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/session_support.h"
#include "core/submodule_fixture.h"
#include "repository/repository.h"

namespace corvane::core::repository::submodule_management {
namespace {

namespace fs = std::filesystem;
using test::SubmoduleFixture;
using test::without_line_end;

// Neither the path nor the URL has to match a declared submodule at this point:
// RefusesAChangedSelection gets a query for an unknown path and sees the error only from
// details(). The local session handle ends with this function, so the tests go on using the query
// without holding a session themselves.
std::shared_ptr<SubmoduleQuery> details_query(const fs::path& root, const std::string& path,
                                              const std::string& url) {
    auto session = test::open_session(root);
    auto query = session->submodule_query(path, url);
    EXPECT_TRUE(query) << query.error();
    return *query;
}

// Maps a state to the prefix that "git submodule status" prints, so that both listings can be
// compared as characters. The unavailable state has no such prefix and falls out to '?', which
// therefore cannot match a line from git.
char state_character(SubmoduleState state) {
    switch (state) {
        case SubmoduleState::current:
            return ' ';
        case SubmoduleState::uninitialized:
            return '-';
        case SubmoduleState::modified:
            return '+';
        case SubmoduleState::conflicted:
            return 'U';
        case SubmoduleState::unavailable:
            break;
    }
    return '?';
}

// Two branches move the submodule at `path` to different commits and are merged.
void conflict_gitlink(const SubmoduleFixture& fixture, const std::string& path) {
    fixture.parent.create_branch("other");
    fixture.commit_inside(path, "ours");
    fixture.parent.commit_all("ours");
    fixture.parent.checkout("other");
    // Checking out a branch in the parent leaves the submodule's checkout where it was, so it is
    // moved back to the commit that "other" records. Without this step "theirs" would be built on
    // top of "ours", and git could settle the merge by taking the descendant instead of reporting
    // a conflict.
    fixture.parent.git({"submodule", "update", "--quiet", path});
    fixture.commit_inside(path, "theirs");
    fixture.parent.commit_all("theirs");
    fixture.parent.checkout("main");
    EXPECT_FALSE(fixture.parent.merge("other"));
}

// Every state git reports at once: current, modified, uninitialized, missing and conflicted.
TEST(SubmoduleList, EqualsGitSubmoduleStatus) {
    SubmoduleFixture fixture;
    for (const std::string path : {"current", "modified", "uninit", "missing", "conf"}) {
        fixture.add(path);
    }
    // Only one submodule gets a branch, so the loop below can check both cases: "main" for this
    // one and no value for the others.
    fixture.parent.git({"config", "--file", ".gitmodules", "submodule.current.branch", "main"});
    fixture.parent.commit_all("track main");
    conflict_gitlink(fixture, "conf");
    // This must come after conflict_gitlink, which commits the whole parent: a commit made inside
    // "modified" before that would be recorded in the parent too, and the submodule would count as
    // current again.
    fixture.commit_inside("modified", "ahead");
    // Deinit empties the checkout but leaves the index entry and the .gitmodules entry, which is
    // what makes the submodule uninitialized and not gone.
    fixture.parent.git({"submodule", "deinit", "--quiet", "--force", "uninit"});
    fs::remove_all(fixture.parent / "missing");

    auto session = test::open_session(fixture.parent.path());
    auto listed = session->submodules();
    ASSERT_TRUE(listed) << listed.error();
    std::map<std::string, std::pair<char, std::string>> ours;
    for (const SubmoduleInfo& info : *listed) {
        ours[info.path] = {state_character(info.state), info.head_oid};
        EXPECT_EQ(info.name, info.path);
        EXPECT_EQ(info.display_name.text(), info.path);
        EXPECT_EQ(info.display_path, info.path);
        EXPECT_FALSE(info.is_lossy_display);
        EXPECT_EQ(info.url, fixture.url());
        EXPECT_EQ(info.branch,
                  info.path == "current" ? std::optional<std::string>("main") : std::nullopt);
    }
    // Comparing whole maps also catches a path that just one side lists. The checks after it pin
    // three states by hand, so the test cannot pass merely because both sides agree on a wrong
    // setup; "missing" is judged by git's answer alone.
    EXPECT_EQ(ours, fixture.git_status());
    EXPECT_EQ(ours.at("conf").first, 'U');
    EXPECT_EQ(ours.at("modified").first, '+');
    EXPECT_EQ(ours.at("uninit").first, '-');
}

TEST(SubmoduleList, Sha256Repository) {
    test::TempDir dir;
    for (const char* name : {"lib", "parent"}) {
        // Parent and submodule use the same object format, since the parent's gitlink stores the
        // submodule's commit ID. A SHA-256 ID has 64 hex digits where a SHA-1 ID has 40, so code
        // that assumes 40 fails here.
        test::git(dir.path(),
                  {"init", "--quiet", "--object-format=sha256", "--initial-branch=main", name});
    }
    test::git(dir / "lib", {"commit", "--quiet", "--allow-empty", "-m", "one"});
    test::git(dir / "parent", {"submodule", "add", "--quiet", (dir / "lib").string(), "sub"});
    test::git(dir / "parent", {"commit", "--quiet", "-m", "add"});

    auto session = test::open_session(dir / "parent");
    auto listed = session->submodules();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().head_oid.size(), 64u);
    EXPECT_EQ(listed->front().head_oid,
              without_line_end(test::git(dir / "lib", {"rev-parse", "HEAD"})));
    EXPECT_EQ(listed->front().state, SubmoduleState::current);

    auto details = session->submodule_query("sub", (dir / "lib").string())
                       .value()
                       ->details(SubmoduleComparisonScope::head_to_index, 10);
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->index_oid, listed->front().head_oid);
}

TEST(SubmoduleList, PathThatIsNotUtf8KeepsItsBytes) {
    SubmoduleFixture fixture;
    // The byte 0xE9 opens a multi-byte sequence in UTF-8 and nothing follows it, so the path is
    // not valid text. The raw path must survive unchanged for later calls to git, while the
    // display path spells the byte out as four characters and the lossy flag is set.
    const std::string path = "caf\xe9";
    fixture.add(path);
    auto session = test::open_session(fixture.parent.path());
    auto listed = session->submodules();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().path, path);
    EXPECT_EQ(listed->front().display_path, "caf\\xE9");
    EXPECT_TRUE(listed->front().is_lossy_display);
    EXPECT_EQ(listed->front().state, SubmoduleState::current);
}

// A name that is not UTF-8 keeps git's bytes, also for the keys of its other values: its URL and
// its branch are read as git reads them, and the name shows its bytes as "\\xHH".
TEST(SubmoduleList, NameThatIsNotUtf8KeepsItsBytesForItsValues) {
    SubmoduleFixture fixture;
    const std::string name = "mod\xff";
    // The explicit name differs from the path "lib", so a lookup that used the path in place of
    // the name would find no values.
    fixture.parent.git({"submodule", "add", "--quiet", "--name", name, fixture.url(), "lib"});
    fixture.parent.git(
        {"config", "--file", ".gitmodules", "submodule." + name + ".branch", "stable"});
    fixture.parent.commit_all("add lib");
    auto session = test::open_session(fixture.parent.path());
    auto listed = session->submodules();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    // Asks git for the value under the same raw key, so the expected URL and branch are what git
    // reads from the file.
    const auto declared = [&](const std::string& key) {
        return without_line_end(fixture.parent.git(
            {"config", "--file", ".gitmodules", "--get", "submodule." + name + "." + key}));
    };
    EXPECT_EQ(listed->front().name, name);
    EXPECT_EQ(listed->front().display_name.text(), "mod\\xFF");
    EXPECT_EQ(listed->front().url, declared("url"));
    EXPECT_EQ(listed->front().branch, std::optional(declared("branch")));
    EXPECT_EQ(listed->front().state, SubmoduleState::current);
}

TEST(SubmoduleList, EmptyWithoutGitmodulesAndRefusedThroughALink) {
    SubmoduleFixture fixture;
    auto session = test::open_session(fixture.parent.path());
    EXPECT_TRUE(session->submodules().value().empty());
    // A directory with this name counts as having no submodules and is not an error. It is removed
    // afterwards because the link below needs the same name.
    fs::create_directory(fixture.parent / ".gitmodules");
    EXPECT_TRUE(session->submodules().value().empty());
    fs::remove(fixture.parent / ".gitmodules");

    test::TempDir elsewhere;
    // The link's target is well-formed and declares a submodule, so the refusal comes from the
    // link and not from bad content.
    test::write_file(elsewhere / "modules", "[submodule \"x\"]\n\tpath = x\n\turl = /x\n");
    fs::create_symlink(elsewhere / "modules", fixture.parent / ".gitmodules");
    EXPECT_EQ(session->submodules().error(), GitCoreError::InvalidPath{});
}

// An entry git cannot read (no index entry at its path, a path outside the working tree) is
// listed as unavailable with git's reason; the others keep their states.
TEST(SubmoduleList, DeclaredPathWithoutIndexEntryIsListedUnavailable) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    // The two entries are appended as text because "git submodule add" would also create index
    // entries. The listing keeps the order of the file, which the checks by position rely on: sub,
    // ghost, out.
    fixture.parent.write(".gitmodules", fixture.parent.read(".gitmodules") +
                                            "[submodule \"ghost\"]\n\tpath = ghost\n\turl = /x\n"
                                            "[submodule \"out\"]\n\tpath = ../out\n\turl = /y\n");
    auto session = test::open_session(fixture.parent.path());
    auto listed = session->submodules();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].path, "sub");
    EXPECT_EQ((*listed)[0].state, SubmoduleState::current);
    EXPECT_FALSE((*listed)[0].problem);
    EXPECT_EQ((*listed)[1].path, "ghost");
    EXPECT_EQ((*listed)[1].state, SubmoduleState::unavailable);
    EXPECT_EQ((*listed)[1].url, "/x");
    ASSERT_TRUE((*listed)[1].problem);
    // The wording for "ghost" comes from git, so only the path in it is checked. The path "../out"
    // is refused with this library's own InvalidPath message, which can be compared exactly.
    EXPECT_NE((*listed)[1].problem->find("ghost"), std::string::npos) << *(*listed)[1].problem;
    EXPECT_EQ((*listed)[2].state, SubmoduleState::unavailable);
    EXPECT_EQ((*listed)[2].problem, GitCoreError(GitCoreError::InvalidPath{}).message());
}

TEST(SubmoduleList, CancelledQueryRunsNoGit) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    auto session = test::open_session(fixture.parent.path());
    auto query = session->submodule_list_query();
    // The cancel comes before list() is called and must still hold then; a list() that cleared the
    // flag on entry would run and return the submodule.
    query->cancel();
    EXPECT_EQ(query->list().error(), GitCoreError::CommandCancelled{"git submodule list"});
}

// The commits between two submodule commits, as git's own range listing gives them.
std::vector<std::string> git_range(const fs::path& checkout, const std::string& range) {
    // With --left-right git puts "<" before a commit reachable from the left side only and ">"
    // before the others. The closing "--" keeps the range from being taken for a file name.
    std::istringstream lines(test::git(checkout, {"rev-list", "--left-right", range, "--"}));
    std::vector<std::string> commits;
    for (std::string line; std::getline(lines, line);) {
        commits.push_back(line);
    }
    return commits;
}

// Writes commits in the form git_range returns, for example ">" followed by the ID for an added
// commit, so that one comparison covers side, ID and order.
std::vector<std::string> marked(const std::vector<SubmoduleCommit>& commits) {
    std::vector<std::string> result;
    for (const SubmoduleCommit& commit : commits) {
        result.push_back((commit.added ? ">" : "<") + commit.oid);
    }
    return result;
}

TEST(SubmoduleDetails, CurrentSubmoduleMatchesTreeIndexAndCheckout) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    auto details = details_query(fixture.parent.path(), "sub", fixture.url())
                       ->details(SubmoduleComparisonScope::head_to_index, 10);
    ASSERT_TRUE(details) << details.error();
    // The tree line holds mode, type, ID and path together, so the gitlink ID is searched for
    // inside it.
    const std::string tree_entry = fixture.parent.git({"ls-tree", "HEAD", "sub"});
    EXPECT_NE(tree_entry.find(*details->head_gitlink_oid), std::string::npos);
    EXPECT_EQ(details->parent_head_oid, fixture.parent.head());
    EXPECT_EQ(details->index_oid, fixture.upstream.head());
    EXPECT_EQ(details->worktree_oid, fixture.upstream.head());
    // The reported path has its symbolic links resolved. The expected one goes through canonical()
    // as well, because the temporary directory may itself lie behind a link.
    EXPECT_EQ(details->repository_path, fs::canonical(fixture.parent / "sub").string());
    EXPECT_TRUE(details->objects_available);
    EXPECT_TRUE(details->commits.empty());
    EXPECT_FALSE(details->has_local_changes);
    EXPECT_EQ(details->remote_status, SubmoduleRemoteStatus::known_at_remote);
    EXPECT_EQ(details->unpublished_count, 0u);
}

TEST(SubmoduleDetails, CommitsAheadInTheCheckoutAreListedAndTruncated) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    // Eleven commits are one more than the limit of 10 used first, so that call must cut the list,
    // and the later call with a limit of 11 must not.
    for (int i = 0; i < 11; ++i) {
        fixture.commit_inside("sub", "c" + std::to_string(i));
    }
    auto query = details_query(fixture.parent.path(), "sub", fixture.url());
    auto details = query->details(SubmoduleComparisonScope::index_to_worktree, 10);
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->old_oid, details->index_oid);
    EXPECT_EQ(details->new_oid, details->worktree_oid);
    // The three-dot range gives the commits found on one side only. The old commit is an ancestor
    // of the new one, so the result is the eleven new commits, newest first: c10 to c0. The cut at
    // 10 therefore drops c0, the oldest.
    auto range = git_range(fixture.parent / "sub", *details->old_oid + "..." + *details->new_oid);
    ASSERT_EQ(range.size(), 11u);
    EXPECT_EQ(marked(details->commits),
              std::vector<std::string>(range.begin(), range.begin() + 10));
    EXPECT_TRUE(details->commits_truncated);
    EXPECT_EQ(details->commits.front().subject, "c10");
    EXPECT_EQ(details->remote_status, SubmoduleRemoteStatus::not_at_known_remote);
    // The count of unpublished commits is not held down by the commit limit: it is 11 although 10
    // commits are listed.
    EXPECT_EQ(details->unpublished_count, 11u);

    auto all = query->details(SubmoduleComparisonScope::index_to_worktree, 11);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(marked(all->commits), range);
    EXPECT_FALSE(all->commits_truncated);

    // The values 0 and 1001 lie just outside the accepted range of 1 to 1000. The limit is refused
    // with an error and not silently clamped.
    EXPECT_EQ(query->details(SubmoduleComparisonScope::head_to_index, 0).error(),
              GitCoreError::InvalidOperation{"Commit limit must be between 1 and 1000"});
    EXPECT_EQ(query->details(SubmoduleComparisonScope::head_to_index, 1001).error(),
              GitCoreError::InvalidOperation{"Commit limit must be between 1 and 1000"});
}

TEST(SubmoduleDetails, UnbornParentListsEveryCommitAsAdded) {
    SubmoduleFixture fixture;
    // The submodule is added without a commit in the parent, so HEAD has no tree to compare with.
    // With no old side, each commit reachable from the new one counts as added, and git_range gets
    // a single commit instead of a range.
    fixture.parent.git({"submodule", "add", "--quiet", fixture.url(), "sub"});
    auto details = details_query(fixture.parent.path(), "sub", fixture.url())
                       ->details(SubmoduleComparisonScope::head_to_index, 10);
    ASSERT_TRUE(details) << details.error();
    EXPECT_FALSE(details->parent_head_oid);
    EXPECT_FALSE(details->head_gitlink_oid);
    EXPECT_FALSE(details->old_oid);
    EXPECT_EQ(marked(details->commits), git_range(fixture.parent / "sub", *details->new_oid));
    EXPECT_EQ(details->commits.size(), 2u);
}

TEST(SubmoduleDetails, UninitializedSubmoduleHasNoCheckout) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    fixture.parent.git({"submodule", "deinit", "--quiet", "--force", "sub"});
    auto query = details_query(fixture.parent.path(), "sub", fixture.url());
    auto details = query->details(SubmoduleComparisonScope::index_to_worktree, 10);
    ASSERT_TRUE(details) << details.error();
    EXPECT_FALSE(details->worktree_oid);
    EXPECT_FALSE(details->repository_path);
    EXPECT_FALSE(details->objects_available);
    EXPECT_FALSE(details->has_local_changes);
    EXPECT_EQ(details->remote_status, SubmoduleRemoteStatus::unavailable);

    // A file left in the empty submodule directory counts as a local change even though there is
    // no repository to ask for its status. The same query sees it, so details() looks at the
    // directory on each call.
    test::write_file(fixture.parent / "sub" / "stray", "x");
    EXPECT_TRUE(
        query->details(SubmoduleComparisonScope::index_to_worktree, 10).value().has_local_changes);
}

TEST(SubmoduleDetails, LocalUntrackedOrIgnoredFilesAreReported) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    const fs::path checkout = fixture.parent / "sub";
    // The ignore file is committed first; left untracked it would count as a local change itself,
    // and the first check below would fail.
    test::write_file(checkout / ".gitignore", "*.log\n");
    test::git(checkout, {"add", ".gitignore"});
    test::git(checkout, {"commit", "--quiet", "-m", "ignore logs"});
    auto query = details_query(fixture.parent.path(), "sub", fixture.url());
    // EXPECT is used because ASSERT macros need a function that returns void. On an error the
    // lambda yields false after recording the failure, without reading the missing value.
    auto has_local_changes = [&] {
        auto details = query->details(SubmoduleComparisonScope::head_to_index, 1);
        EXPECT_TRUE(details) << details.error();
        return details && details->has_local_changes;
    };
    EXPECT_FALSE(has_local_changes());
    test::write_file(checkout / "ignored.log", "x");
    EXPECT_TRUE(has_local_changes());
    // The ignored file goes first, so that the next result can come only from the untracked one.
    fs::remove(checkout / "ignored.log");
    test::write_file(checkout / "untracked.txt", "x");
    EXPECT_TRUE(has_local_changes());
}

TEST(SubmoduleDetails, NoRemoteRefsInTheCheckout) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    // Removing the remote also deletes its remote-tracking refs. With nothing to compare against,
    // the commits are not counted as unpublished: the status says so and the count stays 0.
    test::git(fixture.parent / "sub", {"remote", "remove", "origin"});
    auto details = details_query(fixture.parent.path(), "sub", fixture.url())
                       ->details(SubmoduleComparisonScope::head_to_index, 1);
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->remote_status, SubmoduleRemoteStatus::no_remote_refs);
    EXPECT_EQ(details->unpublished_count, 0u);
}

TEST(SubmoduleDetails, RefusesAChangedSelection) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    // URLs are compared as text, so one added slash is enough to count as a changed selection.
    auto moved = details_query(fixture.parent.path(), "sub", fixture.url() + "/");
    EXPECT_EQ(moved->details(SubmoduleComparisonScope::head_to_index, 1).error(),
              GitCoreError::InvalidOperation{
                  "The selected submodule URL changed; refresh and try again"});
    auto gone = details_query(fixture.parent.path(), "other", fixture.url());
    EXPECT_EQ(gone->details(SubmoduleComparisonScope::head_to_index, 1).error(),
              GitCoreError::InvalidOperation{"The selected submodule no longer exists"});
}

TEST(SubmoduleDetails, ConflictedGitlinkIsRefused) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    conflict_gitlink(fixture, "sub");
    auto details = details_query(fixture.parent.path(), "sub", fixture.url())
                       ->details(SubmoduleComparisonScope::head_to_index, 1);
    ASSERT_FALSE(details.has_value());
    EXPECT_EQ(details.error(),
              GitCoreError::InvalidOperation{"The submodule gitlink is conflicted"});
}

TEST(SubmoduleDetails, NestedSubmoduleChangesCountAsLocal) {
    SubmoduleFixture fixture;
    test::TempRepo middle;
    middle.git({"submodule", "add", "--quiet", fixture.url(), "inner"});
    middle.commit_all("nest");
    fixture.parent.git({"submodule", "add", "--quiet", middle.path().string(), "outer"});
    fixture.parent.commit_all("add outer");
    // Adding "outer" clones that repository alone and leaves its own submodule empty. The
    // recursive update checks out "inner" as well, so the first check starts from a complete tree
    // without changes.
    fixture.parent.git({"submodule", "update", "--quiet", "--init", "--recursive"});
    auto query = details_query(fixture.parent.path(), "outer", middle.path().string());
    EXPECT_FALSE(
        query->details(SubmoduleComparisonScope::head_to_index, 1).value().has_local_changes);
    // The new file lies two levels down, in a repository that "outer" knows only as a gitlink, so
    // the check for changes has to look into nested submodules.
    test::write_file(fixture.parent / "outer" / "inner" / "new.txt", "x");
    EXPECT_TRUE(
        query->details(SubmoduleComparisonScope::head_to_index, 1).value().has_local_changes);
}

}  // namespace
}  // namespace corvane::core::repository::submodule_management
