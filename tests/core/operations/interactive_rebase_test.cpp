/*
 * Runs interactive rebase plans through a session on real repositories and reads the outcome back
 * with git. A plan is a base and one item for each commit after it, and the order of the items is
 * the new order, oldest first. Starting or continuing a rebase gives an error, an empty optional
 * when the rebase has finished, or the operation's state when it stopped, in which case the caller
 * resolves, stages and continues. Files in .git whose names begin with "corvane-rebase" must exist
 * while such a rebase is stopped and be gone once it finishes or is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using enum InteractiveRebaseAction;
using test::open_session;
using test::TempRepo;

// The commits run oldest first: commits[0] is the child of base, and each later one is the child
// of the one before it.
struct History {
    std::string base;
    std::vector<std::string> commits;
};

// base, then c1..c4 adding a.txt..d.txt.
History linear_history(const TempRepo& repo) {
    History history;
    history.base = repo.commit_file("base.txt", "base\n", "base");
    // Each commit adds a file of its own, so the commits can be reordered, folded or dropped
    // without a conflict.
    for (const char* name : {"a", "b", "c", "d"}) {
        history.commits.push_back(repo.commit_file(
            std::string(name) + ".txt", std::string(name) + "\n", std::string("add ") + name));
    }
    return history;
}

// Oldest first and without the base, so the text reads in the same order as the plan.
std::string subjects(const TempRepo& repo, const std::string& base) {
    return repo.git({"log", "--reverse", "--format=%s", base + "..HEAD"});
}

// Looks only at the top level of .git and matches by prefix, so a leftover counts whatever the
// rest of its name is.
bool helper_left(const TempRepo& repo) {
    for (const auto& entry : fs::directory_iterator(repo / ".git")) {
        if (entry.path().filename().string().starts_with("corvane-rebase")) {
            return true;
        }
    }
    return false;
}

TEST(InteractiveRebase, RewordReorderFixupAndDrop) {
    TempRepo repo;
    const History h = linear_history(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // The fixup folds c into the item before it, which is now a, and discards c's message. With d
    // dropped, two commits remain: the reworded b, then "add a" carrying both a.txt and c.txt.
    const auto done =
        session->start_interactive_rebase({h.base,
                                           {{h.commits[1], reword, "Reworded b\n\nwith a body\n"},
                                            {h.commits[0], pick, std::nullopt},
                                            {h.commits[2], fixup, std::nullopt},
                                            {h.commits[3], drop, std::nullopt}}});
    ASSERT_TRUE(done) << done.error();
    // The outer result is success and the inner optional is empty: the rebase ran to its end
    // without stopping.
    EXPECT_FALSE(done->has_value());
    EXPECT_EQ(subjects(repo, h.base), "Reworded b\nadd a\n");
    // The message ends in one newline and git log adds another, hence the two at the end.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~1"}), "Reworded b\n\nwith a body\n\n");
    EXPECT_EQ(repo.git({"ls-tree", "--name-only", "HEAD"}), "a.txt\nb.txt\nbase.txt\nc.txt\n");
    EXPECT_EQ(repo.git({"ls-tree", "--name-only", "HEAD~1"}), "b.txt\nbase.txt\n");
    EXPECT_FALSE(helper_left(repo));
    EXPECT_FALSE(fs::exists(repo / ".git/corvane-rebase-helper"));
}

TEST(InteractiveRebase, SquashKeepsBothMessages) {
    TempRepo repo;
    const History h = linear_history(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto done = session->start_interactive_rebase({h.base,
                                                         {{h.commits[0], pick, std::nullopt},
                                                          {h.commits[1], squash, std::nullopt},
                                                          {h.commits[2], pick, std::nullopt},
                                                          {h.commits[3], pick, std::nullopt}}});
    ASSERT_TRUE(done) << done.error();
    // Four items give three commits because b is folded into a. The combined commit is the oldest,
    // so it is found at HEAD~2.
    EXPECT_EQ(repo.git({"rev-list", "--count", h.base + "..HEAD"}), "3\n");
    const std::string message = repo.git({"log", "-1", "--format=%B", "HEAD~2"});
    EXPECT_NE(message.find("add a"), std::string::npos) << message;
    EXPECT_NE(message.find("add b"), std::string::npos) << message;
}

TEST(InteractiveRebase, ConflictStopKeepsTheHelperUntilContinueFinishes) {
    TempRepo repo;
    const std::string base = repo.commit_file("f.txt", "0\n", "base");
    const std::string first = repo.commit_file("f.txt", "1\n", "one");
    const std::string second = repo.commit_file("f.txt", "2\n", "two");
    const std::string third = repo.commit_file("g.txt", "g\n", "three");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // "two" changes 1 to 2, but here it is applied to a file that holds 0, so the first step
    // conflicts. "one" then expects 0 and finds the resolved text, so it conflicts as well. Only
    // the third commit, with a file of its own, applies cleanly.
    const auto stopped = session->start_interactive_rebase({base,
                                                            {{second, pick, std::nullopt},
                                                             {first, pick, std::nullopt},
                                                             {third, reword, "third, reworded"}}});
    ASSERT_TRUE(stopped) << stopped.error();
    ASSERT_TRUE(stopped->has_value());
    EXPECT_EQ((*stopped)->kind, OperationKind::rebase);
    EXPECT_FALSE((*stopped)->conflicts.empty());
    // The third item's new message has not been applied yet, so the helper must outlast the call
    // that wrote it.
    EXPECT_TRUE(helper_left(repo));
    std::optional<OperationState> state = *stopped;
    // The text differs in each round, because resolving to what is already committed would leave
    // the step with nothing to commit. The cap of five turns a rebase that never finishes into a
    // failed expectation instead of an endless loop.
    for (int round = 0; state && round < 5; ++round) {
        repo.write("f.txt", "resolved " + std::to_string(round) + "\n");
        repo.git({"add", "f.txt"});
        const auto next = session->continue_operation(OperationKind::rebase);
        ASSERT_TRUE(next) << next.error();
        state = *next;
    }
    EXPECT_FALSE(state);
    // The message was given only at the start, so finding it here shows that it survived the
    // stops.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "third, reworded\n");
    EXPECT_FALSE(helper_left(repo));
    EXPECT_FALSE(fs::exists(repo / ".git/corvane-rebase-helper"));
}

// git counts the helper's reword lines as steps of their own; the state counts the plan's own
// steps, all the way to the end, whatever git counts.
TEST(InteractiveRebase, StepsAreThePlansOwn) {
    TempRepo repo;
    const std::string base = repo.commit_file("a.txt", "0\n", "base");
    std::vector<std::string> commits;
    for (const auto& [path, content] :
         {std::pair{"b.txt", "b\n"}, std::pair{"c.txt", "c\n"}, std::pair{"a.txt", "1\n"},
          std::pair{"a.txt", "2\n"}, std::pair{"d.txt", "d\n"}, std::pair{"e.txt", "e\n"}}) {
        commits.push_back(repo.commit_file(path, content, "change " + std::string(path)));
    }
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // The fourth commit does not apply without the third: the plan stops at its fourth step.
    auto state = session->start_interactive_rebase({base,
                                                    {{commits[0], reword, "one"},
                                                     {commits[1], reword, "two"},
                                                     {commits[2], drop, std::nullopt},
                                                     {commits[3], pick, std::nullopt},
                                                     {commits[4], reword, "five"},
                                                     {commits[5], reword, "six"}}});
    ASSERT_TRUE(state) << state.error();
    ASSERT_TRUE(*state);
    // Git's total is the six items plus one extra line for each of the four rewords: 6 + 4 = 10.
    // This confirms that git's count really differs from the plan's before the state is checked.
    EXPECT_EQ(repo.read(".git/rebase-merge/end"), "10\n");
    // By git's count this is the sixth line: two picks with their reword lines, the drop, then
    // this pick. The state must report 4 of 6.
    EXPECT_EQ((*state)->current_step, 4u);
    EXPECT_EQ((*state)->total_steps, 6u);
    repo.write("a.txt", "2\n");
    repo.git({"add", "a.txt"});
    // The rewords after it stop on nothing.
    auto next = session->continue_operation(OperationKind::rebase);
    ASSERT_TRUE(next) << next.error();
    EXPECT_FALSE(*next);
    // The fourth commit was picked, not reworded, so it keeps its subject. The dropped commit had
    // the same subject, so it may appear only once.
    EXPECT_EQ(subjects(repo, base), "one\ntwo\nchange a.txt\nfive\nsix\n");

    // A rebase of git's own, without the helper, keeps git's count.
    repo.git({"reset", "-q", "--hard", commits[5]});
    const test::ProcessResult stopped = repo.git_result(
        {"-c", "sequence.editor=sed -i -e '3s/^pick/drop/'", "rebase", "-q", "-i", base});
    // A rebase that stops exits with a failure. Exiting with 0 would mean there was no stop left
    // to inspect.
    ASSERT_NE(stopped.exit_code, 0);
    const auto plain = session->operation_state();
    ASSERT_TRUE(plain && *plain) << (plain ? "no rebase" : plain.error().message());
    EXPECT_EQ((*plain)->current_step, 4u);
    EXPECT_EQ((*plain)->total_steps, 6u);
}

TEST(InteractiveRebase, PlansAreCheckedBeforeAnythingIsWritten) {
    TempRepo repo;
    const History h = linear_history(repo);
    const auto& c = h.commits;
    // Four commits follow the base, so this is the base itself. It is a real commit, but the range
    // to be rewritten does not include it.
    const std::string outside = repo.rev_parse("HEAD~4");
    const InteractiveRebaseItem p0{c[0], pick, std::nullopt};
    const InteractiveRebaseItem p1{c[1], pick, std::nullopt};
    const InteractiveRebaseItem p2{c[2], pick, std::nullopt};
    const InteractiveRebaseItem p3{c[3], pick, std::nullopt};
    struct Row {
        const char* name;
        std::vector<InteractiveRebaseItem> items;
        GitCoreError expected;
    };
    const GitCoreError staleError = GitCoreError::InvalidOperation{
        "the rebase commit list is stale; reload history and try again"};
    const GitCoreError preceding =
        GitCoreError::InvalidOperation{"squash and fixup require a preceding commit"};
    // Each row expects one particular refusal. The 501 items all repeat one commit, so the size
    // check has to come before the check for duplicates. The row with the outside commit has the
    // right number of items, so counting alone would not catch it. A dropped commit is no target
    // for a fixup, since it leaves nothing to fold into.
    const Row rows[] = {
        {"empty plan",
         {},
         GitCoreError::InvalidOperation{"interactive rebase requires between 1 and 500 commits"}},
        {"501 items", std::vector<InteractiveRebaseItem>(501, p0),
         GitCoreError::InvalidOperation{"interactive rebase requires between 1 and 500 commits"}},
        {"a commit missing", {p0, p1, p2}, staleError},
        {"a commit twice", {p0, p1, p2, p2}, staleError},
        {"a commit outside the range", {p0, p1, p2, {outside, pick, std::nullopt}}, staleError},
        {"squash first", {{c[0], squash, std::nullopt}, p1, p2, p3}, preceding},
        {"fixup after a drop",
         {{c[0], drop, std::nullopt}, {c[1], fixup, std::nullopt}, p2, p3},
         preceding},
        {"a blank reword",
         {{c[0], reword, " \n"}, p1, p2, p3},
         GitCoreError::InvalidOperation{"reword requires a non-empty commit message"}},
    };
    // All rows share this session and repository, so anything a refused plan left behind would
    // also disturb the rows after it.
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const std::string head = repo.head();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto refused = session->start_interactive_rebase({h.base, row.items});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), row.expected);
        // A refusal must leave HEAD where it was and no helper in .git.
        EXPECT_EQ(repo.head(), head);
        EXPECT_FALSE(helper_left(repo));
    }
}

TEST(InteractiveRebase, MergeCommitsAreRefused) {
    TempRepo repo;
    const std::string base = repo.commit_file("f.txt", "0\n", "base");
    repo.create_branch("side");
    const std::string mine = repo.commit_file("f.txt", "1\n", "mine");
    repo.checkout("side");
    const std::string theirs = repo.commit_file("g.txt", "g\n", "theirs");
    repo.checkout("main");
    repo.git({"merge", "--no-ff", "--no-edit", "side"});
    const std::string merge = repo.head();
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // The plan lists all three commits after the base, so it is neither stale nor incomplete, and
    // the merge is the only reason to refuse it.
    const auto refused = session->start_interactive_rebase(
        {base,
         {{mine, pick, std::nullopt}, {theirs, pick, std::nullopt}, {merge, pick, std::nullopt}}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              GitCoreError::InvalidOperation{"interactive rebase cannot rewrite merge commits"});
    EXPECT_EQ(repo.head(), merge);
    EXPECT_FALSE(helper_left(repo));
}

// 500 is the largest plan allowed; the refusal of 501 is checked with the other invalid plans.
TEST(InteractiveRebase, FiveHundredItemsAreAccepted) {
    TempRepo repo;
    const std::string base = repo.commit_file("f.txt", "0\n", "base");
    std::ostringstream stream;
    for (int index = 0; index < 500; ++index) {
        // One fast-import stream creates all the commits without starting git for each. Only the
        // first names a parent, as the later ones continue from the branch's tip. The data size is
        // the number of digits plus the newline: index 42 writes "42\n", which is 3 bytes.
        stream << "commit refs/heads/main\ncommitter T <t@example.com> 1600000000 +0000\n"
               << "data 2\nc\n"
               << (index == 0 ? "from " + base + "\n" : "") << "M 100644 inline f.txt\ndata "
               << std::to_string(index).size() + 1 << "\n"
               << index << "\n\n";
    }
    repo.git({"fast-import", "--quiet"}, stream.str());
    // fast-import moves the branch but leaves the index and the files alone. Without this reset
    // they would still match the base and look like local changes.
    repo.git({"reset", "--quiet", "--hard", "main"});
    std::istringstream listed(repo.git({"rev-list", "--reverse", base + "..HEAD"}));
    std::vector<InteractiveRebaseItem> items;
    for (std::string oid; std::getline(listed, oid);) {
        items.push_back({oid, pick, std::nullopt});
    }
    ASSERT_EQ(items.size(), 500u);
    // A list of plain picks in their old order would change nothing, so the last item is a reword
    // and its message shows that the plan was carried out to the end.
    items.back().action = reword;
    items.back().message = "last\n";
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto done = session->start_interactive_rebase({base, items});
    ASSERT_TRUE(done) << done.error();
    EXPECT_FALSE(done->has_value());
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "last\n");
    EXPECT_EQ(repo.git({"rev-list", "--count", base + "..HEAD"}), "500\n");
}

// The helper's paths reach the shell only in single quotes.
TEST(InteractiveRebase, ShellCharactersInTheRepositoryPathRunNothing) {
    TempRepo parent;
    // The name holds a single quote, which would end a quoted string, along with spaces, a glob
    // and both forms of command substitution. If a shell expanded it, a file beginning with
    // "PWNED" would appear.
    const fs::path folder = parent.path() / "it's a * $(touch PWNED) `touch PWNED2` dir";
    fs::create_directories(folder);
    test::git(folder, {"init", "--quiet", "--initial-branch=main"});
    const auto commit = [&](const char* name) {
        std::ofstream(folder / name) << name << "\n";
        test::git(folder, {"add", "--", name});
        test::git(folder, {"commit", "--quiet", "-m", name});
        // rev-parse ends its output with a newline; keeping 40 characters leaves the bare id.
        return test::git(folder, {"rev-parse", "HEAD"}).substr(0, 40);
    };
    const std::string base = commit("base");
    const std::string one = commit("one");
    const std::string two = commit("two");
    const auto session = open_session(folder);
    ASSERT_TRUE(session);
    // Both items are rewords, so the helper has work to do at each step, and the swapped order
    // forces real rewriting. The log below lists the newest first, so "one reworded" leads.
    const auto done = session->start_interactive_rebase(
        {base, {{two, reword, "two reworded"}, {one, reword, "one reworded"}}});
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::git(folder, {"log", "--format=%s", "-2"}), "one reworded\ntwo reworded\n");
    // A stray command could have run in any directory below the parent, .git included, so the
    // whole tree is searched. The prefix covers both file names.
    for (const auto& entry : fs::recursive_directory_iterator(parent.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("PWNED")) << entry.path();
    }
}

}  // namespace
}  // namespace corvane::core::repository
