#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "git/command.h"
#include "git/command_stream.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::command {
namespace {

namespace fs = std::filesystem;
using test::ChildView;
using test::DUMP_SCRIPT;
using test::parse_view;
using test::TempDir;
using test::write_script;

constexpr std::string_view RELATIVE = "Git executable path must be absolute";
constexpr std::string_view NOT_EXECUTABLE = "Git executable path is not an executable file";
constexpr std::string_view XCRUN =
    "macOS /usr/bin/git uses xcrun and cannot run inside App Sandbox. Select Command Line Tools "
    "Git or Xcode Git after installing them separately.";

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        apply(value);
    }
    ~ScopedEnv() { apply(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

std::string error_detail(const GitCoreError& error) {
    if (auto invalid = error.get_if<GitCoreError::InvalidOperation>()) {
        return invalid->detail;
    }
    return error.is<GitCoreError::Io>() ? "io" : error.message();
}

struct ResolutionRow {
    std::string name;
    PlatformProfile profile;
    fs::path path;
    // The resolved path, or the refusal's text ("io" for an I/O error).
    std::optional<fs::path> resolved;
    std::string refusal;
};

void check_rows(const std::vector<ResolutionRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = resolve_git_executable(row.profile, row.path);
        if (row.resolved) {
            ASSERT_TRUE(result.has_value()) << result.error().message();
            EXPECT_EQ(*result, *row.resolved);
        } else {
            ASSERT_FALSE(result.has_value()) << *result;
            EXPECT_EQ(error_detail(result.error()), row.refusal);
        }
    }
}

TEST(GitExecutable, LinuxResolution) {
    TempDir dir;
    auto script = write_script(dir, "real-git", "exit 0\n");
    test::write_file(dir / "plain", "not a program");
    fs::create_directory(dir / "folder");
    fs::create_symlink(script, dir / "linked-git");
    const fs::path canonical_script = fs::canonical(script);
    const PlatformProfile linux_profile{Platform::gnu_linux, "/"};
    std::vector<ResolutionRow> rows = {
        {"relative path", linux_profile, "git", std::nullopt, std::string(RELATIVE)},
        {"not executable", linux_profile, dir / "plain", std::nullopt, std::string(NOT_EXECUTABLE)},
        {"a folder", linux_profile, dir / "folder", std::nullopt, std::string(NOT_EXECUTABLE)},
        {"missing file", linux_profile, dir / "missing", std::nullopt, "io"},
        {"symbolic link", linux_profile, dir / "linked-git", canonical_script, ""},
        {"script", linux_profile, script, canonical_script, ""},
    };
    if (fs::is_regular_file("/usr/bin/git") && !fs::is_symlink("/usr/bin/git")) {
        rows.push_back({"the system git", linux_profile, "/usr/bin/git", "/usr/bin/git", ""});
    }
    check_rows(rows);
    EXPECT_EQ(resolve_git_executable(fs::path("git")).error(),
              GitCoreError(GitCoreError::InvalidOperation{std::string(RELATIVE)}));
}

TEST(GitExecutable, MacosResolution) {
    TempDir root;
    const PlatformProfile macos{Platform::macos, root.path()};
    const fs::path tools_git = root / "Library/Developer/CommandLineTools/usr/bin/git";
    const fs::path xcode_git = root / "Applications/Xcode.app/Contents/Developer/usr/bin/git";
    const fs::path xcode_link = root / "Applications/Xcode.app/Contents/Developer/usr/bin/git-link";
    fs::create_directories(root / "usr/bin");
    auto usr_git = write_script(root, "usr/bin/git", "exit 0\n");
    auto brew_git = write_script(root, "opt/homebrew/Cellar/git/bin/git", "exit 0\n");
    fs::create_directories(root / "opt/homebrew/bin");
    fs::create_symlink(brew_git, root / "opt/homebrew/bin/git");

    // Only Xcode's git is installed.
    fs::create_directories(xcode_git.parent_path());
    write_script(root, "Applications/Xcode.app/Contents/Developer/usr/bin/git", "exit 0\n");
    fs::create_symlink(xcode_git, xcode_link);
    check_rows({
        {"relative path", macos, "git", std::nullopt, std::string(RELATIVE)},
        {"tools git missing, Xcode git present", macos, tools_git, xcode_git, ""},
        {"the xcrun shim", macos, usr_git, std::nullopt, std::string(XCRUN)},
        {"missing file under /usr/bin", macos, root / "usr/bin/git-missing", std::nullopt, "io"},
        {"inside the developer folder, kept as given", macos, xcode_link, xcode_link, ""},
        {"package manager link", macos, root / "opt/homebrew/bin/git", fs::canonical(brew_git), ""},
    });

    // Neither is installed.
    fs::remove(xcode_link);
    fs::remove(xcode_git);
    check_rows({{"no developer git at all", macos, tools_git, std::nullopt, "io"}});

    // The Command Line Tools git is installed.
    fs::create_directories(tools_git.parent_path());
    write_script(root, "Library/Developer/CommandLineTools/usr/bin/git", "exit 0\n");
    check_rows({{"tools git present", macos, tools_git, tools_git, ""}});

    EXPECT_EQ(default_git_executable(macos), tools_git);
}

TEST(GitExecutable, DefaultIsTheFirstGitOnPath) {
    TempDir dir;
    auto script = write_script(dir, "tools/real-git", "exit 0\n");
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "empty");
    fs::create_symlink(script, dir / "bin/git");
    const PlatformProfile linux_profile{Platform::gnu_linux, "/"};
    {
        // A relative entry is skipped even when it would find a git.
        ScopedEnv path("PATH", "bin:" + (dir / "empty").string() + ":" + (dir / "bin").string());
        EXPECT_EQ(default_git_executable(linux_profile), fs::canonical(script));
        EXPECT_EQ(GitCommandRunner::default_runner().executable(), fs::canonical(script));
    }
    {
        ScopedEnv path("PATH", (dir / "empty").string());
        EXPECT_EQ(default_git_executable(linux_profile), fs::path("/usr/bin/git"));
    }
}

