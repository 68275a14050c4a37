/*
 * Runs the program with one command line after another and checks its exit status, its printed
 * text and what it leaves on disk. The first two tests give it a display it cannot open, so an
 * answer shows that no window was needed. The last opens a real window on a virtual X server and
 * reads its title to learn which repository was chosen.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program/program_display.h"
#include "program/program_run.h"
#include "support/temp_repo.h"

// The program's own command line, as a person types it.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// The text as an extended regular expression that matches only itself.
std::string extendedRegexLiteral(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // A single pass, so the backslashes it adds are not escaped again: a.b(1) becomes
        // a\.b\(1\).
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

// No display at all: a run that made a window would fail to start.
const std::vector<std::pair<std::string, std::string>> noDisplay = {
    {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

TEST(CommandLine, HelpVersionAndAnUnknownOptionAnswerWithoutAWindowOrTheSettings) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, "Usage: corvane [options] [folder]"},
        {"short help", {"-h"}, 0, "-CORVANE_REPOSITORY_PATH path"},
        {"version", {"--version"}, 0, std::string("Corvane ") + CORVANE_EXPECTED_VERSION + "\n"},
        {"unknown option", {"--frobnicate"}, 2, "unknown option --frobnicate"},
        {"a switch without its value", {"-CORVANE_REPOSITORY_PATH"}, 2, "needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        const std::string settingsBefore = read_file(run.configFolder() / "Corvane.conf");
        run.start(noDisplay, c.arguments);
        // finish() has to come before exitStatus(), which it fills in. Its text is no failure in
        // itself here: the cases with status 2 make it return "exited with 2", so it only goes
        // into the message.
        const std::string ended = run.finish();
        EXPECT_EQ(run.exitStatus(), c.exitStatus) << ended << "\n" << run.output();
        EXPECT_NE(run.output().find(c.printed), std::string::npos) << run.output();
        EXPECT_EQ(read_file(run.configFolder() / "Corvane.conf"), settingsBefore);
        // filesLeftIn() skips empty folders, so this fails on a new file but not on a folder
        // created and left empty.
        EXPECT_EQ(filesLeftIn(run.configFolder()), std::vector<std::string>{"Corvane.conf"});
        for (const char* folder : {"data", "cache", "runtime", "tmp"}) {
            EXPECT_TRUE(filesLeftIn(run.folder() / folder).empty()) << folder;
        }
        EXPECT_EQ(run.runsOf("--version"), 0u) << "no git was started";
    }
}

TEST(CommandLine, TheHelpIsInTheSystemsLanguage) {
    ProgramRun run;
    std::vector<std::pair<std::string, std::string>> environment = noDisplay;
    environment.emplace_back("LANGUAGE", "zh_CN");
    // A non-empty LC_ALL would take precedence over LANG; an empty one counts as unset.
    environment.emplace_back("LC_ALL", "");
    environment.emplace_back("LANG", "zh_CN.UTF-8");
    run.start(environment, {"--help"});
    EXPECT_EQ(run.finish(), "");
    EXPECT_NE(run.output().find("用法：corvane"), std::string::npos) << run.output();
}

// The switch's repository, not the folder given beside it: the window shows which one opened.
TEST(CommandLine, ALaunchSwitchPairOpensItsRepository) {
    TempRepo switched;
    switched.commit_file("file.txt", "text\n", "first");
    // A repository of another name, so that the title tells the two apart.
    TempDir other("corvane-folder");
    const fs::path folder = other / "folder-argument";
    git(other.path(), {"clone", "--quiet", switched.path().string(), folder.string()});
    ASSERT_NE(switched.path().filename(), folder.filename());
    // Declared before the run, so it is destroyed after it and the X server outlives the program.
    ProgramDisplay display;
    ASSERT_EQ(display.unavailableReason(), "") << "the X server starts";
    ProgramRun run;
    run.start(display.environment(),
              {"-CORVANE_REPOSITORY_PATH", switched.path().string(), folder.string()});
    const auto titled = [](const fs::path& repository) {
        return "^" + extendedRegexLiteral(repository.filename().string()) + " \\(Git\\)$";
    };
    bool showsSwitched = false;
    bool showsFolder = false;
    // Stops at the first poll that sees either title, so the wrong repository fails at the checks
    // below rather than by running out of time.
    ASSERT_TRUE(run.waitUntil([&] {
        showsSwitched = !display.windows(titled(switched.path())).empty();
        showsFolder = !display.windows(titled(folder)).empty();
        return showsSwitched || showsFolder;
    })) << run.output();
    EXPECT_TRUE(showsSwitched) << "the window shows the switch's repository";
    EXPECT_FALSE(showsFolder) << "the folder given beside the switch stays closed";
    run.signal(SIGTERM);
    // finish() is empty only for exit status 0, so the program has to handle SIGTERM and leave
    // normally; dying from it would give "ended by signal 15".
    EXPECT_EQ(run.finish(), "") << run.output();
}

}  // namespace
}  // namespace corvane::test
