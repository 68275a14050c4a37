/*
 * Checks the code that turns git's output into commit summaries, commit details, file change
 * counts and graph rows, and that builds the arguments of git log. Parser tests feed it either
 * what a real git prints in a temporary repository or byte strings written by hand for cases git
 * would not produce. Graph tests carry one LaneState from row to row, children before parents, and
 * compare lanes, colours and edges after each commit. Random histories go through the same layout,
 * some of them after a round trip through a real repository. The last tests run the detail loader
 * and the history reader against git itself.
 */
#include "history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/graph_rows.h"
#include "git/command.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core::history {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// The NUL bytes separate fields, so nine fields hold eight of them and an empty field, such as the
// parents of a root commit, still keeps its place.
constexpr std::string_view nine_fields =
    "--format=format:%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D";

// The record of one commit exactly as git prints its nine fields.
std::string record_of(const test::TempRepo& repo, const std::string& revision) {
    // With `format:` git puts no newline after the last record, so the output ends with the
    // decorations and can go to parse_commit unchanged.
    return repo.git({"log", "-1", "--decorate=full", "--no-color", "--encoding=UTF-8",
                     std::string(nine_fields), revision});
}

// A commit object written byte for byte, since git's porcelain would repair bad UTF-8; it
// becomes the new tip of the current branch.
std::string commit_raw(const test::TempRepo& repo, const std::string& author,
                       const std::string& message) {
    // The new commit reuses the tree of HEAD, so it changes no file.
    const std::string tree = repo.rev_parse("HEAD^{tree}");
    const std::string identity = author + " <test@corvane.invalid> 1700000000 +0000\n";
    // The identity already ends in a newline, so the lone "\n" after the committer line is the
    // blank line that ends the headers. An empty message therefore still gives a well-formed
    // object.
    const std::string object = "tree " + tree + "\nparent " + repo.head() + "\nauthor " + identity +
                               "committer " + identity + "\n" + message;
    std::string oid = repo.git({"hash-object", "-t", "commit", "-w", "--stdin"}, object);
    // hash-object prints the ID with a newline, which must go before the ID is used as an argument
    // or compared.
    oid.pop_back();
    // Updating HEAD moves the branch it points to, so a second call takes this commit as its
    // parent.
    repo.git({"update-ref", "HEAD", oid});
    return oid;
}

// Folds success and failure into one string, so that a table row can expect either an error
// message or "(parsed)".
std::string outcome(const Result<CommitSummary>& result) {
    return result ? std::string("(parsed)") : result.error().message();
}

TEST(HistoryRecord, ParsesRecordsGitPrints) {
    test::TempRepo repo;
    const std::string root = repo.commit_file("a.txt", "a\n", "Root commit");
    repo.create_branch("one");
    repo.create_branch("two");
    repo.checkout("one");
    const std::string one = repo.commit_file("one.txt", "1\n", "One");
    repo.checkout("two");
    const std::string two = repo.commit_file("two.txt", "2\n", "Two");
    repo.checkout("main");
    // Main gets a commit of its own, so that none of the three merged tips is an ancestor of
    // another and the merge records all three as parents.
    const std::string main_tip = repo.commit_file("main.txt", "m\n", "Main");
    repo.git({"merge", "--quiet", "-m", "Octopus", "one", "two"});
    const std::string octopus = repo.head();
    // The tag is set while the octopus merge is the tip. The raw commits below then move main and
    // HEAD on, which leaves the tag as the merge's only decoration.
    repo.git({"tag", "v1"});
    const std::string empty_subject = commit_raw(repo, "Corvane Test", "");
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is "(" and cannot continue it; 0xFF occurs
    // nowhere in UTF-8. Only the bytes 0xC3 and 0xFF should come out escaped, and the "(" should
    // survive.
    const std::string bad_utf8 = commit_raw(repo, "Bad \xC3\x28 name", "Sub\xFFject\n");

    auto parsed_root = parse_commit(record_of(repo, root));
    ASSERT_TRUE(parsed_root) << parsed_root.error();
    EXPECT_EQ(parsed_root->oid, root);
    EXPECT_EQ(parsed_root->short_oid, repo.git({"log", "-1", "--format=format:%h", root}));
    EXPECT_TRUE(parsed_root->parents.empty());
    EXPECT_EQ(parsed_root->author_name, "Corvane Test");
    EXPECT_EQ(parsed_root->author_email, "test@corvane.invalid");
    EXPECT_EQ(parsed_root->subject, "Root commit");
    // The expected time is asked of git, as it belongs to the commit just made. std::stoll stops
    // at the newline that ends the output.
    EXPECT_EQ(parsed_root->author_time, std::stoll(repo.git({"log", "-1", "--format=%at", root})));
    EXPECT_EQ(parsed_root->committer_time,
              std::stoll(repo.git({"log", "-1", "--format=%ct", root})));
    EXPECT_TRUE(parsed_root->decorations.empty());
    // Only the merge below comes out as expanded; a commit without parents has nothing to
    // collapse.
    EXPECT_EQ(parsed_root->collapse_state, HistoryCollapseState::not_collapsible);
    // Parsing lays out nothing: the lane count stays 1 and the edges stay empty until place_commit
    // sets them.
    EXPECT_EQ(parsed_root->graph_lane_count, 1U);
    EXPECT_TRUE(parsed_root->graph_edges.empty());

    auto parsed_octopus = parse_commit(record_of(repo, octopus));
    ASSERT_TRUE(parsed_octopus) << parsed_octopus.error();
    // The order matters as well as the contents: the branch merged into comes first, then the
    // merged branches as they were named on the command line.
    EXPECT_EQ(parsed_octopus->parents, (std::vector<std::string>{main_tip, one, two}));
    EXPECT_EQ(parsed_octopus->collapse_state, HistoryCollapseState::expanded);
    EXPECT_EQ(parsed_octopus->decorations, std::vector<std::string>{"tag: refs/tags/v1"});

    auto parsed_empty = parse_commit(record_of(repo, empty_subject));
    ASSERT_TRUE(parsed_empty) << parsed_empty.error();
    EXPECT_EQ(parsed_empty->subject, "");

    auto parsed_bad = parse_commit(record_of(repo, bad_utf8));
    ASSERT_TRUE(parsed_bad) << parsed_bad.error();
    EXPECT_EQ(parsed_bad->author_name, "Bad \\xC3( name");
    EXPECT_EQ(parsed_bad->subject, "Sub\\xFFject");
    EXPECT_EQ(parsed_bad->decorations, (std::vector<std::string>{"HEAD -> refs/heads/main"}));
}

