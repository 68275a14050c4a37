#include "history/reflog.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core::reflog {
namespace {

using namespace std::string_literals;

const std::string oid_a(40, 'a');
const std::string oid_b = std::string(63, 'B') + "0";

GitCoreError history_error(std::string text) {
    return GitCoreError::InvalidHistory{std::move(text)};
}

TEST(ReflogParse, ReadsRecordsWithOrWithoutTheFinalNul) {
    const std::string body = oid_a + "\0HEAD@{1700000000 +0100}\0commit: one\0"s + oid_b +
                             "\0refs/heads/main@{  -5 +0000}\0\xff subject"s;
    const std::vector<ReflogEntry> expected = {
        {oid_a, "HEAD@{1700000000 +0100}", "commit: one", 1700000000},
        {oid_b, "refs/heads/main@{  -5 +0000}", "\xEF\xBF\xBD subject", -5},
    };
    EXPECT_EQ(parse_reflog(body), expected);
    EXPECT_EQ(parse_reflog(body + '\0'), expected);
    EXPECT_EQ(parse_reflog(""), std::vector<ReflogEntry>{});
}

TEST(ReflogParse, EmptySubjectIsAFieldOfItsOwn) {
    const std::string output = oid_a + "\0HEAD@{7 +0000}\0\0"s + oid_b + "\0HEAD@{8 +0000}\0x\0"s;
    const std::vector<ReflogEntry> expected = {
        {oid_a, "HEAD@{7 +0000}", "", 7},
        {oid_b, "HEAD@{8 +0000}", "x", 8},
    };
    EXPECT_EQ(parse_reflog(output), expected);
    EXPECT_EQ(parse_reflog(oid_a + "\0\0s"s).error(),
              history_error("reflog is missing its event date"));
}

TEST(ReflogParse, RefusesMalformedRecords) {
    struct Row {
        const char* name;
        std::string output;
        std::string message;
    };
    const std::string incomplete = "reflog output contains an incomplete record";
    const std::string missing = "reflog is missing its event date";
    const std::string invalid_time = "reflog contains an invalid timestamp";
    const std::vector<Row> rows = {
        {"a stray fourth field", oid_a + "\0H@{1 +0}\0s\0x"s, incomplete},
        {"two final NULs", oid_a + "\0H@{1 +0}\0s\0\0"s, incomplete},
        {"five fields", oid_a + "\0H@{1}\0s\0a\0b"s, incomplete},
        {"object id not UTF-8", "\xff" + oid_a.substr(1) + "\0H@{1}\0s"s,
         "reflog object ID is not UTF-8"},
        {"short object id", oid_a.substr(1) + "\0H@{1}\0s"s,
         "reflog contains an invalid object ID"},
        {"no date", oid_a + "\0HEAD\0s"s, missing},
        {"nothing after the brace", oid_a + "\0HEAD@{\0s"s, missing},
        {"no closing brace last", oid_a + "\0HEAD@{1 +0000} \0s"s, missing},
        {"empty date", oid_a + "\0HEAD@{ }\0s"s, missing},
        {"plus alone", oid_a + "\0HEAD@{+ +0}\0s"s, invalid_time},
        {"minus alone", oid_a + "\0HEAD@{-}\0s"s, invalid_time},
        {"beyond 64 bits", oid_a + "\0HEAD@{9223372036854775808}\0s"s, invalid_time},
        {"letters", oid_a + "\0HEAD@{12a}\0s"s, invalid_time},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse_reflog(row.output).error(), history_error(row.message)) << row.name;
    }
    const std::array<std::string_view, 3> plus = {oid_a, "H@{+5 +0}", ""};
    EXPECT_EQ(parse_reflog_record(plus)->timestamp, 5);
}

std::vector<ReflogEntry> git_reflog(const test::TempRepo& repo,
                                    const std::vector<std::string>& which) {
    std::vector<std::string> arguments = {"reflog", "show", "--date=raw", "--format=%H %gs%n%gD"};
    arguments.insert(arguments.end(), which.begin(), which.end());
    const std::vector<std::string> lines = test::lines_of(repo.git(arguments));
    std::vector<ReflogEntry> entries;
    for (std::size_t index = 0; index + 1 < lines.size(); index += 2) {
        const std::string& selector = lines[index + 1];
        const std::size_t open = selector.rfind("@{");
        entries.push_back({lines[index].substr(0, 40), selector, lines[index].substr(41),
                           std::stoll(selector.substr(open + 2))});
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
    EXPECT_EQ(head->size(), 5u);
    auto limited = session->reflog_entries(2, false);
    ASSERT_TRUE(limited) << limited.error();
    EXPECT_EQ(*limited, std::vector<ReflogEntry>(head->begin(), head->begin() + 2));

    auto all = session->reflog_entries(500, true);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(*all, git_reflog(repo, {"--exclude=refs/corvane/*", "--all", "--single-worktree"}));
    for (const ReflogEntry& entry : *all) {
        EXPECT_FALSE(entry.selector.starts_with("refs/corvane/")) << entry.selector;
    }
    EXPECT_GT(all->size(), head->size());
}

TEST(RepositoryReflog, UnbornHeadHasNoEntriesAndLimitsAreChecked) {
    test::TempRepo repo;
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->reflog_entries(1, false), std::vector<ReflogEntry>{});
    const GitCoreError limit = history_error("reflog limit must be between 1 and 500");
    EXPECT_EQ(session->reflog_entries(0, false).error(), limit);
    EXPECT_EQ(session->reflog_entries(501, true).error(), limit);
}

}  // namespace
}  // namespace corvane::core::reflog
