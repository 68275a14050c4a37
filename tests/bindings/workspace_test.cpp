/*
 * Drives a repository session through the generated bindings against real temporary Git
 * repositories, so each expected message comes from a call that was actually made. Worktree and
 * submodule commands are given the state the caller last saw, and the tests move or misstate that
 * state to provoke a refusal, then repeat the call with true values. Longer operations first take
 * an id from beginSync, and syncProgress reports how that id ended. LFS is tried both with a Git
 * that lacks it and with an installed one. The last test goes below the session methods to the
 * exported functions, where arguments arrive as raw buffers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "failure_of.h"
#include "lift_failure.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;

class BindingsWorkspace : public testing::Test {
  protected:
    // Runs after every member initializer, so m_session is already open when this commit is made.
    // The tests therefore also rely on the session seeing commits that appear after it was opened.
    BindingsWorkspace() { m_first = m_repo.commit_file("a.txt", "a\n", "first"); }

    // Must stay declared ahead of m_session, whose initializer reads the repository path.
    // Destruction runs in reverse, so the fixture lets go of its session before the repository
    // goes.
    test::TempRepo m_repo;
    std::string m_first;
    std::shared_ptr<RepositorySession> m_session =
        RepositorySession::open(m_repo.path().string(), std::nullopt);
};

// Each refusal is set up so that one argument alone is at fault. The final removal then succeeds
// with the same path and the current commit id.
TEST_F(BindingsWorkspace, RemovesAWorktreeOnlyWhileItIsAsTheUserSawIt) {
    test::TempDir place("corvane-worktree");
    // Only the parent directory exists at this point; createWorktree makes the "linked" directory
    // itself.
    const fs::path path = place / "linked";
    WorktreeInfo created =
        m_session->createWorktree(WorktreeCreateOptions{.path = path.string(),
                                                        .startPoint = bytes(m_first),
                                                        .newBranch = "linked",
                                                        .detach = false,
                                                        .track = false});
    EXPECT_EQ(created.headOid, m_first);
    EXPECT_EQ(created.branch, "linked");
    EXPECT_FALSE(created.isCurrent);
    std::vector<WorktreeInfo> listed = m_session->worktrees();
    // Fatal on mismatch, because the next line indexes both entries.
    ASSERT_EQ(listed.size(), 2u);
    // Assumes no listing order. If neither entry were current this would pick the second, and the
    // check below would fail.
    const WorktreeInfo& own = listed[0].isCurrent ? listed[0] : listed[1];
    EXPECT_TRUE(own.isCurrent);

    // The commit id given is the correct one for this worktree, so being current is the only
    // ground for refusal.
    EXPECT_EQ(failure_of([&] { m_session->removeWorktree(own.path, m_first, false); }).message,
              "the current worktree cannot remove itself");
    EXPECT_EQ(failure_of([&] { m_session->removeWorktree(created.path, "abc", false); }).message,
              "commit object ID is malformed");
    // Moves the linked worktree's HEAD away from m_first without touching a file. The worktree
    // stays unmodified, so the refusal below comes from the commit id and not from local changes.
    test::git(path, {"commit", "--quiet", "--allow-empty", "-m", "moved on"});
    EXPECT_EQ(failure_of([&] { m_session->removeWorktree(created.path, m_first, false); }).message,
              "the selected worktree changed; refresh and try again");
    EXPECT_TRUE(fs::exists(path));

    // rev-parse ends its output with a newline, which has to go before the text can serve as a
    // commit id.
    std::string moved = test::git(path, {"rev-parse", "HEAD"});
    moved.pop_back();
    m_session->removeWorktree(created.path, moved, false);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(m_session->worktrees().size(), 1u);
    // Same arguments as the removal that just succeeded: a missing worktree gets its own message,
    // distinct from a changed one.
    EXPECT_EQ(failure_of([&] { m_session->removeWorktree(created.path, moved, false); }).message,
              "the selected worktree no longer exists; refresh and try again");
}

TEST_F(BindingsWorkspace, SubmoduleCommandsRefuseASubmoduleThatChanged) {
    test::TempRepo upstream;
    std::string lib = upstream.commit_file("lib.txt", "1\n", "lib");
    const std::string url = upstream.path().string();

    // The id ties the command to its progress record. Success can be read straight after
    // addSubmodule returns, so the call does not leave work running behind it.
    std::uint64_t id = m_session->beginSync(SyncOperationKind::fetch);
    m_session->addSubmodule(
        id, SubmoduleAddOptions{.url = url, .path = bytes("libs/lib"), .branch = std::nullopt});
    EXPECT_EQ(m_session->syncProgress(id).status, SyncOperationStatus::succeeded);
    std::vector<SubmoduleInfo> listed = m_session->submodules();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, bytes("libs/lib"));
    EXPECT_EQ(listed[0].url, url);
    EXPECT_EQ(listed[0].headOid, lib);
    m_repo.commit_all("add the library");

    const std::string changed = "the selected submodule changed; refresh and try again";
    // A refused command still settles its id, here as failed, which is why the later update begins
    // a new one.
    std::uint64_t stale_id = m_session->beginSync(SyncOperationKind::fetch);
    EXPECT_EQ(failure_of([&] {
                  m_session->updateSubmodule(stale_id, bytes("libs/lib"), url + "-moved", false);
              }).message,
              changed);
    EXPECT_EQ(m_session->syncProgress(stale_id).status, SyncOperationStatus::failed);
    // Takes no operation id, so the thrown message is the only outcome to check.
    EXPECT_EQ(failure_of([&] {
                  m_session->syncSubmodule(bytes("libs/lib"), url + "-moved", false);
              }).message,
              changed);
    // The URL is the real one; only the path is unknown, which separates "no longer exists" from
    // "changed".
    EXPECT_EQ(failure_of([&] { m_session->initializeSubmodule(bytes("libs/gone"), url); }).message,
              "the selected submodule no longer exists; refresh and try again");

    // The URL now matches what the session listed, so the commands refused above go through.
    m_session->initializeSubmodule(bytes("libs/lib"), url);
    m_session->syncSubmodule(bytes("libs/lib"), url, false);
    std::uint64_t update_id = m_session->beginSync(SyncOperationKind::fetch);
    m_session->updateSubmodule(update_id, bytes("libs/lib"), url, false);
    EXPECT_EQ(m_session->syncProgress(update_id).status, SyncOperationStatus::succeeded);

    // Path and URL match the present submodule, but every commit id is empty although the
    // submodule has one checked out. Removal must therefore compare the whole confirmed state, not
    // just these two fields.
    SubmoduleDetails unlike{.path = bytes("libs/lib"),
                            .url = url,
                            .repositoryPath = std::nullopt,
                            .parentHeadOid = std::nullopt,
                            .headGitlinkOid = std::nullopt,
                            .indexOid = std::nullopt,
                            .worktreeOid = std::nullopt,
                            .oldOid = std::nullopt,
                            .newOid = std::nullopt,
                            .scope = SubmoduleComparisonScope::headToIndex,
                            .hasLocalChanges = false,
                            .objectsAvailable = true,
                            .commits = {},
                            .commitsTruncated = false,
                            .remoteStatus = SubmoduleRemoteStatus::unavailable,
                            .unpublishedCount = 0};
    EXPECT_EQ(failure_of([&] { m_session->removeSubmodule(unlike); }).message,
              "The submodule changed after confirmation; refresh and try again");
    // The refusal has to come before anything is deleted: both the entry and its checked-out file
    // remain.
    EXPECT_EQ(m_session->submodules().size(), 1u);
    EXPECT_TRUE(fs::exists(m_repo / "libs/lib/lib.txt"));
}

// A git that knows no "lfs" command, as on a machine without Git LFS.
TEST(BindingsLfs, MissingExtensionIsAnAnswerAndItsActionsAreRefused) {
    test::TempDir tools("corvane-no-lfs");
    const fs::path git = tools / "git";
    // The script scans every argument, since options may stand before the subcommand. Anything
    // without "lfs" is handed to the git found on PATH; the script's own directory is not added
    // there, so it does not call itself.
    test::write_file(git,
                     "#!/bin/sh\nfor a in \"$@\"; do if [ \"$a\" = lfs ]; then\n"
                     "  echo \"git: 'lfs' is not a git command. See 'git --help'.\" >&2; exit 1\n"
                     "fi; done\nexec git \"$@\"\n");
    // Sets the execute bit, without which the session could not start the script as its Git.
    fs::permissions(git, fs::perms::owner_all);
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto session = RepositorySession::open(repo.path().string(), git.string());

    // Asking for status must not throw when LFS is missing; only the action further down does.
    LfsStatus status = session->lfsStatus();
    EXPECT_FALSE(status.capability.available);
    EXPECT_FALSE(status.capability.configured);
    EXPECT_TRUE(status.files.empty());
    std::uint64_t id = session->beginSync(SyncOperationKind::fetch);
    EXPECT_EQ(failure_of([&] { session->runLfsAction(id, LfsAction::prune); }).message,
              "Git LFS is not installed or is not available to this Git executable");
}

TEST(BindingsLfs, ReportsTrackedFilesWhereLfsIsInstalled) {
    test::TempRepo repo;
    // Skips rather than fails on machines without the extension.
    if (repo.git_result({"lfs", "version"}).exit_code != 0) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    // Writes the LFS filters to this repository's own configuration, leaving the user's global
    // settings alone.
    repo.git({"lfs", "install", "--local"});
    repo.git({"lfs", "track", "*.bin"});
    repo.write("big.bin", std::string(4096, 'x'));
    repo.commit_all("lfs content");
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);

    // Changed after the commit and not staged, so the status has a file to report.
    repo.write("big.bin", "changed");
    LfsStatus status = session->lfsStatus();
    EXPECT_TRUE(status.capability.available);
    EXPECT_TRUE(status.capability.version.has_value());
    EXPECT_TRUE(status.capability.configured);
    // Rebuilds the porcelain text from the reported fields: index status, worktree status, a space
    // and the path. For instance " " and "M" give " M big.bin".
    std::string ours;
    for (const LfsFileStatus& file : status.files) {
        ours += file.indexStatus + file.worktreeStatus + " " + file.displayPath + "\n";
    }
    EXPECT_EQ(ours, repo.git({"lfs", "status", "--porcelain"}));
    // Two empty strings would also compare equal, so the file must be shown to be present.
    EXPECT_NE(ours.find("big.bin"), std::string::npos);

    // Restores the committed content, so the check after pruning can expect all 4096 bytes.
    repo.git({"checkout", "--", "big.bin"});
    std::uint64_t id = session->beginSync(SyncOperationKind::fetch);
    LfsStatus pruned = session->runLfsAction(id, LfsAction::prune);
    EXPECT_EQ(session->syncProgress(id).status, SyncOperationStatus::succeeded);
    EXPECT_TRUE(pruned.capability.available);
    // The action returns a status as fresh as one queried afterwards.
    EXPECT_EQ(pruned, session->lfsStatus());
    EXPECT_EQ(repo.read("big.bin"), std::string(4096, 'x'));
}

TEST_F(BindingsWorkspace, MalformedArgumentsAreRefusedNamingThem) {
    WorktreeCreateOptions worktree{.path = "/nowhere",
                                   .startPoint = std::nullopt,
                                   .newBranch = std::nullopt,
                                   .detach = false,
                                   .track = false};
    SubmoduleAddOptions submodule{.url = "/nowhere", .path = {}, .branch = std::nullopt};
    // Each row names the argument expected in the message and makes one call in which that
    // argument is the bad one. Arguments ahead of it must convert, or the message would name them
    // instead.
    const LiftFailureRow rows[] = {
        {"options",
         [&](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_create_worktree(
                 handle, with_junk<FfiConverterTypeWorktreeCreateOptions>(worktree), status);
         }},
        {"path",
         [](std::uint64_t handle, CoreCallStatus* status) {
             // The four bytes are a big-endian length of 5 with no data behind it, so reading the
             // path runs out of input.
             corvane_ffi_fn_method_repositorysession_remove_worktree(
                 handle, bytes_buffer({0, 0, 0, 5}), text_buffer(std::string(40, '0')), 0, status);
         }},
        {"force",
         [](std::uint64_t handle, CoreCallStatus* status) {
             // A length of 0 is a valid empty path, so conversion gets as far as the flag, where 2
             // is neither 0 nor 1.
             corvane_ffi_fn_method_repositorysession_remove_worktree(
                 handle, bytes_buffer({0, 0, 0, 0}), text_buffer(std::string(40, '0')), 2, status);
         }},
        {"path",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_submodule_query(
                 handle, bytes_buffer({0, 0, 0, 5}), text_buffer("/x"), status);
         }},
        {"options",
         [&](std::uint64_t handle, CoreCallStatus* status) {
             // No operation 1 has been started; conversion fails before the id could matter.
             corvane_ffi_fn_method_repositorysession_add_submodule(
                 handle, 1, with_junk<FfiConverterTypeSubmoduleAddOptions>(submodule), status);
         }},
        {"path",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_sync_submodule(
                 handle, bytes_buffer({0, 0, 0, 5}), text_buffer("/x"), 0, status);
         }},
        {"recursive",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_sync_submodule(
                 handle, bytes_buffer({0, 0, 0, 0}), text_buffer("/x"), 2, status);
         }},
        {"recursive",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_update_submodule(
                 handle, 1, bytes_buffer({0, 0, 0, 0}), text_buffer("/x"), 2, status);
         }},
        {"expected",
         [](std::uint64_t handle, CoreCallStatus* status) {
             // Four bytes are too few for a record with this many fields.
             corvane_ffi_fn_method_repositorysession_remove_submodule(
                 handle, bytes_buffer({0, 0, 0, 0}), status);
         }},
    };
    for (const LiftFailureRow& row : rows) {
        // Several rows share a name such as "path", so this narrows a failure to the argument, not
        // to a single row.
        SCOPED_TRACE(row.argument);
        // rfind limited to position 0 is a starts-with test. What follows the colon depends on the
        // kind of bad input and is not compared.
        EXPECT_EQ(frame_refusal(*m_session, row)
                      .rfind(std::string("Failed to convert arg '") + row.argument + "':", 0),
                  0u);
    }
    // An enumeration case out of range names the enumeration and the index.
    EXPECT_EQ(frame_refusal(*m_session, {"action",
                                         [](std::uint64_t handle, CoreCallStatus* status) {
                                             // The enumeration travels as a big-endian index, so
                                             // these bytes read as 4, the number quoted in the
                                             // message.
                                             corvane_ffi_fn_method_repositorysession_run_lfs_action(
                                                 handle, 1, bytes_buffer({0, 0, 0, 4}), status);
                                         }}),
              "Failed to convert arg 'action':\nInvalid LfsAction enum value: 4");
    // Nothing reached the repository or the session: no worktree was added, and the first
    // operation id handed out is still 1.
    EXPECT_EQ(m_session->worktrees().size(), 1u);
    EXPECT_EQ(m_session->beginSync(SyncOperationKind::fetch), 1u);
}

}  // namespace
}  // namespace corvane::bindings
