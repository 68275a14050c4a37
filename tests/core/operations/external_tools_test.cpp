/*
 * Launches real child processes through a repository session and checks what they received, how
 * their end was reported and which of them ran. The early tests share one pattern: a generated
 * shell script writes its arguments, folder and environment to files in a temporary folder, and
 * the test reads those files back. The middle tests keep a tool open while another thread, or the
 * test itself, cancels it or takes the write lock. The last two set the user's git configuration
 * against the repository's, with commands that would leave a marker file behind if they ran.
 */
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;

// Errors are compared whole, so the text passed here has to match the session's message to the
// letter.
GitCoreError operation_error(std::string text) {
    return GitCoreError::InvalidOperation{std::move(text)};
}

// A stand-in tool that records its arguments, folder and environment, then runs `tail`.
fs::path write_tool(const test::TempDir& dir, const std::string& tail) {
    // The script has the same name on each call, so two tools that must exist at the same time
    // need two folders.
    const fs::path script = dir / "tool.sh";
    // The order of the records matters: env is opened last, so once it exists argv and pwd are
    // complete. Each argument gets its own line, and an empty argument shows up as an empty line
    // instead of vanishing.
    test::write_file(script,
                     "#!/bin/sh\n"
                     "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '" +
                         (dir / "argv").string() + "'\npwd > '" + (dir / "pwd").string() +
                         "'\nenv > '" + (dir / "env").string() + "'\n" + tail + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Compares whole lines, so LANG=en would not match a recorded LANG=en_GB.UTF-8, and a variable
// with a longer name cannot pass for a shorter one.
bool has_line(const fs::path& file, const std::string& line) {
    for (const std::string& each : test::lines_of(test::read_file(file))) {
        if (each == line) {
            return true;
        }
    }
    return false;
}

// Reads the records straight after each launch without polling, which works because a launch of
// the merge tool kind returns after the tool has ended. An editor launch would need a wait here.
TEST(RepositoryExternalTool, RunsTheToolWithPlaceholdersAndTheUsersEnvironment) {
    test::TempRepo repo;
    repo.commit_file("dir/file name.txt", "a\n", "First");
    test::TempDir dir;
    const fs::path tool = write_tool(dir, "exit 0");
    // The tool may be reached through a symbolic link.
    fs::create_symlink(tool, dir / "link-to-tool");
    ::setenv("CORVANE_TOOL_PROBE", "probe value", 1);
    ::setenv("LANG", "en_GB.UTF-8", 1);
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const ExternalToolOptions options{
        .executable = (dir / "link-to-tool").string(),
        .arguments = {"--line", "{line}", "{file}", "", "{repository}", "-x"},
        .path = "dir/file name.txt",
        .line = 0,
        .kind = ExternalToolKind::merge_tool,
    };
    ASSERT_TRUE(session->launch_external_tool(options));
    // The expected paths are built from the session's own root, since that is the spelling the
    // placeholders and the working folder are checked against.
    const std::string root = session->root_path().string();
    EXPECT_EQ(test::read_file(dir / "argv"),
              "--line\n1\n" + root + "/dir/file name.txt\n\n" + root + "\n-x\n");
    EXPECT_EQ(test::read_file(dir / "pwd"), root + "\n");
    EXPECT_TRUE(has_line(dir / "env", "CORVANE_TOOL_PROBE=probe value"));
    EXPECT_TRUE(has_line(dir / "env", "LANG=en_GB.UTF-8"));
    // With this variable git takes paths literally, so a tool that calls git with a file name
    // containing a star or brackets does not match other files.
    EXPECT_TRUE(has_line(dir / "env", "GIT_LITERAL_PATHSPECS=1"));
    // LC_ALL overrides LANG, so a forced C locale in the tool's environment would defeat the
    // user's language checked above.
    EXPECT_FALSE(has_line(dir / "env", "LC_ALL=C"));

    // The copy keeps the merge tool kind, so these launches wait as well. Each one rewrites argv,
    // which therefore holds the latest launch's arguments alone.
    ExternalToolOptions at_line = options;
    at_line.line = 42;
    at_line.arguments = {"{line}", "{file}"};
    ASSERT_TRUE(session->launch_external_tool(at_line));
    EXPECT_EQ(test::read_file(dir / "argv"), "42\n" + root + "/dir/file name.txt\n");
    at_line.line.reset();
    ASSERT_TRUE(session->launch_external_tool(at_line));
    EXPECT_EQ(test::read_file(dir / "argv"), "1\n" + root + "/dir/file name.txt\n");
}

// Each row changes one thing in options that are otherwise valid, so the error can be traced to
// that change. The base tool exits with 2, which means that a bad option let through by mistake
// would surface as the status error and not as the expected refusal.
TEST(RepositoryExternalTool, RefusesBadOptionsAndReportsHowTheToolEnded) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "First");
    test::TempDir dir;
    // The table is built in full before the first launch, so the script that kills itself needs
    // its own folder. In the shared one it would replace the script that exits with 2.
    test::TempDir killed_dir;
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const ExternalToolOptions base{.executable = write_tool(dir, "exit 2").string(),
                                   .arguments = {"{file}"},
                                   .path = "file.txt",
                                   .line = {}};
    // The name appears in the failure message, because the loop would otherwise not tell which row
    // went wrong.
    struct Row {
        const char* name;
        ExternalToolOptions options;
        GitCoreError error;
    };
    // Works on a copy, so no row sees the change made for another.
    auto with = [&](auto change) {
        ExternalToolOptions options = base;
        change(options);
        return options;
    };
    // Puts a file of that name in the repository, so the first row would find something there if
    // relative names were looked up from the repository's root.
    repo.write("relative-tool", "#!/bin/sh\n");
    const std::vector<Row> rows = {
        {"relative executable", with([](auto& o) { o.executable = "relative-tool"; }),
         operation_error("external tool executable does not exist: relative-tool")},
        {"missing executable", with([](auto& o) { o.executable = "/no/such/tool"; }),
         operation_error("external tool executable does not exist: /no/such/tool")},
        {"folder as executable", with([&](auto& o) { o.executable = dir.path().string(); }),
         operation_error("external tool executable does not exist: " + dir.path().string())},
        {"empty path", with([](auto& o) { o.path = ""; }), GitCoreError::InvalidPath{}},
        {"absolute path", with([](auto& o) { o.path = "/etc/passwd"; }),
         GitCoreError::InvalidPath{}},
        {"parent path", with([](auto& o) { o.path = "../file.txt"; }), GitCoreError::InvalidPath{}},
        {"leading dot", with([](auto& o) { o.path = "./file.txt"; }), GitCoreError::InvalidPath{}},
        {"placeholder inside text", with([](auto& o) {
             // A placeholder counts only as a whole argument. The valid {file} beside it keeps the
             // rule about a missing {file} from being what refuses this row.
             o.arguments = {"{file}", "+{line}"};
         }),
         operation_error("unsupported external tool argument placeholder: +{line}")},
        {"unknown placeholder", with([](auto& o) {
             o.arguments = {"{file}", "{path}"};
         }),
         operation_error("unsupported external tool argument placeholder: {path}")},
        {"no file", with([](auto& o) { o.arguments = {"{line}"}; }),
         operation_error("external tool arguments must include {file}")},
        {"exit status 2", base, operation_error("external tool exited with status 2")},
        {"signal",
         with([&](auto& o) { o.executable = write_tool(killed_dir, "kill -9 $$").string(); }),
         operation_error("external tool exited with status -1")},
    };
    // The last row's shell sends itself signal 9 and so has no exit status of its own; the session
    // reports that end as -1.
    for (const Row& row : rows) {
        EXPECT_EQ(session->launch_external_tool(row.options).error(), row.error) << row.name;
    }
}

