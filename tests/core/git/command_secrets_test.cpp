#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/command.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

// Secret settings written and read through the runner: neither the log nor an error text may
// show a value, in any of the forms git prints settings in.

namespace corvane::core::command {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view API_KEY = "X-Api-Key: k3y-s3cret";
constexpr std::string_view HELPER = "!f() { echo username=ann; echo password=hunter2; }; f";
const std::vector<std::string> SECRETS = {"k3y-s3cret", "hunter2", "0ther-s3cret"};

void expect_no_secret(std::string_view text) {
    for (const auto& secret : SECRETS) {
        EXPECT_EQ(text.find(secret), std::string_view::npos) << text;
    }
}

struct Row {
    const char* name;
    std::vector<std::string> arguments;
    // A text the masked log must still show, so that the test sees the setting was printed.
    std::string shown;
};

TEST(CommandLogSecrets, SecretSettingsAreMaskedInEveryForm) {
    test::TempRepo repo;
    test::TempDir home;
    const fs::path file = home / "extra.config";
    const std::string helper_key = "credential.https://example.com.helper";
    const std::vector<Row> writes = {
        {"blank form", {"config", "http.extraHeader", std::string(API_KEY)}, "http.extraHeader"},
        {"add", {"config", "--add", "http.extraHeader", "X-Api-Key: 0ther-s3cret"}, "--add"},
        {"replace all with a value pattern",
         {"config", "--replace-all", helper_key, std::string(HELPER), "hunter2"},
         helper_key},
        {"global", {"config", "--global", "credential.helper", std::string(HELPER)}, "--global"},
        {"file",
         {"config", "--file", file.string(), "http.extraheader", std::string(API_KEY)},
         file.string()},
        {"pair after -c",
         {"-c", "http.extraHeader=" + std::string(API_KEY), "config", "--get", "core.bare"},
         "http.extraHeader=***"},
    };
    const std::vector<Row> reads = {
        {"list", {"config", "--list"}, "http.extraheader=***"},
        {"list with origins", {"config", "--show-origin", "--list"}, "http.extraheader=***"},
        {"get-regexp", {"config", "--get-regexp", "extraheader|helper"}, "http.extraheader ***"},
        {"get-all", {"config", "--get-all", "http.extraHeader"}, "***"},
        {"get of a helper", {"config", "--get", helper_key}, "***"},
        {"null list with origins",
         {"config", "--null", "--list", "--show-origin"},
         "http.extraheader\n***"},
        {"file", {"config", "--file", file.string(), "--list"}, "http.extraheader=***"},
    };
    auto runner = GitCommandRunner::default_runner();
    const EnvironmentPairs environment = {{"HOME", home.path().string()}};
    for (const auto& rows : {writes, reads}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            auto result = runner.run_with_environment(repo.path(), row.arguments, std::nullopt,
                                                      false, {0}, environment);
            ASSERT_TRUE(result.has_value()) << result.error().message();
            const auto entry = runner.log()->snapshot_entries().front();
            expect_no_secret(entry.display_command);
            expect_no_secret(entry.stdout_text);
            expect_no_secret(entry.stderr_text);
            EXPECT_NE((entry.display_command + entry.stdout_text).find(row.shown),
                      std::string::npos)
                << entry.display_command << "\n"
                << entry.stdout_text;
        }
    }
    // The values really are there, for git.
    EXPECT_NE(repo.git({"config", "--get-all", "http.extraheader"}).find("k3y-s3cret"),
              std::string::npos);
}

TEST(CommandLogSecrets, ErrorTextsMaskSecrets) {
    test::TempRepo repo;
    repo.git({"config", "http.extraHeader", std::string(API_KEY)});
    auto runner = GitCommandRunner::default_runner();
    // With GIT_TRACE git repeats its command line, value included, on its standard error.
    auto traced = runner.run_with_environment(
        repo.path(), {"config", "--add", "http.extraHeader", "X-Api-Key: 0ther-s3cret"},
        std::nullopt, false, {1}, {{"GIT_TRACE", "1"}});
    ASSERT_FALSE(traced.has_value());
    const auto* failed = std::get_if<GitCoreError::CommandFailed>(&traced.error().value());
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->message.find("trace: built-in: git config --add http.extraHeader"),
              std::string::npos)
        << failed->message;
    expect_no_secret(failed->command);
    expect_no_secret(failed->message);
    expect_no_secret(runner.log()->snapshot_entries().front().stderr_text);

    // An exit the caller does not accept, with nothing on standard error: the output becomes
    // the message.
    auto refused = runner.run(repo.path(), {"config", "--get-all", "http.extraHeader"},
                              std::nullopt, true, {1});
    ASSERT_FALSE(refused.has_value());
    failed = std::get_if<GitCoreError::CommandFailed>(&refused.error().value());
    ASSERT_NE(failed, nullptr);
    expect_no_secret(failed->command);
    expect_no_secret(failed->message);
    EXPECT_NE(failed->message.find("***"), std::string::npos) << failed->message;
    expect_no_secret(runner.log()->snapshot_entries().front().stdout_text);
}

}  // namespace
}  // namespace corvane::core::command
