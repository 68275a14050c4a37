#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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

// Random merge histories built with git fast-import, checked against the model: every visible
// commit once, in git's order, with the state and hidden count the rule gives, and a graph in
// which collapsed merges lead only to their first parents.
TEST(MergeCollapse, RandomMergeHistoriesFollowTheModel) {
    std::map<State, std::size_t> outcomes;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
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
                    const std::size_t other =
                        chance(0.8) ? heads[pick(heads.size())] : 1 + pick(marks);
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
        test::TempRepo repo;
        repo.git({"fast-import", "--quiet"}, stream.str());
        repo.git({"update-ref", "-d", "refs/heads/scratch"});
        repo.git({"reset", "--quiet", "--hard", "main"});

        const bool all_branches = chance(0.5);
        const Dag dag = read_dag(repo.path(), all_branches ? "--all" : "HEAD");
        std::vector<std::string> collapsed;
        for (const std::string& oid : dag.order) {
            if (dag.parents.at(oid).size() > 1 && collapsed.size() < 64 && chance(0.6)) {
                collapsed.push_back(oid);
            }
        }
        std::ranges::shuffle(collapsed, random);
        const std::uint32_t page_size = 1 + static_cast<std::uint32_t>(pick(7));
        const std::vector<CommitSummary> commits =
            read_all(repo.path(), collapsing(collapsed, all_branches), page_size);
        const Model expected =
            model(dag, {collapsed.begin(), collapsed.end()}, named_commits(repo.path()));
        expect_model(commits, expected);
        // Together the listed and the hidden commits are exactly git's listing.
        EXPECT_EQ(commits.size() + expected.hidden.size(), dag.order.size());
        // Every hidden commit came in through a collapsed merge's side, as git counts it.
        std::set<std::string> from_git;
        for (const CommitSummary& commit : commits) {
            if (commit.collapse_state == State::collapsed) {
                for (std::string& oid : git_side(repo.path(), commit.parents)) {
                    from_git.insert(std::move(oid));
                }
            }
        }
        EXPECT_TRUE(std::ranges::includes(from_git, expected.hidden));
        for (const std::string& oid : expected.hidden) {
            EXPECT_EQ(find(commits, oid), nullptr);
        }
        for (const CommitSummary& commit : commits) {
            ++outcomes[commit.collapse_state];
        }
    }
    // The histories reach every decision the rule can make without a limit.
    for (const State state : {State::collapsed, State::blocked_by_references,
                              State::not_collapsible, State::expanded}) {
        EXPECT_GT(outcomes[state], 0U) << static_cast<int>(state);
    }
}

}  // namespace
}  // namespace corvane::core::history
