/*
 * Builds small repositories with real git, lists their history with chosen merges marked for
 * collapsing, and checks which commits vanish, what state each merge reports and how many commits
 * it hides. The fixtures give each commit its own date and delete merged branches, because a name
 * left on a side commit would block the collapse. Many tests compare the whole listing with a
 * model computed from git's own graph, often at several page sizes, since paging must not change
 * the outcome. The last tests cover busy read permits, checking of the merge ids, and cancellation
 * of the extra git command that finds a merge's side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/git_stand_in.h"
#include "core/history/merge_collapse_model.h"
#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "git/command.h"
#include "git/command_stream.h"
#include "git/read_permits.h"
#include "history/history.h"
#include "support/eventually.h"
#include "support/proc_scan.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::history {
namespace {

using namespace collapse_model;
using test::oids_of;

// Sets the dates of the commits git makes, one second apart, so that the listing order of
// unrelated commits does not depend on how fast the test runs.
class DatedRepo {
  public:
    // The body runs once all members are built, so the clock stands at second 1 before a test
    // makes its first commit. That commit ticks again and is dated 1700000002.
    DatedRepo() { tick(); }
    void tick() {
        // The "@" makes git read the number as seconds since the epoch. The counter is raised
        // before use, so the third tick gives "@1700000003 +0000". The variables belong to the
        // whole process and reach git through its environment, which is why a tick must come
        // before the command it dates.
        const std::string date = "@" + std::to_string(1700000000 + ++m_seconds) + " +0000";
        ::setenv("GIT_AUTHOR_DATE", date.c_str(), 1);
        ::setenv("GIT_COMMITTER_DATE", date.c_str(), 1);
    }
    // Each commit adds a file of its own, so that merges never conflict and every commit
    // touches a path.
    std::string commit(const std::string& message) {
        tick();
        return repo.commit_file(message + ".txt", message, message);
    }
    // Takes branch names or any other revision git accepts, and more than one makes an octopus
    // merge. --no-ff forces a merge commit even where HEAD could simply move forward, so the
    // returned id is that of a real merge whose first parent is the old HEAD.
    std::string merge(const std::vector<std::string>& branches) {
        tick();
        std::vector<std::string> arguments = {"merge", "--quiet", "--no-ff", "-m", "Merge"};
        arguments.insert(arguments.end(), branches.begin(), branches.end());
        repo.git(arguments);
        return repo.head();
    }
    // Starts `name` at `start` and checks it out.
    void branch(const std::string& name, const std::string& start = "HEAD") {
        repo.git({"checkout", "--quiet", "-b", name, start});
    }

    // tick() overwrites these two variables for the whole process. Declared ahead of the
    // repository, the guards are built before it and destroyed after it.
    test::ScopedVariable author{"GIT_AUTHOR_DATE", nullptr};
    test::ScopedVariable committer{"GIT_COMMITTER_DATE", nullptr};
    test::TempRepo repo;

  private:
    // Only ever grows, so no two ticks of one fixture share a date.
    int m_seconds = 0;
};

// main: A - B - M(B, S2) - C with the side branch S1 - S2 off A, merged without fast-forward
// and deleted.
struct SideMerge {
    DatedRepo dated;
    std::string a, s1, s2, b, m, c;
    // With the constructor's tick at second 1, A to C get seconds 2 to 7 in the order they are
    // made. From newest to oldest that is C, the merge, B, S2, S1, A.
    SideMerge() {
        a = dated.commit("A");
        dated.branch("side");
        s1 = dated.commit("S1");
        s2 = dated.commit("S2");
        dated.repo.checkout("main");
        // B is made after the side commits, so main and side have both moved on from A and the
        // merge's first parent is B rather than A.
        b = dated.commit("B");
        m = dated.merge({"side"});
        // A branch left at S2 would name a hidden commit and block the collapse. -D deletes it
        // without asking whether it is merged.
        dated.repo.git({"branch", "--quiet", "-D", "side"});
        c = dated.commit("C");
    }
};

// The basic case, checked three ways: against written-out ids and counts, against git's own list
// of the side, and against the model. Of six commits, S1 and S2 disappear and four rows stay. The
// merge still reports both parents, as collapsing changes the graph and not the commit's data.
TEST(MergeCollapse, SideBranchMergedWithoutFastForwardIsHidden) {
    SideMerge history;
    const std::filesystem::path& path = history.dated.repo.path();
    const std::vector<CommitSummary> commits = read_all(path, collapsing({history.m}), 50);
    EXPECT_EQ(oids_of(commits),
              (std::vector<std::string>{history.c, history.m, history.b, history.a}));
    const CommitSummary* merge = find(commits, history.m);
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->collapse_state, State::collapsed);
    EXPECT_EQ(merge->hidden_commit_count, 2U);
    EXPECT_EQ(merge->parents.size(), 2U);
    EXPECT_EQ(git_side(path, merge->parents).size(), 2U);
    // The merge's node leads only to its first parent: the row holds one lane.
    EXPECT_EQ(merge->graph_lane_count, 1U);
    expect_model(commits, model(read_dag(path, "HEAD"), {history.m}, named_commits(path)));

    // Not listed: the merge shows both parents.
    const std::vector<CommitSummary> plain = read_all(path, {}, 50);
    // Without collapsed ids the same history has all six rows, which shows that hiding comes from
    // the query and not from the shape of the history.
    EXPECT_EQ(plain.size(), 6U);
    EXPECT_EQ(find(plain, history.m)->collapse_state, State::expanded);
}

// The fast-forward only moves main to S1, so the id passed for collapsing belongs to a commit with
// one parent. Such an id is no error: the listing stays at two rows and nothing is hidden.
TEST(MergeCollapse, FastForwardedBranchHasNoMergeToCollapse) {
    DatedRepo dated;
    dated.commit("A");
    dated.branch("side");
    const std::string s1 = dated.commit("S1");
    dated.repo.checkout("main");
    dated.repo.git({"merge", "--quiet", "--ff-only", "side"});
    const std::vector<CommitSummary> commits = read_all(dated.repo.path(), collapsing({s1}), 10);
    ASSERT_EQ(commits.size(), 2U);
    for (const CommitSummary& commit : commits) {
        EXPECT_EQ(commit.collapse_state, State::not_collapsible);
        EXPECT_EQ(commit.hidden_commit_count, 0U);
    }
}

TEST(MergeCollapse, AlreadyMergedSideIsNotCollapsible) {
    DatedRepo dated;
    const std::string a = dated.commit("A");
    dated.commit("B");
    // A merge whose second parent is already an ancestor of its first.
    const std::string tree = dated.repo.rev_parse("HEAD^{tree}");
    // git merge would answer that it is already up to date, so commit-tree writes the merge
    // directly, reusing HEAD's tree. It prints the new id with a line end, which tokens_of strips.
    // The commit is on no branch until the reset moves main to it.
    const std::string merge = tokens_of(
        dated.repo.git({"commit-tree", tree, "-p", "HEAD", "-p", a, "-m", "Merge again"}))[0];
    dated.repo.git({"reset", "--quiet", "--hard", merge});
    const std::vector<CommitSummary> commits = read_all(dated.repo.path(), collapsing({merge}), 10);
    ASSERT_EQ(commits.size(), 3U);
    // Nothing is reachable from A that is not also reachable from B, so the side is empty and
    // there is nothing to collapse.
    EXPECT_EQ(commits[0].collapse_state, State::not_collapsible);
    EXPECT_EQ(commits[0].hidden_commit_count, 0U);
    // Both parent lines stay.
    const auto parent_edges = std::ranges::count_if(
        commits[0].graph_edges, [](const HistoryGraphEdge& edge) { return !edge.top_lane; });
    EXPECT_EQ(parent_edges, 2);
}

// Three branches of two commits each leave A, and main adds B, so the merge has four parents: B
// and three tips. Collapsing hides 3 x 2 = 6 commits and leaves the merge, B and A, which just
// fill one page of three.
TEST(MergeCollapse, OctopusMergeHidesEverySide) {
    DatedRepo dated;
    dated.commit("A");
    for (const std::string name : {"one", "two", "three"}) {
        // Started from main explicitly, because the previous round leaves HEAD on the branch it
        // made. main is still at A here; B follows only after the loop.
        dated.branch(name, "main");
        dated.commit(name + " 1");
        dated.commit(name + " 2");
    }
    dated.repo.checkout("main");
    dated.commit("B");
    const std::string octopus = dated.merge({"one", "two", "three"});
    dated.repo.git({"branch", "--quiet", "-D", "one", "two", "three"});
    const std::filesystem::path& path = dated.repo.path();
    const std::vector<CommitSummary> commits = read_all(path, collapsing({octopus}), 3);
    const CommitSummary* merge = find(commits, octopus);
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->parents.size(), 4U);
    EXPECT_EQ(merge->collapse_state, State::collapsed);
    EXPECT_EQ(merge->hidden_commit_count, 6U);
    EXPECT_EQ(git_side(path, merge->parents).size(), 6U);
    EXPECT_EQ(commits.size(), 3U);
    expect_model(commits, model(read_dag(path, "HEAD"), {octopus}, named_commits(path)));
}

// One reference to one side commit is enough to keep the whole side listed: the merge reports a
// count of 0, and both S1 and S2 stay visible even though only one of them is named. A fresh
// history per row keeps the references of one case out of the next.
TEST(MergeCollapse, ReferencesToAHiddenCommitBlockCollapsing) {
    struct Row {
        const char* name;
        // Gives a side commit a name, or opens a lane to one; true for a listing of all
        // branches.
        bool (*name_side)(DatedRepo& dated, const SideMerge& history);
    };
    const std::vector<Row> rows = {
        {"a branch at the side's tip",
         [](DatedRepo& dated, const SideMerge& history) {
             dated.repo.git({"branch", "kept", history.s2});
             return false;
         }},
        {"a lightweight tag inside the side",
         [](DatedRepo& dated, const SideMerge& history) {
             dated.repo.git({"tag", "light", history.s1});
             return false;
         }},
        {"an annotated tag",
         [](DatedRepo& dated, const SideMerge& history) {
             dated.tick();
             // An annotated tag is an object of its own that points to the commit. The block
             // therefore depends on following the tag to S2, not on the id the reference holds.
             dated.repo.git({"tag", "-a", "-m", "note", "annotated", history.s2});
             return false;
         }},
        {"another worktree's HEAD",
         [](DatedRepo& dated, const SideMerge& history) {
             const std::filesystem::path other = dated.repo.path().parent_path() / "other";
             // --detach creates no branch, so the only thing naming S1 is the HEAD of the other
             // worktree, which is not among the ordinary references.
             dated.repo.git({"worktree", "add", "--quiet", "--detach", other.string(), history.s1});
             return false;
         }},
        {"an open lane of a newer branch",
         [](DatedRepo& dated, const SideMerge& history) {
             // The new branch's own commit is dated after C, so it is listed above the merge and
             // its line down to S1 is already open when the merge is reached. It is not reachable
             // from main, so the case needs the listing of all branches.
             dated.branch("newer", history.s1);
             dated.commit("newer");
             dated.repo.checkout("main");
             return true;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SideMerge history;
        const bool all_branches = row.name_side(history.dated, history);
        const std::filesystem::path& path = history.dated.repo.path();
        const std::vector<CommitSummary> commits =
            read_all(path, collapsing({history.m}, all_branches), 50);
        const CommitSummary* merge = find(commits, history.m);
        ASSERT_NE(merge, nullptr);
        EXPECT_EQ(merge->collapse_state, State::blocked_by_references);
        EXPECT_EQ(merge->hidden_commit_count, 0U);
        EXPECT_NE(find(commits, history.s1), nullptr);
        EXPECT_NE(find(commits, history.s2), nullptr);
        expect_model(commits, model(read_dag(path, all_branches ? "--all" : "HEAD"), {history.m},
                                    named_commits(path)));
    }
}

// main merges feature, which merged its own sub-feature; both branches are gone.
struct NestedMerges {
    DatedRepo dated;
    std::string inner, outer;
    // Ten commits in all. The inner merge brings in S1 and S2; the outer one brings in F1, S1, S2,
    // F2, the inner merge and F3. Collapsing the inner merge thus leaves 10 - 2 = 8 rows, and the
    // outer one 10 - 6 = 4.
    NestedMerges() {
        dated.commit("A");
        dated.branch("feature");
        dated.commit("F1");
        dated.branch("sub");
        dated.commit("S1");
        dated.commit("S2");
        dated.repo.checkout("feature");
        dated.commit("F2");
        inner = dated.merge({"sub"});
        dated.commit("F3");
        dated.repo.checkout("main");
        dated.commit("B");
        outer = dated.merge({"feature"});
        dated.repo.git({"branch", "--quiet", "-D", "feature", "sub"});
        dated.commit("C");
    }
};

TEST(MergeCollapse, NestedMergesAlongTheFirstParentChain) {
    NestedMerges history;
    const std::filesystem::path& path = history.dated.repo.path();
    const Dag dag = read_dag(path, "HEAD");
    const std::set<std::string> named = named_commits(path);
    struct Row {
        const char* name;
        std::vector<std::string> collapsed;
        std::uint32_t listed;
    };
    const std::vector<Row> rows = {
        {"outer only", {history.outer}, 4},
        {"inner only", {history.inner}, 8},
        {"both", {history.inner, history.outer}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Small pages make the hidden commits fall on and across page borders, and 50 puts the
        // whole history on one page. The rows must be equal in all cases.
        for (const std::uint32_t page_size : {1U, 2U, 3U, 50U}) {
            const std::vector<CommitSummary> commits =
                read_all(path, collapsing(row.collapsed), page_size);
            EXPECT_EQ(commits.size(), row.listed);
            expect_model(commits, model(dag, {row.collapsed.begin(), row.collapsed.end()}, named));
        }
    }
    // Collapsed alone, the outer merge hides the inner one with the commits both brought in.
    const std::vector<CommitSummary> outer = read_all(path, collapsing({history.outer}), 50);
    const CommitSummary* merge = find(outer, history.outer);
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->hidden_commit_count, git_side(path, merge->parents).size());
    EXPECT_EQ(find(outer, history.inner), nullptr);
}

// Two branches merge each other's first commit, so each side can be reached along two ways. main
// never leaves A, so the sides of the top merge hold six commits: L1, R1, both inner merges, L2
// and R2.
TEST(MergeCollapse, CrissCrossMerges) {
    DatedRepo dated;
    dated.commit("A");
    dated.branch("left");
    dated.commit("L1");
    dated.branch("right", "main");
    dated.commit("R1");
    const std::string right_merge = dated.merge({"left"});
    dated.repo.checkout("left");
    // right already points to its own merge, which contains L1. right~1 is that merge's first
    // parent, R1, and merging it instead is what makes the two merges cross.
    const std::string left_merge = dated.merge({"right~1"});
    dated.commit("L2");
    dated.repo.checkout("right");
    dated.commit("R2");
    dated.repo.checkout("main");
    const std::string top = dated.merge({"left", "right"});
    dated.repo.git({"branch", "--quiet", "-D", "left", "right"});
    const std::filesystem::path& path = dated.repo.path();
    const Dag dag = read_dag(path, "HEAD");
    const std::set<std::string> named = named_commits(path);
    for (const std::vector<std::string>& collapsed : std::vector<std::vector<std::string>>{
             {top}, {right_merge, left_merge}, {left_merge}, {top, right_merge, left_merge}}) {
        for (const std::uint32_t page_size : {1U, 4U, 50U}) {
            expect_model(read_all(path, collapsing(collapsed), page_size),
                         model(dag, {collapsed.begin(), collapsed.end()}, named));
        }
    }
}

TEST(MergeCollapse, OverlappingSidesCountOnlyNewlyHiddenCommits) {
    DatedRepo dated;
    dated.commit("A");
    dated.branch("side");
    dated.commit("S1");
    const std::string s2 = dated.commit("S2");
    dated.branch("other", "main");
    dated.commit("O1");
    const std::string oldest = dated.merge({"side"});
    dated.repo.checkout("side");
    dated.commit("S3");
    dated.repo.checkout("main");
    dated.commit("B");
    const std::string middle = dated.merge({"side"});
    // main~1 is B, the commit before the middle merge, so the new branch does not contain the side
    // yet. S2 is merged by id because the side branch has moved on to S3.
    dated.branch("third", "main~1");
    const std::string newest = dated.merge({s2});
    dated.repo.checkout("main");
    // Removes the name from S3, which the middle merge is to hide. The branches other, main and
    // third stay, so a listing of all branches still reaches the three merges.
    dated.repo.git({"branch", "--quiet", "-D", "side"});
    const std::filesystem::path& path = dated.repo.path();
    // Listing all branches: the newest merge hides S1 and S2, the middle one only S3 more, and
    // everything the oldest brought in is hidden by then.
    const std::vector<std::string> collapsed = {oldest, middle, newest};
    const std::vector<CommitSummary> commits = read_all(path, collapsing(collapsed, true), 2);
    expect_model(commits, model(read_dag(path, "--all"), {collapsed.begin(), collapsed.end()},
                                named_commits(path)));
    // The outcomes are also written out, so that a mistake shared by the model and the listing
    // would show here. The same S1 and S2 are counted for the newest merge only.
    const std::vector<std::pair<std::string, std::pair<State, std::uint32_t>>> expected = {
        {newest, {State::collapsed, 2}},
        {middle, {State::collapsed, 1}},
        {oldest, {State::not_collapsible, 0}},
    };
    for (const auto& [oid, outcome] : expected) {
        const CommitSummary* merge = find(commits, oid);
        ASSERT_NE(merge, nullptr);
        EXPECT_EQ(merge->collapse_state, outcome.first);
        EXPECT_EQ(merge->hidden_commit_count, outcome.second);
    }
}

TEST(MergeCollapse, CollapsedRangeStraddlesPages) {
    SideMerge history;
    const std::filesystem::path& path = history.dated.repo.path();
    // Computed once, because the model knows nothing of pages: each page size must give these same
    // rows.
    const Model expected = model(read_dag(path, "HEAD"), {history.m}, named_commits(path));
    // Page size 1 makes the merge the look-ahead commit of the first page; page size 2 ends
    // the first page on the merge.
    for (const std::uint32_t page_size : {1U, 2U, 3U}) {
        SCOPED_TRACE(page_size);
        expect_model(read_all(path, collapsing({history.m}), page_size), expected);
    }
}

TEST(MergeCollapse, QueryDecidesWhetherMergesCollapse) {
    SideMerge history;
    const std::filesystem::path& path = history.dated.repo.path();
    std::string upper_case = history.m;
    // Digits sort below 'a' and pass unchanged, while letters move to upper case: 'c' is 99 - 97 +
    // 65 = 67, which is 'C'. The listing reports the id in git's lower case, so the request must
    // match without regard to case.
    std::ranges::transform(upper_case, upper_case.begin(),
                           [](char byte) { return byte >= 'a' ? byte - 'a' + 'A' : byte; });
    struct Row {
        const char* name;
        HistoryQuery query;
        State state;
    };
    std::vector<Row> rows = {
        {"upper-case id", collapsing({upper_case}), State::collapsed},
        {"white space only as text", collapsing({history.m}), State::collapsed},
        {"search text", collapsing({history.m}), State::expanded},
        {"path", collapsing({history.m}), State::expanded},
        {"start date", collapsing({history.m}), State::expanded},
        {"end date", collapsing({history.m}), State::expanded},
        {"reference", collapsing({history.m}), State::collapsed},
        {"all branches", collapsing({history.m}, true), State::collapsed},
    };
    // The indices follow the order of the rows above, so a row added or moved there must be
    // matched here. White space alone does not count as a search and leaves collapsing on.
    rows[1].query.text = " \t ";
    rows[2].query.text = "Merge";
    // The path, start date and end date are chosen to let every commit through: "." covers the
    // whole tree, and the commit dates lie between 0 and 2000000000. The merge stays expanded
    // because a filter is set, not because a commit is missing.
    rows[3].query.path = ".";
    rows[4].query.since_timestamp = 0;
    rows[5].query.until_timestamp = 2000000000;
    rows[6].query.ref_name = "main";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto session = test::open_session(path);
        ASSERT_NE(session, nullptr);
        auto page = session->history_page_filtered(50, true, row.query);
        ASSERT_TRUE(page) << page.error();
        const CommitSummary* merge = find(page->commits, history.m);
        ASSERT_NE(merge, nullptr);
        EXPECT_EQ(merge->collapse_state, row.state);
        // The search leaves the side commits out on its own.
        if (row.query.text != "Merge") {
            // In the other rows S1 must be absent exactly when the merge is collapsed.
            EXPECT_EQ(find(page->commits, history.s1) == nullptr, row.state == State::collapsed);
        }
    }
}

TEST(MergeCollapse, RepositoryWithoutReferences) {
    SideMerge history;
    test::TempRepo& repo = history.dated.repo;
    // HEAD now points to a branch without a commit, and with main deleted no reference is left.
    // show-ref reports that with exit code 1, which the check below confirms before the listing is
    // tried.
    repo.git({"checkout", "--quiet", "--orphan", "empty"});
    repo.git({"update-ref", "-d", "refs/heads/main"});
    ASSERT_EQ(test::git_result(repo.path(), {"show-ref", "--head"}).exit_code, 1);
    // HEAD names no commit, so the listing starts from C by id. The merge must still collapse:
    // having no reference tips is different from failing to read them.
    const std::vector<CommitSummary> commits =
        read_all(repo.path(), collapsing({history.m}), 50, history.c);
    EXPECT_EQ(oids_of(commits),
              (std::vector<std::string>{history.c, history.m, history.b, history.a}));
    EXPECT_EQ(commits[1].collapse_state, State::collapsed);
}

TEST(MergeCollapse, BusyReadPermitsBlockWithoutWaiting) {
    DatedRepo dated;
    dated.commit("A");
    std::vector<std::string> merges;
    // Each round branches off the current main, so the four merges form a chain, each with one
    // side commit: 1 + 4 + 4 = 9 commits. Inserting at the front puts the newest merge first, in
    // listing order.
    for (int index = 0; index < 4; ++index) {
        const std::string name = "side" + std::to_string(index);
        dated.branch(name, "main");
        dated.commit(name);
        dated.repo.checkout("main");
        merges.insert(merges.begin(), dated.merge({name}));
        dated.repo.git({"branch", "--quiet", "-D", name});
    }
    const std::filesystem::path& path = dated.repo.path();
    const command::GitCommandRunner runner = command::GitCommandRunner::default_runner();
    const auto take_all_permits = [&runner] {
        std::vector<command::ReadPermit> permits;
        // Stops at the first refusal and never waits. The limiter is that of the runner the reader
        // uses, so while the returned permits are held the reader finds none free.
        while (auto permit = command::ReadConcurrencyLimiter::try_acquire(runner.read_limiter())) {
            permits.push_back(std::move(*permit));
        }
        return permits;
    };
    const auto states = [](const HistoryPage& page) {
        std::vector<State> result;
        for (const CommitSummary& commit : page.commits) {
            result.push_back(commit.collapse_state);
        }
        return result;
    };

    // The reference tips were read; a busy permit blocks one merge, and the next one tries
    // again. Each page of one decides its look-ahead commit too.
    {
        auto reader = start_reader(runner, path, collapsing(merges));
        ASSERT_TRUE(reader) << reader.error();
        auto first = reader->page(1);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(states(*first), std::vector<State>{State::collapsed});
        // Taken after the first page, which has already decided merges[0] and, as its look-ahead,
        // merges[1]. The second page therefore still shows a collapsed merge, while its own
        // look-ahead, merges[2], finds no permit.
        std::vector<command::ReadPermit> permits = take_all_permits();
        EXPECT_FALSE(permits.empty());
        auto second = reader->page(1);
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(states(*second), std::vector<State>{State::collapsed});
        permits.clear();
        auto third = reader->page(1);
        ASSERT_TRUE(third) << third.error();
        // The permits are free again by now, but this merge was decided during the second page and
        // a decision is not taken back. Only merges[3], decided after the release, collapses
        // again.
        EXPECT_EQ(states(*third), std::vector<State>{State::blocked_by_limit});
        EXPECT_EQ(third->commits.front().hidden_commit_count, 0U);
        auto fourth = reader->page(10);
        ASSERT_TRUE(fourth) << fourth.error();
        const CommitSummary* last_merge = find(fourth->commits, merges.back());
        ASSERT_NE(last_merge, nullptr);
        EXPECT_EQ(last_merge->collapse_state, State::collapsed);
    }
    // Without the reference tips every merge of the reader stays blocked.
    {
        auto reader = start_reader(runner, path, collapsing(merges));
        ASSERT_TRUE(reader) << reader.error();
        // Taken before the first page, so this time reading the reference tips fails too. Without
        // them the reader cannot tell whether a side commit is named, and it keeps the merges
        // expanded even after the permits return.
        std::vector<command::ReadPermit> permits = take_all_permits();
        auto first = reader->page(1);
        ASSERT_TRUE(first) << first.error();
        permits.clear();
        auto rest = reader->page(50);
        ASSERT_TRUE(rest) << rest.error();
        std::vector<CommitSummary> commits = first->commits;
        commits.insert(commits.end(), rest->commits.begin(), rest->commits.end());
        // Nothing is hidden, so all nine commits are listed. The pages themselves succeed: a lack
        // of permits costs the collapsing, not the history.
        EXPECT_EQ(commits.size(), 9U);
        for (const CommitSummary& commit : commits) {
            EXPECT_EQ(commit.collapse_state,
                      commit.parents.size() > 1 ? State::blocked_by_limit : State::not_collapsible);
        }
    }
}

TEST(MergeCollapse, CollapsedMergeIdsAreChecked) {
    SideMerge history;
    const auto session = test::open_session(history.dated.repo.path());
    ASSERT_NE(session, nullptr);
    std::vector<std::string> many;
    for (int index = 0; index < 65; ++index) {
        // Pads the number with zeros on the left to 40 digits, which keeps the ids distinct and
        // well formed: 7 becomes 39 zeros and a 7. They need not name commits of the repository,
        // as the row with 64 of them is accepted.
        std::string oid(40, '0');
        const std::string number = std::to_string(index);
        oid.replace(40 - number.size(), number.size(), number);
        many.push_back(oid);
    }
    std::string upper_case = history.m;
    std::ranges::transform(upper_case, upper_case.begin(),
                           [](char byte) { return byte >= 'a' ? byte - 'a' + 'A' : byte; });
    struct Row {
        const char* name;
        std::vector<std::string> oids;
        std::optional<std::string> message;
    };
    const std::vector<Row> rows = {
        {"65 ids", many, "at most 64 collapsed merges are allowed"},
        {"64 ids", {many.begin(), many.end() - 1}, std::nullopt},
        {"short id", {history.m.substr(1)}, "commit object ID is malformed"},
        {"not hexadecimal", {std::string(39, '0') + "g"}, "commit object ID is malformed"},
        {"64 digits", {std::string(64, 'a')}, std::nullopt},
        {"same id in two cases",
         {history.m, upper_case},
         "collapsed merge object IDs must be unique"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The check is called directly and again through a session, and both must give the same
        // error, so a bad list fails the page instead of being ignored.
        const Result<void> checked = check_collapsed_merges(row.oids);
        auto page = session->history_page_filtered(10, true, collapsing(row.oids));
        if (row.message) {
            const GitCoreError expected = GitCoreError::InvalidHistory{*row.message};
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), expected);
            ASSERT_FALSE(page);
            EXPECT_EQ(page.error(), expected);
        } else {
            EXPECT_TRUE(checked);
            EXPECT_TRUE(page) << page.error();
        }
    }
}

TEST(MergeCollapse, CancellationStopsTheAuxiliaryCommand) {
    const test::TempDir dir;
    // exec replaces the shell with sleep, so the process that is started is also the one that
    // hangs, with no child left behind when it is stopped.
    const std::filesystem::path script = test::write_script(dir, "git", "exec sleep 600\n");
    const command::GitCommandRunner runner = test::runner_for(script);
    const auto state =
        std::make_shared<HistoryCancellationState>(runner.budgeted_request("git log"));
    // Reads a single record. The script prints nothing, so the read can return only once the
    // command has ended or been stopped.
    const auto read_to_end = [](command::GitCommandStream& stream) {
        std::string record;
        return stream.read_record('\n', record, 4096);
    };

    auto running = runner.try_stream(core::command::Initiator::automatic, dir.path(),
                                     {"rev-list", "HEAD"}, {0});
    ASSERT_TRUE(running && *running);
    {
        const HistoryAuxiliaryCancellation registration(state, (*running)->cancellation());
        // Only the first cancel returns true; the last line of the test checks that a second one
        // returns false. The state stays cancelled, which is what stops the command registered
        // later.
        EXPECT_TRUE(state->cancel());
        const auto read = read_to_end(**running);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is<GitCoreError::CommandCancelled>()) << read.error();
    }
    // Registered after the cancel, a command is stopped at once.
    auto late = runner.try_stream(core::command::Initiator::automatic, dir.path(),
                                  {"rev-list", "HEAD"}, {0});
    ASSERT_TRUE(late && *late);
    const HistoryAuxiliaryCancellation registration(state, (*late)->cancellation());
    const auto read = read_to_end(**late);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().is<GitCoreError::CommandCancelled>()) << read.error();
    EXPECT_FALSE(state->cancel());
}

TEST(MergeCollapse, CancellingTheHistoryStopsItsRunningAuxiliaryCommand) {
    SideMerge history;
    const test::TempDir scripts;
    const std::string marker = test::unique_marker("collapse-");
    const test::KillMarkedOnExit cleanup(marker);
    // Stands in for git and hangs in the rev-list that lists the merge's side.
    const auto stand_in =
        test::write_script(scripts, "git",
                           "for a in \"$@\"; do [ \"$a\" = --not ] && exec sh -c 'sleep 600; :' " +
                               marker + "; done\nexec git \"$@\"\n");
    auto opened = repository::Repository::open_with_runner(history.dated.repo.path(),
                                                           test::runner_for(stand_in));
    ASSERT_TRUE(opened) << opened.error();
    const std::shared_ptr<repository::Repository> session = *opened;
    // Written by the reader thread and declared before it, so it outlives the thread. It is read
    // only after the join.
    std::optional<Result<HistoryPage>> page;
    std::jthread reader(
        [&] { page = session->history_page_filtered(50, true, collapsing({history.m})); });
    // Waits until the hanging command is really running, so that the cancel below meets it in
    // progress and not before its start.
    ASSERT_TRUE(test::eventually([&] { return !test::processes_with_argument(marker).empty(); }));
    EXPECT_TRUE(session->cancel_history());
    reader.join();
    ASSERT_TRUE(page);
    ASSERT_FALSE(*page);
    EXPECT_TRUE(page->error().is<GitCoreError::CommandCancelled>()) << page->error();
    // The process may take a moment to disappear after the page has failed, so its end is waited
    // for as well.
    EXPECT_TRUE(test::eventually([&] { return test::processes_with_argument(marker).empty(); }));
}

}  // namespace
}  // namespace corvane::core::history
