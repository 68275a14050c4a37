// Times a file's history next to plain git's following log of the same file, with the session's
// own arguments, in the same run and prints the ratios (min/median/max of three rounds): the
// arrival of the first commit against git's first byte, and reading every page against one
// whole git log; with the longest wait between two commits; each without a commit-graph file
// and with the one that the first slow page has git write in the background (or, when that page
// is fast and so writes none, with the one git commit-graph write makes). Each section says whether
// the file existed while it ran.
//
//   file_history_walk [repository file] [page size]
//
// Without arguments it reads the renamed file of a copy of the tests' long history (about
// 20,000 commits), kept where the other benchmarks keep theirs. Every git of the baseline runs in a
// session of its own, as the core's children do.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commit_graph.h"
#include "history/file_history.h"
#include "kept_repository.h"
#include "repository/repository.h"
#include "repository/write_activity.h"
#include "spread.h"
#include "support/large_history.h"
#include "support/test_environment.h"
#include "timed_git.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;

constexpr int rounds = 3;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

using Timing = bench::GitTiming;

Timing run_git(const std::filesystem::path& repository, const std::vector<std::string>& arguments) {
    return bench::timedGit(repository, arguments);
}

// The first commit's arrival, and the longest wait for the next commit after it: the stall a
// view that shows the commits as they arrive would see.
class FirstCommit : public core::file_history::FileHistoryObserver {
  public:
    explicit FirstCommit(Clock::time_point start) : m_start(start), m_last(start) {}
    void on_commit(core::history::CommitSummary, bool) override {
        const auto now = Clock::now();
        if (!arrived) {
            arrived = milliseconds(now - m_start);
        } else {
            longest_gap = std::max(longest_gap, milliseconds(now - m_last));
        }
        m_last = now;
    }
    std::optional<double> arrived;
    double longest_gap = 0;

  private:
    Clock::time_point m_start;
    Clock::time_point m_last;
};

struct Read {
    double first = 0;
    double total = 0;
    double longest_gap = 0;
};

// A new session's every page; the first commit's arrival and the whole read, from the ask for
// the history of a repository already read. The session is
// handed to `kept` when given, so that its background work goes on after the read.
Read read_history(const std::filesystem::path& repository, const std::string& file,
                  std::uint32_t page_size, std::size_t& commits,
                  std::shared_ptr<core::repository::Repository>* kept = nullptr) {
    auto opened = core::repository::Repository::open_with_default_runner(repository);
    if (!opened) {
        fail(opened.error().message());
    }
    if (kept != nullptr) {
        *kept = *opened;
    }
    // A file history is asked for in an open tab, whose reads have already listed what guards
    // them from the repository's own programs; the session's first guarded read lists it here.
    if (auto warmed = (*opened)->check_revision("HEAD"); !warmed) {
        fail(warmed.error().message());
    }
    // That tab has read its status, and so has seen HEAD: the session's walk starts from it and
    // reads HEAD after its first page, where without it the walk would wait for a read of HEAD.
    if (auto status = (*opened)->status(); !status) {
        fail(status.error().message());
    }
    const auto start = Clock::now();
    auto session = (*opened)->file_history(file, std::nullopt, false);
    if (!session) {
        fail(session.error().message());
    }
    FirstCommit observer(start);
    commits = 0;
    for (bool more = true; more;) {
        auto page = (*session)->history_page_observed(page_size, observer);
        if (!page) {
            fail(page.error().message());
        }
        commits += page->commits.size();
        more = page->has_more;
    }
    return {observer.arrived.value_or(0), milliseconds(Clock::now() - start), observer.longest_gap};
}

void row(const char* name, const std::vector<double>& corvane, const std::vector<double>& git,
         const char* baseline) {
    std::printf("  %-32s %20s %20s %7.2fx   %s\n", name, bench::spread(corvane).c_str(),
                bench::spread(git).c_str(), median(corvane) / median(git), baseline);
}

void measure(const std::filesystem::path& repository, const std::string& file,
             std::uint32_t page_size, const char* title) {
    // The session's own walk of the file's history.
    const std::vector<std::string> follow = core::file_history::walk_arguments("HEAD", file, false);
    std::vector<double> our_first;
    std::vector<double> our_total;
    std::vector<double> our_gap;
    std::vector<double> git_first;
    std::vector<double> git_total;
    std::size_t commits = 0;
    const bool graph_before = bench::hasCommitGraph(repository);
    for (int round = 0; round < rounds; ++round) {
        const Read ours = read_history(repository, file, page_size, commits);
        our_first.push_back(ours.first);
        our_total.push_back(ours.total);
        our_gap.push_back(ours.longest_gap);
        const Timing git = run_git(repository, follow);
        git_first.push_back(git.first);
        git_total.push_back(git.total);
    }
    const bool graph_after = bench::hasCommitGraph(repository);
    std::printf("\n%s, %zu commits in the file's history, pages of %u\n", title, commits,
                page_size);
    std::printf("  commit-graph file: %s\n", graph_before && graph_after     ? "present throughout"
                                             : !graph_before && !graph_after ? "absent throughout"
                                                                             : "came or went");
    std::printf("  %-32s %20s %20s %8s   %s\n", "(ms, min/median/max)", "corvane", "git", "ratio",
                "git command");
    row("first commit of the first page", our_first, git_first,
        "first byte of the session's git log");
    row("every page", our_total, git_total, "all of the session's git log");
    std::printf("  %-32s %20s\n", "longest wait between commits", bench::spread(our_gap).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    std::filesystem::path repository;
    std::string file;
    if (argc > 2) {
        repository = argv[1];
        file = argv[2];
    } else {
        const test::LargeHistory& history = test::large_history();
        repository = bench::keptFolder("file-history-v1", [&](const std::filesystem::path& folder) {
            std::filesystem::copy(history.path, folder, std::filesystem::copy_options::recursive);
        });
        file = history.renamed_to.string();
    }
    const auto page_size = static_cast<std::uint32_t>(argc > 3 ? std::atoi(argv[3]) : 100);
    std::printf("repository: %s, file: %s\n", repository.c_str(), file.c_str());

    // The first session without the file has git write it in the background; the write belongs
    // to the session, which stays open until the file is there.
    bench::removeCommitGraph(repository);
    std::size_t commits = 0;
    std::shared_ptr<core::repository::Repository> first_session;
    const std::uint64_t writes_before = core::write_activity::active_git_write_count();
    const Read opened = read_history(repository, file, page_size, commits, &first_session);
    std::printf(
        "first open without a commit-graph file: first commit %.1f ms, every page %.1f ms\n",
        opened.first, opened.total);
    // The core asks for the file after a first page slower than a quarter second, by its own
    // clock; its write counts as a running write from then on, so the wait lasts as long as the
    // write and no longer.
    while (core::write_activity::active_git_write_count() > writes_before &&
           !bench::hasCommitGraph(repository)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    first_session.reset();
    // A first page faster than that (or a write that failed) leaves the file unwritten; git
    // writes it here as the core would, so that the section measures with one.
    const bool written_here = !bench::hasCommitGraph(repository);
    if (written_here) {
        run_git(repository, {"commit-graph", "write", "--reachable", "--no-progress"});
    }
    if (!bench::hasCommitGraph(repository)) {
        fail("git wrote no commit-graph file");
    }
    measure(repository, file, page_size,
            written_here ? "With the commit-graph file, written by git commit-graph write"
                         : "With the commit-graph file written in the background");
    bench::removeCommitGraph(repository);
    measure(repository, file, page_size, "Without a commit-graph file");
    return 0;
}
