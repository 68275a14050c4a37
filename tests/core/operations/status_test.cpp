/*
 * Drives a session's status and operation calls on temporary repositories and compares them with
 * plain git or with fixed expected states. Several tests put a shell script in git's place that
 * holds, fails or notes chosen commands and leaves the rest to the real git. Where a read must be
 * in flight, another thread starts it, and files made by the script show that it has begun. Such a
 * script has to be written before the session is opened, because the runner given to the session
 * names it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "changes/operation_state.h"
#include "changes/status.h"
#include "core/git_stand_in.h"
#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "core/submodule_fixture.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;
using test::open_session;

TEST(SessionStatus, SnapshotOfTheWorkingTree) {
    TempRepo repo;
    repo.commit_file("f.txt", "a\n", "base");
    repo.write("f.txt", "b\n");
    repo.write("new.txt", "n\n");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const Result<status::StatusSnapshot> snapshot = session->status();
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
    const auto expected = status::parse_status(
        repo.git({"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"}));
    EXPECT_EQ(*snapshot, *expected);
    EXPECT_EQ(snapshot->files.size(), 2u);
    // The read has already returned, so there is nothing in flight to stop.
    EXPECT_FALSE(session->cancel_status());
}

TEST(SessionStatus, BareRepositories) {
    TempRepo work;
    const std::string head = work.commit_file("f.txt", "a\n", "base");
    TempRepo bare(TempRepo::Options{.bare = true});
    work.git({"push", "--quiet", bare.path().string(), "main"});

    struct Row {
        const char* name;
        std::vector<std::string> setup;
        std::string branch;
        std::optional<std::string> head_oid;
    };
    // The rows share one bare repository and change its HEAD in turn, so their order counts.
    // --no-deref writes the hash into HEAD itself instead of into main, which detaches it; the
    // last row then points HEAD at a branch that has no commit, which gives a name but no hash.
    const Row rows[] = {
        {"on a branch", {}, "main", head},
        {"detached", {"update-ref", "--no-deref", "HEAD", head}, "HEAD", head},
        {"without commits", {"symbolic-ref", "HEAD", "refs/heads/none"}, "none", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.setup.empty()) {
            bare.git(row.setup);
        }
        const auto session = open_session(bare.path());
        ASSERT_TRUE(session);
        const Result<status::StatusSnapshot> snapshot = session->status();
        ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
        EXPECT_EQ(snapshot->branch_name, row.branch);
        EXPECT_EQ(snapshot->head_oid, row.head_oid);
        EXPECT_TRUE(snapshot->files.empty());
        EXPECT_FALSE(snapshot->upstream.has_value());
    }
}

TEST(SessionStatus, OperationInProgress) {
    TempRepo repo;
    repo.commit_file("g.txt", "g\n", "base");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);

    const auto nothing = session->require_operation_kind(OperationKind::merge);
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error(), GitCoreError::InvalidOperation{"there is no in-progress operation"});
    // Two layers: the read itself succeeded, and the optional inside it is empty because nothing
    // is in progress.
    const auto none = session->operation_state();
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    // The session was opened before this conflict is made, so the calls below have to find the
    // operation by a new read.
    repo.make_conflict("f.txt");
    const Result<RepositoryState> state = session->status_and_operation_state();
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(state->operation_state.has_value());
    EXPECT_EQ(state->operation_state->kind, OperationKind::merge);
    ASSERT_EQ(state->operation_state->conflicts.size(), 1u);
    EXPECT_EQ(state->operation_state->conflicts[0].path, "f.txt");
    EXPECT_EQ(state->snapshot.files.size(), 1u);

    // A merge is running while the caller believes in a rebase. That gets a different error from
    // having no operation, so that the user is told to refresh.
    const auto changed = session->require_operation_kind(OperationKind::rebase);
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error(), GitCoreError::InvalidOperation{
                                   "the in-progress operation changed; refresh and try again"});
    const auto merge = session->require_operation_kind(OperationKind::merge);
    ASSERT_TRUE(merge.has_value());
    EXPECT_EQ(*merge, *state->operation_state);
}

// A git am stopped on the first of three patches, which conflicts with main in a three-way
// merge; the third conflicts too. Returns main's commit before the am.
std::string stop_git_am(const TempRepo& repo) {
    repo.commit_file("f.txt", "1\n2\n3\n", "base");
    repo.create_branch("topic");
    repo.checkout("topic");
    repo.commit_file("f.txt", "1\nTWO\n3\n", "p1");
    repo.commit_file("g.txt", "new\n", "p2");
    repo.commit_file("f.txt", "1\nTWO\nTHREE\n", "p3");
    const std::string patches = repo.git({"format-patch", "--stdout", "main..topic"});
    repo.checkout("main");
    const std::string mine = repo.commit_file("f.txt", "1\nzwei\n3\n", "mine");
    // --3way is needed for a real conflict in the index; without it a patch that doesn't fit
    // leaves no unmerged file. EXPECT is used because a fatal ASSERT can't stand in a function
    // that returns a value.
    EXPECT_NE(repo.git_result({"am", "--3way"}, patches).exit_code, 0);
    return mine;
}

TEST(SessionAm, StoppedAmIsReportedWithItsSteps) {
    TempRepo repo;
    stop_git_am(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto state = session->operation_state();
    ASSERT_TRUE(state.has_value()) << state.error();
    ASSERT_TRUE(state->has_value());
    OperationState expected;
    expected.kind = OperationKind::am;
    expected.conflicts = {{"f.txt", "f.txt", ConflictKind::both_modified}};
    expected.current_step = 1;
    expected.total_steps = 3;
    expected.supports_continue = true;
    expected.supports_skip = true;
    EXPECT_EQ(**state, expected);
    // Git keeps the state of an am and of a patch-based rebase under the same rebase-apply folder,
    // so a caller naming the wrong kind has to be stopped before a continue reaches git.
    const auto rebase = session->continue_operation(OperationKind::rebase);
    ASSERT_FALSE(rebase.has_value());
    EXPECT_EQ(rebase.error(), GitCoreError::InvalidOperation{
                                  "the in-progress operation changed; refresh and try again"});
}

TEST(SessionAm, AbortRestoresTheBranch) {
    TempRepo repo;
    const std::string mine = stop_git_am(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto aborted = session->abort_operation(OperationKind::am);
    ASSERT_TRUE(aborted.has_value()) << aborted.error();
    EXPECT_EQ(*aborted, std::nullopt);
    // Abort has to undo the whole run: HEAD, the file content and git's own state folder are
    // checked apart, since a half-finished abort could restore one and leave another.
    EXPECT_EQ(repo.head(), mine);
    EXPECT_EQ(repo.read("f.txt"), "1\nzwei\n3\n");
    EXPECT_FALSE(std::filesystem::exists(repo / ".git" / "rebase-apply"));
}

// Skipping the first patch applies the second and stops on the third's conflict: a step that
// went on, reported with the new state.
TEST(SessionAm, SkipGoesOnToTheNextConflict) {
    TempRepo repo;
    const std::string mine = stop_git_am(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto skipped = session->skip_operation(OperationKind::am);
    ASSERT_TRUE(skipped.has_value()) << skipped.error();
    ASSERT_TRUE(skipped->has_value());
    EXPECT_EQ((*skipped)->kind, OperationKind::am);
    EXPECT_EQ((*skipped)->current_step, 3u);
    ASSERT_EQ((*skipped)->conflicts.size(), 1u);
    // p2 sits directly on mine, which shows that p1 left no commit.
    EXPECT_EQ(repo.git({"log", "--format=%s", "-2"}), "p2\nmine\n");
}

TEST(SessionAm, ContinueAfterResolvingEachConflict) {
    TempRepo repo;
    stop_git_am(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // f.txt is still unmerged. The refusal must leave the am as it was, for the steps below go on
    // from it.
    const auto unresolved = session->continue_operation(OperationKind::am);
    ASSERT_FALSE(unresolved.has_value());
    EXPECT_EQ(unresolved.error(),
              GitCoreError::InvalidOperation{"resolve all conflicts before continuing"});

    // A line of both sides makes the third patch conflict in turn.
    repo.write("f.txt", "1\nzwei and TWO\n3\n");
    repo.git({"add", "f.txt"});
    const auto stopped = session->continue_operation(OperationKind::am);
    ASSERT_TRUE(stopped.has_value()) << stopped.error();
    ASSERT_TRUE(stopped->has_value());
    EXPECT_EQ((*stopped)->current_step, 3u);

    repo.write("f.txt", "1\nzwei and TWO\nTHREE\n");
    repo.git({"add", "f.txt"});
    const auto done = session->continue_operation(OperationKind::am);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(*done, std::nullopt);
    EXPECT_EQ(repo.git({"log", "--format=%s", "-4"}), "p3\np2\np1\nmine\n");
    EXPECT_EQ(repo.read("f.txt"), "1\nzwei and TWO\nTHREE\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(SessionStatus, CancelStatusStopsTheReadInFlight) {
    TempRepo repo;
    repo.commit_file("f.txt", "a\n", "base");
    corvane::test::TempDir bin;
    const auto git = corvane::test::hanging_git(bin, "status");
    auto opened = Repository::open_with_runner(repo.path(), corvane::test::runner_for(git));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    const std::shared_ptr<Repository> session = *opened;

    auto read = std::async(std::launch::async, [&] { return session->status(); });
    // Without this wait the cancel could come before the read has started its git, find nothing to
    // stop and leave the read hanging.
    ASSERT_TRUE(corvane::test::wait_for_file(git.string() + ".started"));
    EXPECT_TRUE(session->cancel_status());
    // The first call has used up the read in flight, so a second one reports that it found
    // nothing, even if the read is still winding down.
    EXPECT_FALSE(session->cancel_status());
    const Result<status::StatusSnapshot> snapshot = read.get();
    ASSERT_FALSE(snapshot.has_value());
    EXPECT_TRUE(snapshot.error().is<GitCoreError::CommandCancelled>()) << snapshot.error();
    EXPECT_FALSE(session->cancel_status());
}

// A mutation checks the operation in progress with a status read of its own; a refresh's stop that
// lands meanwhile ends the refresh's read only, never the change the user asked for.
TEST(SessionStatus, CancelStatusLeavesTheReadsOfAMutation) {
    TempRepo repo;
    stop_git_am(repo);
    corvane::test::TempDir bin;
    const std::filesystem::path held = bin.path() / "held";
    const std::filesystem::path release = bin.path() / "release";
    std::filesystem::create_directory(held);
    // For an argument equal to "status" the script makes a file named after its own process id in
    // held, sleeps until release exists, and then goes on to the real git. One file per process
    // makes the number of files in held the number of status runs that have begun; other commands
    // pass straight through.
    const auto git =
        corvane::test::write_script(bin, "git",
                                    "for a in \"$@\"; do\n  if [ \"$a\" = status ]; then\n"
                                    "    : > \"" +
                                        (held / "$$").string() +
                                        "\"\n"
                                        "    while [ ! -e \"" +
                                        release.string() +
                                        "\" ]; do sleep 0.02; done\n"
                                        "  fi\ndone\nexec git \"$@\"\n");
    auto opened = Repository::open_with_runner(repo.path(), corvane::test::runner_for(git));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    const std::shared_ptr<Repository> session = *opened;
    // Polls up to 500 times with 20 ms between, about 10 s, and returns false if fewer runs have
    // begun by then.
    const auto held_reads = [&](std::size_t count) {
        for (int i = 0; i < 500; ++i) {
            if (static_cast<std::size_t>(
                    std::distance(std::filesystem::directory_iterator(held), {})) >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };

    auto continued = std::async(std::launch::async,
                                [&] { return session->continue_operation(OperationKind::am); });
    ASSERT_TRUE(held_reads(1));
    // The one status run held so far belongs to the continue, so cancel_status has nothing it may
    // stop.
    EXPECT_FALSE(session->cancel_status());
    auto refresh = std::async(std::launch::async, [&] { return session->status(); });
    // Two files in held mean the refresh has begun as well; cancelling sooner could find no
    // refresh to stop.
    ASSERT_TRUE(held_reads(2));
    EXPECT_TRUE(session->cancel_status());
    const Result<status::StatusSnapshot> refreshed = refresh.get();
    ASSERT_FALSE(refreshed.has_value());
    EXPECT_TRUE(refreshed.error().is<GitCoreError::CommandCancelled>()) << refreshed.error();

    { std::ofstream{release}; }
    // The release file, made and closed in the line above, lets the held run go on. The continue
    // then gives its ordinary refusal for the unmerged file; a read stopped by the cancel would
    // have given CommandCancelled.
    const auto result = continued.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              GitCoreError::InvalidOperation{"resolve all conflicts before continuing"});
}

// A stop addressed to one state read ends that read alone, while the other reads of the session
// go on; a stop that comes before its read ends the read at its start, and a stop for a read that
// has ended finds nothing.
TEST(SessionStatus, AStateReadIsStoppedAloneByItsID) {
    TempRepo repo;
    repo.commit_file("f.txt", "a\n", "base");
    repo.write("f.txt", "b\n");
    corvane::test::TempDir bin;
    const std::filesystem::path held = bin.path() / "held";
    const std::filesystem::path release = bin.path() / "release";
    std::filesystem::create_directory(held);
    const auto git = corvane::test::write_script(
        bin, "git",
        "for a in \"$@\"; do\n  if [ \"$a\" = status ]; then\n    : > \"" + (held / "$$").string() +
            "\"\n    while [ ! -e \"" + release.string() +
            "\" ]; do sleep 0.02; done\n  fi\ndone\nexec git \"$@\"\n");
    auto opened = Repository::open_with_runner(repo.path(), corvane::test::runner_for(git));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    const std::shared_ptr<Repository> session = *opened;
    const auto held_reads = [&](std::size_t count) {
        return corvane::test::eventually([&] {
            return static_cast<std::size_t>(
                       std::distance(std::filesystem::directory_iterator(held), {})) >= count;
        });
    };

    // The ids are taken before the threads start, so a stop can name a read whether or not its
    // thread has run yet.
    const std::uint64_t stopped_id = session->begin_state_read();
    const std::uint64_t other_id = session->begin_state_read();
    auto stopped = std::async(std::launch::async, [&] { return session->state_read(stopped_id); });
    auto other = std::async(std::launch::async, [&] { return session->state_read(other_id); });
    auto plain = std::async(std::launch::async, [&] { return session->status(); });
    // Three reads are held at once, two with an id and one plain, so a stop that reached too far
    // would show in the others.
    ASSERT_TRUE(held_reads(3));
    EXPECT_TRUE(session->cancel_state_read(stopped_id));
    EXPECT_FALSE(session->cancel_state_read(stopped_id));
    const Result<RepositoryState> ended = stopped.get();
    ASSERT_FALSE(ended.has_value());
    EXPECT_TRUE(ended.error().is<GitCoreError::CommandCancelled>()) << ended.error();

    { std::ofstream{release}; }
    const Result<RepositoryState> read = other.get();
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->snapshot.files.size(), 1u);
    EXPECT_FALSE(read->operation_state.has_value());
    ASSERT_TRUE(plain.get().has_value());
    EXPECT_FALSE(session->cancel_state_read(other_id));

    // The release file exists by now, so a status run would no longer be held; the cancelled
    // result comes from the stop alone.
    const std::uint64_t early = session->begin_state_read();
    EXPECT_TRUE(session->cancel_state_read(early));
    const Result<RepositoryState> never = session->state_read(early);
    ASSERT_FALSE(never.has_value());
    EXPECT_TRUE(never.error().is<GitCoreError::CommandCancelled>()) << never.error();
    EXPECT_FALSE(session->state_read(early).has_value());
}

// A git whose "status" runs `status_body` instead; every other command is the real git.
std::shared_ptr<Repository> open_with_status(const TempRepo& repo,
                                             const corvane::test::TempDir& bin,
                                             std::string_view status_body) {
    // The loop runs status_body once it meets the argument "status". A body that doesn't exit
    // falls through to the real git, so a replacement has to end with exit, or git would run
    // again.
    std::string body = "for a in \"$@\"; do\n  if [ \"$a\" = status ]; then\n";
    body += status_body;
    body += "\n  fi\ndone\nexec git \"$@\"\n";
    const auto git = corvane::test::write_script(bin, "git", body);
    auto opened = Repository::open_with_runner(repo.path(), corvane::test::runner_for(git));
    EXPECT_TRUE(opened.has_value()) << opened.error().message();
    // A failed open comes back as null, since ASSERT can't be used in a function with a result;
    // callers check the pointer before using it.
    return opened.value_or(nullptr);
}

TEST(SessionStatus, FsmonitorComplaintMarksTheSnapshotDegraded) {
    TempRepo repo;
    repo.commit_file("f.txt", "a\n", "base");
    repo.write("f.txt", "b\n");
    corvane::test::TempDir bin;
    // The real status runs first and its exit code is kept in code, because the echo would
    // overwrite it. The read thus succeeds with normal output plus one complaint on standard
    // error.
    const auto session = open_with_status(
        repo, bin,
        "git \"$@\"; code=$?\n"
        "echo 'error: FSMonitor_IPC__send_query: unspecified error on .git/fsmonitor--daemon.ipc' "
        ">&2\nexit $code");
    ASSERT_TRUE(session);
    const Result<status::StatusSnapshot> snapshot = session->status();
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
    EXPECT_TRUE(snapshot->is_fsmonitor_degraded);
    ASSERT_EQ(snapshot->files.size(), 1u);
    EXPECT_EQ(snapshot->files[0].path, "f.txt");
}

TEST(SessionStatus, FailingStatusFailsTheOperationState) {
    TempRepo repo;
    repo.make_conflict("f.txt");
    corvane::test::TempDir bin;
    const auto session = open_with_status(repo, bin, "echo 'fatal: broken' >&2; exit 128");
    ASSERT_TRUE(session);
    // A merge is in progress, but the status run exits with 128. That has to come back as an error
    // with git's text and exit code; reporting no operation here would hide the merge.
    const auto state = session->operation_state();
    ASSERT_FALSE(state.has_value());
    const auto* failed = state.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << state.error();
    EXPECT_EQ(failed->message, "fatal: broken");
    EXPECT_EQ(failed->exit_code, 128);
    EXPECT_FALSE(session->require_operation_kind(OperationKind::merge).has_value());
}

// Every git a status read runs is in the session's command log, the listing of the
// configuration that decides how it may run included.
TEST(SessionStatus, EveryGitItRunsIsLogged) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "one");
    repo.write("f.txt", "2\n");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session->status());
    std::vector<std::string> commands;
    for (const command_log::StoredGitCommandLogEntry& entry : session->command_log()) {
        commands.push_back(entry.display_command);
    }
    const auto logged = [&commands](std::string_view part) {
        return std::ranges::any_of(commands, [part](const std::string& command) {
            return command.find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(logged(" config --null --list --show-scope --show-origin")) << commands.size();
    EXPECT_TRUE(logged(" status ")) << commands.size();
}

// A git that notes in `bin`/log when its status runs begin and when each listing of the
// configuration by scope ends, numbered in the order they began; before the second listing
// goes on it runs `second`.
std::shared_ptr<Repository> open_with_noted_listings(const TempRepo& repo,
                                                     const corvane::test::TempDir& bin,
                                                     std::string_view second) {
    const std::string folder = bin.path().string();
    std::string body = "log='" + folder + "/log'\n";
    // Padding the joined arguments with spaces lets the patterns match a first or last argument
    // too. A status is noted and goes on to the exec at the end; a listing runs git inside its
    // branch, because its end has to be noted as well.
    body += "case \" $* \" in\n";
    body += "  *' status '*) echo 'status begins' >> \"$log\" ;;\n";
    body += "  *' --show-scope '*)\n";
    body += "    n=1\n";
    // mkdir either makes the folder or fails if it is there, in one step, so two listings that
    // start together can't take the same number. The folders stay behind, and the tests look for
    // listing3 to see whether a third listing began.
    body += "    while ! mkdir '" + folder + "/listing'$n 2>/dev/null; do n=$((n + 1)); done\n";
    body += "    if [ $n = 2 ]; then\n";
    body += std::string(second);
    body += "\n    fi\n";
    // The exit code is kept in code since the echo sets $? anew, and the session has to see git's
    // own result.
    body += "    git \"$@\"; code=$?\n";
    body += "    echo \"listing $n ends\" >> \"$log\"\n";
    body += "    exit $code ;;\n";
    body += "esac\n";
    body += "exec git \"$@\"\n";
    const auto git = corvane::test::write_script(bin, "git", body);
    auto opened = Repository::open_with_runner(repo.path(), corvane::test::runner_for(git));
    EXPECT_TRUE(opened.has_value()) << opened.error().message();
    return opened.value_or(nullptr);
}

// The guard's pairs are kept for later reads only once a second listing agrees with the first;
// the read that listed runs its status meanwhile, with the pairs its own listing gave.
TEST(SessionStatus, TheStatusRunsWhileTheSecondListingOfTheConfigurationEnds) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "one");
    repo.write("f.txt", "2\n");
    corvane::test::TempDir bin;
    const std::filesystem::path log = bin / "log";
    // Held until the status has begun, for a while longer than any start of it takes.
    const auto session =
        open_with_noted_listings(repo, bin,
                                 "      i=0\n"
                                 "      until grep -q 'status begins' '" +
                                     log.string() +
                                     "' 2>/dev/null; do\n"
                                     "        i=$((i + 1)); [ $i -gt 400 ] && break; sleep 0.02\n"
                                     "      done");
    ASSERT_TRUE(session);
    const Result<status::StatusSnapshot> snapshot = session->status();
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
    ASSERT_EQ(snapshot->files.size(), 1u);
    // status() may return while the second listing is still running, so its end has to be awaited
    // before the log is read.
    ASSERT_TRUE(test::eventually(
        [&] { return test::read_file(log).find("listing 2 ends") != std::string::npos; }));
    const std::string noted = test::read_file(log);
    // Positions in the log give the order. Had the status waited for the second listing, that
    // listing's loop would have given up after about 400 waits of 0.02 s, 8 s in all, and its end
    // would stand first, so the test would fail and not hang on two runs waiting for one another.
    EXPECT_LT(noted.find("status begins"), noted.find("listing 2 ends")) << noted;
    // Agreed: the next read takes the kept pairs and lists nothing.
    ASSERT_TRUE(session->status());
    EXPECT_FALSE(std::filesystem::exists(bin / "listing3")) << test::read_file(log);
}

// A second listing that differs from the first keeps nothing: the next read lists again.
TEST(SessionStatus, PairsASecondListingContradictsAreListedAgainByTheNextRead) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "one");
    corvane::test::TempDir bin;
    // The printf puts one extra record in front of the second listing's real output, in the
    // NUL-separated form of scope, origin, then key and value split by a newline. The second
    // listing therefore has an entry that the first lacked.
    const auto session = open_with_noted_listings(
        repo, bin, "      printf 'command\\0command line:\\0corvane.listed\\nagain\\0'");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->status());
    ASSERT_TRUE(session->status());
    EXPECT_TRUE(std::filesystem::exists(bin / "listing3")) << test::read_file(bin / "log");
}

// A status read of a superproject runs git's status in each submodule; that one must not
// rewrite the submodule's own index, which files dated in the future would have it do on every
// read, each write a change that the change monitor would answer with another read.
TEST(SessionStatus, ReadsWriteNoSubmoduleIndex) {
    // With a GIT_CONFIG variable set, status reads the index itself instead of a private copy.
    const test::ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", nullptr);
    test::SubmoduleFixture fixture;
    fixture.add("sub");
    const std::filesystem::path checkout = fixture.parent / "sub";
    // The submodule's index lies in the parent's .git/modules folder, not in its checkout, so this
    // is the file to watch.
    const std::filesystem::path index = fixture.parent / ".git" / "modules" / "sub" / "index";
    ASSERT_TRUE(std::filesystem::exists(index));
    const auto future = std::filesystem::file_time_type::clock::now() + std::chrono::hours(24);
    std::filesystem::last_write_time(checkout / "lib.txt", future);
    fixture.parent.write("outside.txt", "changed\n");
    struct stat before {};
    ASSERT_EQ(::stat(index.c_str(), &before), 0);
    const std::string bytes = test::read_file(index);
    const auto session = open_session(fixture.parent.path());
    for (int read = 0; read < 3; ++read) {
        ASSERT_TRUE(session->status());
    }
    struct stat after {};
    ASSERT_EQ(::stat(index.c_str(), &after), 0);
    // Equal bytes alone wouldn't rule out a write, since a refresh can store the same data again,
    // so the time is compared to the nanosecond as well.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(test::read_file(index), bytes);
    EXPECT_FALSE(std::filesystem::exists(index.string() + ".lock"));
}

}  // namespace
}  // namespace corvane::core::repository