// The script loops until the release file appears, so a launch that returns while it loops shows
// that editors are not waited for.
TEST(RepositoryExternalTool, AnEditorNeitherBlocksNorHoldsTheWriteLock) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "First");
    test::TempDir dir;
    const fs::path release = dir / "release";
    const fs::path ended = dir / "ended";
    // Bounded, so that the editor ends by itself even if the test never releases it, and it
    // says when it ends, so that the test does not remove its folder under it.
    const ExternalToolOptions editor{
        .executable = write_tool(dir, "n=0\nwhile [ ! -e '" + release.string() +
                                          "' ] && [ $n -lt 12000 ]; do sleep 0.01; n=$((n+1)); "
                                          "done\n: > '" +
                                          ended.string() + "'")
                          .string(),
        .arguments = {"{file}"},
        .path = "file.txt",
        .line = {},
        .kind = ExternalToolKind::editor};
    // The launch below returns at once for an editor. If it waited, it would last for the script's
    // whole bound: 12000 rounds of 0.01 seconds, at least two minutes.
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->launch_external_tool(editor));
    // The env file is the script's last record before its loop, so its existence proves that the
    // editor has started and is waiting.
    EXPECT_TRUE(test::eventually([&] { return fs::exists(dir / "env"); }));
    { const RepositoryWriteGuard guard = session->lock_for_write(); }
    // A running editor is not something the session can cancel, so the answer is false although
    // the process is still there.
    EXPECT_FALSE(session->cancel_external_tool());
    // Creating the file ends the loop. The script then writes its end marker, which also shows
    // that the refused cancel above left it running.
    test::write_file(release, "");
    EXPECT_TRUE(test::eventually([&] { return fs::exists(ended); }));
}