TEST(HistoryRecord, MalformedRecords) {
    const std::string oid(40, 'a');
    const auto record = [&](std::string short_oid, std::string author_time) {
        // The `s` suffix is needed on these literals, as a plain C string would end at its first
        // NUL. The parts add up to nine fields, with the parents and the decorations empty.
        return oid + "\0"s + short_oid + "\0"s + "\0"s + "n\0e\0"s + author_time + "\0"s +
               "7\0subject\0"s;
    };
    struct Row {
        std::string name;
        std::string record;
        std::string message;
    };
    const std::string prefix = "Git returned malformed history data: ";
    // Fields are checked in order, so a record with both a bad short ID and a bad timestamp
    // reports the short ID. An empty timestamp and an unreadable one have different messages.
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds.
    const std::vector<Row> rows = {
        {"eight fields", "a\0b\0c\0d\0e\0f\0g\0h"s, prefix + "expected 9 fields, found 8"},
        {"ten fields", "a\0b\0c\0d\0e\0f\0g\0h\0i\0j"s, prefix + "expected 9 fields, found 10"},
        {"empty object id", "\0ab\0\0n\0e\0 1\0 2\0s\0"s,
         prefix + "object ID is missing or malformed"},
        {"short id with high byte", record("ab\x80", "1"),
         prefix + "short object ID is missing or malformed"},
        {"short id reported before timestamp", record("", "x"),
         prefix + "short object ID is missing or malformed"},
        {"lone minus", record("abc", "-"), prefix + "author timestamp is malformed"},
        {"empty author time", record("abc", ""),
         prefix + "author timestamp is missing or malformed"},
        {"one past the largest", record("abc", "9223372036854775808"),
         prefix + "author timestamp is malformed"},
        {"inner space", record("abc", "1 2"), prefix + "author timestamp is malformed"},
        {"plus sign accepted", record("abc", "+5"), "(parsed)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(parse_commit(row.record)), row.message);
    }
    auto plus = parse_commit(record("abc", "+5"));
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->author_time, 5);
    // The digits that overflow as a positive number are valid behind a minus, since the signed
    // 64-bit range reaches down to exactly -2^63.
    EXPECT_EQ(parse_commit(record("abc", "-9223372036854775808"))->author_time, INT64_MIN);
}

TEST(HistoryRecord, DecorationsAndParents) {
    EXPECT_TRUE(parse_decorations("").empty());
    // The empty entry between two commas is dropped, so four pieces give three decorations. The
    // "HEAD -> " and "tag: " prefixes stay part of the text.
    EXPECT_EQ(parse_decorations("HEAD -> refs/heads/main, , tag: refs/tags/v1, refs/remotes/o/x"),
              (std::vector<std::string>{"HEAD -> refs/heads/main", "tag: refs/tags/v1",
                                        "refs/remotes/o/x"}));
    // Any run of spaces, tabs, carriage returns and newlines separates parents, also before the
    // first and after the last. In the literal, `\0001` is the octal escape `\000` followed by the
    // digit 1; a shorter `\01` would be a single byte of value 1. The one-letter IDs parse, so the
    // length rule belongs to validate_commit_oid alone.
    auto commit = parse_commit("a\0b\0 p1\tp2\r\np3  \0n\0e\0001\0002\0s\0"s);
    ASSERT_TRUE(commit) << commit.error();
    EXPECT_EQ(commit->parents, (std::vector<std::string>{"p1", "p2", "p3"}));
}

TEST(HistoryRecord, CommitObjectIds) {
    struct Row {
        std::string oid;
        bool valid;
    };
    // An ID has exactly 40 or 64 hexadecimal digits, in either case or a mix of both. Lengths one
    // off, a letter past f and a trailing space are all refused.
    const std::vector<Row> rows = {
        {std::string(40, 'a'), true},
        {std::string(64, 'F'), true},
        {"0123456789abcdefABCDEF0123456789abcdef01", true},
        {std::string(39, 'a'), false},
        {std::string(41, 'a'), false},
        {std::string(63, 'a'), false},
        {std::string(39, 'a') + "g", false},
        {std::string(39, 'a') + " ", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.oid);
        const auto result = validate_commit_oid(row.oid);
        EXPECT_EQ(result.has_value(), row.valid);
        if (!result) {
            EXPECT_EQ(result.error(),
                      GitCoreError::InvalidHistory{"commit object ID is malformed"});
        }
    }
}

// Short form of an expected edge. The ends are lanes at the top and bottom border of the row, and
// a negative end means that the edge stops at the row's own commit.
struct Edge {
    int top;
    int bottom;
    std::uint32_t color;
};

// What one call of place_commit should give: the commit's own lane and colour, the width of the
// row, its edges in order, and the lanes still open below it with the parent each one waits for.
struct GraphRow {
    std::string oid;
    std::vector<std::string> parents;
    std::uint32_t lane;
    std::uint32_t color;
    std::uint32_t lane_count;
    std::vector<Edge> edges;
    std::vector<GraphLane> lanes_at_bottom;
};

