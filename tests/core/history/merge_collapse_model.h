/*
 * Works out from git's own output which rows a history with collapsed merges should have, and
 * checks the commits that HistoryReader delivers against them. read_dag and named_commits gather
 * the input, model decides merge by merge what is hidden, and expect_model compares the result
 * with the pages that read_all has joined. The comparison holds only if the model and the reader's
 * query use the same selection of commits and the same collapsed merges. Commits are matched by
 * position, so order counts as well as content.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "git/command.h"
#include "history/history.h"
#include "support/lines.h"
#include "support/temp_repo.h"

// An independent model of merge collapsing, computed from git's own listing, and the readers
// that the collapsing tests compare with it.
namespace corvane::core::history::collapse_model {

using State = HistoryCollapseState;

// Splits on runs of white space, so a blank line gives no tokens and a trailing space gives no
// empty one.
inline std::vector<std::string> tokens_of(std::string_view line) {
    std::istringstream stream{std::string(line)};
    std::vector<std::string> tokens;
    for (std::string token; stream >> token;) {
        tokens.push_back(token);
    }
    return tokens;
}

// The listing and the parents of every listed commit, as git rev-list prints them.
struct Dag {
    // Children come before their parents, thanks to --topo-order; the model depends on that when
    // it decides a merge before it meets the commits to hide.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> parents;
};

inline Dag read_dag(const std::filesystem::path& repository, const std::string& selection) {
    Dag dag;
    for (const std::string& line : test::lines_of(
             test::git(repository, {"rev-list", "--topo-order", "--parents", selection}))) {
        std::vector<std::string> tokens = tokens_of(line);
        dag.order.push_back(tokens.front());
        // A line "M B F" records B and F as the parents of M, first parent first. A root commit
        // still gets an entry, with an empty list, so that later lookups with at() find it.
        dag.parents[tokens.front()].assign(tokens.begin() + 1, tokens.end());
    }
    return dag;
}

// The starts and everything reachable from them.
inline std::set<std::string> ancestors(const Dag& dag, std::vector<std::string> pending) {
    std::set<std::string> seen;
    while (!pending.empty()) {
        std::string oid = std::move(pending.back());
        pending.pop_back();
        // Expands a commit only on its first visit; without this check, history shared by several
        // branches would be walked again for each path to it.
        if (seen.insert(oid).second) {
            // Throws if a parent was not listed, so the selection must include everything its
            // commits can reach.
            const std::vector<std::string>& parents = dag.parents.at(oid);
            pending.insert(pending.end(), parents.begin(), parents.end());
        }
    }
    return seen;
}

// Commits that references, HEAD and the worktrees' HEADs name, peeled tags included.
inline std::set<std::string> named_commits(const std::filesystem::path& repository) {
    std::set<std::string> named;
    for (const std::string& line : test::lines_of(
             test::git(repository, {"for-each-ref", "--format=%(objectname) %(*objectname)"}))) {
        // The second field is empty except for annotated tags, where it holds the tagged object.
        // The tag object's own id also enters the set but matches no listed commit.
        for (std::string& token : tokens_of(line)) {
            named.insert(std::move(token));
        }
    }
    for (const std::string& line :
         test::lines_of(test::git(repository, {"worktree", "list", "--porcelain"}))) {
        if (line.starts_with("HEAD ")) {
            named.insert(line.substr(5));
        }
    }
    const test::ProcessResult head =
        test::git_result(repository, {"rev-parse", "--verify", "--quiet", "HEAD"});
    // On a branch without commits rev-parse fails and prints nothing, so HEAD then adds no name.
    if (head.exit_code == 0) {
        named.insert(tokens_of(head.out).front());
    }
    return named;
}

// The defaults describe an ordinary commit. graph_parents are the parents to draw, which for a
// collapsed merge are fewer than the real ones.
struct Expected {
    std::string oid;
    State state = State::not_collapsible;
    std::uint32_t hidden = 0;
    std::vector<std::string> graph_parents;
};

// An independent reading of the collapse rule over git's own listing: a listed merge hides
// what its other parents reach and its first parent does not, unless a named commit or a line
// of the graph drawn so far still needs one of them.
struct Model {
    std::vector<Expected> rows;
    std::set<std::string> hidden;
};

// Example: M has parents B and F, and both of those have parent A. The first parent reaches B and
// A, the other side F and A, so F is the only candidate. Collapsing M hides 1 commit and leaves
// the rows M, B and A. If a branch names F, M is blocked instead and keeps both parents.
inline Model model(const Dag& dag, const std::set<std::string>& collapsed,
                   const std::set<std::string>& named) {
    Model result;
    // Parents of the rows drawn so far that have not had their own row yet, which means a graph
    // line is still heading for them.
    std::set<std::string> awaited;
    for (const std::string& oid : dag.order) {
        // A merge inside a hidden side is skipped before its own collapse is considered, and its
        // parents are never awaited.
        if (result.hidden.contains(oid)) {
            continue;
        }
        const std::vector<std::string>& parents = dag.parents.at(oid);
        Expected row{oid, parents.size() > 1 ? State::expanded : State::not_collapsible, 0,
                     parents};
        if (parents.size() > 1 && collapsed.contains(oid)) {
            const std::set<std::string> first = ancestors(dag, {parents.front()});
            std::set<std::string> candidates;
            for (const std::string& side :
                 ancestors(dag, std::vector<std::string>(parents.begin() + 1, parents.end()))) {
                // Commits that an earlier merge hid are left out, so no commit is counted twice in
                // the hidden totals.
                if (!first.contains(side) && !result.hidden.contains(side)) {
                    candidates.insert(side);
                }
            }
            const auto needed = [&](const std::set<std::string>& set) {
                return std::ranges::any_of(candidates,
                                           [&](const std::string& c) { return set.contains(c); });
            };
            // Tested first, since a merge with nothing to hide is not collapsible, for example
            // when its other parent is already an ancestor of the first.
            if (candidates.empty()) {
                row.state = State::not_collapsible;
            } else if (needed(named) || needed(awaited)) {
                row.state = State::blocked_by_references;
            } else {
                row.state = State::collapsed;
                row.hidden = static_cast<std::uint32_t>(candidates.size());
                row.graph_parents = {parents.front()};
                result.hidden.insert(candidates.begin(), candidates.end());
            }
        }
        // Updated only after the decision. If the merge's own parents were added earlier, its
        // second parent would count as awaited and block the collapse.
        awaited.erase(oid);
        awaited.insert(row.graph_parents.begin(), row.graph_parents.end());
        result.rows.push_back(std::move(row));
    }
    return result;
}

// Git's own answer for what a merge's other parents reach and its first does not. --not negates
// all revisions after it, so the first parent must come last; the list must not be empty.
inline std::vector<std::string> git_side(const std::filesystem::path& repository,
                                         const std::vector<std::string>& parents) {
    std::vector<std::string> arguments = {"rev-list"};
    arguments.insert(arguments.end(), parents.begin() + 1, parents.end());
    arguments.insert(arguments.end(), {"--not", parents.front()});
    return test::lines_of(test::git(repository, arguments));
}

inline Result<HistoryReader> start_reader(const command::GitCommandRunner& runner,
                                          const std::filesystem::path& repository,
                                          HistoryQuery query,
                                          std::optional<std::string> revision = std::nullopt) {
    return HistoryReader::start(runner, repository, std::move(query), std::move(revision),
                                runner.budgeted_request("git log"));
}

inline std::vector<CommitSummary> read_all(const std::filesystem::path& repository,
                                           HistoryQuery query, std::uint32_t page_size,
                                           std::optional<std::string> revision = std::nullopt) {
    const command::GitCommandRunner runner = command::GitCommandRunner::default_runner();
    auto reader = start_reader(runner, repository, std::move(query), std::move(revision));
    EXPECT_TRUE(reader) << reader.error();
    std::vector<CommitSummary> commits;
    // The condition does not change inside the loop; it only skips reading when the start failed,
    // and the result is then empty.
    while (reader) {
        auto page = reader->page(page_size);
        EXPECT_TRUE(page) << page.error();
        if (!page) {
            break;
        }
        // Only the last page may be short: five commits in pages of two must arrive as 2, 2 and 1.
        EXPECT_TRUE(page->commits.size() == page_size || !page->has_more);
        commits.insert(commits.end(), page->commits.begin(), page->commits.end());
        if (!page->has_more) {
            break;
        }
    }
    return commits;
}

// Compares what the reader delivered with the model, and its graph with the graph that the
// model's parents draw: a collapsed merge leads only to its first parent.
inline void expect_model(const std::vector<CommitSummary>& commits, const Model& expected) {
    // Stops this helper on a mismatch, as the loop indexes both lists with one counter.
    ASSERT_EQ(commits.size(), expected.rows.size());
    std::set<std::string> listed;
    LaneState lanes;
    for (std::size_t index = 0; index < commits.size(); ++index) {
        const CommitSummary& commit = commits[index];
        const Expected& row = expected.rows[index];
        SCOPED_TRACE("row " + std::to_string(index) + " " + commit.oid);
        EXPECT_TRUE(listed.insert(commit.oid).second) << "listed twice";
        EXPECT_FALSE(expected.hidden.contains(commit.oid));
        EXPECT_EQ(commit.oid, row.oid);
        EXPECT_EQ(commit.collapse_state, row.state);
        EXPECT_EQ(commit.hidden_commit_count, row.hidden);
        CommitSummary drawn = commit;
        // Overwrites the graph fields of the copy, using the model's parents. The lane state
        // carries over from row to row, so rows must be placed in order with none left out.
        place_commit(lanes, drawn, row.graph_parents);
        EXPECT_EQ(commit.graph_lane, drawn.graph_lane);
        EXPECT_EQ(commit.graph_color, drawn.graph_color);
        EXPECT_EQ(commit.graph_lane_count, drawn.graph_lane_count);
        EXPECT_EQ(commit.graph_edges, drawn.graph_edges);
        // An edge without a top lane starts at the commit itself, so there must be one for each
        // parent drawn.
        const auto parent_edges = std::ranges::count_if(
            commit.graph_edges, [](const HistoryGraphEdge& edge) { return !edge.top_lane; });
        EXPECT_EQ(static_cast<std::size_t>(parent_edges), row.graph_parents.size());
        for (const HistoryGraphEdge& edge : commit.graph_edges) {
            EXPECT_TRUE(!edge.top_lane || *edge.top_lane < commit.graph_lane_count);
            EXPECT_TRUE(!edge.bottom_lane || *edge.bottom_lane < commit.graph_lane_count);
        }
    }
}

inline HistoryQuery collapsing(std::vector<std::string> merges, bool all_branches = false) {
    HistoryQuery query;
    query.collapsed_merge_oids = std::move(merges);
    query.all_branches = all_branches;
    return query;
}

// The pointer refers into the given vector and is valid only while that vector lives unchanged; an
// unknown id gives null.
inline const CommitSummary* find(const std::vector<CommitSummary>& commits, std::string_view oid) {
    const auto found = std::ranges::find(commits, oid, &CommitSummary::oid);
    return found == commits.end() ? nullptr : &*found;
}

}  // namespace corvane::core::history::collapse_model
