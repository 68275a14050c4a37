#include "history/command_log_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::command_log {
namespace {

TEST(CommandLogListing, MasksSignedAndKeyedQueryValues) {
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"empty", "", ""},
        {"no query", "fatal: no such remote 'origin'\n", "fatal: no such remote 'origin'\n"},
        {"sig and key", "https://h/r?sig=abc&key=k1&keep=1", "https://h/r?sig=***&key=***&keep=1"},
        {"names holding auth or apikey in any case",
         "u?X-Auth=a&oAuth_State=b&MyApiKey=c&monkey=d&keys=e&apikey",
         "u?X-Auth=***&oAuth_State=***&MyApiKey=***&monkey=d&keys=e&apikey"},
        {"quoted in a display command keeps its quote",
         "git ls-remote 'https://h/r?SIG=s&key=a=b#frag' next",
         "git ls-remote 'https://h/r?SIG=***&key=***#frag' next"},
        {"query ends at white space", "a?sig=1 b?key=2\r\nc sig=3\n",
         "a?sig=*** b?key=***\r\nc sig=3\n"},
        {"already masked stays", "u?token=***&sig=***", "u?token=***&sig=***"},
        {"empty pairs and a bare question mark", "u?&&sig=&? x", "u?&&sig=***&? x"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(redact_listing_text(row.input), row.expected) << row.name;
    }
}

TEST(CommandLogListing, CopiesEveryFieldAndListsOldestFirst) {
    GitCommandLog log;
    EXPECT_TRUE(listing(log.snapshot_entries()).empty());
    for (int run = 0; run < 205; ++run) {
        GitCommandLogInput input;
        input.source = "test";
        input.display_command = "git --no-pager run " + std::to_string(run);
        input.exit_code = run;
        input.outcome = GitCommandOutcome::succeeded;
        input.stdout_capture.push("out?sig=" + std::to_string(run));
        input.stderr_capture.push("err");
        input.stdout_bytes = 7;
        input.stderr_bytes = 3;
        log.record_entry(std::move(input));
    }
    const std::vector<StoredGitCommandLogEntry> stored = log.snapshot_entries();
    const std::vector<GitCommandLogEntry> entries = listing(stored);
    ASSERT_EQ(entries.size(), 200u);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const GitCommandLogEntry& entry = entries[index];
        const StoredGitCommandLogEntry& source = stored[stored.size() - 1 - index];
        EXPECT_EQ(entry.id, 6 + index);
        EXPECT_EQ(entry.display_command, "git --no-pager run " + std::to_string(5 + index));
        EXPECT_EQ(entry.exit_code, static_cast<int>(5 + index));
        EXPECT_EQ(entry.stdout_text, "out?sig=***");
        EXPECT_EQ(entry.stderr_text, "err");
        EXPECT_EQ(entry.source, source.source);
        EXPECT_EQ(entry.started_at_milliseconds, source.started_at_milliseconds);
        EXPECT_EQ(entry.duration_milliseconds, source.duration_milliseconds);
        EXPECT_EQ(entry.outcome, GitCommandOutcome::succeeded);
        EXPECT_EQ(entry.stdout_bytes, 7u);
        EXPECT_EQ(entry.stderr_bytes, 3u);
    }
}

TEST(CommandLogListing, AFailingRemoteQueryLeavesNoSecretInAnyListing) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "First");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const std::vector<std::string> secrets = {"hunter2",   "t0kenvalue",  "s1gvalue",  "k3yvalue",
                                              "authvalue", "apikeyvalue", "Bearer-xyz"};
    const std::string url =
        "https://alice:hunter2@127.0.0.1:1/repo.git?token=t0kenvalue"
        "&sig=s1gvalue&key=k3yvalue&X-Auth=authvalue&apikey=apikeyvalue";
    const auto run = session->runner().run(
        core::command::Initiator::automatic, repo.path(),
        {"-c", "http.extraHeader=Authorization: Bearer Bearer-xyz", "ls-remote", url}, std::nullopt,
        true, {0});
    ASSERT_FALSE(run);
    const std::vector<GitCommandLogEntry> entries = session->command_log_listing();
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.back().display_command.find("ls-remote"), std::string::npos);
    EXPECT_EQ(entries.back().outcome, GitCommandOutcome::failed);
    EXPECT_NE(entries.back().stderr_text, "");
    for (const GitCommandLogEntry& entry : entries) {
        for (const std::string& secret : secrets) {
            EXPECT_EQ(entry.display_command.find(secret), std::string::npos) << secret;
            EXPECT_EQ(entry.stdout_text.find(secret), std::string::npos) << secret;
            EXPECT_EQ(entry.stderr_text.find(secret), std::string::npos) << secret;
        }
    }
    EXPECT_EQ(listing(session->sensitive_command_log()), session->command_log_listing());
}

}  // namespace
}  // namespace corvane::core::command_log