std::vector<HistoryGraphEdge> edges_of(const std::vector<Edge>& edges) {
    std::vector<HistoryGraphEdge> result;
    for (const Edge& edge : edges) {
        HistoryGraphEdge converted;
        // A negative end leaves the lane as HistoryGraphEdge initialises it, so the comparison
        // also checks that the layout left that end unset.
        if (edge.top >= 0) {
            converted.top_lane = static_cast<std::uint32_t>(edge.top);
        }
        if (edge.bottom >= 0) {
            converted.bottom_lane = static_cast<std::uint32_t>(edge.bottom);
        }
        converted.color = edge.color;
        result.push_back(converted);
    }
    return result;
}

// Feeds the rows to place_commit in the order given. Each row depends on the lanes the rows above
// left open, so a table must list children before parents and cannot be checked from the middle.
void check_rows(const std::vector<GraphRow>& rows) {
    LaneState state;
    for (const GraphRow& row : rows) {
        SCOPED_TRACE(row.oid);
        CommitSummary commit;
        commit.oid = row.oid;
        commit.parents = row.parents;
        place_commit(state, commit, row.parents);
        EXPECT_EQ(commit.graph_lane, row.lane);
        EXPECT_EQ(commit.graph_color, row.color);
        EXPECT_EQ(commit.graph_lane_count, row.lane_count);
        EXPECT_EQ(commit.graph_edges, edges_of(row.edges));
        // These are the lanes the next row meets at its top, so a wrong value here shows up one
        // row before it would disturb an edge.
        EXPECT_EQ(state.lanes, row.lanes_at_bottom);
    }
}

constexpr int none = -1;

// A opens lane 0 for B with an edge from the commit to the bottom. B takes that lane over with one
// edge in from the top and one out to the bottom, and C, having no parent, closes it.
TEST(HistoryGraph, LinearHistory) {
    check_rows({
        {"A", {"B"}, 0, 0, 1, {{none, 0, 0}}, {{"B", 0}}},
        {"B", {"C"}, 0, 0, 1, {{0, none, 0}, {none, 0, 0}}, {{"C", 0}}},
        {"C", {}, 0, 0, 1, {{0, none, 0}}, {}},
    });
}

// M opens lane 0 for P1 and lane 1 for P2. On P1's row, lane 1 only passes through, and passing
// edges come before the commit's own. P2 finds R already awaited in lane 0, so its edge joins that
// lane in colour 0, and lane 1 ends. The row still counts two lanes, because P2 itself sits in the
// second.
TEST(HistoryGraph, MergeOfTwoBranchesFromOneBase) {
    check_rows({
        {"M", {"P1", "P2"}, 0, 0, 2, {{none, 0, 0}, {none, 1, 1}}, {{"P1", 0}, {"P2", 1}}},
        {"P1", {"R"}, 0, 0, 2, {{1, 1, 1}, {0, none, 0}, {none, 0, 0}}, {{"R", 0}, {"P2", 1}}},
        {"P2", {"R"}, 1, 1, 2, {{0, 0, 0}, {1, none, 1}, {none, 0, 0}}, {{"R", 0}}},
        {"R", {}, 0, 0, 1, {{0, none, 0}}, {}},
    });
}

// No lane waits for T2, so it gets a new one at the right and has no edge from the top. Its edge
// down to X takes the colour of X's lane, 0, and not T2's own colour, 1.
TEST(HistoryGraph, TwoTipsOverOneRoot) {
    check_rows({
        {"T1", {"X"}, 0, 0, 1, {{none, 0, 0}}, {{"X", 0}}},
        {"T2", {"X"}, 1, 1, 2, {{0, 0, 0}, {none, 0, 0}}, {{"X", 0}}},
        {"X", {}, 0, 0, 1, {{0, none, 0}}, {}},
    });
}

// Each mention of a parent yields an edge, but a parent that is already awaited opens no second
// lane, so the row stays one lane wide.
TEST(HistoryGraph, RepeatedParentGetsOneLaneAndTwoEdges) {
    check_rows({
        {"M", {"P", "P"}, 0, 0, 1, {{none, 0, 0}, {none, 0, 0}}, {{"P", 0}}},
    });
}

TEST(HistoryGraph, AwaitedFirstParentConsumesNoColourButSecondParentDoes) {
    check_rows({
        {"T1", {"X"}, 0, 0, 1, {{none, 0, 0}}, {{"X", 0}}},
        // T2 opens lane 1 (colour 1); X is already awaited, so only Y opens a lane (colour 2).
        {"T2", {"X", "Y"}, 1, 1, 2, {{0, 0, 0}, {none, 0, 0}, {none, 1, 2}}, {{"X", 0}, {"Y", 2}}},
    });
}

// When R closes lane 0, the lanes to its right move up: S goes from lane 1 at the top to lane 0 at
// the bottom, and keeps colour 1 on the way.
TEST(HistoryGraph, RootWhoseLaneExistedClosesItsLane) {
    check_rows({
        {"T1", {"R"}, 0, 0, 1, {{none, 0, 0}}, {{"R", 0}}},
        {"T2", {"S"}, 1, 1, 2, {{0, 0, 0}, {none, 1, 1}}, {{"R", 0}, {"S", 1}}},
        {"R", {}, 0, 0, 2, {{1, 0, 1}, {0, none, 0}}, {{"S", 1}}},
    });
}

