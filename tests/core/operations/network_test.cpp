/*
 * Drives a real Repository session against bare origins in temporary directories, and over HTTP,
 * to check fetch, pull, push, fast-forward and guarded remote deletion. Tests that start an
 * operation first take an id from begin_sync for one operation kind, pass that id to the call, and
 * then read the outcome from the returned result and from the progress record under the same id.
 * What git really did is checked separately with plain git in the clones and the origin. Calls
 * that must be watched, cancelled or answered midway run in std::async while the test thread polls
 * the session. There, objects that kill leftover processes are declared after the future, because
 * a future from std::async blocks in its destructor until the call returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/forged_signature.h"
#include "core/git_stand_in.h"
#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "git/askpass.h"
#include "git/command.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/http_git_server.h"
#include "support/proc_scan.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace corvane::core::repository {
namespace {

using sync::SyncOperationKind;
using sync::SyncOperationStatus;
using test::open_session;
using test::TempRepo;

// Searches the displayed command lines in the session's log for a substring, wherever it occurs in
// the line. Tests use a false result as proof of order: no "fetch --progress" in the log means the
// refusal came before the transfer was started. A short needle such as "fetch" also matches a
// command that merely mentions the word in an argument.
bool ran(const Repository& session, std::string_view needle) {
    for (const auto& entry : session.command_log()) {
        if (entry.display_command.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A bare origin, our clone of it and someone else's clone, all at one base commit on main.
struct Remotes {
    // Members are initialised in this order whatever the constructor's list says, and the order
    // matters: seed() pushes the base commit to origin while mine is being built, so theirs,
    // cloned next, already contains it.
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo mine;
    TempRepo theirs;
    // The commit all three repositories start from. Tests compare against it to show that a ref
    // did not move.
    std::string base;

    Remotes() : mine(seed(origin)), theirs(TempRepo::clone(origin.path().string())) {
        base = mine.head();
    }

    // The clone that makes the base commit is discarded and a second clone is returned. Because
    // that one is made after the push, git itself sets up its main branch, the origin/main
    // tracking ref and the upstream setting, as for an ordinary user. HEAD:refs/heads/main
    // publishes under the name main whatever the seeding clone calls its branch.
    static TempRepo seed(const TempRepo& origin) {
        TempRepo seeded = TempRepo::clone(origin.path().string());
        seeded.commit_file("a.txt", "a\n", "base");
        seeded.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});
        return TempRepo::clone(origin.path().string());
    }

    // Advances origin's main by one commit and returns that commit's id. Nothing is fetched into
    // mine, so its origin/main stays at the old commit until the test or the session fetches.
    // Calling it with "a.txt" changes the file from the base commit, which sets up a conflict with
    // a local edit to the same file.
    std::string publish_theirs(std::string_view file = "theirs.txt") {
        const std::string oid = theirs.commit_file(std::string(file), "theirs\n", "theirs");
        theirs.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});
        return oid;
    }

    // Reads a ref straight from the bare origin, so the answer does not depend on any tracking
    // ref. A ref that does not exist gives an empty string. On success git prints the id and a
    // newline, and the last character is cut: 41 characters become a 40-digit id.
    std::string origin_ref(const std::string& name) const {
        const auto result =
            test::git_result(origin.path(), {"rev-parse", "--verify", "--quiet", name});
        return result.exit_code == 0 ? result.out.substr(0, result.out.size() - 1) : "";
    }
};

// Uses EXPECT rather than ASSERT because an ASSERT macro can only return from a void function. If
// the record is missing the test is marked failed and goes on with a default-constructed snapshot,
// so callers can read fields without checking first.
sync::SyncProgress progress(Repository& session, std::uint64_t id) {
    auto snapshot = session.sync_progress(id);
    EXPECT_TRUE(snapshot.has_value()) << snapshot.error();
    return snapshot.value_or(sync::SyncProgress{});
}

TEST(Fetch, UpdatesTrackingBranchAndFinishesRecord) {
    Remotes remotes;
    const std::string theirs = remotes.publish_theirs();
    auto session = open_session(remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    // The braces hold the remote, the all-remotes flag, the prune flag and one more flag that
    // stays false throughout these tests. Setting the third is what puts --prune in the command
    // checked below.
    ASSERT_TRUE(session->fetch(id, {"origin", false, true, false}));
    EXPECT_EQ(remotes.mine.rev_parse("refs/remotes/origin/main"), theirs);
    const sync::SyncProgress record = progress(*session, id);
    EXPECT_EQ(record.status, SyncOperationStatus::succeeded);
    EXPECT_EQ(record.percent, 100);
    // The "--" in front of the remote name is part of the expectation: it ends git's options, so a
    // remote whose name starts with a dash cannot be read as one.
    EXPECT_NE(record.command.find("fetch --progress --prune -- origin"), std::string::npos)
        << record.command;
}

// A refusal must close the operation as well as return an error. A record left running after an
// early return would look like a transfer still under way to anyone polling it.
TEST(Fetch, RefusalsFinishTheRecord) {
    Remotes remotes;
    auto session = open_session(remotes.mine.path());
    struct Row {
        const char* name;
        SyncOperationKind kind;
        const char* remote;
        bool all_remotes;
        GitCoreError error;
    };
    // The first row passes valid arguments under an id begun for a pull, so only the kind of the
    // id can cause the error. The other two have the right kind and bad arguments.
    const std::vector<Row> rows = {
        {"pull id", SyncOperationKind::pull, "origin", false, GitCoreError::StaleSyncOperation{}},
        {"both", SyncOperationKind::fetch, "origin", true,
         GitCoreError::InvalidSync{"fetch cannot combine a selected remote with all remotes"}},
        {"unknown remote", SyncOperationKind::fetch, "nowhere", false,
         GitCoreError::InvalidSync{"remote nowhere is not configured"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new id for each row, so the failed status read at the end of the loop can come only
        // from this row's refusal.
        const std::uint64_t id = session->begin_sync(row.kind).value();
        auto fetched = session->fetch(id, {row.remote, row.all_remotes, false, false});
        ASSERT_FALSE(fetched.has_value());
        EXPECT_EQ(fetched.error(), row.error);
        EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::failed);
    }
}

TEST(Fetch, PruneRemovesAReferenceDeletedOnTheRemote) {
    Remotes remotes;
    remotes.theirs.git({"push", "--quiet", "origin", "HEAD:refs/heads/topic"});
    remotes.mine.git({"fetch", "--quiet", "origin"});
    // Establishes that the tracking ref exists before the remote branch goes away. Without this,
    // the check that prune removed it could pass for a ref that was never there.
    ASSERT_EQ(remotes.mine.rev_parse("refs/remotes/origin/topic"), remotes.base);
    // An empty source before the colon makes git delete the branch on the remote.
    remotes.theirs.git({"push", "--quiet", "origin", ":refs/heads/topic"});
    auto session = open_session(remotes.mine.path());

    // First a fetch without prune, which must leave the outdated tracking ref alone. That ties the
    // later removal to the prune flag and not to fetching as such.
    const std::uint64_t plain = session->begin_sync(SyncOperationKind::fetch).value();
    ASSERT_TRUE(session->fetch(plain, {"origin", false, false, false}));
    EXPECT_EQ(remotes.mine.rev_parse("refs/remotes/origin/topic"), remotes.base);
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    ASSERT_TRUE(session->fetch(id, {"origin", false, true, false}));
    // With --verify --quiet, rev-parse exits with 1 and prints no message when the name does not
    // resolve, which tells a missing ref from other git errors.
    EXPECT_EQ(
        remotes.mine.git_result({"rev-parse", "--verify", "--quiet", "refs/remotes/origin/topic"})
            .exit_code,
        1);
    EXPECT_EQ(remotes.mine.rev_parse("refs/remotes/origin/main"), remotes.base);
}

TEST(Fetch, AllRemotes) {
    Remotes remotes;
    const std::string theirs = remotes.publish_theirs();
    // The second remote points at the same origin, so after the fetch both tracking refs must name
    // the same commit. refs/remotes/second/main does not exist until the second remote has been
    // fetched too.
    remotes.mine.git({"remote", "add", "second", remotes.origin.path().string()});
    auto session = open_session(remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    // No remote may be named together with the all-remotes flag; RefusalsFinishTheRecord shows
    // that combination being refused.
    ASSERT_TRUE(session->fetch(id, {std::nullopt, true, false, false}));
    EXPECT_EQ(remotes.mine.rev_parse("refs/remotes/origin/main"), theirs);
    EXPECT_EQ(remotes.mine.rev_parse("refs/remotes/second/main"), theirs);
}

// The upload side of the local transport sleeps, so the fetch hangs until it is cancelled.
TEST(Fetch, CancelStopsGitAndLeavesNoProcess) {
    Remotes remotes;
    // A duration unique to this run: "53." followed by digits, so about 53 seconds.
    const std::string marker = test::unique_marker("53.");
    // For a local path git runs the configured upload-pack command through the shell with the
    // repository path appended. The trailing "#" turns that path into a shell comment, so sleep
    // receives the marker as its only argument.
    remotes.mine.git({"config", "remote.origin.uploadpack", "sleep " + marker + " #"});
    auto session = open_session(remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    // The fetch blocks its caller until git ends, so it runs on another thread while this one
    // looks for the process, reads the progress and cancels.
    auto running = std::async(std::launch::async, [&] {
        return session->fetch(id, {"origin", false, false, false});
    });
    // Declared after the fetch, so that a failed assertion kills the stand-in before the
    // fetch's future waits for it.
    const test::KillMarkedOnExit stand_in(marker);

    auto sleeper_running = [&] { return !test::processes_with_argument(marker).empty(); };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sleeper_running() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(sleeper_running());
    EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::running);

    EXPECT_TRUE(session->cancel_sync(id));
    ASSERT_EQ(running.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto fetched = running.get();
    ASSERT_FALSE(fetched.has_value());
    EXPECT_TRUE(fetched.error().is<GitCoreError::CommandCancelled>()) << fetched.error();
    EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::cancelled);
    EXPECT_FALSE(sleeper_running());
    // A second cancel has nothing left to stop and reports false, where the first reported true.
    EXPECT_FALSE(session->cancel_sync(id));
}

// An origin with about 2 MiB of incompressible content whose upload-pack output reaches the
// fetch slowly, through a throttle that carries the run's marker on its command line.
struct ThrottledRemote {
    // The clone that will fetch is remotes.mine. The large commit goes in through remotes.theirs,
    // so mine has none of its objects and must receive the whole pack.
    Remotes remotes;
    test::TempDir scripts;
    // Ends up as an argument of the throttle's processes, which is how the tests find and kill
    // this run's processes and leave those of a parallel run alone.
    std::string marker = test::unique_marker("throttle-");

    ThrottledRemote() {
        // Many objects, so that the received share grows in small steps.
        const std::string random = test::run_process({"head", "-c", "2097152", "/dev/urandom"}).out;
        // 256 files of 8192 bytes use up the 2097152 random bytes exactly: the last part starts at
        // 255 * 8192 = 2088960 and ends at the end of the string. Changing one of the three
        // numbers means changing the others.
        for (std::size_t part = 0; part < 256; ++part) {
            remotes.theirs.write("big/" + std::to_string(part), random.substr(part * 8192, 8192));
        }
        remotes.theirs.commit_all("big");
        remotes.theirs.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});
        const std::filesystem::path script = scripts / "throttled-upload-pack";
        // Git calls the script with the marker as $1 and appends the repository path as $2. Perl
        // ignores the marker but carries it on its command line. Each read passes on at most 4096
        // bytes and then pauses 10 ms, so 2 MiB takes at least 512 rounds, a little over 5
        // seconds, which leaves time to poll, kill or cancel in mid-transfer.
        test::write_file(script,
                         "#!/bin/sh\n"
                         "git upload-pack \"$2\" | perl -e 'binmode STDIN; binmode STDOUT; "
                         "while (sysread(STDIN, $b, 4096)) { syswrite(STDOUT, $b); "
                         "select(undef, undef, undef, 0.01) }' \"$1\"\n");
        // The file has to be executable, since git starts it as a command.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        remotes.mine.git({"config", "remote.origin.uploadpack", script.string() + " " + marker});
        // index-pack, which reports "Receiving objects", whatever the number of objects.
        remotes.mine.git({"config", "fetch.unpackLimit", "1"});
    }
};

// A fetch from the throttled remote, started in the background; whatever the throttle still
// runs is killed when the test ends, before the fetch is waited for.
struct ThrottledFetch {
    // The order of these members carries the logic. Each initialiser uses the ones above it: the
    // session opens the throttled clone, the id comes from the session, and the fetch uses both.
    // Destruction runs upwards, so the throttle's processes are killed first, then the future is
    // waited for, and only then do the session and the directories go.
    ThrottledRemote throttled;
    std::shared_ptr<Repository> session = open_session(throttled.remotes.mine.path());
    std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    // The lambda keeps a pointer to this object and runs on another thread, so the object must
    // stay where it was built until the fetch has returned. The fetch starts during construction;
    // a test that must prepare the clone beforehand has to use ThrottledRemote directly.
    std::future<Result<void>> running = std::async(std::launch::async, [this] {
        return session->fetch(id, {"origin", false, false, false});
    });
    test::KillMarkedOnExit throttle{throttled.marker};
};

TEST(Fetch, PollMidTransferShowsPartialPercent) {
    ThrottledFetch fetch;
    // Binds references to the members in their order of declaration. Reordering the members of
    // ThrottledFetch would silently give these names to different objects wherever the types still
    // fit.
    auto& [throttled, session, id, running, throttle] = fetch;
    std::optional<sync::SyncProgress> partial;
    std::string seen;
    // The wait is also the polling interval: a look at the record every 5 ms until the fetch has
    // ended. This keeps the loop finite even when no poll catches a partial value.
    while (running.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        const sync::SyncProgress now = progress(*session, id);
        seen = now.output;
        // The phase is checked because other phases of a fetch report percentages of their own.
        // Both ends are excluded: 0 could be seen before data arrives and 100 after it has all
        // arrived, and neither would show a transfer in progress. The optional is tested before it
        // is dereferenced.
        if (now.phase == "Receiving objects" && now.percent && *now.percent > 0 &&
            *now.percent < 100) {
            partial = now;
        }
    }
    // get() may be called once on a future, and it also rethrows anything the background call
    // threw. The result is checked before the snapshot, so a failed fetch is reported as such and
    // not as a missed poll.
    ASSERT_TRUE(running.get());
    ASSERT_TRUE(partial.has_value()) << "no poll saw the transfer under way: " << seen;
    EXPECT_EQ(partial->status, SyncOperationStatus::running);
    EXPECT_EQ(progress(*session, id).percent, std::optional<std::uint8_t>(100));
}

// The remote side dies in the middle of the pack: the message is git's reason, not the pages of
// progress in front of it.
TEST(Fetch, RemoteKilledMidTransferGivesAShortReason) {
    ThrottledFetch fetch;
    auto& [throttled, session, id, running, throttle] = fetch;
    // Waits until a positive share has been received, so that the kill falls inside the pack.
    // Killing earlier would test a connection that broke before any progress text existed, and the
    // check that progress is left out of the message would prove little.
    ASSERT_TRUE(test::eventually([&] {
        const sync::SyncProgress now = progress(*session, id);
        return now.phase == "Receiving objects" && now.percent && *now.percent > 0;
    }));
    // SIGKILL gives the throttle no chance to end the stream properly, so git sees its input stop
    // short. A process that has exited since it was listed only makes kill fail, which does not
    // matter here.
    for (const pid_t pid : test::processes_with_argument(throttled.marker)) {
        ::kill(pid, SIGKILL);
    }
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto fetched = running.get();
    ASSERT_FALSE(fetched.has_value());
    const std::string message = fetched.error().message();
    // "early EOF" is git's own wording for a pack that ends before it should. The three checks
    // belong together: the reason is present, the progress lines are not, and the whole stays
    // under 1000 bytes.
    EXPECT_NE(message.find("early EOF"), std::string::npos) << message;
    EXPECT_EQ(message.find("Receiving objects"), std::string::npos) << message;
    EXPECT_LT(message.size(), 1000u) << message;
}

// Git's group holds git, the transport's upload-pack and the throttle: a cancel ends them all.
TEST(Fetch, CancelledTransferLeavesNoProcessOfGitsGroup) {
    ThrottledFetch fetch;
    auto& [throttled, session, id, running, throttle] = fetch;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<pid_t> marked;
    // The list is refreshed inside the condition, after the deadline test, so when the loop ends
    // marked holds the latest scan. An empty list then means that time ran out.
    while (std::chrono::steady_clock::now() < give_up &&
           (marked = test::processes_with_argument(throttled.marker)).empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(marked.empty()) << "the throttled transfer never started";
    // Zero stands for "not found". It stays zero if the marked process has ended between the two
    // scans, and the assertion below stops the test before zero could be used as a group id.
    pid_t group = 0;
    for (const test::RunningProcess& process : test::running_processes()) {
        if (process.pid == marked.front()) {
            group = process.process_group;
        }
    }
    ASSERT_NE(group, 0);
    // More than one process must be in the group before the cancel. Otherwise an empty group
    // afterwards would not show that git's children were ended along with git.
    ASSERT_GT(test::processes_in_group(group).size(), 1u);

    EXPECT_TRUE(session->cancel_sync(id));
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto fetched = running.get();
    ASSERT_FALSE(fetched.has_value());
    EXPECT_TRUE(fetched.error().is<GitCoreError::CommandCancelled>()) << fetched.error();
    // Polled, because a killed process can stay in the process table for a moment until its parent
    // has collected it. The fetch returning does not mean that every descendant has been
    // collected.
    EXPECT_TRUE(test::eventually([&] { return test::processes_in_group(group).empty(); }))
        << test::processes_in_group(group).size() << " processes of git's group remain";
}

// A fetch stopped while git receives the pack: the temporary pack it was writing is removed and
// the command log says so; one that another git left before the fetch began stays.
TEST(Fetch, CancelledTransferLeavesNoTemporaryPack) {
    // Builds on ThrottledRemote and starts the fetch by hand, because the foreign file has to be
    // in the pack directory before the fetch begins. ThrottledFetch would already be fetching by
    // the time its constructor returned.
    ThrottledRemote throttled;
    const std::filesystem::path packs = throttled.remotes.mine / ".git/objects/pack";
    const std::filesystem::path other = packs / "tmp_pack_other";
    test::write_file(other, "another git's\n");
    // Lists the names in the pack directory that begin with "tmp_". Directory order is
    // unspecified, so the names are sorted to make the lists comparable.
    const auto temporary = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(packs)) {
            if (entry.path().filename().string().starts_with("tmp_")) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::ranges::sort(names);
        return names;
    };
    auto session = open_session(throttled.remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    auto running = std::async(std::launch::async, [&] {
        return session->fetch(id, {"origin", false, false, false});
    });
    // Declared after running and therefore destroyed before it: if an assertion returns early, the
    // throttle is killed and the future's destructor does not sit through the slow transfer.
    const test::KillMarkedOnExit throttle{throttled.marker};
    // Waits for two things at once: data is arriving, and there is a temporary file besides
    // tmp_pack_other. Cancelling before git has created its own file would leave nothing to
    // remove.
    ASSERT_TRUE(test::eventually([&] {
        const sync::SyncProgress now = progress(*session, id);
        return now.phase == "Receiving objects" && now.percent && *now.percent > 0 &&
               temporary().size() > 1;
    }));
    // Taken before the cancel, since the names git chose cannot be read from the directory once
    // the files are removed. The list also contains tmp_pack_other, which the loop over the names
    // relies on.
    const std::vector<std::string> written = temporary();

    EXPECT_TRUE(session->cancel_sync(id));
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto fetched = running.get();
    ASSERT_FALSE(fetched.has_value());
    EXPECT_TRUE(fetched.error().is<GitCoreError::CommandCancelled>()) << fetched.error();
    EXPECT_EQ(temporary(), std::vector<std::string>{"tmp_pack_other"});
    const auto log = session->command_log();
    // The clean-up appears in the command log as an entry beginning with "rm ", attributed to the
    // fetch, so the user can see which files were deleted in the repository and why.
    const auto removal = std::ranges::find_if(
        log, [](const auto& entry) { return entry.display_command.starts_with("rm "); });
    ASSERT_NE(removal, log.end());
    EXPECT_EQ(removal->source, "fetch");
    for (const std::string& name : written) {
        // Compares two booleans to check both directions in one statement: a name git wrote must
        // be in the removal command, and the foreign name must not be.
        EXPECT_EQ(removal->display_command.find(name) != std::string::npos,
                  name != "tmp_pack_other")
            << name << " in " << removal->display_command;
    }
    EXPECT_NE(removal->stdout_text.find("temporary pack files that the stopped fetch left"),
              std::string::npos)
        << removal->stdout_text;
}

// Each strategy is recognised by the shape of the history it leaves, read from the parents of the
// newest commit, and not merely by the pull having succeeded.
TEST(Pull, MergeRebaseAndFastForwardOnly) {
    struct Row {
        const char* name;
        sync::PullStrategy strategy;
        bool local_commit;
    };
    // Merge and rebase get a local commit so that the branches diverge; without one, both would
    // simply fast-forward and look the same. Fast-forward only needs the opposite, as a local
    // commit would make it refuse.
    const std::vector<Row> rows = {
        {"merge", sync::PullStrategy::merge, true},
        {"rebase", sync::PullStrategy::rebase, true},
        {"fast-forward only", sync::PullStrategy::fast_forward_only, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remotes remotes;
        const std::string theirs = remotes.publish_theirs();
        if (row.local_commit) {
            remotes.mine.commit_file("mine.txt", "mine\n", "mine");
        }
        auto session = open_session(remotes.mine.path());
        const std::uint64_t id = session->begin_sync(SyncOperationKind::pull).value();
        auto pulled = session->pull(id, {"origin", "main", row.strategy});
        ASSERT_TRUE(pulled.has_value()) << pulled.error();
        EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::succeeded);
        // %P prints the parent ids on one line, separated by spaces. With 40-digit ids a merge
        // gives 2 * 40 + 2 = 82 characters, counting the space and the newline, while a rebased
        // commit gives one id and a newline.
        const std::string parents = remotes.mine.git({"log", "-1", "--format=%P"});
        switch (row.strategy) {
            case sync::PullStrategy::merge:
                EXPECT_NE(parents.find(theirs), std::string::npos);
                EXPECT_EQ(parents.size(), 2 * theirs.size() + 2);
                break;
            case sync::PullStrategy::rebase:
                EXPECT_EQ(parents, theirs + "\n");
                break;
            case sync::PullStrategy::fast_forward_only:
                EXPECT_EQ(remotes.mine.head(), theirs);
                // The file is read as well as the ref, because a branch moved without its working
                // tree would pass the check on HEAD.
                EXPECT_EQ(remotes.mine.read("theirs.txt"), "theirs\n");
                break;
        }
    }
}

TEST(Pull, StoppedOnConflictsSaysSoAndKeepsTheWork) {
    struct Row {
        const char* name;
        sync::PullStrategy strategy;
        OperationKind kind;
        const char* operation;
    };
    const std::vector<Row> rows = {
        {"merge", sync::PullStrategy::merge, OperationKind::merge, "merge"},
        {"rebase", sync::PullStrategy::rebase, OperationKind::rebase, "rebase"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remotes remotes;
        // Both sides rewrite a.txt from the same base, "theirs" there and "mine" here, so neither
        // a merge nor a rebase can combine them.
        remotes.publish_theirs("a.txt");
        const std::string mine = remotes.mine.commit_file("a.txt", "mine\n", "mine");
        // An untracked file in the clone when the pull stops. It has no part in the conflict and
        // must come through unchanged.
        remotes.mine.write("notes.txt", "uncommitted\n");
        auto session = open_session(remotes.mine.path());
        const std::uint64_t id = session->begin_sync(SyncOperationKind::pull).value();
        auto pulled = session->pull(id, {"origin", "main", row.strategy});
        ASSERT_FALSE(pulled.has_value());
        EXPECT_EQ(pulled.error().message(),
                  std::string("The pull stopped on conflicts in a.txt; resolve them, then "
                              "continue or abort the ") +
                      row.operation + ".");
        EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::failed);

        auto state = session->operation_state();
        // The result holds an optional, so there are two ways to have no state: the query failed,
        // or it succeeded and found no operation. Both are tested before the double dereference,
        // and the message says which one it was.
        ASSERT_TRUE(state && *state) << (state ? "no operation" : state.error().message());
        EXPECT_EQ((*state)->kind, row.kind);
        const std::string status = remotes.mine.git({"status", "--porcelain"});
        EXPECT_NE(status.find("UU a.txt"), std::string::npos) << status;
        EXPECT_NE(status.find("?? notes.txt"), std::string::npos) << status;
        EXPECT_EQ(remotes.mine.read("notes.txt"), "uncommitted\n");
        EXPECT_EQ(remotes.mine.git({"cat-file", "-t", mine}), "commit\n");
        // Holds for both rows for different reasons: a stopped merge has not made its commit yet,
        // and a stopped rebase works on a detached HEAD and moves the branch only when it
        // finishes.
        EXPECT_EQ(remotes.mine.rev_parse("refs/heads/main"), mine);
    }
}

TEST(Pull, FastForwardOnlyRefusesDivergedBranch) {
    Remotes remotes;
    remotes.publish_theirs();
    const std::string mine = remotes.mine.commit_file("mine.txt", "mine\n", "mine");
    auto session = open_session(remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::pull).value();
    auto pulled = session->pull(id, {"origin", "main", sync::PullStrategy::fast_forward_only});
    ASSERT_FALSE(pulled.has_value());
    // The local commit and the published one both descend from base, so neither contains the
    // other. The error has its own code, which lets a caller tell divergence from a git command
    // that failed.
    EXPECT_EQ(pulled.error(), GitCoreError::InvalidOperation{"fast_forward.not_ancestor"});
    EXPECT_EQ(remotes.mine.head(), mine);
    EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::failed);
}

// Without a refspec that maps the remote branch, the fetched commit is read from FETCH_HEAD.
TEST(Pull, FastForwardOnlyThroughFetchHead) {
    Remotes remotes;
    remotes.theirs.commit_file("side.txt", "side\n", "side");
    remotes.theirs.git({"push", "--quiet", "origin", "HEAD:refs/heads/side"});
    const std::string side = remotes.theirs.head();
    // Replaces the clone's wildcard refspec with one that covers main alone. A fetch of side then
    // creates no origin/side, yet the commit is a descendant of base, so the fast-forward itself
    // is possible.
    remotes.mine.git(
        {"config", "remote.origin.fetch", "+refs/heads/main:refs/remotes/origin/main"});
    auto session = open_session(remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::pull).value();
    auto pulled = session->pull(id, {"origin", "side", sync::PullStrategy::fast_forward_only});
    ASSERT_TRUE(pulled.has_value()) << pulled.error();
    EXPECT_EQ(remotes.mine.head(), side);
    // Shows that no tracking ref appeared along the way, so the branch cannot have been moved by
    // way of origin/side.
    EXPECT_EQ(
        remotes.mine.git_result({"rev-parse", "--verify", "--quiet", "origin/side"}).exit_code, 1);
}

TEST(Pull, FastForwardOnlyNeedsACurrentBranchWithACommit) {
    struct Row {
        const char* name;
        std::vector<std::string> switch_arguments;
    };
    // Both states lack something a fast-forward needs: a detached HEAD has no branch to move, and
    // an orphan branch has no commit to move from.
    const std::vector<Row> rows = {
        {"detached HEAD", {"switch", "--quiet", "--detach"}},
        {"unborn branch", {"switch", "--quiet", "--orphan", "fresh"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remotes remotes;
        remotes.publish_theirs();
        remotes.mine.git(row.switch_arguments);
        auto session = open_session(remotes.mine.path());
        const std::uint64_t id = session->begin_sync(SyncOperationKind::pull).value();
        auto pulled = session->pull(id, {"origin", "main", sync::PullStrategy::fast_forward_only});
        ASSERT_FALSE(pulled.has_value());
        EXPECT_EQ(pulled.error(), GitCoreError::InvalidOperation{"fast_forward.changed"});
        // The state of HEAD has to be checked before the transfer. A refusal after it would return
        // the same error but would already have spent the network time and changed the tracking
        // refs.
        EXPECT_FALSE(ran(*session, "fetch --progress"));
        EXPECT_EQ(remotes.mine.rev_parse("refs/heads/main"), remotes.base);
    }
}

// The branch of the worktree the session opened moves, not the main worktree's.
TEST(Pull, FastForwardOnlyInALinkedWorktree) {
    Remotes remotes;
    const std::string theirs = remotes.publish_theirs();
    test::TempDir scratch;
    const std::string linked = (scratch / "linked").string();
    // The linked worktree is on side, at base, while main stays checked out in the clone. The pull
    // therefore brings the remote's main into a local branch of another name, and a mix-up of
    // worktree or branch shows in one of the two refs.
    remotes.mine.git({"worktree", "add", "--quiet", "-b", "side", linked, remotes.base});
    auto session = open_session(linked);
    const std::uint64_t id = session->begin_sync(SyncOperationKind::pull).value();
    auto pulled = session->pull(id, {"origin", "main", sync::PullStrategy::fast_forward_only});
    ASSERT_TRUE(pulled.has_value()) << pulled.error();
    EXPECT_EQ(remotes.mine.rev_parse("refs/heads/side"), theirs);
    EXPECT_EQ(remotes.mine.rev_parse("refs/heads/main"), remotes.base);
    // An empty status shows that the index and files of the linked worktree moved with the ref. If
    // only the ref had moved, theirs.txt would be listed as deleted.
    EXPECT_EQ(test::git(linked, {"status", "--porcelain"}), "");
}

// A symbolic tracking ref would let the fetch write through it into another ref, also when it
// points at nothing yet (for-each-ref does not list such a ref).
TEST(Pull, FastForwardOnlyRefusesASymbolicTrackingRef) {
    struct Row {
        const char* name;
        const char* points_at;
    };
    const std::vector<Row> rows = {
        {"to a branch", "refs/heads/main"},
        {"to nothing", "refs/heads/victim"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remotes remotes;
        remotes.publish_theirs();
        // Turns the tracking ref into a pointer to a local branch. In the first row a fetch
        // writing through it would move the checked-out main; in the second it would create
        // refs/heads/victim.
        remotes.mine.git({"symbolic-ref", "refs/remotes/origin/main", row.points_at});
        auto session = open_session(remotes.mine.path());
        const std::uint64_t id = session->begin_sync(SyncOperationKind::pull).value();
        auto pulled = session->pull(id, {"origin", "main", sync::PullStrategy::fast_forward_only});
        ASSERT_FALSE(pulled.has_value());
        EXPECT_EQ(pulled.error(), GitCoreError::InvalidOperation{"fast_forward.invalid_upstream"});
        // The refusal has to come before the fetch, since the fetch itself is what would write
        // through the symbolic ref.
        EXPECT_FALSE(ran(*session, "fetch --progress"));
        EXPECT_EQ(remotes.mine.head(), remotes.base);
        EXPECT_EQ(remotes.mine.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/victim"})
                      .exit_code,
                  1);
    }
}

// Every git run costs a process start, which is most of what a pull or a fetch spends beside
// the transfer; these counts keep both close to plain git, whatever the number of branches and
// remotes.
TEST(SyncRuns, UpToDateFastForwardPullAndFetch) {
    struct Row {
        const char* name;
        int branches;
        int extra_remotes;
    };
    // Both rows must meet the same counts. Code that ran git once per branch or per remote would
    // pass the first row and exceed the limit in the second, with its 40 tracking branches and 12
    // added remotes.
    const std::vector<Row> rows = {
        {"one branch, one remote", 0, 0},
        {"many branches and remotes", 40, 12},
    };
    // Text for the failure messages only: when a count is off, the printed list shows which git
    // run was added or dropped.
    auto logged = [](const Repository& session) {
        std::string lines;
        for (const auto& entry : session.command_log()) {
            lines += entry.display_command + "\n";
        }
        return lines;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remotes remotes;
        TempRepo& mine = remotes.mine;
        for (int i = 0; i < row.branches; ++i) {
            mine.git({"branch", "--quiet", "--track", "b" + std::to_string(i), "origin/main"});
        }
        for (int i = 0; i < row.extra_remotes; ++i) {
            mine.git(
                {"remote", "add", "mirror" + std::to_string(i), remotes.origin.path().string()});
        }
        auto session = open_session(mine.path());

        // Commands logged before this point, such as any from opening the session, must not count.
        // The log is cleared again before the fetch for the same reason.
        session->clear_command_log();
        const std::uint64_t pull = session->begin_sync(SyncOperationKind::pull).value();
        // Origin is still at base here, so this measures the pull that finds nothing new.
        auto pulled =
            session->pull(pull, {"origin", "main", sync::PullStrategy::fast_forward_only});
        ASSERT_TRUE(pulled.has_value()) << pulled.error();
        // The configuration that guards the reads (listed twice, the second listing confirming
        // the first; the guard reads the index whose submodules it enters itself), the remote's
        // and the branch's name checks, the worktrees, the fetch refspecs and the branch with its
        // tracking ref, the fetch, and the last three again after it.
        EXPECT_EQ(session->command_log().size(), 12u) << logged(*session);

        session->clear_command_log();
        const std::uint64_t fetch = session->begin_sync(SyncOperationKind::fetch).value();
        ASSERT_TRUE(session->fetch(fetch, {"origin", false, false, false}));
        // The remote's name check, the remote list and the fetch.
        EXPECT_EQ(session->command_log().size(), 3u) << logged(*session);
    }
}

TEST(Push, RejectedPushReportsGitsMessage) {
    Remotes remotes;
    // One commit on each side makes the push a non-fast-forward, which git turns down without any
    // force option.
    remotes.publish_theirs();
    remotes.mine.commit_file("mine.txt", "mine\n", "mine");
    auto session = open_session(remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::push).value();
    auto pushed = session->push(id, {"origin", "main", "main", false, false, false, std::nullopt});
    ASSERT_FALSE(pushed.has_value());
    // get_if gives a null pointer when the error is of another kind, so the pointer is asserted
    // before its message is read.
    const auto* failed = pushed.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << pushed.error();
    EXPECT_NE(failed->message.find("rejected"), std::string::npos) << failed->message;
    const sync::SyncProgress record = progress(*session, id);
    EXPECT_EQ(record.status, SyncOperationStatus::failed);
    // Git's explanation must also remain in the record's output, where someone who has only the
    // operation id can read it.
    EXPECT_NE(record.output.find("rejected"), std::string::npos) << record.output;
}

TEST(Push, SetsUpstreamOfANewBranch) {
    Remotes remotes;
    remotes.mine.git({"switch", "--quiet", "--create", "topic"});
    const std::string topic = remotes.mine.commit_file("t.txt", "t\n", "topic");
    auto session = open_session(remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::push).value();
    // The fourth value asks for the upstream to be set. The branch is new on both sides, so the
    // tracking configuration read below can come only from this push.
    auto pushed = session->push(id, {"origin", "topic", "topic", true, false, false, std::nullopt});
    ASSERT_TRUE(pushed.has_value()) << pushed.error();
    EXPECT_EQ(remotes.origin_ref("refs/heads/topic"), topic);
    EXPECT_EQ(remotes.mine.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}),
              "origin/topic\n");
    EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::succeeded);
}

// A fetch between the user's look and the push moves the remote-tracking branch; the lease
// still names the commit the user saw, so their rewritten branch does not overwrite the new one.
TEST(Push, LeaseNamesTheCommitTheUserSaw) {
    Remotes remotes;
    const std::string seen = remotes.base;
    const std::string theirs = remotes.publish_theirs();
    // Amending replaces base with a different commit, so the local branch no longer contains
    // anything the remote has and can be pushed only by force.
    remotes.mine.git({"commit", "--quiet", "--amend", "-m", "rewritten"});
    auto session = open_session(remotes.mine.path());

    const std::uint64_t fetched = session->begin_sync(SyncOperationKind::fetch).value();
    ASSERT_TRUE(session->fetch(fetched, {"origin", false, false, false}));

    const std::uint64_t refused = session->begin_sync(SyncOperationKind::push).value();
    // The sixth value asks for a force with lease, and the last names the commit the remote branch
    // is expected to hold. Here that is base, while origin is at theirs, so git refuses. A lease
    // taken from the tracking ref, which the fetch has just moved to theirs, would have let the
    // push through.
    auto pushed = session->push(refused, {"origin", "main", "main", false, false, true, seen});
    ASSERT_FALSE(pushed.has_value());
    EXPECT_TRUE(pushed.error().is<GitCoreError::CommandFailed>()) << pushed.error();
    EXPECT_EQ(remotes.origin_ref("refs/heads/main"), theirs);

    // The lease now names the remote's commit, but that commit was fetched and never taken
    // into the branch: forcing would drop it unseen.
    const std::uint64_t unseen = session->begin_sync(SyncOperationKind::push).value();
    auto dropping = session->push(unseen, {"origin", "main", "main", false, false, true, theirs});
    ASSERT_FALSE(dropping.has_value());
    // The kind of error differs from the one above. This lease matches the remote, so git would
    // accept it; the refusal comes from the session's own check that the branch has held the
    // commit.
    EXPECT_TRUE(dropping.error().is<GitCoreError::InvalidSync>()) << dropping.error();
    EXPECT_EQ(remotes.origin_ref("refs/heads/main"), theirs);

    // Once the branch has held it (the user took it in, then rewrote it away), the force goes.
    const std::string rewritten = remotes.mine.head();
    // The two resets leave the branch where it was but write theirs into its reflog. That record
    // is the only thing that changes between the refused push and the one that succeeds, which has
    // the same arguments.
    remotes.mine.git({"reset", "--quiet", "--hard", "origin/main"});
    remotes.mine.git({"reset", "--quiet", "--hard", rewritten});
    const std::uint64_t forced = session->begin_sync(SyncOperationKind::push).value();
    ASSERT_TRUE(session->push(forced, {"origin", "main", "main", false, false, true, theirs}));
    EXPECT_EQ(remotes.origin_ref("refs/heads/main"), rewritten);
}

// A user whose own configuration shows signatures in every listing, with a signed commit in the
// branch's reflog: the Reflog lists what git lists, and the lease check reads the reflog as its
// commits, so the forced push goes as plain git's does.
TEST(Push, UserWhoShowsSignaturesReadsTheReflogAndForcesWithLease) {
    test::TempDir own;
    // Stands in for gpg: it accepts whatever it is given and writes the line that git then shows
    // with the commit.
    const std::filesystem::path signer =
        test::write_script(own, "signer", "echo 'gpg: Good signature from \"Ann\"' >&2\nexit 0\n");
    // GIT_CONFIG_GLOBAL replaces the usual global file instead of adding to it, so the test home's
    // own settings are pulled in with an include before the signature options are added.
    test::write_file(own / "config",
                     "[include]\n\tpath = " + (test::test_home() / ".gitconfig").string() +
                         "\n[log]\n\tshowSignature = true\n[gpg]\n\tprogram = " + signer.string() +
                         "\n");
    // Set before the repositories are created and the session opens, so both the setup and the
    // code under test work with a configuration that shows signatures.
    const test::ScopedVariable global("GIT_CONFIG_GLOBAL", (own / "config").c_str());
    Remotes remotes;
    const std::string theirs = remotes.publish_theirs();
    remotes.mine.git({"fetch", "--quiet", "origin"});
    // The branch held their commit and a signed one on top, then was rewritten away from both.
    remotes.mine.git({"reset", "--quiet", "--hard", "origin/main"});
    test::commit_forged_signature(remotes.mine);
    remotes.mine.git({"reset", "--quiet", "--hard", remotes.base});
    // Built on base, beside the commit that was published, so the push needs force, while the
    // reflog still shows that the branch once held that commit.
    const std::string rewritten = remotes.mine.commit_file("mine.txt", "mine\n", "mine");
    // Proves the setup works: unless plain git really mixes signature text into this listing, the
    // rest of the test would pass without testing anything.
    ASSERT_NE(remotes.mine.git({"reflog", "show", "--format=%H", "main"}).find("Good signature"),
              std::string::npos);
    auto session = open_session(remotes.mine.path());

    auto entries = session->reflog_entries(100, false);
    ASSERT_TRUE(entries) << entries.error();
    std::string shown;
    // Rebuilds the "%H %gs" lines from the session's entries so that one comparison covers number,
    // order, ids and messages. A signature line taken for an entry would show up as an extra or
    // garbled line.
    for (const reflog::ReflogEntry& entry : *entries) {
        shown += entry.oid + " " + entry.action + "\n";
    }
    EXPECT_EQ(shown, remotes.mine.git(
                         {"reflog", "show", "--no-show-signature", "--format=%H %gs", "HEAD"}));

    const std::uint64_t forced = session->begin_sync(SyncOperationKind::push).value();
    auto pushed = session->push(forced, {"origin", "main", "main", false, false, true, theirs});
    ASSERT_TRUE(pushed) << pushed.error();
    EXPECT_EQ(remotes.origin_ref("refs/heads/main"), rewritten);
}

// The table crosses three facts: whether origin has a new commit, whether main has one of its own,
// and whether main is checked out. Having nothing to move counts as success; only real divergence
// is an error.
TEST(FastForward, MovesOnlyWhenItIsAFastForward) {
    struct Row {
        const char* name;
        bool behind;
        bool local_commit;
        bool checked_out;
        std::optional<GitCoreError> error;
    };
    const std::vector<Row> rows = {
        {"at upstream", false, false, false, {}},
        {"ahead", false, true, false, {}},
        {"behind, elsewhere", true, false, false, {}},
        {"behind, checked out", true, false, true, {}},
        {"ahead, checked out", false, true, true, {}},
        {"diverged", true, true, false,
         GitCoreError::InvalidOperation{"fast_forward.not_ancestor"}},
        {"diverged, checked out", true, true, true,
         GitCoreError::InvalidOperation{"fast_forward.not_ancestor"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remotes remotes;
        // When the row is not behind, the upstream is base itself, so the comparisons below can
        // use the same variable in all rows.
        const std::string theirs = row.behind ? remotes.publish_theirs() : remotes.base;
        TempRepo& mine = remotes.mine;
        // Leaves main for another branch, since a branch that is not checked out is moved in a
        // different way from the current one.
        if (!row.checked_out) {
            mine.git({"switch", "--quiet", "--create", "parking"});
        }
        // A commit can be added to main only while main is checked out, so the row switches there
        // and then back to the branch it is meant to be on.
        if (row.local_commit) {
            mine.git({"switch", "--quiet", "main"});
            mine.commit_file("mine.txt", "mine\n", "mine");
            mine.git({"switch", "--quiet", row.checked_out ? "main" : "parking"});
        }
        // Passed as the commit the caller believes main is at. The call refuses when the branch is
        // somewhere else, as the "moved branch" row of Refusals shows.
        const std::string before = mine.rev_parse("refs/heads/main");
        auto session = open_session(mine.path());
        // The fast-forward runs under a fetch id. The clone has not fetched the published commit,
        // so for the rows that are behind the call has to get it from the remote first.
        const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
        auto moved = session->fast_forward_branch(id, "main", before);
        const sync::SyncProgress record = progress(*session, id);
        if (row.error) {
            ASSERT_FALSE(moved.has_value());
            EXPECT_EQ(moved.error(), *row.error);
            EXPECT_EQ(mine.rev_parse("refs/heads/main"), before);
            EXPECT_EQ(record.status, SyncOperationStatus::failed);
            continue;
        }
        ASSERT_TRUE(moved.has_value()) << moved.error();
        EXPECT_EQ(record.status, SyncOperationStatus::succeeded);
        EXPECT_EQ(record.percent, 100);
        // Only a branch that is behind and has nothing of its own moves. "ahead" also succeeds but
        // must stay at its own commit: there theirs is base, and moving to it would drop the local
        // commit.
        const bool forward = row.behind && !row.local_commit;
        EXPECT_EQ(mine.rev_parse("refs/heads/main"), forward ? theirs : before);
        // The fast-forward merge makes its own ancestry test.
        EXPECT_EQ(ran(*session, "merge-base"), before != theirs && !row.checked_out);
        // Each way suits its case. merge --ff-only updates the index and files along with the
        // current branch, while update-ref moves just the ref, which is enough for a branch with
        // no files on disk. Using update-ref on the checked-out branch would leave its files
        // behind.
        if (forward) {
            EXPECT_EQ(ran(*session, "merge --ff-only"), row.checked_out);
            EXPECT_EQ(ran(*session, "update-ref"), !row.checked_out);
        }
        if (forward && row.checked_out) {
            EXPECT_EQ(mine.read("theirs.txt"), "theirs\n");
        }
        if (forward && !row.checked_out) {
            // A ref moved by update-ref gets the reflog text it is given, so the message has to be
            // supplied for the user to see later what moved the branch.
            EXPECT_EQ(mine.git({"reflog", "-1", "--format=%gs", "refs/heads/main"}),
                      "Corvane: fast-forward to upstream\n");
        }
    }
}

TEST(FastForward, LocalChangesInTheWayKeepTheBranch) {
    Remotes remotes;
    remotes.publish_theirs();
    // The incoming commit adds a file of this name. Git will not overwrite an untracked file in a
    // merge, so the move fails although the history allows it.
    remotes.mine.write("theirs.txt", "mine, untracked\n");
    auto session = open_session(remotes.mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    auto moved = session->fast_forward_branch(id, "main", remotes.base);
    ASSERT_FALSE(moved.has_value());
    EXPECT_TRUE(moved.error().is<GitCoreError::CommandFailed>()) << moved.error();
    // The failure must be complete: neither the branch nor the user's file has changed, so the
    // user can move the file away and try again.
    EXPECT_EQ(remotes.mine.head(), remotes.base);
    EXPECT_EQ(remotes.mine.read("theirs.txt"), "mine, untracked\n");
    EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::failed);
}

TEST(FastForward, LocalUpstreamNeedsNoFetch) {
    Remotes remotes;
    TempRepo& mine = remotes.mine;
    // follower tracks a branch of the same repository, so everything the move needs is already
    // there.
    mine.git({"branch", "--track", "follower", "main"});
    const std::string ahead = mine.commit_file("b.txt", "b\n", "ahead");
    auto session = open_session(mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    ASSERT_TRUE(session->fast_forward_branch(id, "follower", remotes.base));
    EXPECT_EQ(mine.rev_parse("refs/heads/follower"), ahead);
    // The needle is deliberately broad and would also match a command that reads a remote's fetch
    // setting. A local upstream needs neither that nor a look for a symbolic tracking ref.
    EXPECT_FALSE(ran(*session, "fetch"));
    EXPECT_FALSE(ran(*session, "symbolic-ref"));
}

TEST(FastForward, Refusals) {
    Remotes remotes;
    remotes.publish_theirs();
    TempRepo& mine = remotes.mine;
    // The worktree sits beside the clone and not inside it, so it is removed explicitly at the
    // end.
    const std::string linked = mine.path().string() + "-linked";
    mine.git({"branch", "--track", "held", "origin/main"});
    mine.git({"worktree", "add", "--quiet", linked, "held"});
    mine.git({"branch", "--no-track", "loose"});
    auto session = open_session(mine.path());

    struct Row {
        const char* name;
        SyncOperationKind kind;
        std::string branch;
        std::string expected;
        GitCoreError error;
    };
    // Each row breaks one condition. Forty zeros are well formed but are not where main is, so
    // they count as a moved branch; substr(1) leaves 39 digits, which is rejected as malformed
    // before any comparison.
    const std::vector<Row> rows = {
        {"pushing id", SyncOperationKind::push, "main", remotes.base,
         GitCoreError::StaleSyncOperation{}},
        {"moved branch", SyncOperationKind::fetch, "main", std::string(40, '0'),
         GitCoreError::InvalidOperation{"fast_forward.changed"}},
        {"malformed id", SyncOperationKind::fetch, "main", remotes.base.substr(1),
         GitCoreError::InvalidHistory{"commit object ID is malformed"}},
        {"no upstream", SyncOperationKind::fetch, "loose", remotes.base,
         GitCoreError::InvalidOperation{"fast_forward.no_upstream"}},
        {"other worktree", SyncOperationKind::fetch, "held", remotes.base,
         GitCoreError::InvalidOperation{"branch 'held' is checked out in worktree '" + linked +
                                        "'; manage that worktree first"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint64_t id = session->begin_sync(row.kind).value();
        auto moved = session->fast_forward_branch(id, row.branch, row.expected);
        ASSERT_FALSE(moved.has_value());
        EXPECT_EQ(moved.error(), row.error);
        EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::failed);
    }
    EXPECT_EQ(mine.rev_parse("refs/heads/held"), remotes.base);
    mine.git({"worktree", "remove", "--force", linked});
}

TEST(FastForward, TagAsUpstreamIsInvalid) {
    Remotes remotes;
    TempRepo& mine = remotes.mine;
    mine.git({"tag", "v1"});
    mine.git({"branch", "--no-track", "tagged"});
    mine.git({"config", "branch.tagged.remote", "origin"});
    mine.git({"config", "branch.tagged.merge", "refs/heads/main"});
    // Maps the remote's main to a tag, so the upstream of the branch called tagged works out to
    // refs/tags/v1. A fast-forward must not accept a tag in place of a tracking branch, and a
    // fetch through this refspec would write to the tag.
    mine.git({"config", "remote.origin.fetch", "+refs/heads/main:refs/tags/v1"});
    auto session = open_session(mine.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    auto moved = session->fast_forward_branch(id, "tagged", remotes.base);
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error(), GitCoreError::InvalidOperation{"fast_forward.invalid_upstream"});
}

// Git lists a worktree that is rebasing or bisecting a branch as detached; the branch is still
// that worktree's, and every guard must see it.
TEST(WorktreeGuard, StoppedRebaseAndBisectHoldTheirBranches) {
    Remotes remotes;
    // Origin's topic gets two commits while the local topic is created at the first. It is thus
    // one commit behind its upstream, and the guard is the only thing that stops a fast-forward.
    remotes.theirs.commit_file("t1.txt", "1\n", "first");
    const std::string first = remotes.theirs.head();
    const std::string second = remotes.theirs.commit_file("t2.txt", "2\n", "second");
    remotes.theirs.git({"push", "--quiet", "origin", "HEAD:refs/heads/topic"});
    TempRepo& mine = remotes.mine;
    mine.git({"fetch", "--quiet", "origin"});
    mine.git({"branch", "topic", first});
    mine.git({"branch", "--quiet", "--set-upstream-to=origin/topic", "topic"});
    test::TempDir scratch;
    const std::string rebasing = (scratch / "rebasing").string();
    const std::string bisecting = (scratch / "bisecting").string();
    mine.git({"worktree", "add", "--quiet", rebasing, "topic"});
    // The sequence editor rewrites "pick" to "edit" in the rebase's to-do list without user input.
    // Git then applies the one commit above base and stops there, with HEAD detached and topic
    // waiting to be updated.
    test::git(rebasing, {"-c", "sequence.editor=sed -i s/^pick/edit/", "rebase", "--quiet",
                         "--interactive", remotes.base});
    // Confirms that the rebase really stopped and did not run to its end; a finished rebase would
    // have put the worktree back on topic and made this an ordinary checkout.
    ASSERT_TRUE(std::filesystem::exists(mine / ".git/worktrees/rebasing/rebase-merge"));
    mine.git({"worktree", "add", "--quiet", "-b", "bis", bisecting, second});
    // With second as the bad commit and base as the good one, bisect checks out the commit between
    // them on a detached HEAD, so bis too is held without being listed as checked out.
    test::git(bisecting, {"bisect", "start", second, remotes.base});
    auto session = open_session(mine.path());

    // Checks the kind of error and that its message gives the path of the worktree holding the
    // branch. The lambda returns nothing, as ASSERT requires, so a failed ASSERT leaves the lambda
    // only and the test goes on to the other guards.
    auto names_worktree = [](const Result<void>& result, const std::string& path) {
        ASSERT_FALSE(result.has_value());
        ASSERT_TRUE(result.error().is<GitCoreError::InvalidOperation>()) << result.error();
        EXPECT_NE(result.error().message().find("in worktree '" + path + "'"), std::string::npos)
            << result.error();
    };
    // Deletion is requested with force set, and the guard must hold all the same: finishing the
    // rebase will write to this branch.
    names_worktree(session->delete_branch("topic", true), rebasing);
    names_worktree(session->delete_branch("bis", true), bisecting);
    const std::uint64_t fetch = session->begin_sync(SyncOperationKind::fetch).value();
    names_worktree(session->fast_forward_branch(fetch, "topic", first), rebasing);
    const std::uint64_t push = session->begin_sync(SyncOperationKind::push).value();
    // The last argument names the local branch that goes with the remote one. The expected commit
    // matches origin, so the local branch's worktree is the reason for the refusal.
    names_worktree(session->delete_remote_branch_guarded(push, "topic", second, "origin", "topic"),
                   rebasing);

    EXPECT_EQ(mine.rev_parse("refs/heads/topic"), first);
    EXPECT_EQ(mine.rev_parse("refs/heads/bis"), second);
    EXPECT_EQ(remotes.origin_ref("refs/heads/topic"), second);
    // Finishing the rebase shows that the refused calls did not disturb it. Setting the editor to
    // "true" accepts the commit message unchanged, and HEAD being on topic again shows that git
    // still found the branch it had to update.
    test::git(rebasing, {"-c", "core.editor=true", "rebase", "--continue"});
    EXPECT_EQ(test::git(rebasing, {"symbolic-ref", "HEAD"}), "refs/heads/topic\n");
}

TEST(DeleteRemoteBranch, OnlyWhileAtTheSeenCommit) {
    Remotes remotes;
    remotes.theirs.git({"push", "--quiet", "origin", "HEAD:refs/heads/topic"});
    auto session = open_session(remotes.mine.path());

    const std::uint64_t malformed = session->begin_sync(SyncOperationKind::push).value();
    auto refused = session->delete_remote_branch_guarded(malformed, "topic", remotes.base.substr(1),
                                                         "origin", std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), GitCoreError::InvalidHistory{"commit object ID is malformed"});

    const std::string moved = remotes.theirs.commit_file("t.txt", "t\n", "moved");
    remotes.theirs.git({"push", "--quiet", "origin", "HEAD:refs/heads/topic"});
    const std::uint64_t staleSync = session->begin_sync(SyncOperationKind::push).value();
    // The caller saw topic at base, but it has since moved on. The deletion carries that commit as
    // a condition, so git refuses it and the newer commit survives.
    auto lease = session->delete_remote_branch_guarded(staleSync, "topic", remotes.base, "origin",
                                                       std::nullopt);
    ASSERT_FALSE(lease.has_value());
    EXPECT_TRUE(lease.error().is<GitCoreError::CommandFailed>()) << lease.error();
    EXPECT_EQ(progress(*session, staleSync).status, SyncOperationStatus::failed);
    EXPECT_EQ(remotes.origin_ref("refs/heads/topic"), moved);

    const std::uint64_t held = session->begin_sync(SyncOperationKind::push).value();
    auto checked_out =
        session->delete_remote_branch_guarded(held, "topic", moved, "origin", "main");
    ASSERT_FALSE(checked_out.has_value());
    EXPECT_TRUE(checked_out.error().is<GitCoreError::InvalidOperation>());

    const std::uint64_t id = session->begin_sync(SyncOperationKind::push).value();
    // The clone has no local branch called topic, so there is no worktree to guard, and the commit
    // matches. The empty string read afterwards is how origin_ref reports a missing ref.
    ASSERT_TRUE(session->delete_remote_branch_guarded(id, "topic", moved, "origin", "topic"));
    EXPECT_EQ(remotes.origin_ref("refs/heads/topic"), "");
    EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::succeeded);
}

// Answers the user name and then the password prompt of the running operation as the user
// would, by operation id.
void answer_credentials(Repository& session, std::uint64_t id, std::future<Result<void>>& running) {
    // Waits for the next prompt of this operation, checks that it is of the expected kind and
    // answers it by request id. The second call expects a secret at the front of the list, so it
    // depends on the answered user name request having left the list.
    auto answer = [&](askpass::AskPassPromptKind kind, std::string_view text) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            EXPECT_EQ(progress(session, id).status, SyncOperationStatus::running);
            const auto pending = session.askpass_requests(id);
            if (!pending.empty()) {
                EXPECT_EQ(pending.front().prompt_kind, kind) << pending.front().prompt;
                EXPECT_TRUE(session.respond_askpass(id, pending.front().request_id, text));
                return;
            }
            // Doubles as the pause between polls. If the operation ends without asking, the loop
            // stops at once and reports the missing prompt instead of using up the full minute.
            if (running.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
                break;
            }
        }
        ADD_FAILURE() << "no prompt for " << text;
    };
    // The order is git's own: the user name first, then the password for it.
    answer(askpass::AskPassPromptKind::username, "alice");
    answer(askpass::AskPassPromptKind::secret, "s3cret");
}

// Credentials reach git through the session's broker and the built helper: the user name and
// the password are asked for by operation id and answered by operation id.
TEST(SyncCredentials, FetchAndPullOverHttpWithBasicAuthentication) {
    test::TempDir root("corvane-http-root");
    test::git(root.path(), {"init", "--quiet", "--bare", "repo.git"});
    test::HttpGitServer server(root.path(), "alice", "s3cret");
    const std::string host = server.url().substr(std::string("http://").size());
    const std::string authenticated = "http://alice:s3cret@" + host + "/repo.git";
    TempRepo publisher = TempRepo::clone(authenticated);
    publisher.commit_file("a.txt", "a\n", "first");
    publisher.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});
    TempRepo mine = TempRepo::clone(authenticated);
    // The clone was made with credentials in the URL, so no prompt was needed for the setup.
    // Taking them out here means the session's git has none and must ask.
    mine.git({"remote", "set-url", "origin", server.url() + "/repo.git"});
    const std::string second = publisher.commit_file("b.txt", "b\n", "second");
    publisher.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});

    auto session = open_session(mine.path());
    // The helper is configured before the operation starts, since git has to be told about it when
    // it is launched. The path to the built program comes in through a macro from the build.
    ASSERT_TRUE(session->configure_askpass_helper(CORVANE_ASKPASS_HELPER));
    const std::uint64_t fetch = session->begin_sync(SyncOperationKind::fetch).value();
    // The call cannot return until its prompts are answered, and this thread answers them, so
    // calling it directly would block the test.
    auto fetching = std::async(std::launch::async, [&] {
        return session->fetch(fetch, {"origin", false, false, false});
    });
    answer_credentials(*session, fetch, fetching);
    ASSERT_EQ(fetching.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto fetched = fetching.get();
    ASSERT_TRUE(fetched.has_value()) << fetched.error();
    EXPECT_EQ(mine.rev_parse("refs/remotes/origin/main"), second);

    // The pull has to ask again: what was typed for the fetch is not kept. A remembered password
    // would make answer_credentials fail for want of a prompt.
    const std::uint64_t pull = session->begin_sync(SyncOperationKind::pull).value();
    auto pulling = std::async(std::launch::async, [&] {
        return session->pull(pull, {"origin", "main", sync::PullStrategy::merge});
    });
    answer_credentials(*session, pull, pulling);
    ASSERT_EQ(pulling.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto pulled = pulling.get();
    ASSERT_TRUE(pulled.has_value()) << pulled.error();
    // The clone has no commits of its own, so even the merge strategy ends exactly at the
    // published commit, without a merge commit.
    EXPECT_EQ(mine.head(), second);
    EXPECT_EQ(progress(*session, pull).status, SyncOperationStatus::succeeded);
}

TEST(SyncCredentials, PushOverHttpWithBasicAuthentication) {
    test::TempDir root("corvane-http-root");
    test::git(root.path(), {"init", "--quiet", "--bare", "repo.git"});
    test::HttpGitServer server(root.path(), "alice", "s3cret");
    const std::string host = server.url().substr(std::string("http://").size());
    TempRepo seed = TempRepo::clone("http://alice:s3cret@" + host + "/repo.git");
    const std::string pushed = seed.commit_file("a.txt", "a\n", "first");
    seed.git({"remote", "set-url", "origin", server.url() + "/repo.git"});

    auto session = open_session(seed.path());
    ASSERT_TRUE(session->configure_askpass_helper(CORVANE_ASKPASS_HELPER));
    const std::uint64_t id = session->begin_sync(SyncOperationKind::push).value();
    auto running = std::async(std::launch::async, [&] {
        return session->push(id, {"origin", "main", "main", true, false, false, std::nullopt});
    });

    answer_credentials(*session, id, running);
    ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto result = running.get();
    ASSERT_TRUE(result.has_value()) << result.error();
    // Read directly in the served repository, so the result does not rest on what the pushing side
    // reports.
    EXPECT_EQ(test::git(root.path() / "repo.git", {"rev-parse", "refs/heads/main"}), pushed + "\n");
    EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::succeeded);
    // Once the operation is over, no prompt may be left behind, and a late answer is turned down
    // as stale, so a password typed too late is not passed on to anything.
    EXPECT_TRUE(session->askpass_requests(id).empty());
    EXPECT_EQ(session->respond_askpass(id, "1", "x").error(), GitCoreError::StaleSyncOperation{});
}

// Cancelling while git waits for a password ends the prompt and git.
TEST(SyncCredentials, CancelDuringPromptLeavesNoProcess) {
    test::TempDir root("corvane-http-root");
    test::git(root.path(), {"init", "--quiet", "--bare", "repo.git"});
    test::HttpGitServer server(root.path(), "alice", "s3cret");
    TempRepo work;
    work.git({"remote", "add", "origin", server.url() + "/repo.git"});

    auto session = open_session(work.path());
    ASSERT_TRUE(session->configure_askpass_helper(CORVANE_ASKPASS_HELPER));
    const std::uint64_t id = session->begin_sync(SyncOperationKind::fetch).value();
    auto running = std::async(std::launch::async, [&] {
        return session->fetch(id, {"origin", false, false, false});
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The body is empty because the last condition does the waiting, 10 ms a turn. The loop also
    // ends if the fetch returns without ever prompting, and the assertion after it tells the two
    // endings apart.
    while (session->askpass_requests(id).empty() && std::chrono::steady_clock::now() < give_up &&
           running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    ASSERT_FALSE(session->askpass_requests(id).empty());

    // Closing the prompt channel comes first, so git may already have ended when the interrupt
    // would be sent: the answer is then false, and the operation is still cancelled.
    session->cancel_sync(id);
    // Git ends as soon as its prompt fails; the bound only has to be far below a hung git's
    // minutes, and generous for a busy machine.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Only failure is required here, not a particular error. Git may end by itself once its prompt
    // fails, so the cancelled status in the record is what identifies the cause.
    EXPECT_FALSE(running.get().has_value());
    EXPECT_EQ(progress(*session, id).status, SyncOperationStatus::cancelled);
    // The cancelled prompt must disappear from the list, or a user interface would go on showing a
    // question that nobody is waiting on.
    EXPECT_TRUE(session->askpass_requests(id).empty());
    EXPECT_EQ(command::active_git_process_count(), 0u);
}

}  // namespace
}  // namespace corvane::core::repository
