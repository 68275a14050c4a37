/*
 * Checks the reflog reader at two levels: the parsing functions on hand-written bytes, and a
 * session's listing against what git prints for a temporary repository. The parser turns
 * NUL-separated object id, selector and subject fields into entries whose time is 0. A second
 * listing of the same entries, with dates in place of numbers, then supplies the times through
 * add_reflog_times: true means they were filled in, false that the listings do not match, and an
 * error that a date is malformed. The repository tests get their expected entries from git_reflog,
 * which joins two git listings in the same way.
 */
#include "history/reflog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core::reflog {
namespace {

using namespace std::string_literals;

// Object ids of both lengths, 40 and 64 digits. The second one has upper-case letters, which the
// parser accepts and hands back unchanged.
const std::string oid_a(40, 'a');
const std::string oid_b = std::string(63, 'B') + "0";

GitCoreError history_error(std::string text) {
    return GitCoreError::InvalidHistory{std::move(text)};
}

TEST(ReflogParse, ReadsRecordsWithOrWithoutTheFinalNul) {
    // The s suffix keeps the embedded NULs; a plain literal would end at its first one. The lone
    // 0xFF byte is not UTF-8 and comes back as U+FFFD, so a bad subject does not cost the entry.
    const std::string body =
        oid_a + "\0HEAD@{0}\0commit: one\0"s + oid_b + "\0refs/heads/main@{1}\0\xff subject"s;
    const std::vector<ReflogEntry> expected = {
        {oid_a, "HEAD@{0}", "commit: one", 0},
        {oid_b, "refs/heads/main@{1}", "\xEF\xBF\xBD subject", 0},
    };
    EXPECT_EQ(parse_reflog(body), expected);
    EXPECT_EQ(parse_reflog(body + '\0'), expected);
    EXPECT_EQ(parse_reflog(""), std::vector<ReflogEntry>{});

    // The times come from the listing of the same entries by date.
    std::vector<ReflogEntry> entries = expected;
    // The selectors differ from the first listing only inside the braces. Leading spaces before
    // the time are skipped, and a negative time, before 1970, is valid.
    const std::string dated = oid_a + "\0HEAD@{1700000000 +0100}\0commit: one\0"s + oid_b +
                              "\0refs/heads/main@{  -5 +0000}\0\xff subject\0"s;
    EXPECT_EQ(add_reflog_times(entries, dated), true);
    EXPECT_EQ(entries[0].timestamp, 1700000000);
    EXPECT_EQ(entries[1].timestamp, -5);
    EXPECT_EQ(entries[0].selector, "HEAD@{0}");
}

TEST(ReflogParse, EmptySubjectIsAFieldOfItsOwn) {
    // Two NULs in a row enclose an empty subject. If empty fields were dropped, the second object
    // id would be read as the subject of the first record.
    const std::string output = oid_a + "\0HEAD@{0}\0\0"s + oid_b + "\0HEAD@{1}\0x\0"s;
    const std::vector<ReflogEntry> expected = {
        {oid_a, "HEAD@{0}", "", 0},
        {oid_b, "HEAD@{1}", "x", 0},
    };
    EXPECT_EQ(parse_reflog(output), expected);
}

TEST(ReflogParse, RefusesMalformedRecords) {
    struct Row {
        const char* name;
        std::string output;
        std::string message;
    };
    const std::string incomplete = "reflog output contains an incomplete record";
    // One final NUL is optional, so "two final NULs" leaves a fourth, empty field, and a field
    // count that is no multiple of three is refused. The id that is not UTF-8 still has 40 bytes,
    // which separates the encoding error from the length error.
    const std::vector<Row> rows = {
        {"a stray fourth field", oid_a + "\0H@{1}\0s\0x"s, incomplete},
        {"two final NULs", oid_a + "\0H@{1}\0s\0\0"s, incomplete},
        {"five fields", oid_a + "\0H@{1}\0s\0a\0b"s, incomplete},
        {"object id not UTF-8", "\xff" + oid_a.substr(1) + "\0H@{1}\0s"s,
         "reflog object ID is not UTF-8"},
        {"short object id", oid_a.substr(1) + "\0H@{1}\0s"s,
         "reflog contains an invalid object ID"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse_reflog(row.output).error(), history_error(row.message)) << row.name;
    }
}

TEST(ReflogParse, RefusesMalformedDatesAndListingsOfOtherEntries) {
    const std::string missing = "reflog is missing its event date";
    const std::string invalid_time = "reflog contains an invalid timestamp";
    const std::vector<ReflogEntry> listed = {{oid_a, "HEAD@{0}", "s", 0}};
    struct Row {
        const char* name;
        std::string selector;
        std::string message;
    };
    // A selector must end in a brace pair with something other than blanks inside, or the date
    // counts as missing. Once there is a date, its first word must be a whole signed 64-bit
    // number: 9223372036854775808 is one more than the largest.
    const std::vector<Row> rows = {
        {"no date", "HEAD", missing},
        {"nothing after the brace", "HEAD@{", missing},
        {"no closing brace last", "HEAD@{1 +0000} ", missing},
        {"empty date", "HEAD@{ }", missing},
        {"plus alone", "HEAD@{+ +0}", invalid_time},
        {"minus alone", "HEAD@{-}", invalid_time},
        {"beyond 64 bits", "HEAD@{9223372036854775808}", invalid_time},
        {"letters", "HEAD@{12a}", invalid_time},
    };
    for (const Row& row : rows) {
        std::vector<ReflogEntry> entries = listed;
        EXPECT_EQ(add_reflog_times(entries, oid_a + "\0"s + row.selector + "\0s"s).error(),
                  history_error(row.message))
            << row.name;
        // A failed call leaves the entries as they were.
        EXPECT_EQ(entries, listed);
    }
    std::vector<ReflogEntry> entries = listed;
    EXPECT_EQ(add_reflog_times(entries, oid_a + "\0HEAD@{+5 +0}\0s"s), true);
    EXPECT_EQ(entries[0].timestamp, 5);

    // A reflog written between the two listings pairs other entries: nothing is taken.
    const std::vector<std::pair<const char*, std::string>> others = {
        {"another entry", oid_b + "\0HEAD@{7 +0000}\0s"s},
        {"another subject", oid_a + "\0HEAD@{7 +0000}\0t"s},
        {"another reference", oid_a + "\0refs/heads/main@{7 +0000}\0s"s},
        {"one more entry", oid_a + "\0HEAD@{7 +0000}\0s\0"s + oid_a + "\0HEAD@{6 +0000}\0s"s},
        {"none", ""},
    };
    for (const auto& [name, dated] : others) {
        std::vector<ReflogEntry> unchanged = listed;
        EXPECT_EQ(add_reflog_times(unchanged, dated), false) << name;
        EXPECT_EQ(unchanged, listed) << name;
    }
}

// What git lists: the selector by number as `git reflog` prints it, the time from the listing
// by date.
std::vector<ReflogEntry> git_reflog(const test::TempRepo& repo,
                                    const std::vector<std::string>& which) {
    // Each entry takes two lines: the 40-digit id, a space and the subject, then the selector. The
    // subject therefore starts at column 41, and an empty one still leaves a line long enough for
    // substr.
    std::vector<std::string> arguments = {"reflog", "show", "--format=%H %gs%n%gD"};
    arguments.insert(arguments.end(), which.begin(), which.end());
    std::vector<std::string> dated_arguments = {"reflog", "show", "--date=unix", "--format=%gD"};
    dated_arguments.insert(dated_arguments.end(), which.begin(), which.end());
    const std::vector<std::string> lines = test::lines_of(repo.git(arguments));
    const std::vector<std::string> dates = test::lines_of(repo.git(dated_arguments));
    std::vector<ReflogEntry> entries;
    for (std::size_t index = 0; index + 1 < lines.size(); index += 2) {
        const std::string& date = dates.at(index / 2);
        entries.push_back({lines[index].substr(0, 40), lines[index + 1], lines[index].substr(41),
                           std::stoll(date.substr(date.rfind("@{") + 2))});
    }
    return entries;
}

TEST(RepositoryReflog, ListsWhatGitListsForHeadAndForAllReferences) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "First");
    repo.create_branch("topic");
    repo.checkout("topic");
    repo.commit_file("b.txt", "2\n", "On topic");
    repo.checkout("main");
    repo.commit_file("c.txt", "3\n", "On main");
    repo.git({"update-ref", "-m", "own", "refs/corvane/undo", "HEAD"});
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);

    auto head = session->reflog_entries(500, false);
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(*head, git_reflog(repo, {"HEAD"}));
    // Three commits and two checkouts moved HEAD; creating the branch did not.
    EXPECT_EQ(head->size(), 5u);
    auto limited = session->reflog_entries(2, false);
    ASSERT_TRUE(limited) << limited.error();
    // The limit keeps the newest entries, which come first.
    EXPECT_EQ(*limited, std::vector<ReflogEntry>(head->begin(), head->begin() + 2));

    auto all = session->reflog_entries(500, true);
    ASSERT_TRUE(all) << all.error();
    // The order of the options matters to git: --exclude applies to the --all that follows it.
    EXPECT_EQ(*all, git_reflog(repo, {"--exclude=refs/corvane/*", "--all", "--single-worktree"}));
    for (const ReflogEntry& entry : *all) {
        EXPECT_FALSE(entry.selector.starts_with("refs/corvane/")) << entry.selector;
    }
    EXPECT_GT(all->size(), head->size());
}

