/*
 * Tests how a git read's time is split between a base time-out and a separate allowance for
 * downloads that git starts by itself. Events in git's trace tell the GitReadBudget when a
 * download starts and exits. The first tests feed it hand-made lines at invented times; later ones
 * run real git, which writes its trace to descriptor 3 for a reader thread that feeds the budget.
 * The trace channel has to be dropped before the budget is checked, since the last events have
 * been read by then. The final test checks which commands get a trace at all.
 */
#include "git/command_timeout.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "git/command.h"
#include "repository/repository.h"
#include "support/session_child.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace corvane::core::command_timeout {
namespace {

using namespace std::chrono_literals;

// argv goes in as ready JSON, without quoting, so rows can pass a whole array. The line has no
// blank after its brace, which the matching depends on.
std::string start_line(std::string_view sid, int child_id, std::string_view argv) {
    return R"({"event":"child_start","sid":")" + std::string(sid) + R"(","child_id":)" +
           std::to_string(child_id) + R"(,"argv":)" + std::string(argv) + "}";
}

std::string exit_line(std::string_view sid, int child_id) {
    return R"({"event":"child_exit","sid":")" + std::string(sid) + R"(","child_id":)" +
           std::to_string(child_id) + R"(,"code":0})";
}

// The arguments git uses to fetch missing objects on its own. The budget tells such a fetch from
// an ordinary one by them; the row without --no-write-fetch-head is not counted.
constexpr std::string_view download_argv =
    R"(["git","-c","fetch.negotiationAlgorithm=noop","fetch","origin","--no-tags",)"
    R"("--no-write-fetch-head","--recurse-submodules=no","--filter=blob:none","--stdin"])";

TEST(GitReadBudget, ChargesDownloadsToTheirOwnAllowance) {
    struct Event {
        std::chrono::seconds at;
        std::string line;
    };
    struct Row {
        const char* name;
        std::vector<Event> events;
        std::chrono::seconds asked_at;
        std::chrono::seconds remaining;
        // The limit that a time-out would report: 300000 where the download allowance ran out, and
        // the base 30000 otherwise, even while a download is running.
        std::uint64_t timeout_milliseconds;
    };
    const std::string fetch_start = start_line("s1", 0, download_argv);
    // Time with a download running is taken off the ordinary time. From 1 s to 101 s is 100 s of
    // download, so at 106 s 6 s are used and 24 s remain. Two overlapping downloads count once,
    // from 1 s to 100 s: at 120 s, 120 - 99 = 21 s are used and 9 s remain. A rejected event shows
    // as 0 s at 31 s; had it counted as a download, 300 - 30 = 270 s would remain.
    const std::vector<Row> rows = {
        {"no trace data counts down the base time-out", {}, 29s, 1s, 30000},
        {"base time-out spent", {}, 30s, 0s, 30000},
        {"long download, then a short rest",
         {{1s, fetch_start}, {101s, exit_line("s1", 0)}},
         106s,
         24s,
         30000},
        {"remaining while downloading is the download allowance",
         {{1s, fetch_start}},
         101s,
         200s,
         30000},
        {"download allowance spent", {{1s, fetch_start}}, 301s, 0s, 300000},
        {"fetch without --no-write-fetch-head is no download",
         {{1s, start_line("s1", 0, R"(["git","fetch","--stdin"])")}},
         31s,
         0s,
         30000},
        {"blank after the brace is ignored",
         {{1s, R"({ "event":"child_start","sid":"s1","child_id":0,"argv":)" +
                   std::string(download_argv) + "}"}},
         31s,
         0s,
         30000},
        {"two downloads of one git count until both exit",
         {{1s, fetch_start},
          {2s, start_line("s1", 1, download_argv)},
          {50s, exit_line("s1", 0)},
          {100s, exit_line("s1", 1)}},
         120s,
         9s,
         30000},
        {"exit of an unknown child changes nothing", {{1s, exit_line("s9", 3)}}, 10s, 20s, 30000},
        {"malformed events are ignored",
         {{1s, R"({"event":"child_start","sid":1,"child_id":0,"argv":)" +
                   std::string(download_argv) + "}"},
          {1s, R"({"event":"child_start","sid":"s","child_id":-1,"argv":)" +
                   std::string(download_argv) + "}"},
          {1s, fetch_start + " trailing"},
          {1s, R"({"event":"child_start")"}},
         31s,
         0s,
         30000},
    };
    const auto t0 = Clock::time_point{} + 1000s;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GitReadBudget budget(30s, 300s, t0);
        for (const Event& event : row.events) {
            handle_trace_event(budget, event.line, t0 + event.at);
        }
        EXPECT_EQ(budget.remaining(t0 + row.asked_at), row.remaining);
        EXPECT_EQ(budget.timeout_milliseconds(), row.timeout_milliseconds);
    }
}

