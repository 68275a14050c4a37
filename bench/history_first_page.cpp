// Reads the first history page of a large repository and prints the time next to plain
// `git log -n <page>` on the same repository.
//
//   history_first_page [repository] [page size]
//
// Without a repository it uses the generated history of about 20,000 commits.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "git/command.h"
#include "history/history.h"
#include "support/large_history.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    const std::filesystem::path repository =
        argc > 1 ? std::filesystem::path(argv[1]) : test::large_history().path;
    const auto page_size = static_cast<std::uint32_t>(argc > 2 ? std::atoi(argv[2]) : 200);
    constexpr int rounds = 9;

    const core::command::GitCommandRunner runner =
        core::command::GitCommandRunner::default_runner();
    std::vector<double> corvane_times;
    std::vector<double> git_times;
    std::vector<double> topo_times;
    std::size_t delivered = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        auto reader =
            core::history::HistoryReader::start(runner, repository, core::history::HistoryQuery{},
                                                std::nullopt, runner.budgeted_request("git log"));
        if (!reader) {
            std::fprintf(stderr, "%s\n", reader.error().message().c_str());
            return 1;
        }
        auto page = reader->page(page_size);
        if (!page) {
            std::fprintf(stderr, "%s\n", page.error().message().c_str());
            return 1;
        }
        corvane_times.push_back(milliseconds_since(start));
        delivered = page->commits.size();

        const auto git_start = Clock::now();
        const test::ProcessResult plain = test::run_process(
            {"git", "-C", repository.string(), "log", "-n", std::to_string(page_size)});
        git_times.push_back(milliseconds_since(git_start));
        // The same order and format the page asks for, which makes git walk the whole graph.
        const auto topo_start = Clock::now();
        const test::ProcessResult topo = test::run_process(
            {"git", "-C", repository.string(), "log", "--topo-order", "-z", "--decorate=full",
             std::string(core::history::log_format_argument), "-n", std::to_string(page_size)});
        topo_times.push_back(milliseconds_since(topo_start));
        if (plain.exit_code != 0 || topo.exit_code != 0) {
            std::fprintf(stderr, "git log failed: %s%s\n", plain.err.c_str(), topo.err.c_str());
            return 1;
        }
    }
    std::printf("repository: %s\n", repository.c_str());
    std::printf("first page of %u (%zu commits with lanes), median of %d runs:\n", page_size,
                delivered, rounds);
    std::printf("  corvane history page  %8.2f ms\n", median(corvane_times));
    std::printf("  git log -n %-10u %8.2f ms\n", page_size, median(git_times));
    std::printf("  git log --topo-order  %8.2f ms  (same format, -n %u)\n", median(topo_times),
                page_size);
    return 0;
}
