#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/history/merge_collapse_model.h"
#include "history/history.h"
#include "support/temp_repo.h"

namespace corvane::core::history {
namespace {

using namespace collapse_model;

// A random merge history built with git fast-import, with a random selection, random merges
// to collapse and a random page size, and what the model says the listing must be.
struct RandomCase {
    bool all_branches = false;
    Dag dag;
    std::vector<std::string> collapsed;
    std::uint32_t page_size = 1;
    Model expected;
};

RandomCase random_case(std::uint32_t seed, const test::TempRepo& repo) {
    std::mt19937 random(seed);
    const auto chance = [&random](double probability) {
        return std::uniform_real_distribution<double>(0.0, 1.0)(random) < probability;
    };
    const auto pick = [&random](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    std::ostringstream stream;
    std::size_t marks = 0;
    const auto add_commit = [&](const std::vector<std::size_t>& parents) {
        ++marks;
        const std::string date = std::to_string(1700000000 + marks) + " +0000";
        stream << "commit refs/heads/scratch\nmark :" << marks << "\n"
               << "committer T <t@example.com> " << date << "\n"
               << "data " << std::to_string(marks).size() << "\n"
               << marks << "\n";
        for (std::size_t index = 0; index < parents.size(); ++index) {
            stream << (index == 0 ? "from :" : "merge :") << parents[index] << "\n";
        }
        if (parents.empty()) {
            stream << "deleteall\n";
        }
        stream << "\n";
        return marks;
    };
    std::vector<std::size_t> heads = {add_commit({})};
    const std::size_t size = 20 + pick(40);
    while (marks < size) {
        const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        const std::size_t head = pick(heads.size());
        if (roll < 0.45) {
            heads[head] = add_commit({heads[head]});
        } else if (roll < 0.65) {
            heads.push_back(add_commit({1 + pick(marks)}));
        } else {
            std::vector<std::size_t> parents = {heads[head]};
            const std::size_t sides = chance(0.2) ? 2 : 1;
            for (std::size_t side = 0; side < sides; ++side) {
                const std::size_t other = chance(0.8) ? heads[pick(heads.size())] : 1 + pick(marks);
                if (std::ranges::find(parents, other) == parents.end()) {
                    parents.push_back(other);
                }
            }
            if (parents.size() < 2) {
                continue;
            }
            heads[head] = add_commit(parents);
            for (std::size_t side = 1; side < parents.size(); ++side) {
                const auto merged = std::ranges::find(heads, parents[side]);
                if (merged != heads.end() && heads.size() > 1 && chance(0.7)) {
                    heads.erase(merged);
                }
            }
        }
    }
    stream << "reset refs/heads/main\nfrom :" << heads.front() << "\n\n";
    for (std::size_t index = 1; index < heads.size(); ++index) {
        if (chance(0.3)) {
            stream << "reset refs/heads/b" << index << "\nfrom :" << heads[index] << "\n\n";
        }
    }
    if (chance(0.4)) {
        stream << "reset refs/tags/t\nfrom :" << 1 + pick(marks) << "\n\n";
    }
    repo.git({"fast-import", "--quiet"}, stream.str());
    repo.git({"update-ref", "-d", "refs/heads/scratch"});
    repo.git({"reset", "--quiet", "--hard", "main"});

    RandomCase made;
    made.all_branches = chance(0.5);
    made.dag = read_dag(repo.path(), made.all_branches ? "--all" : "HEAD");
    for (const std::string& oid : made.dag.order) {
        if (made.dag.parents.at(oid).size() > 1 && made.collapsed.size() < 64 && chance(0.6)) {
            made.collapsed.push_back(oid);
        }
    }
    std::ranges::shuffle(made.collapsed, random);
    made.page_size = 1 + static_cast<std::uint32_t>(pick(7));
    made.expected =
        model(made.dag, {made.collapsed.begin(), made.collapsed.end()}, named_commits(repo.path()));
    return made;
}

constexpr std::uint32_t seed_count = 24;

// Each seed is a test of its own: every visible commit once, in git's order, with the state and
// hidden count the rule gives, and a graph in which collapsed merges lead only to their first
// parents.
class RandomMergeCollapse : public testing::TestWithParam<std::uint32_t> {};

TEST_P(RandomMergeCollapse, HistoryFollowsTheModel) {
    test::TempRepo repo;
    const RandomCase random = random_case(GetParam(), repo);
    const std::vector<CommitSummary> commits =
        read_all(repo.path(), collapsing(random.collapsed, random.all_branches), random.page_size);
    expect_model(commits, random.expected);
    // Together the listed and the hidden commits are exactly git's listing.
    EXPECT_EQ(commits.size() + random.expected.hidden.size(), random.dag.order.size());
    // Every hidden commit came in through a collapsed merge's side, as git counts it.
    std::set<std::string> from_git;
    for (const CommitSummary& commit : commits) {
        if (commit.collapse_state == State::collapsed) {
            for (std::string& oid : git_side(repo.path(), commit.parents)) {
                from_git.insert(std::move(oid));
            }
        }
    }
    EXPECT_TRUE(std::ranges::includes(from_git, random.expected.hidden));
    for (const std::string& oid : random.expected.hidden) {
        EXPECT_EQ(find(commits, oid), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomMergeCollapse,
                         testing::Range<std::uint32_t>(1, seed_count + 1));

// Together the seeds reach every decision the rule can make without a limit; the tests above
// hold the listings to the model. The seeds are taken in order until all are reached.
TEST(RandomMergeCollapse, SeedsReachEveryDecision) {
    const std::vector<State> decisions = {State::collapsed, State::blocked_by_references,
                                          State::not_collapsible, State::expanded};
    std::set<State> reached;
    for (std::uint32_t seed = 1; seed <= seed_count && reached.size() < decisions.size(); ++seed) {
        test::TempRepo repo;
        for (const Expected& row : random_case(seed, repo).expected.rows) {
            reached.insert(row.state);
        }
    }
    for (const State state : decisions) {
        EXPECT_TRUE(reached.contains(state)) << static_cast<int>(state);
    }
}

}  // namespace
}  // namespace corvane::core::history