// A random history of several tips and merges, some of octopus size, and a root or two, listed
// in a random order that puts every commit before its parents.
std::vector<CommitSummary> random_history(std::mt19937& random) {
    // The bound must not be zero. The standard fixes the numbers std::mt19937 yields for a seed
    // but not those of its distributions, so a plain remainder gives the same history for a seed
    // on every platform.
    const auto below = [&](std::size_t bound) {
        return static_cast<std::size_t>(random() % bound);
    };
    // Gives 5 to 60 commits.
    const std::size_t count = 5 + below(56);
    std::vector<std::vector<std::size_t>> parents(count);
    // Commit 0 is always a root, and parents are picked only among lower numbers, so the graph
    // cannot contain a cycle.
    for (std::size_t commit = 1; commit < count; ++commit) {
        // One roll in twenty decides the shape: 0 makes another root, 1 to 3 take the first parent
        // from anywhere below, and higher rolls take a recent one. Rolls 14 to 18 try for one more
        // parent and 19 for two more.
        const std::size_t roll = below(20);
        if (roll == 0) {
            continue;
        }
        // Mostly a recent commit, so that branches grow beside each other.
        const auto pick = [&] { return commit - 1 - below(std::min<std::size_t>(commit, 6)); };
        // pick stays in range for small numbers too: commit 3 subtracts at most 2 from 2 and so
        // reaches 0 to 2, while commit 10 reaches 4 to 9.
        parents[commit].push_back(roll < 4 ? below(commit) : pick());
        for (std::size_t more = roll >= 14 ? (roll == 19 ? 2 : 1) : 0; more > 0; --more) {
            const std::size_t parent = below(commit);
            // A parent drawn twice is skipped, so a commit rolled as a merge may end up with fewer
            // parents than its roll asked for.
            if (std::ranges::find(parents[commit], parent) == parents[commit].end()) {
                parents[commit].push_back(parent);
            }
        }
    }
    // Counts the children not yet listed. A commit may be listed only once its count is zero,
    // which is what puts children before parents.
    std::vector<std::size_t> children(count, 0);
    for (const auto& list : parents) {
        for (const std::size_t parent : list) {
            ++children[parent];
        }
    }
    std::vector<std::size_t> ready;
    for (std::size_t commit = 0; commit < count; ++commit) {
        if (children[commit] == 0) {
            ready.push_back(commit);
        }
    }
    std::vector<CommitSummary> listed;
    while (!ready.empty()) {
        // Choosing at random among all the ready commits mixes the branches, so a line may have to
        // pass many unrelated rows before it reaches its parent.
        const std::size_t at = below(ready.size());
        const std::size_t commit = ready[at];
        ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(at));
        CommitSummary summary;
        summary.oid = "c" + std::to_string(commit);
        for (const std::size_t parent : parents[commit]) {
            summary.parents.push_back("c" + std::to_string(parent));
            // The last listed child releases the parent. As there are no cycles, each commit is
            // released in the end and the listing is complete.
            if (--children[parent] == 0) {
                ready.push_back(parent);
            }
        }
        listed.push_back(std::move(summary));
    }
    return listed;
}

// Lays out the listing's rows; the commits in `left_out` are passed over as a text filter
// leaves them out.
std::vector<CommitSummary> laid_out(std::vector<CommitSummary> listing, const LeftOut& left_out) {
    LaneState state;
    std::vector<CommitSummary> rows;
    for (CommitSummary& commit : listing) {
        // LeftOut maps the ID of a left-out commit to its parents.
        if (left_out.contains(commit.oid)) {
            // The commit gets no row, but the lane state must still hear of it at its place in the
            // order, so that lines waiting for it can lead on to its parents.
            pass_over(state, commit);
            continue;
        }
        place_commit(state, commit, commit.parents);
        rows.push_back(std::move(commit));
    }
    return rows;
}

// The listing written as a repository, each commit's subject "shown" or "hidden" as `left_out`
// has it, with a branch at each commit that has no children.
void write_history(const test::TempRepo& repo, const std::vector<CommitSummary>& listing,
                   const LeftOut& left_out) {
    std::map<std::string, int> marks;
    std::set<std::string> parents;
    std::string stream;
    // The listing has children first, while fast-import can name a parent only by a mark it has
    // already read, so the stream is written from the end backwards.
    for (auto commit = listing.rbegin(); commit != listing.rend(); ++commit) {
        // Marks count from 1, since fast-import does not take 0 as a mark.
        const int mark = static_cast<int>(marks.size()) + 1;
        marks[commit->oid] = mark;
        const std::string message =
            (left_out.contains(commit->oid) ? "hidden " : "shown ") + commit->oid + "\n";
        // Without a `from` line, fast-import would take the current tip of the branch as the
        // parent. The reset clears the branch, so that the commit becomes a true root.
        if (commit->parents.empty()) {
            stream += "reset refs/heads/scratch\n";
        }
        // Each commit is dated one second after the one written before it, so a parent is always
        // older than its children. The data length counts the message's closing newline.
        stream += "commit refs/heads/scratch\nmark :" + std::to_string(mark) +
                  "\ncommitter C <c@corvane.invalid> " + std::to_string(1600000000 + mark) +
                  " +0000\ndata " + std::to_string(message.size()) + "\n" + message;
        for (std::size_t index = 0; index < commit->parents.size(); ++index) {
            // `from` names the first parent and `merge` the others, in the order of the list, so
            // git reports the parents in the same order.
            stream += (index == 0 ? "from :" : "merge :") +
                      std::to_string(marks.at(commit->parents[index])) + "\n";
            parents.insert(commit->parents[index]);
        }
        stream += "\n";
    }
    for (const CommitSummary& commit : listing) {
        // Commits with children are reachable from those without, so these branches together let
        // `--all` find the whole history.
        if (!parents.contains(commit.oid)) {
            stream += "reset refs/heads/" + commit.oid +
                      "\nfrom :" + std::to_string(marks.at(commit.oid)) + "\n\n";
        }
    }
    repo.git({"fast-import", "--quiet", "--force"}, stream);
    // The scratch branch ends at the listing's first commit, which has no children and thus a
    // branch of its own, so deleting the ref leaves no commit unreachable.
    repo.git({"update-ref", "-d", "refs/heads/scratch"});
}

