#pragma once

// Checks of the graph rows a history listing gets, whole or with commits left out as a text
// filter leaves them, and the width of git's own graph of the same listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/history.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core::history {

// The commits a filtered listing leaves out, each with its parents.
using LeftOut = std::map<std::string, std::vector<std::string>>;

// The commits git lists for `selection` that are not among `listed`, with their parents.
inline LeftOut left_out_of(const std::filesystem::path& repository,
                           const std::vector<CommitSummary>& listed,
                           std::vector<std::string> selection = {"--all"}) {
    std::vector<std::string> arguments = {"log", "--format=%H %P"};
    arguments.insert(arguments.end(), selection.begin(), selection.end());
    LeftOut left_out;
    for (const std::string& line : test::lines_of(test::git(repository, arguments))) {
        std::vector<std::string>& parents = left_out[line.substr(0, 40)];
        for (std::size_t at = 41; at + 40 <= line.size(); at += 41) {
            parents.push_back(line.substr(at, 40));
        }
    }
    for (const CommitSummary& commit : listed) {
        left_out.erase(commit.oid);
    }
    return left_out;
}

// The listed commits a parent leads to: itself when the listing has it (or it lies beyond the
// listing), and what its own parents lead to when the listing leaves it out; a left-out root
// leads to nothing.
class LeadsTo {
  public:
    explicit LeadsTo(const LeftOut& left_out) : m_left_out(left_out) {}

    const std::set<std::string>& operator()(const std::string& oid) {
        if (const auto known = m_known.find(oid); known != m_known.end()) {
            return known->second;
        }
        std::set<std::string> reached;
        const auto left = m_left_out.find(oid);
        if (left == m_left_out.end()) {
            reached.insert(oid);
        } else {
            for (const std::string& parent : left->second) {
                const std::set<std::string>& more = (*this)(parent);
                reached.insert(more.begin(), more.end());
            }
        }
        return m_known.emplace(oid, std::move(reached)).first->second;
    }

  private:
    const LeftOut& m_left_out;
    std::map<std::string, std::set<std::string>> m_known;
};

// What the lanes below the last row lead to, by lane.
using LaneLabels = std::map<std::uint32_t, std::set<std::string>>;

// The rows of a history meet: the lanes one row ends in are the lanes the next starts from, and
// every lane at a row's top goes on in at most one segment and into the node in at most one. A
// line leads to the commits its parent leads to: it ends only in the node of one of them, two
// lines join only when they lead to a commit in common, a listed commit that a line above leads
// to is reached by one, not drawn as the start of a lane, and a line stops only where what it
// leads to is led to by other lines.
inline LaneLabels expect_rows_join(const std::vector<CommitSummary>& rows,
                                   const LeftOut& left_out = {}) {
    LeadsTo leads_to(left_out);
    LaneLabels labels;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const CommitSummary& commit = rows[row];
        SCOPED_TRACE("row " + std::to_string(row) + " " + commit.oid);
        LaneLabels next;
        std::set<std::uint32_t> going_on;
        std::set<std::uint32_t> ending;
        const auto join = [&](std::uint32_t lane, const std::set<std::string>& label) {
            auto [below, opened] = next.emplace(lane, label);
            if (opened) {
                return;
            }
            // A line that leads to nothing may join any other.
            if (!label.empty() && !below->second.empty()) {
                EXPECT_TRUE(std::ranges::any_of(
                    label, [&](const std::string& oid) { return below->second.contains(oid); }))
                    << "lines that lead to no commit in common join in lane " << lane;
            }
            below->second.insert(label.begin(), label.end());
        };
        std::size_t parent_index = 0;
        for (const HistoryGraphEdge& edge : commit.graph_edges) {
            EXPECT_LT(edge.top_lane.value_or(0), commit.graph_lane_count);
            EXPECT_LT(edge.bottom_lane.value_or(0), commit.graph_lane_count);
            if (!edge.top_lane && !edge.bottom_lane) {
                ADD_FAILURE() << "an edge with neither end";
                continue;
            }
            if (!edge.top_lane) {
                if (parent_index >= commit.parents.size()) {
                    ADD_FAILURE() << "more lines from the node than the commit has parents";
                    continue;
                }
                join(*edge.bottom_lane, leads_to(commit.parents[parent_index++]));
                continue;
            }
            const auto above = labels.find(*edge.top_lane);
            if (above == labels.end()) {
                ADD_FAILURE() << "a line from lane " << *edge.top_lane
                              << ", which the row above does not end in";
                continue;
            }
            if (!edge.bottom_lane) {
                EXPECT_TRUE(ending.insert(*edge.top_lane).second) << "two lines into the node";
                EXPECT_TRUE(above->second.contains(commit.oid))
                    << "a line into the node of a commit it does not lead to";
                continue;
            }
            EXPECT_TRUE(going_on.insert(*edge.top_lane).second)
                << "lane " << *edge.top_lane << " goes on twice";
            std::set<std::string> label = above->second;
            label.erase(commit.oid);
            join(*edge.bottom_lane, label);
        }
        EXPECT_EQ(parent_index, commit.parents.size());
        bool awaited = false;
        for (const auto& [lane, label] : labels) {
            awaited = awaited || label.contains(commit.oid);
            if (going_on.contains(lane) || ending.contains(lane)) {
                continue;
            }
            // What a line that stops led to, other lines lead to.
            for (const std::string& oid : label) {
                EXPECT_TRUE(std::ranges::any_of(labels,
                                                [&](const auto& other) {
                                                    return other.first != lane &&
                                                           other.second.contains(oid);
                                                }))
                    << "the line in lane " << lane << " stops, though it leads to " << oid;
            }
        }
        EXPECT_EQ(!ending.empty(), awaited)
            << (awaited ? "a commit that a line above leads to starts a lane of its own"
                        : "a line into a commit none leads to");
        for (std::uint32_t lane = 0; lane < next.size(); ++lane) {
            EXPECT_TRUE(next.contains(lane)) << "lane " << lane << " is missing below the row";
        }
        labels = std::move(next);
    }
    return labels;
}

// The widest row of the graph git log --graph draws for `selection`, in lanes.
inline std::size_t git_graph_width(const std::filesystem::path& repository,
                                   const std::vector<std::string>& selection) {
    std::vector<std::string> arguments = {"log", "--graph", "--topo-order", "--format=format:%x01"};
    arguments.insert(arguments.end(), selection.begin(), selection.end());
    std::size_t widest = 0;
    for (const std::string& line : test::lines_of(test::git(repository, arguments))) {
        const std::string graph = line.substr(0, line.find('\x01'));
        const std::size_t end = graph.find_last_not_of(' ');
        widest = std::max(widest, end == std::string::npos ? 0 : end / 2 + 1);
    }
    return widest;
}

}  // namespace corvane::core::history