TEST(GitReadBudget, RestartKeepsRunningDownloads) {
    const auto t0 = Clock::time_point{} + 1000s;
    GitReadBudget budget(30s, 300s, t0);
    handle_trace_event(budget, start_line("s", 0, download_argv), t0 + 10s);
    EXPECT_EQ(budget.remaining(t0 + 310s), 0s);
    // The restart gives back both allowances but does not forget the running download: at 320 s it
    // has used 10 s of the new 300 s. After its exit at 320 s, the 5 s to 325 s count against the
    // base, leaving 25 s.
    budget.restart(t0 + 310s);
    EXPECT_EQ(budget.remaining(t0 + 320s), 290s);
    handle_trace_event(budget, exit_line("s", 0), t0 + 320s);
    EXPECT_EQ(budget.remaining(t0 + 325s), 25s);
}

// Whether a download is running: only then does the budget offer more than its base time-out.
bool downloading(GitReadBudget& budget) {
    return budget.remaining() > 1h;
}

TEST(GitDownloadTrace, HandlesLinesUpToTheLimit) {
    struct Row {
        std::size_t padded_size;
        bool handled;
    };
    const Row rows[] = {{65536, true}, {65537, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.padded_size);
        auto budget = GitReadBudget::create(1h, 2h);
        auto trace = start_download_trace(budget);
        ASSERT_TRUE(trace.has_value() && trace->has_value());
        // The test plays the part of git: its own copy of the write end stays open after child_end
        // is closed.
        const int writer = ::dup((*trace)->child_end.get());
        (*trace)->child_end.reset();

        std::string padded = start_line("long", 0, download_argv);
        padded.resize(row.padded_size, ' ');
        // The second child starts and exits, so it leaves no download running, and the result
        // rests on the padded line alone.
        const std::string data = padded + "\n" + start_line("next", 0, download_argv) + "\n" +
                                 exit_line("next", 0) + "\n";
        ASSERT_EQ(::write(writer, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ::close(writer);
        // The writer is closed first, so the reader meets the end; dropping the trace lets it
        // finish, and the budget is then final.
        trace->reset();
        EXPECT_EQ(downloading(*budget), row.handled);
    }
}

// A bare repository that serves a partial clone, a partial clone of it without the blob of
// "file", and a global configuration that makes every download from it take `delay`.
struct SlowPartialClone {
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    test::TempDir dir;
    std::filesystem::path clone;
    std::filesystem::path slow_config;
    std::string missing_blob;

    explicit SlowPartialClone(int delay_seconds) {
        // Without this setting the serving side ignores the client's filter and sends the blob.
        origin.git({"config", "uploadpack.allowFilter", "true"});
        test::TempRepo work;
        work.commit_file("file", "contents\n", "add file");
        work.git({"push", origin.path().string(), "main"});
        clone = dir / "partial";
        test::git(dir.path(), {"clone", "--quiet", "--filter=blob:none", "--no-checkout",
                               "file://" + origin.path().string(), clone.string()});
        missing_blob = test::git(clone, {"rev-parse", "HEAD:file"});
        missing_blob.erase(missing_blob.find_last_not_of('\n') + 1);

        const auto hook = dir / "slow-pack-objects";
        // Git calls the hook with the pack-objects command as its arguments, so the exec continues
        // the real work after the sleep.
        test::write_file(hook,
                         "#!/bin/sh\nsleep " + std::to_string(delay_seconds) + "\nexec \"$@\"\n");
        std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
        slow_config = dir / "gitconfig";
        // Git takes packObjectsHook from the global configuration but not from a repository's own,
        // so the hook needs a global file. This file replaces the usual one through
        // GIT_CONFIG_GLOBAL, hence the copy of the test home's settings.
        test::write_file(slow_config, test::read_file(test::test_home() / ".gitconfig") +
                                          "[uploadpack]\n\tpackObjectsHook = " + hook.string() +
                                          "\n");
    }
};

struct Environment {
    std::vector<std::pair<std::string, std::string>> pairs;
    void set(std::string_view name, std::string_view value) { pairs.emplace_back(name, value); }
};

// Runs git with the environment and the channel as a run does, then drops the channel; the
// exit status.
int run_traced(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const Environment& environment, std::optional<DownloadTrace> trace) {
    test::SessionChildOptions options;
    options.cwd = cwd;
    options.env = environment.pairs;
    if (trace) {
        options.descriptor3 = trace->child_end.get();
    }
    const pid_t pid = test::spawn_session_leader(argv, options);
    if (trace) {
        // The parent's copy has to go once the child has its own, or the reader would not see the
        // end of the trace when git exits.
        trace->child_end.reset();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    trace.reset();
    return status;
}

// Reads the missing blob with git, tracing to `budget` as a run does; returns the time taken.
Clock::duration read_missing_blob(const SlowPartialClone& repo,
                                  const std::shared_ptr<GitReadBudget>& budget) {
    Environment environment;
    environment.set("GIT_CONFIG_GLOBAL", repo.slow_config.string());
    auto trace = attach_download_trace(environment, budget);
    EXPECT_TRUE(trace.has_value() && trace->has_value());
    EXPECT_EQ(environment.pairs.size(), 4u);

    const auto start = Clock::now();
    const int status = run_traced({"git", "--no-pager", "cat-file", "-p", repo.missing_blob},
                                  repo.clone, environment, std::move(*trace));
    const auto elapsed = Clock::now() - start;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return elapsed;
}

TEST(GitDownloadTrace, LazyFetchOfRealGitIsChargedAsDownload) {
    SlowPartialClone repo(2);
    auto budget = GitReadBudget::create(60s, 300s);
    const auto elapsed = read_missing_blob(repo, budget);
    // The download is over, so remaining() is measured against the 60 s base again. With 2.3 s
    // elapsed, at most 0.4 s may count as ordinary time.
    const auto ordinary_used = 60s - budget->remaining();
    EXPECT_GE(elapsed, 2s);
    // At least the two seconds of the download went to the download allowance.
    EXPECT_LE(ordinary_used, elapsed - 1900ms);
    EXPECT_EQ(budget->timeout_milliseconds(), 60000u);
}

TEST(GitDownloadTrace, SpentDownloadAllowanceOfRealGitTimesOut) {
    SlowPartialClone repo(2);
    auto budget = GitReadBudget::create(60s, 1s);
    read_missing_blob(repo, budget);
    // The 2 s download overran the 1 s allowance; the budget stays spent after the download ends,
    // although the base is hardly used. Nothing here stops git, so the read itself succeeds.
    EXPECT_EQ(budget->remaining(), 0s);
    EXPECT_EQ(budget->timeout_milliseconds(), 1000u);
}

// Without a thread for the reader, git runs without trace: nothing asks it to write to a
// channel that nobody reads, and it finishes its work.
TEST(GitDownloadTrace, NoReaderThreadMeansNoTrace) {
    test::TempRepo repo;
    repo.commit_empty("one");
    const ThreadStarter failing = [](std::function<void(std::stop_token)>) -> std::jthread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    Environment environment;
    auto budget = GitReadBudget::create(60s, 300s);
    auto trace = attach_download_trace(environment, budget, failing);
    // A missing thread is no error: the outer value is there and the inner one is empty.
    ASSERT_TRUE(trace.has_value());
    EXPECT_FALSE(trace->has_value());
    EXPECT_TRUE(environment.pairs.empty());
    const int status =
        run_traced({"git", "--no-pager", "log", "--oneline"}, repo.path(), environment, {});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// What git was asked to trace in each run since the last look: "3" where a reader follows its
// downloads, "-" where none does, and the command.
struct TraceLog {
    test::TempDir dir;
    std::filesystem::path log = dir / "runs";
    // Initialised after dir and log, which it uses, so the order of the members matters. The
    // script notes the trace target, or - when it is unset, and then runs the git found on PATH.
    std::filesystem::path git =
        test::write_script(dir, "git",
                           "printf '%s %s\\n' \"${GIT_TRACE2_EVENT:--}\" \"$*\" >> '" +
                               log.string() + "'\nexec git \"$@\"\n");

    // The runs of `subcommand` since the last look, by what they traced.
    std::vector<std::string> traced(std::string_view subcommand) {
        std::vector<std::string> found;
        std::istringstream lines(test::read_text(log));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" " + std::string(subcommand) + " ") != std::string::npos) {
                found.push_back(line.substr(0, line.find(' ')));
            }
        }
        std::filesystem::remove(log);
        return found;
    }
};

// Git fetches missing objects only in a partial clone, so only a partial clone's reads pay for a
// reader of git's trace; a configuration read never does. A change of the configuration is seen
// by the next read.
TEST(GitDownloadTrace, OnlyAPartialClonesReadsFollowGitsDownloads) {
    TraceLog trace;
    test::TempRepo plain;
    plain.commit_empty("one");
    SlowPartialClone partial(0);
    auto opened =
        repository::Repository::open_with_runner(plain.path(), test::runner_for(trace.git));
    ASSERT_TRUE(opened.has_value());
    auto partial_opened =
        repository::Repository::open_with_runner(partial.clone, test::runner_for(trace.git));
    ASSERT_TRUE(partial_opened.has_value());
    const auto read = [&](const std::shared_ptr<repository::Repository>& session,
                          std::vector<std::string> arguments) {
        auto output =
            session->runner().run(command::Initiator::automatic, session->info().root_path,
                                  std::move(arguments), std::nullopt, true, {0, 1});
        ASSERT_TRUE(output.has_value()) << output.error().message();
    };
    const std::shared_ptr<repository::Repository> session = *opened;
    // Throws away any runs that opening the repositories made.
    trace.traced("rev-parse");

    read(session, {"rev-parse", "HEAD"});
    read(session, {"rev-parse", "HEAD"});
    EXPECT_EQ(trace.traced("rev-parse"), (std::vector<std::string>{"-", "-"}));

    read(*partial_opened, {"config", "--get", "user.name"});
    EXPECT_EQ(trace.traced("config"), (std::vector<std::string>{"-"}));
    read(*partial_opened, {"rev-parse", "HEAD"});
    EXPECT_EQ(trace.traced("rev-parse"), (std::vector<std::string>{"3"}));

    for (const auto& [value, traced] : std::vector<std::pair<std::string, std::string>>{
             {"true", "3"}, {"false", "-"}, {"yes", "3"}, {"0", "-"}, {"off", "-"}, {"1", "3"}}) {
        SCOPED_TRACE(value);
        // The change is made outside the session, in git's own spellings of true and false, so the
        // runner has to take up the new configuration before its next read.
        plain.git({"config", "remote.origin.promisor", value});
        read(session, {"rev-parse", "HEAD"});
        EXPECT_EQ(trace.traced("rev-parse"), (std::vector<std::string>{traced}));
    }
}

}  // namespace
}  // namespace corvane::core::command_timeout