// What git lists of all branches, in the order a history reader gets it, each commit named by
// its subject's name, and the ones whose subject says "hidden".
std::pair<std::vector<CommitSummary>, LeftOut> git_listing(const test::TempRepo& repo) {
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, std::string>> lines;
    for (const std::string& line :
         test::lines_of(repo.git({"log", "--all", "--topo-order", "--format=%H %s%x09%P"}))) {
        const std::size_t tab = line.find('\t');
        // A line is a 40-digit ID, a space, the subject, a tab and the parent IDs. For the subject
        // "hidden c7" the tab is at 50, so the 9 characters from 41 are taken, and the name after
        // the space is "c7".
        const std::string subject = line.substr(41, tab - 41);
        names[line.substr(0, 40)] = subject.substr(subject.find(' ') + 1);
        lines.emplace_back(subject, line.substr(tab + 1));
    }
    std::vector<CommitSummary> listing;
    LeftOut left_out;
    // Parents come after their children in the output, so their names are known only once all
    // lines are read; hence the second pass.
    for (const auto& [subject, parents] : lines) {
        CommitSummary commit;
        commit.oid = subject.substr(subject.find(' ') + 1);
        // Parent IDs are 40 digits with one space between them. Two parents make 81 characters,
        // read at 0 and 41; a root's empty list gives no step at all.
        for (std::size_t at = 0; at + 40 <= parents.size(); at += 41) {
            commit.parents.push_back(names.at(parents.substr(at, 40)));
        }
        if (subject.starts_with("hidden")) {
            left_out[commit.oid] = commit.parents;
        }
        listing.push_back(std::move(commit));
    }
    return {std::move(listing), std::move(left_out)};
}

// Seeded random histories, whole and with commits left out as a text filter leaves them: branch
// tips sit on any row, and every row meets the next. Each commit a listed commit above leads to
// through left-out ones hangs from a line, and in git's own order of the history the filtered
// graph is at most one lane wider than the graph git draws of the whole history. (git's graph of
// the filtered listing is narrower still: it ends every line to a commit the filter leaves out.)
TEST(HistoryGraph, RowsOfRandomHistoriesJoin) {
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const std::vector<CommitSummary> listing = random_history(random);
        LeftOut left_out;
        // Even seeds lay out the whole history; odd ones leave out about two commits in five. The
        // choice draws on the same generator as the history, so the seed alone reproduces a
        // failing case.
        if (seed % 2 == 1) {
            for (const CommitSummary& commit : listing) {
                if (random() % 5 < 2) {
                    left_out[commit.oid] = commit.parents;
                }
            }
        }
        // laid_out takes its listing by value, so the original is still whole for writing the
        // repository below.
        expect_rows_join(laid_out(listing, left_out), left_out);
        // Every fourth seed, 100 in all, also goes through a real repository. These seeds are all
        // odd, so commits are left out here too.
        if (seed % 4 == 1) {
            test::TempRepo repo;
            write_history(repo, listing, left_out);
            auto [ordered, hidden] = git_listing(repo);
            // Shows that names, parents and their order survived the trip through git; the width
            // comparison below would mean nothing otherwise.
            ASSERT_EQ(hidden, left_out);
            // The layout is repeated in git's order because the width of a graph depends on the
            // order of its rows, and git's graph can be compared only with one in the same order.
            const std::vector<CommitSummary> rows = laid_out(std::move(ordered), hidden);
            expect_rows_join(rows, hidden);
            std::uint32_t widest = 0;
            for (const CommitSummary& row : rows) {
                widest = std::max(widest, row.graph_lane_count);
            }
            EXPECT_LE(widest, git_graph_width(repo.path(), {"--all"}) + 1);
        }
        // Stops at the first seed that fails, so that one defect is not reported again for
        // hundreds of histories.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

// A's first parent carries on in A's colour, 0, and the second takes 1, so the next free colour is
// 2. A fresh state starts again at 0, whatever another state has used.
TEST(HistoryGraph, ColourCounterIsPerState) {
    LaneState first;
    CommitSummary a;
    a.oid = "A";
    place_commit(first, a, std::vector<std::string>{"B", "C"});
    EXPECT_EQ(first.next_color, 2U);
    LaneState second;
    CommitSummary again;
    again.oid = "A";
    place_commit(second, again, std::vector<std::string>{});
    EXPECT_EQ(again.graph_color, 0U);
}

}  // namespace
}  // namespace corvane::core::history

namespace corvane::core::history {
namespace {

// Prints one commit in the detail format, with notes, signatures and colours switched off so that
// a user's settings cannot add text to the record.
std::string show_detail(const test::TempRepo& repo, const std::string& oid) {
    return repo.git({"show", "--no-patch", "--decorate=full", "--no-color", "--no-show-signature",
                     "--no-notes", "--encoding=UTF-8", std::string(detail_format_argument), oid});
}

TEST(CommitDetailRecord, ParsesWhatGitShowPrints) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Base");
    const std::string base = repo.head();
    repo.write("b.txt", "b\n");
    repo.git({"add", "b.txt"});
    // The `-c` settings make the committer differ from the author, so swapped fields would be
    // noticed. Verbatim cleanup keeps the carriage return and the blank line at the end of the
    // message, which git would otherwise tidy up before the parser saw them.
    test::git(
        repo.path(),
        {"-c", "user.name=Committer Name", "-c", "user.email=committer@corvane.invalid", "commit",
         "--quiet", "--cleanup=verbatim", "--author=Author Name <author@x.invalid>", "--file=-"},
        "Subject line\n\nBody\n\nsecond paragraph\r\n\n");
    repo.git({"tag", "-a", "-m", "annotated", "v2"});
    const std::string head = repo.head();