TEST(GitCommandRunner, TimeoutClasses) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "exit 0\n"));
    struct Row {
        std::vector<std::string> arguments;
        bool read_only;
        std::optional<Duration> timeout;
    };
    const std::vector<Row> rows = {
        {{"status"}, true, std::chrono::seconds(120)},
        {{"-c", "core.quotePath=false", "status"}, true, std::chrono::seconds(120)},
        {{"for-each-ref"}, true, std::chrono::seconds(120)},
        {{"show-ref"}, true, std::chrono::seconds(120)},
        {{"rev-parse", "HEAD"}, true, std::chrono::seconds(10)},
        {{"config", "--get", "x.y"}, true, std::chrono::seconds(10)},
        {{"symbolic-ref", "HEAD"}, true, std::chrono::seconds(10)},
        {{"check-ref-format", "x"}, true, std::chrono::seconds(10)},
        {{"log"}, true, std::chrono::seconds(30)},
        {{"--version"}, true, std::chrono::seconds(30)},
        {{"Status"}, true, std::chrono::seconds(30)},
        {{"status"}, false, std::nullopt},
        {{"rev-parse"}, false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.back());
        EXPECT_EQ(runner.timeout_for(row.arguments, row.read_only), row.timeout);
    }
}

TEST(GitCommandRunner, EffectiveArguments) {
    const std::vector<std::string> args{"log", "-1"};
    using V = std::vector<std::string>;
    // No run starts a file-system monitor program, sandboxed or not, read-only or not.
    EXPECT_EQ(GitCommandRunner::effective_arguments(args, true),
              (V{"--no-optional-locks", "-c", "core.fsmonitor=false", "log", "-1"}));
    EXPECT_EQ(GitCommandRunner::effective_arguments(args, false),
              (V{"-c", "core.fsmonitor=false", "log", "-1"}));
}

TEST(GitCommandRunner, SandboxIsTheContainerVariable) {
    {
        ScopedEnv sandbox("APP_SANDBOX_CONTAINER_ID", "");
        EXPECT_TRUE(is_running_in_app_sandbox());
    }
    ScopedEnv sandbox("APP_SANDBOX_CONTAINER_ID", std::nullopt);
    EXPECT_FALSE(is_running_in_app_sandbox());
}

