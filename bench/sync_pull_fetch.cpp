// Times a fast-forward-only pull on a repository with 257 tracked branches and a fetch of one
// remote on a repository with 31 remotes, each next to plain `git pull --ff-only` and
// `git fetch` doing the same work in an identical clone, and prints both ratios and the number
// of git runs each of the session's operations took.
//
//   sync_pull_fetch [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "repository/repository.h"
#include "support/process.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;
using core::repository::Repository;
using core::sync::SyncOperationKind;

// Counts main as well as b0 to b255, so the loops that make or push the b branches stop at
// tracked_branches - 1, which is 256.
constexpr int tracked_branches = 257;
// Counts origin too: the clone brings that one, and mirror1 to mirror30 are added to it.
constexpr int remotes = 31;

// Takes its own copy, so sorting leaves the caller's rounds in order. Needs at least one value; an
// even count gives the upper of the two middle ones, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double time_ms(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void require(bool condition, const std::string& what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::exit(1);
    }
}

// A clone with every branch of the origin tracked by a local branch, and the extra remotes.
test::TempRepo prepared_clone(const test::TempRepo& origin) {
    test::TempRepo clone = test::TempRepo::clone(origin.path().string());
    for (int i = 0; i < tracked_branches - 1; ++i) {
        clone.git({"branch", "--quiet", "--track", "b" + std::to_string(i),
                   "origin/b" + std::to_string(i)});
    }
    // The mirrors are only configured, not fetched, and all point at the same origin. They
    // lengthen the list of remotes without adding remote-tracking refs.
    for (int i = 1; i < remotes; ++i) {
        clone.git({"remote", "add", "mirror" + std::to_string(i), origin.path().string()});
    }
    return clone;
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;

    test::TempRepo origin({.bare = true});
    test::TempRepo publisher = test::TempRepo::clone(origin.path().string());
    publisher.commit_file("a.txt", "0\n", "base");
    std::string refs;
    // The branches all start at the base commit and go to one update-ref through its standard
    // input, which saves a git run for each of the 256.
    for (int i = 0; i < tracked_branches - 1; ++i) {
        refs += "create refs/heads/b" + std::to_string(i) + " " + publisher.head() + "\n";
    }
    publisher.git({"update-ref", "--stdin"}, refs);
    std::vector<std::string> push{"push", "--quiet", "origin", "HEAD:refs/heads/main"};
    for (int i = 0; i < tracked_branches - 1; ++i) {
        push.push_back("refs/heads/b" + std::to_string(i));
    }
    publisher.git(push);

    // Cloned only after the push above, because the b branches can be tracked only once origin has
    // them. Two clones are needed so that neither side finds its work already done by the other.
    test::TempRepo mine = prepared_clone(origin);
    test::TempRepo plain = prepared_clone(origin);
    auto opened = Repository::open_with_default_runner(mine.path());
    require(opened.has_value(), "the session did not open");
    const std::shared_ptr<Repository> session = *opened;

    auto publish = [&](int round) {
        publisher.commit_file("a.txt", std::to_string(round) + "\n", "round");
        publisher.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});
    };

    std::vector<double> pull_corvane, pull_git, fetch_corvane, fetch_git;
    std::size_t pull_runs = 0;
    std::size_t fetch_runs = 0;
    for (int round = 1; round <= rounds; ++round) {
        // The round number becomes the text of a.txt, so it has to differ from the text before it
        // for there to be something to commit. The fetch half adds 1000 for that reason: the file
        // goes 1, 1001, 2, 1002 and so on.
        publish(round);
        // Cleared before the clock starts, so the size read afterwards covers this pull alone. The
        // count is overwritten each round, and the last round's is printed.
        session->clear_command_log();
        // From the second round on, a pull moves main by two commits: the one the previous round
        // only fetched and the one just published. The plain clone is in the same position.
        pull_corvane.push_back(time_ms([&] {
            const auto id = session->begin_sync(SyncOperationKind::pull);
            require(id.has_value(), "begin_sync failed");
            auto pulled =
                session->pull(*id, {"origin", "main", core::sync::PullStrategy::fast_forward_only});
            // The message is built before require looks at the condition, so error() may be read
            // only when the pull has failed.
            require(pulled.has_value(), pulled ? "" : pulled.error().message());
        }));
        pull_runs = session->command_log().size();
        pull_git.push_back(time_ms([&] { plain.git({"pull", "--quiet", "--ff-only"}); }));

        publish(round + 1000);
        session->clear_command_log();
        fetch_corvane.push_back(time_ms([&] {
            const auto id = session->begin_sync(SyncOperationKind::fetch);
            require(id.has_value(), "begin_sync failed");
            auto fetched = session->fetch(*id, {"origin", false, false, false});
            require(fetched.has_value(), fetched ? "" : fetched.error().message());
        }));
        fetch_runs = session->command_log().size();
        fetch_git.push_back(time_ms([&] { plain.git({"fetch", "--quiet", "origin"}); }));
    }
    // Only the pulls move the heads. After 7 rounds both should stand at the commit that wrote 7,
    // although origin is already at 1007.
    require(mine.head() == plain.head(), "the two clones ended at different commits");

    // A ratio of the two medians, not a median of per-round ratios; above 1 means the session took
    // longer than plain git.
    const double pull_ratio = median(pull_corvane) / median(pull_git);
    const double fetch_ratio = median(fetch_corvane) / median(fetch_git);
    std::printf(
        "fast-forward-only pull, %d tracked branches: corvane %.1f ms (%zu git runs), "
        "git %.1f ms, ratio %.2f\n",
        tracked_branches, median(pull_corvane), pull_runs, median(pull_git), pull_ratio);
    std::printf(
        "fetch of one remote, %d remotes: corvane %.1f ms (%zu git runs), git %.1f ms, "
        "ratio %.2f\n",
        remotes, median(fetch_corvane), fetch_runs, median(fetch_git), fetch_ratio);
    return 0;
}