    auto detail = parse_commit_detail(show_detail(repo, head));
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(detail->oid, head);
    EXPECT_EQ(detail->parents, std::vector<std::string>{base});
    EXPECT_EQ(detail->author_name, "Author Name");
    EXPECT_EQ(detail->author_email, "author@x.invalid");
    EXPECT_EQ(detail->committer_name, "Committer Name");
    EXPECT_EQ(detail->committer_email, "committer@corvane.invalid");
    EXPECT_EQ(detail->author_time, std::stoll(repo.git({"show", "-s", "--format=%at", head})));
    EXPECT_EQ(detail->committer_time, std::stoll(repo.git({"show", "-s", "--format=%ct", head})));
    EXPECT_EQ(detail->decorations,
              (std::vector<std::string>{"HEAD -> refs/heads/main", "tag: refs/tags/v2"}));
    // Line breaks at the end are trimmed, the carriage return included, while the blank lines
    // inside the message stay.
    EXPECT_EQ(detail->message, "Subject line\n\nBody\n\nsecond paragraph");
    // The record itself carries no file changes; load_commit_detail adds them, as the tests
    // further down check.
    EXPECT_TRUE(detail->files.empty());
}

TEST(CommitDetailRecord, MessageKeepsNulBytesOfTheLastField) {
    // The message is the tenth field and takes all that follows the ninth NUL, so the NUL between
    // x and y belongs to it. Only the final newline is cut.
    auto detail = parse_commit_detail(std::string(40, 'a') + "\0\0n\0e\0001\0c\0d\0002\0\0x\0y\n"s);
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(detail->message, "x\0y"s);
    EXPECT_EQ(parse_commit_detail("a\0b\0c"s).error(),
              GitCoreError::InvalidHistory{"expected 10 detail fields, found 3"});
    EXPECT_EQ(parse_commit_detail(std::string(40, 'a') + "\0\0n\0e\0x\0c\0d\0002\0\0m"s).error(),
              GitCoreError::InvalidHistory{"author timestamp is malformed"});
}

TEST(NumstatRecords, ParsesWhatGitPrints) {
    test::TempRepo repo;
    repo.commit_file("old.txt", "1\n2\n3\n", "Base");
    repo.write("old.txt", "1\nchanged\n3\n4\n");
    // A NUL byte makes git treat the file as binary. It then prints "-" for both counts, which the
    // parser returns as no value rather than as zero.
    repo.write("image.bin", std::string("\0\1\2\3binary"s));
    repo.write("caf\xE9.txt", "latin-1 name\n");
    repo.commit_all("Change");
    // With `-z` git prints paths as raw bytes, ended by NUL, instead of quoting unusual ones.
    // Turning renames off keeps each record to a single path.
    const std::string output = repo.git({"diff", "-z", "--numstat", "--no-renames", "--no-ext-diff",
                                         "--no-textconv", "HEAD^", "HEAD", "--"});

    auto files = parse_numstat_records(output);
    ASSERT_TRUE(files) << files.error();
    const std::vector<CommitFileChange> expected = {
        // The path keeps its bytes; the name shown escapes the byte that is not UTF-8.
        {"caf\xE9.txt", "caf\\xE9.txt", 1, 0},
        {"image.bin", "image.bin", std::nullopt, std::nullopt},
        {"old.txt", "old.txt", 2, 1},
    };
    EXPECT_EQ(*files, expected);
}

TEST(NumstatRecords, MalformedRecords) {
    struct Row {
        std::string name;
        std::string output;
        std::string detail;
    };
    // A record is additions, tab, deletions, tab, path, NUL. The tabs are looked for before the
    // numbers are read, so "7" and a tab reports the path and not the empty count.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds.
    const std::vector<Row> rows = {
        {"count only", "7\0"s, "numstat deletions are missing"},
        {"count and tab", "7\t\0"s, "numstat path is missing"},
        {"no second tab", "7\t1\0"s, "numstat path is missing"},
        {"empty path", "7\t1\t\0"s, "numstat path is empty"},
        {"letter count", "x\t1\tp\0"s, "numstat count is malformed"},
        {"empty count", "\t1\tp\0"s, "numstat count is missing or malformed"},
        {"bad deletions", "1\t-2\tp\0"s, "numstat count is malformed"},
        {"too large", "18446744073709551616\t1\tp\0"s, "numstat count is malformed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = parse_numstat_records(row.output);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), GitCoreError::InvalidHistory{row.detail});
    }
    EXPECT_EQ(parse_numstat_count("+7").value(), std::optional<std::uint64_t>{7});
    EXPECT_EQ(parse_numstat_count("-").value(), std::optional<std::uint64_t>{});
    EXPECT_EQ(parse_numstat_count("18446744073709551615").value(),
              std::optional<std::uint64_t>{UINT64_MAX});
    // Only the first two tabs separate fields; a later one is part of the path.
    auto tab_path = parse_numstat_records("1\t2\ta\tb\0"s);
    ASSERT_TRUE(tab_path);
    EXPECT_EQ(tab_path->at(0).path, "a\tb");
}

}  // namespace
}  // namespace corvane::core::history

