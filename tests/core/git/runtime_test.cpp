#include "git/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::runtime {
namespace {

using test::TempDir;

// The version queries of `executable` in a session's log, newest first as the log lists them.
std::vector<command_log::StoredGitCommandLogEntry> version_queries(
    const repository::Repository& session, const std::string& executable) {
    std::vector<command_log::StoredGitCommandLogEntry> found;
    for (command_log::StoredGitCommandLogEntry& entry : session.command_log()) {
        if (entry.display_command.starts_with(executable) &&
            entry.display_command.ends_with(" --version")) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

TEST(GitRuntime, ParsesVersionTriplets) {
    struct Row {
        std::string text;
        std::optional<VersionTriplet> triplet;
    };
    const std::vector<Row> rows = {
        {"2.39.3 (Apple Git-146)", VersionTriplet{2, 39, 3}},
        {"2.23", VersionTriplet{2, 23, 0}},
        {"3.0.0", VersionTriplet{3, 0, 0}},
        {"02.023", VersionTriplet{2, 23, 0}},
        {"2.45.0.rc1", VersionTriplet{2, 45, 0}},
        {"4294967295.1", VersionTriplet{4294967295u, 1, 0}},
        {"2.x", std::nullopt},
        {"2", std::nullopt},
        {"2.45.rc1", std::nullopt},
        {"4294967296.1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto parsed = parse_version_triplet(row.text);
        if (row.triplet) {
            ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
            EXPECT_EQ(*parsed, *row.triplet);
        } else {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error().message(),
                      "Invalid in-progress operation: Git returned an unsupported version "
                      "string: " +
                          row.text);
        }
    }
}

TEST(GitRuntime, ReportsTheVersionAndWhetherItIsSupported) {
    struct Row {
        std::string output;
        std::string version;
        bool compatible;
    };
    const std::vector<Row> rows = {
        {"git version 2.39.3 (Apple Git-146)\n", "2.39.3 (Apple Git-146)", true},
        {"git version 2.36.0\n", "2.36.0", true},
        {"git version 2.35.9\n", "2.35.9", false},
        {"git version 2.23.0\n", "2.23.0", false},
        {"  2.40.1  \n", "2.40.1", true},
        {"git version 3.0.0\n", "3.0.0", true},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.output);
        test::write_file(dir / "output", row.output);
        auto script = test::write_script(dir, "git", "cat '" + (dir / "output").string() + "'\n");
        auto info = git_runtime_info_at(script.string());
        ASSERT_TRUE(info.has_value()) << info.error().message();
        EXPECT_EQ(info->executable, std::filesystem::canonical(script).string());
        EXPECT_EQ(info->version, row.version);
        EXPECT_EQ(info->minimum_version, "2.36.0");
        EXPECT_EQ(info->is_compatible, row.compatible);
    }
    test::write_file(dir / "output", "git version 2.x\n");
    auto unparsable = git_runtime_info_at((dir / "git").string());
    ASSERT_FALSE(unparsable.has_value());
    EXPECT_EQ(unparsable.error(), GitCoreError(GitCoreError::InvalidOperation{
                                      "Git returned an unsupported version string: 2.x"}));
}

TEST(GitRuntime, TheRealGit) {
    auto info = git_runtime_info();
    ASSERT_TRUE(info.has_value()) << info.error().message();
    const std::string expected = test::git(std::filesystem::current_path(), {"--version"});
    EXPECT_EQ("git version " + info->version + "\n", expected);
    EXPECT_TRUE(std::filesystem::path(info->executable).is_absolute());
    EXPECT_TRUE(info->is_compatible);

    auto relative = git_runtime_info_at("git");
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(relative.error(),
              GitCoreError(GitCoreError::InvalidOperation{"Git executable path must be absolute"}));
}

// A runtime check belongs to no session. The session that opens first lists the checks made
// before among its own runs, in the order they started, and those made while it is open; a
// session opened beside it lists none. Once it is gone, the next session to open lists the
// checks made meanwhile.
TEST(GitRuntime, ChecksAreListedByTheFirstSessionThatOpens) {
    TempDir dir;
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "one");
    const std::string git =
        std::filesystem::canonical(test::write_script(dir, "git", "exec git \"$@\"\n")).string();
    const auto open = [&] {
        auto session = repository::Repository::open_with_runner(repo.path(), test::runner_for(git));
        if (!session) {
            throw std::runtime_error(session.error().message());
        }
        return std::move(*session);
    };

    // Checks the process made before this test wait for the next session to open: one that opens
    // and goes takes them, so that the first session below lists only this test's check.
    open().reset();
    ASSERT_TRUE(git_runtime_info_at(git).has_value());
    std::shared_ptr<repository::Repository> first = open();
    // The check, which answers the open's own version query of this git as well. The session
    // numbers its own runs as they end, and the open's runs may overlap, so only the check, made
    // before the session existed, is known to come first.
    std::vector<command_log::StoredGitCommandLogEntry> entries = first->command_log();
    EXPECT_EQ(version_queries(*first, git).size(), 1u);
    for (std::size_t index = 1; index < entries.size(); ++index) {
        EXPECT_EQ(entries[index - 1].id, entries[index].id + 1);
    }
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().id, 1u);
    EXPECT_TRUE(entries.back().display_command.starts_with(git) &&
                entries.back().display_command.ends_with(" --version"))
        << entries.back().display_command;
    for (const command_log::StoredGitCommandLogEntry& entry : entries) {
        EXPECT_LE(entries.back().started_at_milliseconds, entry.started_at_milliseconds);
    }

    ASSERT_TRUE(git_runtime_info_at(git).has_value());
    EXPECT_EQ(version_queries(*first, git).size(), 2u);
    EXPECT_GT(first->command_log_revision(), 0u);
    std::shared_ptr<repository::Repository> beside = open();
    ASSERT_TRUE(git_runtime_info_at(git).has_value());
    EXPECT_EQ(version_queries(*first, git).size(), 3u);
    EXPECT_TRUE(version_queries(*beside, git).empty());

    first.reset();
    ASSERT_TRUE(git_runtime_info_at(git).has_value());
    EXPECT_TRUE(version_queries(*beside, git).empty());
    std::shared_ptr<repository::Repository> next = open();
    EXPECT_EQ(version_queries(*next, git).size(), 1u);
}

}  // namespace
}  // namespace corvane::core::runtime