// The launch blocks until the tool ends, so it runs on a second thread while this one cancels it.
TEST(RepositoryExternalTool, AMergeToolCanBeCancelled) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "First");
    test::TempDir dir;
    // With exec the sleep takes the place of the shell, so there is one process to end and no
    // child left behind by it.
    const ExternalToolOptions merge_tool{.executable = write_tool(dir, "exec sleep 600").string(),
                                         .arguments = {"{file}"},
                                         .path = "file.txt",
                                         .line = {}};
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    Result<void> result;
    std::thread waiting([&] { result = session->launch_external_tool(merge_tool); });
    // Polls because the other thread may not have started the tool yet; cancelling returns false
    // until there is one to cancel.
    EXPECT_TRUE(test::eventually([&] { return session->cancel_external_tool(); }));
    // The result is written by the other thread, so it may be read only after the join.
    waiting.join();
    EXPECT_EQ(result.error(), GitCoreError::CommandCancelled{"external tool"});
    // Once the cancelled launch has returned, nothing is registered as running, and a second
    // cancel finds no tool.
    EXPECT_FALSE(session->cancel_external_tool());
}

// Checks two things on one stubborn tool: another thread can take the write lock while it is open,
// and cancelling still ends its whole process group.
TEST(RepositoryExternalTool, AToolThatIgnoresSigtermIsKilledAndNeverHoldsTheWriteLock) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "First");
    test::TempDir dir;
    const fs::path pid_file = dir / "pid";
    // The sleeping child inherits the ignored SIGTERM, so only SIGKILL ends the group.
    const ExternalToolOptions merge_tool{
        .executable =
            write_tool(dir, "trap '' TERM\necho $$ > '" + pid_file.string() + "'\nsleep 1000")
                .string(),
        .arguments = {"{file}"},
        .path = "file.txt",
        .line = {}};
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    Result<void> result;
    std::thread waiting([&] { result = session->launch_external_tool(merge_tool); });
    ASSERT_TRUE(test::eventually([&] { return fs::exists(pid_file); }));
    // The shell creates the file for its redirection before echo writes to it, so existence alone
    // could leave an empty text to parse as a number below.
    ASSERT_TRUE(test::eventually([&] { return !test::read_file(pid_file).empty(); }));
    // While the tool is open the session's edits go on: the write lock is free.
    std::atomic<bool> locked = false;
    // Taking the lock on its own thread turns a held lock into a failed expectation instead of a
    // stuck test. The guard is released when the thread's function ends.
    std::thread editing([&] {
        const RepositoryWriteGuard guard = session->lock_for_write();
        locked = true;
    });
    EXPECT_TRUE(test::eventually([&] { return locked.load(); }));
    // Cancelling comes before both joins: the launch cannot return while the tool sleeps, and if
    // the tool's launch held the lock, the editing thread would be waiting for it too.
    EXPECT_TRUE(session->cancel_external_tool());
    editing.join();
    waiting.join();
    EXPECT_EQ(result.error(), GitCoreError::CommandCancelled{"external tool"});
    // SIGKILL is delivered as the killed process next runs: on a busy machine the sleeping child
    // can still be on its way out when the run returns.
    const pid_t group = std::stoi(test::read_file(pid_file));
    EXPECT_TRUE(test::eventually([&] { return !command::process_group_alive(group); }));
    { const RepositoryWriteGuard guard = session->lock_for_write(); }
}