TEST(GitCommandRunner, ChildEnvironmentAndCommandLine) {
    TempDir dir;
    auto script = write_script(dir, "git", DUMP_SCRIPT);
    ScopedEnv git_dir("GIT_DIR", "/inherited/git-dir");
    ScopedEnv index("GIT_INDEX_FILE", "/inherited/index");
    ScopedEnv locks("GIT_OPTIONAL_LOCKS", "inherited");
    ScopedEnv glob("GIT_GLOB_PATHSPECS", "1");
    ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    ScopedEnv config("GIT_CONFIG", "/inherited/config");
    ScopedEnv parameters("GIT_CONFIG_PARAMETERS", "'core.hookspath'='/inherited/hooks'");
    ScopedEnv count("GIT_CONFIG_COUNT", "1");
    ScopedEnv key("GIT_CONFIG_KEY_0", "core.fsmonitor");
    ScopedEnv value("GIT_CONFIG_VALUE_0", "/inherited/monitor");
    ScopedEnv global("GIT_CONFIG_GLOBAL", "/inherited/global");
    ScopedEnv term("TERM", "xterm-256color");

    struct Row {
        std::string name;
        bool sandboxed;
        bool isolated;
        bool read_only;
        EnvironmentPairs extra;
        std::vector<std::string> arguments;
        std::map<std::string, std::optional<std::string>> expected;
    };
    const std::vector<Row> rows = {
        {"read-only",
         false,
         false,
         true,
         {},
         {"--no-pager", "--no-optional-locks", "-c", "core.fsmonitor=false", "log"},
         {{"LC_ALL", "C"},
          {"LANG", "C"},
          {"GIT_PAGER", "cat"},
          {"PAGER", "cat"},
          {"TERM", "dumb"},
          {"GIT_TERMINAL_PROMPT", "0"},
          {"GIT_LITERAL_PATHSPECS", "1"},
          {"GIT_GLOB_PATHSPECS", std::nullopt},
          {"GIT_OPTIONAL_LOCKS", "0"},
          {"GIT_DIR", "/inherited/git-dir"},
          {"GIT_INDEX_FILE", "/inherited/index"},
          {"GIT_TRACE2_EVENT", "3"},
          {"GIT_CONFIG", std::nullopt},
          {"GIT_CONFIG_PARAMETERS", std::nullopt},
          {"GIT_CONFIG_COUNT", std::nullopt},
          {"GIT_CONFIG_KEY_0", std::nullopt},
          {"GIT_CONFIG_VALUE_0", std::nullopt},
          {"GIT_CONFIG_GLOBAL", "/inherited/global"}}},
        {"mutating",
         false,
         false,
         false,
         {},
         {"--no-pager", "-c", "core.fsmonitor=false", "log"},
         {{"LC_ALL", "C"},
          {"TERM", "dumb"},
          {"GIT_TERMINAL_PROMPT", "0"},
          {"GIT_LITERAL_PATHSPECS", "1"},
          {"GIT_OPTIONAL_LOCKS", "inherited"},
          {"GIT_TRACE2_EVENT", std::nullopt}}},
        {"sandboxed read-only",
         true,
         false,
         true,
         {},
         {"--no-pager", "--no-optional-locks", "-c", "core.fsmonitor=false", "log"},
         {{"GIT_OPTIONAL_LOCKS", "0"}}},
        {"sandboxed mutating",
         true,
         false,
         false,
         {},
         {"--no-pager", "-c", "core.fsmonitor=false", "log"},
         {{"GIT_OPTIONAL_LOCKS", "inherited"}}},
        {"isolated",
         false,
         true,
         false,
         {},
         {"--no-pager", "-c", "core.fsmonitor=false", "log"},
         {{"GIT_DIR", std::nullopt}, {"GIT_INDEX_FILE", std::nullopt}}},
        {"isolated with an explicit index",
         false,
         true,
         false,
         {{"GIT_INDEX_FILE", "/private/index"}},
         {"--no-pager", "-c", "core.fsmonitor=false", "log"},
         {{"GIT_DIR", std::nullopt}, {"GIT_INDEX_FILE", "/private/index"}}},
        {"extra pairs win",
         false,
         false,
         true,
         {{"GIT_LITERAL_PATHSPECS", "0"}, {"LANG", "C.UTF-8"}, {"GIT_OPTIONAL_LOCKS", "1"}},
         {"--no-pager", "--no-optional-locks", "-c", "core.fsmonitor=false", "log"},
         {{"GIT_LITERAL_PATHSPECS", "0"}, {"LANG", "C.UTF-8"}, {"GIT_OPTIONAL_LOCKS", "1"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnv sandbox("APP_SANDBOX_CONTAINER_ID",
                          row.sandboxed ? std::optional<std::string>("corvane") : std::nullopt);
        auto runner = test::runner_for(script);
        if (row.isolated) {
            runner = runner.isolated();
        }
        auto result =
            runner.run_with_environment(command::Initiator::automatic, dir.path(), {"log"},
                                        std::nullopt, row.read_only, {0}, row.extra);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        ChildView view = parse_view(result->stdout_bytes);
        EXPECT_EQ(view.arguments, row.arguments);
        for (const auto& [name, expected] : row.expected) {
            EXPECT_EQ(view.env(name), expected) << name;
        }
        // A session of its own: no controlling terminal, and a group a stop can signal.
        EXPECT_EQ(view.session, view.pid);
        EXPECT_EQ(view.group, view.pid);
        EXPECT_EQ(view.terminal, 0);
    }
}

// Git's output goes to pipes, whatever terminal the program was started from: every way the
// core starts git tells it of a terminal without escape sequences.
TEST(GitCommandRunner, EveryWayOfRunningGitNamesADumbTerminal) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", DUMP_SCRIPT));
    ScopedEnv term("TERM", "xterm-256color");
    const auto captured =
        runner.run(command::Initiator::automatic, dir.path(), {"log"}, std::nullopt, true, {0});
    ASSERT_TRUE(captured.has_value()) << captured.error().message();
    const auto written = runner.run(command::Initiator::user_action, dir.path(), {"commit"},
                                    std::nullopt, false, {0});
    ASSERT_TRUE(written.has_value()) << written.error().message();
    std::string streamed;
    {
        auto stream = runner.stream(command::Initiator::automatic, dir.path(), {"log"}, {0});
        ASSERT_TRUE(stream.has_value()) << stream.error().message();
        auto guard = stream->timeout_guard();
        while (true) {
            auto read = stream->read_record('\0', streamed, 1048576);
            ASSERT_TRUE(read.has_value()) << read.error().message();
            if (*read == 0) {
                break;
            }
        }
    }
    const auto observed = runner.run_observed_configured(
        command::Initiator::user_action, dir.path(), {"fetch", "origin"}, std::nullopt, {0}, {},
        [](const auto&) {}, [](std::string_view) {});
    ASSERT_TRUE(observed.has_value()) << observed.error().message();
    const std::vector<std::pair<std::string, std::string>> outputs = {
        {"captured read", captured->stdout_bytes},
        {"captured write", written->stdout_bytes},
        {"stream", streamed},
        {"observed run", observed->stdout_bytes}};
    for (const auto& [name, output] : outputs) {
        SCOPED_TRACE(name);
        const ChildView view = parse_view(output);
        EXPECT_EQ(view.env("TERM"), "dumb");
    }
}

TEST(GitCommandRunner, PathspecMagicOnlyWithoutLiteralPathspecs) {
    test::TempRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.md", "b\n");
    repo.write("*.txt", "star\n");
    repo.commit_all("files");
    auto runner = GitCommandRunner::default_runner();
    auto listed = [&](bool literal, std::string pathspec) {
        auto result = literal ? runner.run(command::Initiator::automatic, repo.path(),
                                           {"ls-files", "--", pathspec}, std::nullopt, true, {0})
                              : runner.run_without_literal_pathspecs(
                                    command::Initiator::automatic, repo.path(),
                                    {"ls-files", "--", pathspec}, std::nullopt, true, {0});
        EXPECT_TRUE(result.has_value());
        return result ? result->stdout_bytes : std::string();
    };
    EXPECT_EQ(listed(true, "*.txt"), "*.txt\n");
    EXPECT_EQ(listed(false, "*.txt"), "*.txt\na.txt\n");
    EXPECT_EQ(listed(false, ":(exclude)*.txt"), "b.md\n");
    EXPECT_EQ(listed(false, literal_pathspec("*.txt")), "*.txt\n");
}

TEST(GitCommandRunner, IsolatedCopySharesPermitsButNotTheLog) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "exit 0\n"));
    auto copy = runner.isolated();
    EXPECT_EQ(copy.read_limiter(), runner.read_limiter());
    EXPECT_NE(copy.log(), runner.log());
    EXPECT_EQ(copy.executable(), runner.executable());
    ASSERT_TRUE(
        copy.run(command::Initiator::automatic, dir.path(), {"log"}, std::nullopt, true, {0}));
    EXPECT_TRUE(runner.log()->snapshot_entries().empty());
    EXPECT_EQ(copy.log()->snapshot_entries().size(), 1u);
}

}  // namespace
}  // namespace corvane::core::command
