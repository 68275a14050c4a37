/*
 * Runs a session's submodule operations on real git repositories and checks the outcome through
 * the session's listing, progress record and command log, and in many cases through git itself as
 * well. Adding and updating run under a sync operation: a test takes an id from begin_sync, passes
 * it along and later reads the status kept under it. Removal works from a snapshot instead: the
 * test queries the submodule's details, as a user would confirm them, and hands them back, so that
 * a change in between can be noticed. The URL passed beside the path does the same for an update.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "core/session_support.h"
#include "core/submodule_fixture.h"
#include "git/askpass.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/http_git_server.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using submodule_management::SubmoduleAddOptions;
using submodule_management::SubmoduleComparisonScope;
using submodule_management::SubmoduleDetails;
using submodule_management::SubmoduleState;
using sync::SyncOperationKind;
using sync::SyncOperationStatus;
using test::SubmoduleFixture;
using test::without_line_end;

// Searches for a substring of the displayed command, so a needle such as "submodule add" matches
// whatever executable path or global options stand in front of it.
bool ran_git(const Repository& session, std::string_view needle) {
    for (const auto& entry : session.command_log()) {
        if (entry.display_command.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Works after the operation has ended too, because the session keeps its record; the tests rely on
// this to read the final status.
SyncOperationStatus status_of(Repository& session, std::uint64_t id) {
    return session.sync_progress(id).value().status;
}

// Begins the operation itself and stores the id before the add runs, so a caller can look up the
// status even when the add is refused. A session takes one running operation at a time, so an
// earlier one must have ended.
Result<void> add(Repository& session, SubmoduleAddOptions options, std::uint64_t* id = nullptr) {
    const std::uint64_t operation = session.begin_sync(SyncOperationKind::fetch).value();
    if (id) {
        *id = operation;
    }
    return session.add_submodule(operation, options);
}

TEST(SubmoduleOperations, AddClonesTheSubmoduleUnderASyncOperation) {
    SubmoduleFixture fixture;
    fixture.parent.commit_file("a.txt", "a\n", "first");
    auto session = test::open_session(fixture.parent.path());
    std::uint64_t id = 0;
    auto added = add(*session, {fixture.url(), "libs/lib", "main"}, &id);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(status_of(*session, id), SyncOperationStatus::succeeded);
    // The URL and the path follow the "--", where git no longer reads a word as an option. The
    // branch has to come before it.
    EXPECT_NE(
        session->sync_progress(id)->command.find("submodule add --progress --branch main -- "),
        std::string::npos);
    auto listed = session->submodules().value();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().path, "libs/lib");
    EXPECT_EQ(listed.front().branch, "main");
    EXPECT_EQ(listed.front().head_oid, fixture.upstream.head());
    // Asks git for the recorded commit as well, so a listing that is wrong in the session can't
    // pass on its own word.
    EXPECT_EQ(fixture.git_status().at("libs/lib").second, fixture.upstream.head());
}

struct AddRefusalRow {
    // Also becomes the last part of the test's name, so it has to be unique among the rows and
    // made of letters, digits or underscores.
    const char* name;
    // The rows are built before any fixture exists, so the real URL can't be written here; the
    // test body puts it in.
    std::string url;  // "!" stands for the upstream's URL
    std::string path;
    std::optional<std::string> branch;
    GitCoreError error;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of its raw bytes. It has to stay in the namespace of the row type.
void PrintTo(const AddRefusalRow& row, std::ostream* stream) {
    *stream << row.name;
}

class AddRefusal : public testing::TestWithParam<AddRefusalRow> {};

const GitCoreError BAD_URL =
    GitCoreError::InvalidOperation{"Enter a valid submodule repository URL"};

TEST_P(AddRefusal, RefusesBeforeGitRuns) {
    const AddRefusalRow& row = GetParam();
    SubmoduleFixture fixture;
    fixture.parent.commit_file("a.txt", "a\n", "first");
    // Gives the "empty" and "link/sub" rows something to run into: a folder that exists but holds
    // nothing, and a symbolic link to it that would lead the destination through another path.
    fs::create_directory(fixture.parent / "empty");
    fs::create_symlink(fixture.parent / "empty", fixture.parent / "link");
    auto session = test::open_session(fixture.parent.path());
    std::uint64_t id = 0;
    auto added =
        add(*session, {row.url == "!" ? fixture.url() : row.url, row.path, row.branch}, &id);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error(), row.error) << added.error();
    // A refusal ahead of git must still end the operation. If it stayed running, the session would
    // turn down the next begin_sync.
    EXPECT_EQ(status_of(*session, id), SyncOperationStatus::failed);
    EXPECT_FALSE(ran_git(*session, "submodule add"));
    // Git does not report empty folders, so the link is the one expected line. A .gitmodules file
    // or a half-made checkout left by the refused add would show up as a further line.
    EXPECT_EQ(fixture.parent.git({"status", "--porcelain"}), "?? link\n");
}

// Each row spoils one value and keeps the others usable, so the expected error can be traced to
// that value. The URL rows, for example, use the free path "sub". In "a/.git/sub" the forbidden
// name is in the middle, so a check of the first or last component alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    SubmoduleOperations, AddRefusal,
    testing::Values(
        AddRefusalRow{"ExistingEmptyFolder",
                      "!",
                      "empty",
                      {},
                      GitCoreError::InvalidOperation{
                          "The submodule destination already exists; choose an unused path"}},
        AddRefusalRow{"ThroughASymbolicLink", "!", "link/sub", {}, GitCoreError::InvalidPath{}},
        AddRefusalRow{"GitFolder", "!", "a/.git/sub", {}, GitCoreError::InvalidPath{}},
        AddRefusalRow{"UrlWithLeadingSpace", " /x", "sub", {}, BAD_URL},
        AddRefusalRow{"UrlBeginningWithADash", "--upload-pack=touch /tmp/x", "sub", {}, BAD_URL},
        AddRefusalRow{"UrlWithTrailingLineFeed", "/x\n", "sub", {}, BAD_URL},
        AddRefusalRow{"BranchWithBlank", "!", "sub", " main",
                      GitCoreError::InvalidRefs{
                          "branch name cannot be empty or contain surrounding whitespace"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SubmoduleOperations, ChangesWaitForGitmodulesToBeCommitted) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    // The extra line feed makes the file differ from the committed one but leaves its meaning
    // alone, so the refusals below come from the uncommitted change and not from a broken
    // declaration.
    fixture.parent.write(".gitmodules", fixture.parent.read(".gitmodules") + "\n");
    auto session = test::open_session(fixture.parent.path());
    const GitCoreError dirty = GitCoreError::InvalidOperation{
        "Commit or preserve existing .gitmodules changes before this operation"};
    EXPECT_EQ(add(*session, {fixture.url(), "other", {}}).error(), dirty);
    // Reading the details still works while .gitmodules is changed; the refusal comes when the
    // removal is attempted.
    auto details = session->submodule_query("sub", fixture.url())
                       .value()
                       ->details(SubmoduleComparisonScope::head_to_index, 1);
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(session->remove_submodule(*details).error(), dirty);
}

// A clone of the parent that has not initialized its submodule yet.
struct Uninitialized {
    // A plain clone brings .gitmodules and the recorded commit but neither registers the URL in
    // the clone's config nor fills the submodule's folder. Both members are already constructed
    // when this body runs.
    Uninitialized() {
        fixture.add("sub");
        test::git(dir.path(), {"clone", "--quiet", fixture.parent.path().string(), "clone"});
    }
    // Names the folder the constructor made; calling it does not clone again.
    fs::path clone() const { return dir / "clone"; }

    // Declared before the clone's folder and so destroyed after it: the clone still needs the
    // parent and the upstream as the places to fetch from.
    SubmoduleFixture fixture;
    test::TempDir dir;
};

TEST(SubmoduleOperations, InitializeThenUpdate) {
    Uninitialized repo;
    auto session = test::open_session(repo.clone());
    const std::string url = repo.fixture.url();
    EXPECT_EQ(session->submodules().value().front().state, SubmoduleState::uninitialized);

    // Initializing needs no sync operation. It copies the declared URL into the clone's config and
    // leaves the checkout to the update below.
    ASSERT_TRUE(session->initialize_submodule("sub", url));
    EXPECT_EQ(without_line_end(test::git(repo.clone(), {"config", "submodule.sub.url"})), url);
    EXPECT_TRUE(ran_git(*session, "submodule init -- sub"));
    EXPECT_FALSE(ran_git(*session, "--recursive"));

    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    ASSERT_TRUE(session->update_submodule(id, "sub", url, false));
    EXPECT_EQ(status_of(*session, id), SyncOperationStatus::succeeded);
    EXPECT_EQ(session->submodules().value().front().state, SubmoduleState::current);
    EXPECT_EQ(without_line_end(test::git(repo.clone() / "sub", {"rev-parse", "HEAD"})),
              repo.fixture.upstream.head());
}

TEST(SubmoduleOperations, UpdateRefusesASubmoduleThatChanged) {
    Uninitialized repo;
    auto session = test::open_session(repo.clone());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    // One added slash is enough for a refusal: the URL the caller last saw is compared with the
    // declared one as it stands, without treating similar spellings as equal.
    EXPECT_EQ(session->update_submodule(id, "sub", repo.fixture.url() + "/", false).error(),
              GitCoreError::InvalidRefs{"the selected submodule changed; refresh and try again"});
    EXPECT_EQ(status_of(*session, id), SyncOperationStatus::failed);
    // This second begin succeeds because the refused update has ended the first operation.
    const std::uint64_t gone = session->begin_sync(SyncOperationKind::fetch).value();
    EXPECT_EQ(session->update_submodule(gone, "other", repo.fixture.url(), true).error(),
              GitCoreError::InvalidRefs{
                  "the selected submodule no longer exists; refresh and try again"});
    EXPECT_FALSE(ran_git(*session, "submodule update"));
}

TEST(SubmoduleOperations, UpdateFromTheRemoteBranch) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    // Committed after the parent recorded the submodule, so the recorded commit and the branch tip
    // differ. An update without --remote would check out the older one.
    const std::string newer = fixture.upstream.commit_file("lib.txt", "3\n", "lib three");
    auto session = test::open_session(fixture.parent.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    auto updated = session->update_submodule_remote(id, "sub", fixture.url(), true);
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_TRUE(
        ran_git(*session, "submodule update --progress --init --remote --recursive -- sub"));
    EXPECT_EQ(without_line_end(test::git(fixture.parent / "sub", {"rev-parse", "HEAD"})), newer);
    // The update moves the checkout but not the commit the parent records, so the submodule now
    // counts as modified until the parent commits it.
    EXPECT_EQ(session->submodules().value().front().state, SubmoduleState::modified);
}

TEST(SubmoduleOperations, SyncCopiesTheDeclaredUrl) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    test::TempDir moved;
    // The new URL has to lead to a real repository with the same history, so the upstream is
    // cloned to a second place.
    test::git(moved.path(), {"clone", "--quiet", "--bare", fixture.url(), "lib.git"});
    const std::string url = (moved / "lib.git").string();
    // Changes the declaration alone. The parent's config and the checkout's origin keep the old
    // URL, and these are the two copies checked after the sync.
    fixture.parent.git({"config", "--file", ".gitmodules", "submodule.sub.url", url});
    fixture.parent.commit_all("move");
    auto session = test::open_session(fixture.parent.path());
    ASSERT_TRUE(session->sync_submodule("sub", url, false));
    EXPECT_EQ(without_line_end(fixture.parent.git({"config", "submodule.sub.url"})), url);
    EXPECT_EQ(without_line_end(test::git(fixture.parent / "sub", {"remote", "get-url", "origin"})),
              url);
}

// Takes the snapshot a user would confirm. It describes the submodule at this moment, so it has to
// be taken again after a commit or a move of the checkout.
SubmoduleDetails confirmed(Repository& session, const std::string& url) {
    auto details = session.submodule_query("sub", url)
                       .value()
                       ->details(SubmoduleComparisonScope::index_to_worktree, 1);
    EXPECT_TRUE(details) << details.error();
    return *details;
}

TEST(SubmoduleOperations, RemoveWhatTheUserConfirmed) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    auto session = test::open_session(fixture.parent.path());
    const SubmoduleDetails details = confirmed(*session, fixture.url());
    ASSERT_TRUE(session->remove_submodule(details));
    EXPECT_FALSE(fs::exists(fixture.parent / "sub"));
    EXPECT_TRUE(session->submodules().value().empty());
    // An empty listing shows that the submodule's entry has left the index too, not just the
    // folder and the declaration.
    EXPECT_EQ(fixture.parent.git({"ls-files", "--stage", "--", "sub"}), "");
}

// Commits that no remote has are shown to the user before the removal. Git refuses to remove a
// checkout that is ahead of the commit its parent records; once the parent records it, the
// removal goes ahead and git keeps the commits in the parent's module store.
TEST(SubmoduleOperations, RemoveNeverLosesUnpushedCommits) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    const std::string unpushed = fixture.commit_inside("sub", "unpushed");
    auto session = test::open_session(fixture.parent.path());
    const SubmoduleDetails ahead = confirmed(*session, fixture.url());
    EXPECT_EQ(ahead.remote_status,
              submodule_management::SubmoduleRemoteStatus::not_at_known_remote);
    EXPECT_EQ(ahead.unpublished_count, 1u);
    auto refused = session->remove_submodule(ahead);
    ASSERT_FALSE(refused.has_value());
    // CommandFailed means that git ran and refused. The session's own checks answer with
    // InvalidOperation, as the next test shows.
    EXPECT_TRUE(refused.error().is<GitCoreError::CommandFailed>()) << refused.error();
    EXPECT_TRUE(fs::exists(fixture.parent / "sub" / "unpushed.txt"));

    // Records the checkout's new commit in the parent, which takes away git's reason to refuse.
    // The earlier snapshot no longer fits, so a new one follows.
    fixture.parent.commit_all("record the unpushed commit");
    const SubmoduleDetails recorded = confirmed(*session, fixture.url());
    ASSERT_TRUE(session->remove_submodule(recorded));
    EXPECT_FALSE(fs::exists(fixture.parent / "sub"));
    const std::string store = (fixture.parent / ".git" / "modules" / "sub").string();
    // The module store's config still names the removed checkout as its work tree, and git would
    // fail on entering it. The --work-tree option overrides that setting so the commit can be
    // looked up.
    EXPECT_EQ(
        fixture.parent.git({"--git-dir=" + store, "--work-tree=.", "cat-file", "-t", unpushed}),
        "commit\n");
}

TEST(SubmoduleOperations, RemoveRefusesLocalFilesAndMovedCheckouts) {
    SubmoduleFixture fixture;
    fixture.add("sub");
    auto session = test::open_session(fixture.parent.path());
    const SubmoduleDetails before = confirmed(*session, fixture.url());

    // Moves the checkout's HEAD after the snapshot, so the removal would discard something the
    // user was not shown.
    fixture.commit_inside("sub", "unpushed");
    EXPECT_EQ(session->remove_submodule(before).error(),
              GitCoreError::InvalidOperation{
                  "The submodule changed after confirmation; refresh and try again"});

    const SubmoduleDetails after = confirmed(*session, fixture.url());
    // The file arrives after the second snapshot and yet gets its own message, because the removal
    // looks at the folder as it is now. A commit made in between gets the other message, as above.
    test::write_file(fixture.parent / "sub" / "notes.txt", "mine");
    EXPECT_EQ(session->remove_submodule(after).error(),
              GitCoreError::InvalidOperation{
                  "The submodule contains local or ignored files; preserve them before removal"});
    EXPECT_TRUE(fs::exists(fixture.parent / "sub" / "notes.txt"));
    EXPECT_EQ(session->submodules().value().size(), 1u);
}

// An update that reaches a remote asking for a password waits for the user's answer through
// the operation's broker, and a cancel ends it without leaving a process.
TEST(SubmoduleOperations, UpdateOverHttpCanBeCancelledWhileItPrompts) {
    test::TempDir root("corvane-http-root");
    test::TempRepo seed;
    seed.commit_file("lib.txt", "1\n", "one");
    test::git(root.path(), {"clone", "--quiet", "--bare", seed.path().string(), "lib.git"});
    test::HttpGitServer server(root.path(), "alice", "s3cret");
    const std::string url = server.url() + "/lib.git";

    test::TempRepo parent;
    // Added from the local path so that the setup meets no password prompt. The declared URL is
    // switched to the server afterwards, and the clone below sees that one.
    parent.git({"submodule", "add", "--quiet", seed.path().string(), "sub"});
    parent.git({"config", "--file", ".gitmodules", "submodule.sub.url", url});
    parent.commit_all("add");
    test::TempDir dir;
    test::git(dir.path(), {"clone", "--quiet", parent.path().string(), "clone"});

    auto session = test::open_session(dir / "clone");
    ASSERT_TRUE(session->configure_askpass_helper(CORVANE_ASKPASS_HELPER));
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    // The update blocks while git waits for an answer, so it needs its own thread. The future is
    // declared after the session and destroyed before it, and its destructor waits, so the lambda
    // doesn't outlive what it refers to.
    auto running = std::async(std::launch::async,
                              [&] { return session->update_submodule(id, "sub", url, false); });
    // Also stops when the update has already ended, so an early failure shows up at the next check
    // instead of using up the whole wait.
    ASSERT_TRUE(test::eventually([&] {
        return !session->askpass_requests(id).empty() ||
               running.wait_for(0s) == std::future_status::ready;
    }));
    const auto pending = session->askpass_requests(id);
    ASSERT_FALSE(pending.empty());
    EXPECT_EQ(pending.front().prompt_kind, askpass::AskPassPromptKind::username);

    EXPECT_TRUE(session->cancel_sync(id));
    // Returns once the update has come back after the cancel, so the status and the process count
    // below are final.
    auto result = running.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(status_of(*session, id), SyncOperationStatus::cancelled);
    EXPECT_EQ(command::active_git_process_count(), 0u);
}

}  // namespace
}  // namespace corvane::core::repository