// Git's difftool starts the tool of the user's own configuration: the tool the repository's
// configuration names, its own command for the user's tool, a diff driver command, a filter and
// a file-system monitor of the repository never run.
TEST(RepositoryExternalTool, GitsDiffToolRunsOnlyTheUsersTool) {
    test::TempDir home;
    test::TempDir markers;
    // Builds a shell command that leaves an empty file of the given name, so listing the marker
    // folder tells which commands ran.
    const auto marker = [&](const std::string& name) {
        return "touch '" + (markers / name).string() + "'";
    };
    test::write_file(home / ".gitconfig",
                     "[user]\n\tname = Test\n\temail = test@example.invalid\n[diff]\n\ttool = "
                     "mine\n[difftool \"mine\"]\n\tcmd = " +
                         marker("user-tool") + "\n");
    // Both variables are set before the repository and the session are created. The second keeps
    // the machine's system-wide git configuration out of the result.
    const test::ScopedVariable user_home("HOME", home.path().c_str());
    const test::ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", "1");
    test::TempRepo repo;
    // Ties the file to a filter and a diff driver whose commands are configured further down,
    // after the commit, so making the commit cannot run them.
    repo.write(".gitattributes", "file.txt filter=hostile diff=hostile\n");
    repo.commit_file("file.txt", "a\n", "First");
    // Without a change in the working tree git would have no difference to show and would start no
    // tool.
    repo.write("file.txt", "b\n");
    const fs::path monitor = markers / "monitor";
    // The script itself lies in the marker folder, so its file name is in the expected list; had
    // it run, there would be a separate fsmonitor entry.
    test::write_file(monitor, "#!/bin/sh\n" + marker("fsmonitor") + "\nexit 1\n");
    fs::permissions(monitor, fs::perms::owner_all);
    // Repository configuration is read after the user's and the last value wins, so plain git
    // would pick the tool theirs, and the repository's command for mine.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"diff.tool", "theirs"},
             {"difftool.theirs.cmd", marker("repository-tool")},
             {"difftool.mine.cmd", marker("repository-command")},
             {"diff.hostile.command", marker("driver-command")},
             {"filter.hostile.clean", "sh -c '" + marker("clean") + "; cat'"},
             {"filter.hostile.smudge", "sh -c '" + marker("smudge") + "; cat'"},
             {"core.fsmonitor", monitor.string()}}) {
        repo.git({"config", key, value});
    }
    // Stale stat data make git read the file through its filter.
    fs::last_write_time(repo / "file.txt",
                        fs::last_write_time(repo / "file.txt") + std::chrono::seconds(2));
    // Opening the session falls under the check as well, since any marker left from here on ends
    // up in the list.
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    // The tool is git itself, the same executable the session uses, and git in turn starts the
    // configured diff tool. The --no-prompt option stops it from asking for confirmation first.
    const ExternalToolOptions diff_tool{.executable = session->runner().executable().string(),
                                        .arguments = {"difftool", "--no-prompt", "--", "{file}"},
                                        .path = "file.txt",
                                        .line = {},
                                        .kind = ExternalToolKind::diff_tool};
    const auto launched = session->launch_external_tool(diff_tool);
    ASSERT_TRUE(launched) << launched.error();
    std::vector<std::string> ran;
    for (const auto& entry : fs::directory_iterator(markers.path())) {
        ran.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::ranges::sort(ran);
    EXPECT_EQ(ran, (std::vector<std::string>{"monitor", "user-tool"}));
}

}  // namespace
}  // namespace corvane::core::repository