namespace corvane::core::history {
namespace {

TEST(HistoryFraming, IncompleteAndMalformedRecords) {
    // Nine fields, each ended by a NUL, but without the marker byte 0x1E that completes a record.
    const std::string record = "a\0b\0\0n\0e\0001\0002\0s\0\0"s;
    std::string_view partial = record;
    EXPECT_EQ(take_record(partial).value(), std::nullopt);
    // An incomplete record leaves the view as it was, so a caller can add more bytes and try
    // again.
    EXPECT_EQ(partial, record);
    // NUL bytes ahead of a record are consumed even when no record follows them.
    std::string_view separators = "\0\0"sv;
    EXPECT_EQ(take_record(separators).value(), std::nullopt);
    EXPECT_TRUE(separators.empty());
    // Once nine fields are complete, the next byte must be the marker. Any other byte is an error
    // and not a reason to wait for more input.
    const std::string unmarked = record + "x";
    std::string_view malformed = unmarked;
    EXPECT_EQ(take_record(malformed).error(),
              GitCoreError::InvalidHistory{"record marker is missing"});
    // With the raw message as a tenth field, a marker byte inside it frames nothing.
    const std::string with_message = "a\0b\0\0n\0e\0001\0002\0s\0\0body \x1e more\0\x1e"s;
    std::string_view ten = with_message;
    // The marker counts only after the tenth NUL, so the 0x1E inside the body is ordinary text.
    // The result leaves out the closing NUL and the marker, and the view moves past both.
    EXPECT_EQ(take_record(ten, 10).value(), "a\0b\0\0n\0e\0001\0002\0s\0\0body \x1e more"sv);
    EXPECT_TRUE(ten.empty());
}

TEST(HistoryArguments, CommandLines) {
    using history_path::HistoryPathFilter;
    using history_path::HistoryPathMatch;
    // The vectors are compared whole, so order counts too. Explicit `--decorate-refs` patterns
    // take precedence over the decoration filters in a user's configuration.
    const std::vector<std::string> base = {"log",
                                           "-z",
                                           "--topo-order",
                                           "--decorate=full",
                                           "--no-color",
                                           "--no-show-signature",
                                           "--no-notes",
                                           "--encoding=UTF-8",
                                           std::string(log_format_argument),
                                           "--decorate-refs=HEAD",
                                           "--decorate-refs=refs/heads",
                                           "--decorate-refs=refs/remotes",
                                           "--decorate-refs=refs/stash",
                                           "--decorate-refs=refs/tags"};
    const auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        return arguments;
    };
    const std::string oid(40, 'c');
    struct Row {
        std::string name;
        HistoryQuery query;
        std::optional<std::string> revision;
        std::vector<std::string> arguments;
    };
    HistoryQuery all;
    // The expected arguments put the exclusions before `--all`, because git applies them only to
    // the next such option. A given revision replaces all of this and is listed alone.
    all.all_branches = true;
    HistoryQuery dates;
    // The "@" tells git that the number is seconds since the epoch, which lets even a negative
    // time through unambiguously.
    dates.since_timestamp = -5;
    dates.until_timestamp = 1700000000;
    HistoryQuery raw_path;
    raw_path.path = "dir/a b";
    HistoryQuery filtered;
    // The text is split at ";" and trimmed, and each part becomes a pathspec of its own. The
    // user's "*" is escaped, so only the outer stars match freely. The leading "./" stays in a
    // contains match but is removed from the exact one below.
    filtered.path_filter = HistoryPathFilter{"./src; a*b", HistoryPathMatch::contains, true, false};
    HistoryQuery followed;
    followed.path_filter = HistoryPathFilter{"./notes/x.txt", HistoryPathMatch::exact, false, true};
    const std::vector<Row> rows = {
        {"default", {}, std::nullopt, with({"HEAD"})},
        {"revision", {}, oid, with({oid})},
        {"all branches", all, std::nullopt,
         with({"--exclude=refs/corvane/*", "--exclude=refs/stash", "--all"})},
        {"all branches with a revision", all, oid, with({oid})},
        {"dates", dates, std::nullopt,
         with({"--since=@-5 +0000", "--until=@1700000000 +0000", "HEAD"})},
        {"raw path", raw_path, std::nullopt,
         with({"--parents", "--no-follow", "HEAD", "--", "dir/a b"})},
        {"path filter", filtered, std::nullopt,
         with({"--parents", "--no-follow", "HEAD", "--", ":(top,icase)*./src*",
               ":(top,icase)*a\\*b*"})},
        {"followed path", followed, std::nullopt,
         with({"--parents", "--follow", "HEAD", "--", ":(top,literal)notes/x.txt"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto arguments = log_arguments(row.query, row.revision);
        ASSERT_TRUE(arguments) << arguments.error();
        EXPECT_EQ(*arguments, row.arguments);
    }
    // A search of messages asks for the raw message as a tenth field; other searches do not.
    HistoryQuery message_search;
    // The search text does not appear among the arguments; it only decides whether git is asked
    // for the raw message. Text of nothing but spaces counts as no search and keeps the nine-field
    // format.
    message_search.text = " fix ";
    message_search.field = HistorySearchField::message;
    std::vector<std::string> with_messages = with({"HEAD"});
    // Index 8 is the format argument in `base`, so a new argument ahead of it means changing this
    // number.
    with_messages[8] = std::string(message_search_format_argument);
    EXPECT_EQ(log_arguments(message_search, std::nullopt).value(), with_messages);
    message_search.text = " ";
    EXPECT_EQ(log_arguments(message_search, std::nullopt).value(), with({"HEAD"}));
    message_search.text = "fix";
    message_search.field = HistorySearchField::all;
    EXPECT_EQ(log_arguments(message_search, std::nullopt).value(), with({"HEAD"}));
    HistoryQuery unparsable;
    // An absolute path is refused as an error, and no argument list is built.
    unparsable.path_filter = HistoryPathFilter{"/etc", HistoryPathMatch::exact, false, false};
    EXPECT_EQ(log_arguments(unparsable, std::nullopt).error(),
              GitCoreError::InvalidHistory{"history.path_error.invalid_path"});
}

}  // namespace
}  // namespace corvane::core::history

namespace corvane::core::history {
namespace {

// Each field as git show -s prints it with its own placeholder.
std::string shown(const test::TempRepo& repo, const std::string& placeholder,
                  const std::string& oid) {
    // `format:` adds no newline at the end, so the result can be compared directly with a parsed
    // field.
    return repo.git({"show", "-s", "--format=format:" + placeholder, oid});
}

TEST(CommitDetail, EqualsGitShowAndNumstat) {
    test::TempRepo repo;
    repo.write("a.txt", "one\ntwo\n");
    repo.write("image.bin", "\0\x89PNG"s);
    const std::string root = repo.commit_all("Root\n\nwith a body");
    repo.create_branch("topic");
    repo.checkout("topic");
    const std::string topic = repo.commit_file("topic.txt", "t\n", "Topic");
    repo.checkout("main");
    // Main moves on after topic branched off, so the merge has two diverged parents. Against its
    // first parent only topic.txt is new; a diff against the second would show a.txt instead.
    repo.commit_file("a.txt", "one\n", "Shorten a");
    ASSERT_TRUE(repo.merge("topic", "Merge topic"));
    const std::string merge = repo.head();
    const command::GitCommandRunner runner = command::GitCommandRunner::default_runner();

    struct Row {
        std::string name;
        std::string oid;
        std::vector<CommitFileChange> files;
    };
    // The root has no parent to compare with, so all its files count as added: a.txt with its two
    // lines, the binary file without counts.
    const std::vector<Row> rows = {
        {"root commit lists every file",
         root,
         {{"a.txt", "a.txt", 2, 0}, {"image.bin", "image.bin", std::nullopt, std::nullopt}}},
        {"merge against its first parent", merge, {{"topic.txt", "topic.txt", 1, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto detail = load_commit_detail(runner, repo.path(), row.oid);
        ASSERT_TRUE(detail) << detail.error();
        EXPECT_EQ(detail->oid, shown(repo, "%H", row.oid));
        // Joined with single spaces, as `%P` prints them, so a root gives an empty string on both
        // sides.
        std::string parents;
        for (const std::string& parent : detail->parents) {
            parents += (parents.empty() ? "" : " ") + parent;
        }
        EXPECT_EQ(parents, shown(repo, "%P", row.oid));
        EXPECT_EQ(detail->author_name, shown(repo, "%an", row.oid));
        EXPECT_EQ(detail->author_email, shown(repo, "%ae", row.oid));
        EXPECT_EQ(std::to_string(detail->author_time), shown(repo, "%at", row.oid));
        EXPECT_EQ(detail->committer_name, shown(repo, "%cn", row.oid));
        EXPECT_EQ(detail->committer_email, shown(repo, "%ce", row.oid));
        EXPECT_EQ(std::to_string(detail->committer_time), shown(repo, "%ct", row.oid));
        // `%B` keeps the newline that ends the message, which the parser trims.
        EXPECT_EQ(detail->message + "\n", shown(repo, "%B", row.oid));
        EXPECT_EQ(detail->files, row.files);
    }
    auto merge_detail = load_commit_detail(runner, repo.path(), merge);
    ASSERT_TRUE(merge_detail);
    EXPECT_EQ(merge_detail->parents.at(1), topic);
    EXPECT_EQ(merge_detail->decorations, std::vector<std::string>{"HEAD -> refs/heads/main"});
}

// Decorations are what git shows by default, whatever the user's configuration hides or adds.
TEST(CommitDetail, DecorationsIgnoreTheUsersDecorationSettings) {
    test::TempRepo repo;
    const std::string head = repo.commit_empty("Tagged");
    repo.git({"tag", "v1"});
    repo.git({"tag", "-a", "-m", "annotated", "v2"});
    // This ref points at the commit too, and the setting "all" below would have git show it by
    // default. The expected list leaves it out but keeps the tags and HEAD that the other two
    // settings hide.
    repo.git({"update-ref", "refs/notes/commits", head});
    repo.git({"config", "log.excludeDecoration", "refs/tags/"});
    repo.git({"config", "--add", "log.excludeDecoration", "HEAD"});
    repo.git({"config", "log.initialDecorationSet", "all"});
    const std::vector<std::string> expected = {"HEAD -> refs/heads/main", "tag: refs/tags/v2",
                                               "tag: refs/tags/v1"};
    const command::GitCommandRunner runner = command::GitCommandRunner::default_runner();
    auto detail = load_commit_detail(runner, repo.path(), head);
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(detail->decorations, expected);
    // The reader and the detail loader run different git commands, so both are held to the same
    // list.
    auto reader = HistoryReader::start(runner, repo.path(), {}, std::nullopt,
                                       runner.budgeted_request("git log"));
    ASSERT_TRUE(reader) << reader.error();
    auto page = reader->page(10);
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->commits.size(), 1U);
    EXPECT_EQ(page->commits[0].decorations, expected);
}

TEST(CommitDetail, RefusesMalformedIdsBeforeRunningGit) {
    test::TempRepo repo;
    const std::string head = repo.commit_empty("only");
    const command::GitCommandRunner runner = command::GitCommandRunner::default_runner();
    // Dropping the first digit leaves 39, which validation refuses.
    auto detail = load_commit_detail(runner, repo.path(), head.substr(1));
    ASSERT_FALSE(detail);
    EXPECT_EQ(detail.error(), GitCoreError::InvalidHistory{"commit object ID is malformed"});
    // The runner is new, so an empty log proves that no git process was started. This must be
    // checked before the next call, which does run git.
    EXPECT_TRUE(runner.log()->snapshot_entries().empty());

    // Forty zeros pass the format check but name no object, so this time git runs and its failure
    // is what comes back.
    auto missing = load_commit_detail(runner, repo.path(), std::string(40, '0'));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is<GitCoreError::CommandFailed>()) << missing.error();
}

}  // namespace
}  // namespace corvane::core::history
