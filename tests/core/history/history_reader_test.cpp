#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/session_support.h"
#include "git/command.h"
#include "history/history.h"
#include "support/large_history.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core::history {
namespace {

using history_path::HistoryPathFilter;
using history_path::HistoryPathMatch;
using test::lines_of;
using test::oids_of;

Result<HistoryReader> start_reader(const std::filesystem::path& repository, HistoryQuery query,
                                   std::optional<std::string> revision = std::nullopt) {
    const command::GitCommandRunner runner = command::GitCommandRunner::default_runner();
    return HistoryReader::start(runner, repository, std::move(query), std::move(revision),
                                runner.budgeted_request("git log"));
}

// Every page of the query, concatenated; fails the test when a page fails.
std::vector<CommitSummary> read_all(const std::filesystem::path& repository, HistoryQuery query,
                                    std::uint32_t page_size,
                                    std::optional<std::string> revision = std::nullopt) {
    auto reader = start_reader(repository, std::move(query), std::move(revision));
    EXPECT_TRUE(reader) << reader.error();
    std::vector<CommitSummary> commits;
    while (reader) {
        auto page = reader->page(page_size);
        EXPECT_TRUE(page) << page.error();
        if (!page) {
            break;
        }
        EXPECT_LE(page->commits.size(), page_size);
        EXPECT_TRUE(page->commits.size() == page_size || !page->has_more);
        commits.insert(commits.end(), page->commits.begin(), page->commits.end());
        if (!page->has_more) {
            break;
        }
    }
    return commits;
}

// The states of this process's children that run git log ('Z' once one has ended).
std::vector<char> git_log_children() {
    std::vector<char> states;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(stat_file, stat)) {
            continue;
        }
        // After the command name in parentheses: the state, then the parent's process id.
        const std::size_t name_end = stat.rfind(')');
        std::istringstream fields(stat.substr(name_end + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        std::ifstream cmdline_file(entry.path() / "cmdline");
        const std::string cmdline{std::istreambuf_iterator<char>(cmdline_file), {}};
        if (parent == ::getpid() && cmdline.find("--topo-order") != std::string::npos) {
            states.push_back(state);
        }
    }
    return states;
}

// What plain git log lists for the same selection, in topological order.
std::vector<std::string> git_log_oids(const std::filesystem::path& repository,
                                      std::vector<std::string> selection) {
    std::vector<std::string> arguments = {"log", "--topo-order", "--format=%H"};
    arguments.insert(arguments.end(), selection.begin(), selection.end());
    return lines_of(test::git(repository, arguments));
}

struct ComparisonRow {
    std::string name;
    HistoryQuery query;
    std::vector<std::string> git_selection;
};

HistoryQuery filtered(std::string text, HistoryPathMatch mode, bool ignore_case = false,
                      bool follow = false) {
    HistoryQuery query;
    query.path_filter = HistoryPathFilter{std::move(text), mode, ignore_case, follow};
    return query;
}

TEST(HistoryReader, PagesEqualGitLogOverALargeHistory) {
    const test::LargeHistory& history = test::large_history();
    HistoryQuery all;
    all.all_branches = true;
    HistoryQuery dated;
    dated.all_branches = true;
    dated.since_timestamp = 1500000000 + 5000 * 60;
    dated.until_timestamp = 1500000000 + 9000 * 60;
    HistoryQuery raw_path;
    raw_path.path = "src/ui/Alpha View.cpp";
    const std::vector<ComparisonRow> rows = {
        {"HEAD", {}, {"HEAD"}},
        {"all references", all, {"--all"}},
        {"date limits",
         dated,
         {"--since=@" + std::to_string(*dated.since_timestamp) + " +0000",
          "--until=@" + std::to_string(*dated.until_timestamp) + " +0000", "--all"}},
        {"raw path", raw_path, {"HEAD", "--", ":(literal)src/ui/Alpha View.cpp"}},
        {"exact",
         filtered("docs/guide.md; ./lib", HistoryPathMatch::exact),
         {"HEAD", "--", "docs/guide.md", "lib"}},
        {"exact ignoring case",
         filtered("lib", HistoryPathMatch::exact, true),
         {"HEAD", "--", ":(icase)lib"}},
        {"contains",
         filtered("alpha", HistoryPathMatch::contains, true),
         {"HEAD", "--", ":(icase)*alpha*"}},
        {"contains with a star",
         filtered("a*b", HistoryPathMatch::contains),
         {"HEAD", "--", ":(literal)a*b.txt"}},
        {"file name",
         filtered("widget", HistoryPathMatch::filename, true),
         {"HEAD", "--", "src/core/Widget.h", "src/ui/widget.cpp"}},
        {"glob",
         filtered("src/**/*.cpp", HistoryPathMatch::glob),
         {"HEAD", "--", "src/core/main.cpp", "src/ui/widget.cpp", "src/ui/Alpha View.cpp"}},
        {"follow renames",
         filtered(history.renamed_to.string(), HistoryPathMatch::exact, false, true),
         {"--follow", "HEAD", "--", history.renamed_to.string()}},
    };
    for (const ComparisonRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> expected = git_log_oids(history.path, row.git_selection);
        ASSERT_GT(expected.size(), 20U);
        EXPECT_EQ(oids_of(read_all(history.path, row.query, 500)), expected);
    }
}

// Lanes of adjacent rows must meet: what leaves one row at the bottom enters the next at the
// top, in the same colour, shifted by one when the next row opens a lane of its own.
void check_graph(const std::vector<CommitSummary>& commits, bool all_lanes_close) {
    std::map<std::uint32_t, std::uint32_t> bottom;
    std::size_t widest = 0;
    for (std::size_t row = 0; row < commits.size(); ++row) {
        const CommitSummary& commit = commits[row];
        SCOPED_TRACE("row " + std::to_string(row) + " " + commit.oid);
        std::map<std::uint32_t, std::uint32_t> top;
        std::map<std::uint32_t, std::uint32_t> next_bottom;
        bool incoming = false;
        for (const HistoryGraphEdge& edge : commit.graph_edges) {
            if (edge.top_lane) {
                ASSERT_LT(*edge.top_lane, commit.graph_lane_count);
                EXPECT_TRUE(top.emplace(*edge.top_lane, edge.color).second);
                incoming = incoming || (!edge.bottom_lane && *edge.top_lane == commit.graph_lane);
            }
            if (edge.bottom_lane) {
                ASSERT_LT(*edge.bottom_lane, commit.graph_lane_count);
                const auto [lane, added] = next_bottom.emplace(*edge.bottom_lane, edge.color);
                EXPECT_EQ(lane->second, edge.color);
            }
            if (!edge.top_lane && !edge.bottom_lane) {
                ADD_FAILURE() << "an edge with neither end";
            }
        }
        ASSERT_LT(commit.graph_lane, commit.graph_lane_count);
        // A lane that did not exist is opened at the left, and everything moves right.
        const std::uint32_t shift = incoming ? 0 : 1;
        if (!incoming) {
            EXPECT_EQ(commit.graph_lane, 0U);
        }
        std::map<std::uint32_t, std::uint32_t> expected_top;
        for (const auto& [lane, color] : bottom) {
            expected_top.emplace(lane + shift, color);
        }
        if (row > 0) {
            EXPECT_EQ(top, expected_top);
        }
        if (incoming) {
            EXPECT_EQ(top.at(commit.graph_lane), commit.graph_color);
        }
        // The commit's own lane is freed; its first parent takes over its place and colour
        // unless another lane already waits for that parent.
        std::vector<HistoryGraphEdge> parent_edges;
        std::set<std::uint32_t> passing;
        for (const HistoryGraphEdge& edge : commit.graph_edges) {
            if (!edge.top_lane) {
                parent_edges.push_back(edge);
            } else if (edge.bottom_lane) {
                EXPECT_NE(*edge.top_lane, commit.graph_lane);
                passing.insert(*edge.bottom_lane);
            }
        }
        ASSERT_EQ(parent_edges.size(), commit.parents.size());
        if (!parent_edges.empty() && !passing.contains(*parent_edges[0].bottom_lane)) {
            EXPECT_EQ(parent_edges[0].color, commit.graph_color);
            EXPECT_LE(*parent_edges[0].bottom_lane, commit.graph_lane);
        }
        for (std::uint32_t lane = 0; lane < next_bottom.size(); ++lane) {
            EXPECT_TRUE(next_bottom.contains(lane)) << "lane " << lane << " is missing";
        }
        bottom = std::move(next_bottom);
        widest = std::max<std::size_t>(widest, commit.graph_lane_count);
    }
    if (all_lanes_close) {
        EXPECT_TRUE(bottom.empty()) << bottom.size() << " lanes stay open";
    }
    EXPECT_LT(widest, 40U);
}

TEST(HistoryReader, GraphInvariantsOverALargeHistory) {
    const test::LargeHistory& history = test::large_history();
    HistoryQuery all;
    all.all_branches = true;
    const std::vector<CommitSummary> commits = read_all(history.path, all, 97);
    ASSERT_EQ(commits.size(), 20000U);
    check_graph(commits, true);
    std::set<std::uint32_t> colors;
    std::size_t merges = 0;
    for (const CommitSummary& commit : commits) {
        colors.insert(commit.graph_color);
        merges += commit.parents.size() > 1 ? 1 : 0;
    }
    EXPECT_GT(merges, 1000U);
    EXPECT_GT(colors.size(), 100U);
}

TEST(HistoryReader, PathFilteredGraphClosesItsLanes) {
    const test::LargeHistory& history = test::large_history();
    for (const HistoryQuery& query : {filtered("alpha", HistoryPathMatch::contains, true),
                                      filtered("merges.txt", HistoryPathMatch::exact), [] {
                                          HistoryQuery raw;
                                          raw.path = "docs/guide.md";
                                          raw.all_branches = true;
                                          return raw;
                                      }()}) {
        const std::vector<CommitSummary> commits = read_all(history.path, query, 250);
        ASSERT_FALSE(commits.empty());
        check_graph(commits, true);
    }
}

TEST(HistoryReader, SubjectWithRecordSeparator) {
    test::TempRepo repo;
    const std::string first = repo.commit_empty("First");
    const std::vector<std::string> subjects = {"\x1e starts with a record separator",
                                               "ends with both \x1f\x1e", "\x1e", "plain"};
    std::vector<std::string> expected = {first};
    for (const std::string& subject : subjects) {
        expected.insert(expected.begin(), repo.commit_empty(subject));
    }
    const std::vector<CommitSummary> commits = read_all(repo.path(), {}, 2);
    EXPECT_EQ(oids_of(commits), expected);
    ASSERT_EQ(commits.size(), 5U);
    EXPECT_EQ(commits[0].subject, "plain");
    EXPECT_EQ(commits[1].subject, "\x1e");
    EXPECT_EQ(commits[2].subject, "ends with both \x1f\x1e");
    EXPECT_EQ(commits[3].subject, "\x1e starts with a record separator");
    EXPECT_EQ(commits[4].subject, "First");
}

TEST(HistoryReader, LookAheadAtPageBoundaries) {
    test::TempRepo repo;
    std::vector<std::string> oids;
    for (int index = 0; index < 4; ++index) {
        oids.insert(oids.begin(), repo.commit_empty("commit " + std::to_string(index)));
    }
    struct Row {
        std::uint32_t page_size;
        std::vector<std::size_t> page_lengths;
        std::vector<bool> has_more;
    };
    const std::vector<Row> rows = {
        {4, {4, 0}, {false, false}},
        {3, {3, 1}, {true, false}},
        {1, {1, 1, 1, 1}, {true, true, true, false}},
        {500, {4}, {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page_size);
        auto reader = start_reader(repo.path(), {});
        ASSERT_TRUE(reader) << reader.error();
        std::vector<std::string> seen;
        for (std::size_t index = 0; index < row.page_lengths.size(); ++index) {
            auto page = reader->page(row.page_size);
            ASSERT_TRUE(page) << page.error();
            EXPECT_EQ(page->commits.size(), row.page_lengths[index]);
            EXPECT_EQ(page->has_more, row.has_more[index]);
            for (const CommitSummary& commit : page->commits) {
                seen.push_back(commit.oid);
            }
        }
        EXPECT_EQ(seen, oids);
    }
    auto reader = start_reader(repo.path(), {});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->page(0).error(),
              GitCoreError::InvalidHistory{"page size must be greater than zero"});
}

TEST(HistoryReader, SearchText) {
    test::TempRepo repo;
    const std::string fix = repo.commit_empty("Fix the Parser");
    const std::string other = repo.commit_empty("Unrelated");
    repo.git({"tag", "release-parser", other});
    struct Row {
        std::string name;
        std::string text;
        HistorySearchField field;
        std::vector<std::string> oids;
    };
    const std::string head = repo.head();
    const std::vector<Row> rows = {
        {"trimmed upper-case word", "  PARSER  ", HistorySearchField::message, {fix}},
        {"decorations in all fields", "  PARSER  ", HistorySearchField::all, {other, fix}},
        {"author", "corvane test", HistorySearchField::author, {other, fix}},
        {"author misses subject", "parser", HistorySearchField::author, {}},
        {"hash", fix.substr(3, 10), HistorySearchField::hash, {fix}},
        {"white space only", " \t ", HistorySearchField::message, {other, fix}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HistoryQuery query;
        query.text = row.text;
        query.field = row.field;
        EXPECT_EQ(oids_of(read_all(repo.path(), query, 10)), row.oids);
    }
}

TEST(HistoryReader, CancelStopsGitLog) {
    const test::LargeHistory& history = test::large_history();
    const command::GitCommandRunner runner = command::GitCommandRunner::default_runner();
    auto request = runner.budgeted_request("git log");
    HistoryCancellationState cancellation(request);
    HistoryQuery all;
    all.all_branches = true;
    auto reader = HistoryReader::start(runner, history.path, all, std::nullopt, request);
    ASSERT_TRUE(reader) << reader.error();
    auto first = reader->page(10);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->has_more);

    ASSERT_EQ(git_log_children().size(), 1U);
    EXPECT_NE(git_log_children().front(), 'Z');

    EXPECT_TRUE(cancellation.cancel());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (git_log_children() != std::vector<char>{'Z'} && !git_log_children().empty() &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<char> stopped = git_log_children();
    EXPECT_TRUE(stopped.empty() || stopped == std::vector<char>{'Z'});
    auto after = reader->page(10000);
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().is<GitCoreError::CommandCancelled>()) << after.error();
    EXPECT_FALSE(cancellation.cancel());
}

}  // namespace
}  // namespace corvane::core::history