namespace corvane::core::repository {
namespace {

// The tool the confirmation of git's difftool or mergetool names is the one git runs there: the
// user's own configuration's, or the launch's --tool or --extcmd; the repository's own choice and
// its commands, even for the user's tool, never count, and reading the choice runs nothing.
TEST(RepositoryExternalTool, TheChoiceShownIsTheUsersToolNeverTheRepositorys) {
    test::TempDir home;
    test::TempDir markers;
    const auto marker = [&](const std::string& name) {
        return "touch '" + (markers / name).string() + "'";
    };
    const fs::path global = home / "user.gitconfig";
    // This variable makes git read the given file in place of the user's usual one, so each case
    // can swap the user's configuration by rewriting it.
    const test::ScopedVariable user_file("GIT_CONFIG_GLOBAL", global.c_str());
    const test::ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", "1");
    // The commit below needs an identity, so the file must exist with one before the repository is
    // used.
    test::write_file(global, "[user]\n\tname = Test\n\temail = test@example.invalid\n");
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "First");
    // The repository names its own tool for each kind and also redefines the commands of mine, so
    // a lookup that read its configuration would give a visibly different answer.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"diff.tool", "theirs"},
             {"diff.guitool", "theirs"},
             {"merge.tool", "theirs"},
             {"difftool.theirs.cmd", marker("repository-tool")},
             {"mergetool.theirs.cmd", marker("repository-merge-tool")},
             {"difftool.mine.cmd", marker("repository-command")},
             {"mergetool.mine.cmd", marker("repository-merge-command")}}) {
        repo.git({"config", key, value});
    }
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    // The user's text is added to a configuration that otherwise holds just an identity. In the
    // expected choice, an absent name or command means that neither the user nor the launch
    // supplied one.
    struct Case {
        const char* name;
        std::string user;
        ExternalToolKind kind;
        std::vector<std::string> arguments;
        program_guard::ChosenTool expected;
    };
    const std::vector<std::string> diff{"difftool", "--no-prompt", "--", "{file}"};
    const std::vector<std::string> merge{"mergetool", "--no-prompt", "--", "{file}"};
    // In the second case diff.tool is unset, so the diff tool falls back to merge.tool and yields
    // meld with the path from mergetool.meld. In the fifth, --tool=theirs beats the user's mine,
    // but the command stays absent because the repository alone defines one.
    const std::vector<Case> cases = {
        {"the user's tool and command",
         "[diff]\n\ttool = mine\n[difftool \"mine\"]\n\tcmd = my-diff $LOCAL $REMOTE\n",
         ExternalToolKind::diff_tool,
         diff,
         {"mine", "my-diff $LOCAL $REMOTE"}},
        {"a known tool at the user's path",
         "[merge]\n\ttool = meld\n[mergetool \"meld\"]\n\tpath = /opt/meld/bin/meld\n",
         ExternalToolKind::diff_tool,
         diff,
         {"meld", "/opt/meld/bin/meld"}},
        {"no tool of the user's", "", ExternalToolKind::diff_tool, diff, {}},
        {"the gui tool",
         "[diff]\n\ttool = mine\n\tguitool = kompare\n",
         ExternalToolKind::diff_tool,
         {"difftool", "--gui", "--", "{file}"},
         {"kompare", std::nullopt}},
        {"the launch's tool, without the repository's command",
         "[diff]\n\ttool = mine\n",
         ExternalToolKind::diff_tool,
         {"difftool", "--tool=theirs", "--", "{file}"},
         {"theirs", std::nullopt}},
        {"the launch's command",
         "[diff]\n\ttool = mine\n",
         ExternalToolKind::diff_tool,
         {"difftool", "-x", "cmp", "--", "{file}"},
         {std::nullopt, "cmp"}},
        {"a merge tool takes no diff tool keys",
         "[diff]\n\ttool = other\n[merge]\n\ttool = mine\n[mergetool \"mine\"]\n\tcmd = my-merge\n"
         "[difftool \"mine\"]\n\tcmd = my-diff\n",
         ExternalToolKind::merge_tool,
         merge,
         {"mine", "my-merge"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The session stays open while the file changes, so a choice remembered from an earlier
        // case would fail the next one.
        test::write_file(global,
                         "[user]\n\tname = Test\n\temail = test@example.invalid\n" + each.user);
        const ExternalToolOptions options{.executable = session->runner().executable().string(),
                                          .arguments = each.arguments,
                                          .path = "file.txt",
                                          .line = {},
                                          .kind = each.kind};
        const auto chosen = session->external_tool_choice(options);
        ASSERT_TRUE(chosen) << chosen.error();
        EXPECT_EQ(chosen->name, each.expected.name);
        EXPECT_EQ(chosen->command, each.expected.command);
    }
    // Checked once after the loop, which covers opening the session and the lookups of all the
    // cases.
    EXPECT_TRUE(fs::is_empty(markers.path()));
}

}  // namespace
}  // namespace corvane::core::repository
