/*
 * Runs HistoryReader over real repositories and compares the result with what git itself says: the
 * order of commits, the matches of a message search and the width of the graph. Most tests build a
 * HistoryQuery, let read_all join the pages into one list, and pass that list to oids_of for the
 * order or to check_graph for lanes and colours. check_graph in turn calls expect_rows_join, which
 * follows what each line leads to. For a text search, left_out_of supplies the commits the listing
 * skipped, so that lines can be traced through them. Tests of page borders and of cancelling call
 * page directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/history/graph_rows.h"
#include "core/session_support.h"
#include "git/command.h"
#include "history/history.h"
#include "support/large_history.h"
#include "support/lines.h"
#include "support/proc_scan.h"
#include "support/temp_repo.h"

namespace corvane::core::history {
namespace {

using history_path::HistoryPathFilter;
using history_path::HistoryPathMatch;
using test::lines_of;
using test::oids_of;

Result<HistoryReader> start_history_reader(const std::filesystem::path& repository,
                                           HistoryQuery query,
                                           std::optional<std::string> revision = std::nullopt) {
    // What these tests compare is the pages, not the time-out: a walk of the large history
    // that a loaded machine slows past the ordinary limit must still be compared.
    const command::GitCommandRunner runner =
        command::GitCommandRunner::default_runner().with_timeouts(std::chrono::minutes(10));
    return HistoryReader::start(runner, repository, std::move(query), std::move(revision),
                                runner.budgeted_request("git log"));
}

// Every page of the query, concatenated; fails the test when a page fails.
std::vector<CommitSummary> read_all(const std::filesystem::path& repository, HistoryQuery query,
                                    std::uint32_t page_size,
                                    std::optional<std::string> revision = std::nullopt) {
    auto reader = start_history_reader(repository, std::move(query), std::move(revision));
    // The streamed error is evaluated only when the check fails, so error() is not read from a
    // reader that started.
    EXPECT_TRUE(reader) << reader.error();
    std::vector<CommitSummary> commits;
    // The condition tests only whether the reader started, which does not change in the loop; a
    // reader that failed gives an empty list, and otherwise one of the breaks ends the loop.
    while (reader) {
        auto page = reader->page(page_size);
        EXPECT_TRUE(page) << page.error();
        if (!page) {
            break;
        }
        EXPECT_LE(page->commits.size(), page_size);
        // A page may be short only when it is the last: 120 commits for a page size of 500 with
        // has_more set would mean that commits were held back. A full page may have has_more
        // either way.
        EXPECT_TRUE(page->commits.size() == page_size || !page->has_more);
        commits.insert(commits.end(), page->commits.begin(), page->commits.end());
        if (!page->has_more) {
            break;
        }
    }
    return commits;
}

// The states of this process's children that run git log. A process that ends while the scan
// reads it is left out.
std::vector<char> git_log_children() {
    // A child is taken for the reader's git log when --topo-order is among its arguments, so other
    // children of the test process are not counted.
    std::vector<char> states;
    for (const test::RunningProcess& process : test::running_processes()) {
        if (process.parent == ::getpid() &&
            std::ranges::find(process.arguments, "--topo-order") != process.arguments.end()) {
            states.push_back(process.state);
        }
    }
    return states;
}

// What plain git log lists for the same selection, in topological order.
std::vector<std::string> git_log_oids(const std::filesystem::path& repository,
                                      std::vector<std::string> selection) {
    // The selection goes last and is passed on as it stands, so it may hold options, then
    // revisions, then "--" and paths, in the order git expects.
    std::vector<std::string> arguments = {"log", "--topo-order", "--format=%H"};
    arguments.insert(arguments.end(), selection.begin(), selection.end());
    return lines_of(test::git(repository, arguments));
}

// The git selection is written out by hand rather than built with pathspec, so a mistake in
// translating the query shows as a difference instead of appearing on both sides.
struct ComparisonRow {
    std::string name;
    HistoryQuery query;
    std::vector<std::string> git_selection;
};

// The remaining fields keep their defaults, so the listing starts from HEAD, as the git selections
// for these rows do.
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
    // The two limits lie 4000 * 60 = 240000 seconds apart. The git side gets the same numbers as
    // "@seconds +0000", a form that does not depend on the local time zone.
    dated.since_timestamp = 1500000000 + 5000 * 60;
    dated.until_timestamp = 1500000000 + 9000 * 60;
    HistoryQuery raw_path;
    raw_path.path = "src/ui/Alpha View.cpp";
    // Where a filter does more than pass a path on, the git side names the outcome:
    // "docs/guide.md; ./lib" must split, trim and lose its dot slash to equal docs/guide.md and
    // lib, and the star in the contains row must stand for itself, so it is compared with the one
    // literal file a*b.txt.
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
        // Without a lower bound, a row whose paths match nothing would compare two empty lists and
        // pass.
        ASSERT_GT(expected.size(), 20U);
        EXPECT_EQ(oids_of(read_all(history.path, row.query, 500)), expected);
    }
}

// Lanes and awaited commits are counted apart: two lanes that both lead only to commit A give 2
// open lanes and 1 awaited commit, and a lane that leads to nothing is open but adds no awaited
// commit.
struct GraphShape {
    std::size_t widest = 0;
    std::size_t open_at_end = 0;
    // The commits the lanes after the last row lead to; lanes that lead to one are never joined.
    std::size_t awaited_at_end = 0;
};

// Lanes of adjacent rows must meet (expect_rows_join), in the same place and colour; a row that
// opens a lane of its own opens it to the right of them, and a commit's first line goes on
// straight down or to its left in the commit's colour. `left_out` holds the commits a filtered
// history leaves out, with their parents.
GraphShape check_graph(const std::vector<CommitSummary>& commits, const LeftOut& left_out = {}) {
    // Maps each lane at the lower edge of the row above to its colour. It is empty before the
    // first row, so the first commit has to open lane 0.
    std::map<std::uint32_t, std::uint32_t> bottom;
    GraphShape shape;
    for (std::size_t row = 0; row < commits.size(); ++row) {
        const CommitSummary& commit = commits[row];
        SCOPED_TRACE("row " + std::to_string(row) + " " + commit.oid);
        std::map<std::uint32_t, std::uint32_t> top;
        std::map<std::uint32_t, std::uint32_t> next_bottom;
        bool incoming = false;
        std::set<std::uint32_t> passing;
        for (const HistoryGraphEdge& edge : commit.graph_edges) {
            if (edge.top_lane) {
                // A top lane may have two edges, one into the node and one going on past it.
                // emplace keeps the colour of the first, and the second must agree with it.
                const auto [lane, added] = top.emplace(*edge.top_lane, edge.color);
                EXPECT_EQ(lane->second, edge.color) << "a lane of two colours";
                // Only an edge that comes straight down into the node's own lane counts. A line
                // that enters the node from another lane leaves this false, and the commit is then
                // held to the rule for a new lane.
                incoming = incoming || (!edge.bottom_lane && *edge.top_lane == commit.graph_lane);
            }
            if (edge.top_lane && edge.bottom_lane) {
                passing.insert(*edge.bottom_lane);
            }
            if (edge.bottom_lane) {
                // The first edge into a bottom lane sets the colour the next row must continue. A
                // passing line that joins a lane already taken may have another colour, which is
                // not checked; a line from the node has to take on the colour of the lane it
                // joins.
                const auto [colored, first] = next_bottom.emplace(*edge.bottom_lane, edge.color);
                if (!edge.top_lane) {
                    EXPECT_EQ(colored->second, edge.color);
                }
            }
        }
        EXPECT_LT(commit.graph_lane, commit.graph_lane_count);
        // Lanes below a row are numbered without gaps, which expect_rows_join checks, so the
        // number of lanes is also the first free one to the right: with lanes 0, 1 and 2 open, the
        // commit must stand in lane 3.
        if (!incoming) {
            EXPECT_EQ(commit.graph_lane, bottom.size());
        }
        // A lane at the top without a segment is a line that leads to nothing and stops.
        for (const auto& [lane, color] : top) {
            // contains has to come first, because at() throws for a lane that is missing.
            EXPECT_TRUE(bottom.contains(lane) && bottom.at(lane) == color)
                << "lane " << lane << " does not meet the row above";
        }
        // The lane is sure to be in top here, since incoming was set by an edge that starts in it.
        if (incoming) {
            EXPECT_EQ(top.at(commit.graph_lane), commit.graph_color);
        }
        // Edges without a top lane start in the node and come in the order of the parents, so the
        // first one found belongs to the first parent. A root commit has none.
        const auto first_parent = std::ranges::find_if(
            commit.graph_edges, [](const HistoryGraphEdge& edge) { return !edge.top_lane; });
        // When a passing line also ends in that lane, the two join and the lane's colour counts,
        // so neither rule below applies. Otherwise a node in lane 2 may send its first line to
        // lane 0, 1 or 2, but not to 3.
        if (first_parent != commit.graph_edges.end() &&
            !passing.contains(*first_parent->bottom_lane)) {
            EXPECT_EQ(first_parent->color, commit.graph_color);
            EXPECT_LE(*first_parent->bottom_lane, commit.graph_lane);
        }
        bottom = std::move(next_bottom);
        shape.widest = std::max<std::size_t>(shape.widest, commit.graph_lane_count);
    }
    // The map has one entry for each lane still open below the last row, so its size is their
    // count. Collecting the labels in a set then counts a commit once, however many lanes lead to
    // it.
    const LaneLabels labels = expect_rows_join(commits, left_out);
    shape.open_at_end = labels.size();
    std::set<std::string> awaited;
    for (const auto& [lane, label] : labels) {
        awaited.insert(label.begin(), label.end());
    }
    shape.awaited_at_end = awaited.size();
    return shape;
}

TEST(HistoryReader, GraphInvariantsOverALargeHistory) {
    const test::LargeHistory& history = test::large_history();
    HistoryQuery all;
    all.all_branches = true;
    // 20000 commits in pages of 97 make 206 full pages and a last one of 18. The rows are checked
    // as one list, so lanes and colours have to carry over every page border.
    const std::vector<CommitSummary> commits = read_all(history.path, all, 97);
    ASSERT_EQ(commits.size(), 20000U);
    const GraphShape shape = check_graph(commits);
    // With all branches listed and nothing left out, every parent has a row of its own, so each
    // line must have ended by the last one.
    EXPECT_EQ(shape.open_at_end, 0U);
    EXPECT_LT(shape.widest, 40U);
    std::set<std::uint32_t> colors;
    std::size_t merges = 0;
    for (const CommitSummary& commit : commits) {
        colors.insert(commit.graph_color);
        merges += commit.parents.size() > 1 ? 1 : 0;
    }
    // The checks above would also hold for a plain chain of commits; these bounds make sure that
    // many merges and many colours were really seen.
    EXPECT_GT(merges, 1000U);
    EXPECT_GT(colors.size(), 100U);
}

TEST(HistoryReader, PathFilteredGraphClosesItsLanes) {
    const test::LargeHistory& history = test::large_history();
    // The third query sets a plain path together with all branches, which filtered cannot do, so a
    // lambda called on the spot builds it.
    for (const HistoryQuery& query : {filtered("alpha", HistoryPathMatch::contains, true),
                                      filtered("merges.txt", HistoryPathMatch::exact), [] {
                                          HistoryQuery raw;
                                          raw.path = "docs/guide.md";
                                          raw.all_branches = true;
                                          return raw;
                                      }()}) {
        // No left-out commits are passed on, because the parents of a path-filtered row must
        // themselves be listed: a line to any other commit would still be open after the last row.
        const std::vector<CommitSummary> commits = read_all(history.path, query, 250);
        ASSERT_FALSE(commits.empty());
        EXPECT_EQ(check_graph(commits).open_at_end, 0U);
    }
}

// A search joins its matches through the commits it leaves out and never grows wider than the
// whole history; only lanes waiting for the left-out root may stay open.
TEST(HistoryReader, SearchGraphJoinsMatchesThroughLeftOutCommits) {
    const test::LargeHistory& history = test::large_history();
    HistoryQuery all;
    all.all_branches = true;
    // The bound is measured from the unfiltered listing with the same function, so it follows the
    // large history should that ever change.
    const std::size_t widest = check_graph(read_all(history.path, all, 500)).widest;
    for (const auto& [text, field] :
         {std::pair{"7", HistorySearchField::message}, std::pair{"merge", HistorySearchField::all},
          std::pair{"separator", HistorySearchField::message}}) {
        SCOPED_TRACE(text);
        HistoryQuery query = all;
        query.text = text;
        query.field = field;
        const std::vector<CommitSummary> commits = read_all(history.path, query, 200);
        ASSERT_GT(commits.size(), 50U);
        // Without the left-out commits, a line to a parent that the search skipped would be
        // expected to reach that parent's own row, which does not exist.
        const GraphShape shape = check_graph(commits, left_out_of(history.path, commits));
        EXPECT_LE(shape.widest, widest);
        EXPECT_LE(shape.awaited_at_end, 1U);
    }
}

// A history shaped as git.git's: topics by several authors, forked from the mainline at older
// points, merged by the maintainer into an integration branch and later into the mainline, the
// mainline merged back into the integration branch, and topics still open at the end. The
// maintainer's merges are what an author filter leaves out.
void write_maintained_history(const test::TempRepo& repo, std::uint32_t seed) {
    std::mt19937 random(seed);
    // Taking the remainder instead of a standard distribution keeps the history the same with
    // every library, since the standard fixes the numbers mt19937 gives but not those of a
    // distribution. Adding, removing or reordering a call changes everything generated after it.
    // The bound must not be zero.
    const auto below = [&](std::size_t bound) {
        return static_cast<std::size_t>(random() % bound);
    };
    const std::vector<std::string> authors = {
        "Jeff King <peff@corvane.invalid>", "Ann Author <ann@corvane.invalid>",
        "Bob Builder <bob@corvane.invalid>", "Cy Coder <cy@corvane.invalid>"};
    const std::string maintainer = "Junio Maintainer <junio@corvane.invalid>";
    std::string stream;
    int mark = 0;
    const auto commit = [&](const std::string& who, const std::string& message,
                            const std::vector<int>& parents) {
        // Raising the mark comes first, so the lines below already use the new number. The first
        // commit gets mark 1 and time 1600000060, and since parents have smaller marks, a commit
        // is always newer than its parents.
        const std::string time = std::to_string(1600000000 + ++mark * 60);
        // All commits are written to one scratch branch, and the from and merge lines, not the
        // branch, decide the parents. The maintainer is the committer throughout, so only the
        // author tells the topics from the merges. The data length counts bytes and must be exact,
        // as fast-import reads just that many.
        stream += "commit refs/heads/scratch\nmark :" + std::to_string(mark) + "\nauthor " + who +
                  " " + time + " +0000\ncommitter " + maintainer + " " + time + " +0000\ndata " +
                  std::to_string(message.size()) + "\n" + message + "\n";
        for (std::size_t index = 0; index < parents.size(); ++index) {
            stream += (index == 0 ? "from :" : "merge :") + std::to_string(parents[index]) + "\n";
        }
        // Each commit writes its own mark into one of seven files: mark 15 puts the two bytes "15"
        // into file1.txt.
        stream += "M 100644 inline file" + std::to_string(mark % 7) + ".txt\ndata " +
                  std::to_string(std::to_string(mark).size()) + "\n" + std::to_string(mark) +
                  "\n\n";
        return mark;
    };
    const auto message = [&](const std::string& area) {
        // The word graph comes into one subject in six and one body in four, so about 1 - 5/6 *
        // 3/4 = 37.5 % of these messages match a search for it; the fixed messages of the merges
        // never do. mark + 1 is the number the commit is about to get, because the message is
        // built before commit runs.
        const std::string words = below(6) == 0 ? "teach the graph to join its lanes" : "tidy up";
        return area + ": " + words + " " + std::to_string(mark + 1) +
               (below(4) == 0 ? "\n\nThe graph body says more.\n" : "\n");
    };
    std::vector<int> mainline = {commit(maintainer, "Initial\n", {})};
    int next = mainline.back();
    struct Topic {
        std::string author;
        std::vector<int> commits;
        bool in_next = false;
    };
    std::vector<Topic> topics;
    // Every round writes exactly one commit, whichever branch it takes, so the loop stops at mark
    // 2500.
    while (mark < 2500) {
        const std::size_t roll = below(10);
        // A new topic is forced while fewer than two are open, which also keeps
        // below(topics.size()) in the later branches from dividing by zero.
        if (roll < 3 || topics.size() < 2) {
            Topic topic{authors[below(authors.size())], {}, false};
            // The fork point is one of the newest 30 mainline commits, or of all while there are
            // fewer: with 100 of them, an index from 70 to 99.
            const int fork =
                mainline[mainline.size() - 1 - below(std::min<std::size_t>(mainline.size(), 30))];
            topic.commits.push_back(commit(topic.author, message("topic"), {fork}));
            topics.push_back(std::move(topic));
        } else if (roll < 7) {
            Topic& topic = topics[below(topics.size())];
            topic.commits.push_back(commit(topic.author, message("topic"), {topic.commits.back()}));
        } else if (roll < 9) {
            const std::size_t chosen = below(topics.size());
            Topic& topic = topics[chosen];
            // A topic is merged twice. The first time it is chosen it goes into next and stays
            // open, so it can still grow; the second time it goes into the mainline and is
            // dropped.
            if (!topic.in_next) {
                next = commit(maintainer, "Merge branch into next\n", {next, topic.commits.back()});
                topic.in_next = true;
            } else {
                mainline.push_back(commit(maintainer, "Merge branch into main\n",
                                          {mainline.back(), topic.commits.back()}));
                // The erase has to come last, since topic refers to the element it removes.
                topics.erase(topics.begin() + static_cast<std::ptrdiff_t>(chosen));
            }
        } else if (below(3) == 0) {
            next = commit(maintainer, "Sync with main\n", {next, mainline.back()});
        } else {
            mainline.push_back(commit(maintainer, message("main"), {mainline.back()}));
        }
    }
    // A reset with a from line only points a branch at an existing commit. The topics still open
    // need branches of their own, or their unmerged commits would be unreachable and missing from
    // the listing.
    stream += "reset refs/heads/main\nfrom :" + std::to_string(mainline.back()) + "\n\n";
    stream += "reset refs/heads/next\nfrom :" + std::to_string(next) + "\n\n";
    for (std::size_t index = 0; index < topics.size(); ++index) {
        stream += "reset refs/heads/topic-" + std::to_string(index) +
                  "\nfrom :" + std::to_string(topics[index].commits.back()) + "\n\n";
    }
    repo.git({"fast-import", "--quiet", "--force"}, stream);
    // The scratch branch stands at whichever commit was written last; left in place, it would be
    // one more reference for --all to start from.
    repo.git({"update-ref", "-d", "refs/heads/scratch"});
    repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
}

// On a history shaped as git.git's, under an author filter that leaves out the maintainer's
// merges and a message filter that leaves out most commits, every row meets the next, every line
// reaches a commit it leads to, and the graph is at most one lane wider than git's graph of the
// whole history.
TEST(HistoryReader, FilteredGraphOfAMaintainedHistoryJoins) {
    test::TempRepo repo;
    write_maintained_history(repo, 76);
    HistoryQuery all;
    all.all_branches = true;
    const std::vector<CommitSummary> whole = read_all(repo.path(), all, 300);
    ASSERT_GT(whole.size(), 2000U);
    const GraphShape whole_shape = check_graph(whole);
    EXPECT_EQ(whole_shape.open_at_end, 0U);
    const std::size_t git_widest = git_graph_width(repo.path(), {"--all"});
    EXPECT_EQ(whole_shape.widest, git_widest);
    struct Filter {
        std::string text;
        HistorySearchField field;
        std::string git_filter;
    };
    for (const Filter& filter : {Filter{"Jeff King", HistorySearchField::author, "--author"},
                                 Filter{"graph", HistorySearchField::message, "--grep"}}) {
        SCOPED_TRACE(filter.text);
        HistoryQuery query = all;
        query.text = filter.text;
        query.field = filter.field;
        const std::vector<CommitSummary> commits = read_all(repo.path(), query, 250);
        ASSERT_GT(commits.size(), 200U);
        // The search takes its text literally and without regard to case, so git needs both
        // options to choose the same commits.
        const std::vector<std::string> selection = {"--all", "--regexp-ignore-case",
                                                    "--fixed-strings",
                                                    filter.git_filter + "=" + filter.text};
        // Equal lists are a precondition for the graph check below, because left_out_of takes
        // every commit that is not listed for one the filter skipped.
        ASSERT_EQ(oids_of(commits), git_log_oids(repo.path(), selection));
        const GraphShape shape = check_graph(commits, left_out_of(repo.path(), commits));
        EXPECT_LE(shape.widest, git_widest + 1);
    }
}

// git lists a followed file's commits without the commits between them, so their parents are
// unknown to the listing: it has no graph, and so no lane stays open.
TEST(HistoryReader, FollowedFileHasNoGraph) {
    const test::LargeHistory& history = test::large_history();
    const std::vector<CommitSummary> commits =
        read_all(history.path,
                 filtered(history.renamed_to.string(), HistoryPathMatch::exact, false, true), 100);
    ASSERT_GT(commits.size(), 20U);
    for (const CommitSummary& commit : commits) {
        // A row without a graph still names a valid position, lane 0 of 1, and merely has no
        // edges.
        EXPECT_EQ(commit.graph_lane, 0U);
        EXPECT_EQ(commit.graph_lane_count, 1U);
        EXPECT_TRUE(commit.graph_edges.empty());
    }
}

// Over a thousand side branches, each forked from its own commit of main and all merged at the
// end, keep a thousand lanes open at once; the widest row is as wide as git's own graph.
TEST(HistoryReader, ThousandLanesAsWideAsGitsGraph) {
    test::TempRepo repo;
    constexpr int branches = 1100;
    std::string stream;
    int mark = 0;
    // Leaving out the author line makes fast-import use the committer as the author. The first
    // call has no parents and gives the root commit.
    const auto commit = [&](const std::string& message, const std::vector<int>& parents) {
        const std::string time = std::to_string(1600000000 + ++mark);
        stream += "commit refs/heads/main\nmark :" + std::to_string(mark) +
                  "\ncommitter C <c@x.invalid> " + time + " +0000\ndata " +
                  std::to_string(message.size()) + "\n" + message + "\n";
        for (std::size_t index = 0; index < parents.size(); ++index) {
            stream += (index == 0 ? "from :" : "merge :") + std::to_string(parents[index]) + "\n";
        }
        stream += "\n";
        return mark;
    };
    std::vector<int> forks;
    for (int index = 0; index < branches; ++index) {
        forks.push_back(commit("main " + std::to_string(index),
                               forks.empty() ? std::vector<int>{} : std::vector{forks.back()}));
    }
    std::vector<int> sides;
    for (const int fork : forks) {
        sides.push_back(commit("side", {fork}));
    }
    // Each merge has the one before it as first parent and a side commit as second, so everything
    // stays reachable from the last merge: 1100 main, 1100 side and 1100 merge commits, 3300 in
    // all.
    int tip = forks.back();
    for (const int side : sides) {
        tip = commit("merge", {tip, side});
    }
    stream += "reset refs/heads/main\nfrom :" + std::to_string(tip) + "\n\n";
    repo.git({"fast-import", "--quiet", "--force"}, stream);

    const std::vector<CommitSummary> commits = read_all(repo.path(), {}, 500);
    ASSERT_EQ(commits.size(), 3U * branches);
    const GraphShape shape = check_graph(commits);
    EXPECT_EQ(shape.open_at_end, 0U);
    // The newest main commit can be listed only after all the merges, its descendants. By then the
    // lines to the older forks, or to the side commits above them, are all still open, because
    // those forks are its ancestors.
    EXPECT_GE(shape.widest, 1000U);
    EXPECT_EQ(shape.widest, git_graph_width(repo.path(), {}));
}

// One outsized subject is cut and marked; the commits around it are listed as usual.
TEST(HistoryReader, OutsizedSubjectsAreCut) {
    test::TempRepo repo;
    std::vector<std::string> expected;
    std::vector<std::string> subjects;
    // A size of 0 stands for an ordinary short subject, so that each outsized commit has an
    // ordinary neighbour on both sides.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1500000}, std::size_t{0},
                                   std::size_t{5000000}, std::size_t{0}}) {
        std::string subject = "commit " + std::to_string(expected.size());
        if (size > 0) {
            // Two-byte characters, so that the cut has to find a character boundary.
            subject += " ";
            // "commit 1 " takes 9 bytes, so the two-byte characters start at odd offsets and a cut
            // after an even number of bytes would split one. The loop can overshoot by a byte: for
            // 1500000 the subject ends up 1500001 bytes long.
            while (subject.size() < size) {
                subject += "\u00e9";
            }
        }
        const std::string file = "message-" + std::to_string(expected.size());
        // The message goes through a file because it is too long for a command-line argument;
        // inside .git the file stays out of the work tree. Verbatim clean-up keeps git from
        // altering the text.
        test::write_file(repo.path() / ".git" / file, subject + "\n\nbody\n");
        repo.git({"commit", "--quiet", "--allow-empty", "--cleanup=verbatim", "-F",
                  (repo.path() / ".git" / file).string()});
        expected.insert(expected.begin(), repo.head());
        subjects.insert(subjects.begin(), subject);
    }
    // A page size of 1 puts each outsized subject on a page of its own, while 200 puts all five
    // commits on one.
    for (const std::uint32_t page_size : {1U, 200U}) {
        SCOPED_TRACE(page_size);
        const std::vector<CommitSummary> commits = read_all(repo.path(), {}, page_size);
        ASSERT_EQ(oids_of(commits), expected);
        for (std::size_t index = 0; index < commits.size(); ++index) {
            const std::string& subject = commits[index].subject;
            if (subjects[index].size() <= HistoryReader::subject_limit) {
                EXPECT_EQ(subject, subjects[index]);
                continue;
            }
            // The mark counts towards the limit, and dropping a split character may cost a few
            // bytes, hence the margin of 8. The ellipsis takes 3 bytes in UTF-8, which is what the
            // last check removes before comparing with the original.
            EXPECT_LE(subject.size(), HistoryReader::subject_limit);
            EXPECT_GT(subject.size(), HistoryReader::subject_limit - 8);
            EXPECT_TRUE(subject.ends_with("\u00e9\u2026"));
            EXPECT_TRUE(subjects[index].starts_with(subject.substr(0, subject.size() - 3)));
        }
    }
}

TEST(HistoryReader, SubjectWithRecordSeparator) {
    test::TempRepo repo;
    const std::string first = repo.commit_empty("First");
    // These bytes are the ASCII record and unit separators, and a subject that starts with, ends
    // with or consists of them must come back whole. The space after the first \x1e also ends the
    // escape, which would otherwise take in any hex digits that follow.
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
    // The history has 4 commits. A page of 4 is exactly full, yet has_more must already be false,
    // so the reader has to look past the last commit it returns; one more call then gives an empty
    // page, not an error.
    const std::vector<Row> rows = {
        {4, {4, 0}, {false, false}},
        {3, {3, 1}, {true, false}},
        {1, {1, 1, 1, 1}, {true, true, true, false}},
        {500, {4}, {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page_size);
        auto reader = start_history_reader(repo.path(), {});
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
    auto reader = start_history_reader(repo.path(), {});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->page(0).error(),
              (GitCoreError::InvalidHistory{"page size must be greater than zero", true}));
}

TEST(HistoryReader, SearchText) {
    test::TempRepo repo;
    const std::string fix = repo.commit_empty("Fix the Parser");
    const std::string other = repo.commit_empty("Unrelated");
    // The tag brings the word parser to the unrelated commit only as a decoration, so a search in
    // all fields finds it and one in the message field does not.
    repo.git({"tag", "release-parser", other});
    struct Row {
        std::string name;
        std::string text;
        HistorySearchField field;
        std::vector<std::string> oids;
    };
    const std::string head = repo.head();
    // The hash row takes 10 characters from the fourth on, so a match inside the id counts, not
    // just one at its start. Text of white space only is trimmed to nothing and then filters
    // nothing.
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

// The message field searches whole messages as git log -i -F --grep does: every line of the
// subject and the body, case-insensitively, a fixed string never reaching across a line end.
TEST(HistoryReader, MessageSearchMatchesGitGrep) {
    test::TempRepo repo;
    repo.commit_empty("Fix the Parser\n\nThe tokenizer dropped CRLF endings.");
    repo.commit_empty("Unrelated");
    // A subject shown on one line would read "Wrapped title continues here". The needle "title
    // continues" would match that, but not the message itself, where a line end stands between the
    // words.
    repo.commit_empty(
        "Wrapped title\ncontinues here\n\nfirst body paragraph\n\nSigned-off-by: Ann");
    repo.commit_empty("Only a title mentioning tokenizer");
    repo.commit_empty("Refs with [brackets] and a.dot*star\n\nno regex: a+b");
    repo.git({"tag", "parser-tag", "HEAD~1"});
    // The needles with brackets, dot, star and plus must be taken literally rather than as
    // patterns, and parser-tag occurs only as the name of a tag, which a message search has to
    // ignore.
    const std::vector<std::string> needles = {
        "parser",          "TOKENIZER",      "crlf endings",
        "title continues", "continues here", "signed-off-by: ann",
        "[brackets]",      "a.dot*star",     "a+b",
        "body paragraph",  "parser-tag",     "absent",
    };
    for (const std::string& needle : needles) {
        SCOPED_TRACE(needle);
        HistoryQuery query;
        query.text = "  " + needle + " ";
        query.field = HistorySearchField::message;
        const std::vector<std::string> expected =
            lines_of(repo.git({"log", "-i", "-F", "--grep=" + needle, "--format=%H"}));
        EXPECT_EQ(oids_of(read_all(repo.path(), query, 2)), expected);
    }
}

TEST(HistoryReader, CancelStopsGitLog) {
    const test::LargeHistory& history = test::large_history();
    const command::GitCommandRunner runner = command::GitCommandRunner::default_runner();
    // The reader and the cancellation state are given the same request, which is what lets cancel
    // reach this reader's git log; start_history_reader keeps its request to itself and would not
    // do here.
    auto request = runner.budgeted_request("git log");
    HistoryCancellationState cancellation(request);
    HistoryQuery all;
    all.all_branches = true;
    auto reader = HistoryReader::start(runner, history.path, all, std::nullopt, request);
    ASSERT_TRUE(reader) << reader.error();
    // Just 10 of the 20000 commits are read, so that git log is still at work when its state is
    // looked at.
    auto first = reader->page(10);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->has_more);

    ASSERT_EQ(git_log_children().size(), 1U);
    // The state Z means a process that has ended but has not been waited for, which at this point
    // would leave nothing to cancel.
    EXPECT_NE(git_log_children().front(), 'Z');

    EXPECT_TRUE(cancellation.cancel());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The process may take a moment to end, so its state is polled for up to 10 seconds. Either a
    // child that is gone or one left in state Z counts as stopped.
    while (git_log_children() != std::vector<char>{'Z'} && !git_log_children().empty() &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<char> stopped = git_log_children();
    EXPECT_TRUE(stopped.empty() || stopped == std::vector<char>{'Z'});
    // Reading on must report the cancellation, not return a short page that would pass for the end
    // of the history.
    auto after = reader->page(10000);
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().is<GitCoreError::CommandCancelled>()) << after.error();
    // A second cancel has nothing left to stop and says so by returning false.
    EXPECT_FALSE(cancellation.cancel());
}

}  // namespace
}  // namespace corvane::core::history