// Three events in one second: with dates git would name all three by that second; each keeps
// its own number, the selector `git reflog` prints, and the second as its time.
TEST(RepositoryReflog, EventsOfOneSecondKeepTheirOwnNumbers) {
    // Must be set before the repository makes its commits, as git takes the reflog time from the
    // committer date.
    const test::ScopedVariable date("GIT_COMMITTER_DATE", "1700000000 +0000");
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "First");
    repo.commit_file("a.txt", "2\n", "Second");
    repo.git({"commit", "--quiet", "--amend", "-m", "Second again"});
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    auto head = session->reflog_entries(10, false);
    ASSERT_TRUE(head) << head.error();
    ASSERT_EQ(head->size(), 3u);
    std::vector<std::string> selectors;
    for (const ReflogEntry& entry : *head) {
        selectors.push_back(entry.selector);
        EXPECT_EQ(entry.timestamp, 1700000000);
    }
    EXPECT_EQ(selectors, (std::vector<std::string>{"HEAD@{0}", "HEAD@{1}", "HEAD@{2}"}));
    EXPECT_EQ(selectors, test::lines_of(repo.git({"reflog", "--format=%gd"})));
    // Each names its own event to git.
    for (std::size_t index = 0; index < head->size(); ++index) {
        // Resolving the selector again proves that the number belongs to this entry, which the
        // equal times could not show.
        EXPECT_EQ(repo.rev_parse((*head)[index].selector), (*head)[index].oid);
    }
    auto all = session->reflog_entries(10, true);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(*all, git_reflog(repo, {"--exclude=refs/corvane/*", "--all", "--single-worktree"}));
    // The branch has its own reflog of the same three events, so its oldest entry is number 2.
    EXPECT_TRUE(std::ranges::any_of(
        *all, [](const ReflogEntry& entry) { return entry.selector == "refs/heads/main@{2}"; }));
}

TEST(RepositoryReflog, UnbornHeadHasNoEntriesAndLimitsAreChecked) {
    test::TempRepo repo;
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    // A repository without commits gives an empty list, not an error. The limits 0 and 501 are
    // still refused there, although nothing could be listed.
    EXPECT_EQ(session->reflog_entries(1, false), std::vector<ReflogEntry>{});
    const GitCoreError limit = history_error("reflog limit must be between 1 and 500");
    EXPECT_EQ(session->reflog_entries(0, false).error(), limit);
    EXPECT_EQ(session->reflog_entries(501, true).error(), limit);
}

}  // namespace
}  // namespace corvane::core::reflog
