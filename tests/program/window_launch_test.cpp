#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program/program_display.h"
#include "program/program_run.h"
#include "support/temp_repo.h"

// Starts of the program with and without a repository, each ended as a person quits: the
// windows that come back are those that were there, not one more for each start.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// The ids of the windows open when the program last ended.
std::vector<std::string> openWindows(const ProgramRun& run) {
    std::ifstream settings(run.configFolder() / "Corvane.conf");
    const std::regex id(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    std::vector<std::string> ids;
    for (std::string line; std::getline(settings, line);) {
        if (line.starts_with("Corvane.openWindows=")) {
            for (auto found = std::sregex_iterator(line.begin(), line.end(), id);
                 found != std::sregex_iterator(); ++found) {
                ids.push_back(found->str());
            }
        }
    }
    return ids;
}

// The tabs' paths of the saved window with the id.
std::vector<std::string> savedTabs(const ProgramRun& run, const std::string& window) {
    std::ifstream document(run.configFolder() / "Corvane.repositoryWindows.v1.json");
    const nlohmann::json saved = nlohmann::json::parse(document, nullptr, false);
    std::vector<std::string> paths;
    if (saved.is_discarded()) {
        return paths;
    }
    for (const nlohmann::json& each : saved.value("windows", nlohmann::json::array())) {
        std::string id = each.value("id", "");
        std::string wanted = window;
        for (std::string* text : {&id, &wanted}) {
            for (char& c : *text) {
                c = char(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        if (id == wanted) {
            for (const nlohmann::json& tab : each.value("tabs", nlohmann::json::array())) {
                paths.push_back(tab.value("path", ""));
            }
        }
    }
    return paths;
}

TEST(WindowLaunch, StartsWithTheSameRepositoryAndThenWithoutOneLeaveOneWindowWithOneTab) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    const std::string path = fs::canonical(repo.path()).string();
    ProgramRun run;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{path}, std::vector<std::string>{path},
          std::vector<std::string>{}}) {
        SCOPED_TRACE(arguments.empty() ? "without a repository" : "with the repository");
        const std::size_t statusRuns = run.runsOf("status");
        run.start({}, arguments);
        ASSERT_TRUE(run.waitUntil([&] { return run.runsOf("status") > statusRuns; }))
            << run.output();
        run.signal(SIGTERM);
        ASSERT_EQ(run.finish(), "") << run.output();
        const std::vector<std::string> windows = openWindows(run);
        ASSERT_EQ(windows.size(), 1u) << run.output();
        EXPECT_EQ(savedTabs(run, windows.front()), std::vector<std::string>{path});
    }
}

// Two repositories of a commit each, by the paths the program shows and saves for them.
struct TwoRepositories {
    TempRepo first;
    TempRepo second;
    std::string firstPath;
    std::string secondPath;

    TwoRepositories() {
        first.commit_file("a.txt", "a\n", "first");
        second.commit_file("b.txt", "b\n", "second");
        firstPath = fs::canonical(first.path()).string();
        secondPath = fs::canonical(second.path()).string();
    }
};

// A folder opened while the program runs (as a file manager runs the desktop entry) goes to the
// program that runs: the later start hands it over and ends, the folder shows in a tab of the
// window, and one process writes the settings and the saved windows.
TEST(WindowLaunch, AStartWhileTheProgramRunsHandsItsFolderToTheProgramAndEnds) {
    const TwoRepositories repositories;
    const std::string& firstPath = repositories.firstPath;
    const std::string& secondPath = repositories.secondPath;
    ProgramDisplay display;
    // On a display of its own as a user's desktop runs it, else on the offscreen platform.
    const std::vector<std::pair<std::string, std::string>> environment =
        display.unavailableReason().empty() ? display.environment()
                                            : std::vector<std::pair<std::string, std::string>>{};
    ProgramRun run;
    run.start(environment, {firstPath});
    ASSERT_TRUE(run.waitUntil([&] { return run.runsOf("status") > 0; })) << run.output();
    std::vector<std::string> windows;
    ASSERT_TRUE(run.waitUntil([&] {
        windows = openWindows(run);
        return windows.size() == 1 && savedTabs(run, windows.front()).size() == 1;
    })) << run.output();

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> tabs;
    };
    const std::vector<Case> cases = {
        {"another folder", {secondPath}, {firstPath, secondPath}},
        {"a folder shown already", {firstPath}, {firstPath, secondPath}},
        {"no folder", {}, {firstPath, secondPath}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run.startAgain(environment, row.arguments), 0) << run.output();
        EXPECT_TRUE(run.waitUntil([&] { return savedTabs(run, windows.front()) == row.tabs; }))
            << run.output();
        EXPECT_EQ(openWindows(run), windows) << "no second window";
        if (display.unavailableReason().empty()) {
            EXPECT_EQ(display.windows("\\(Git\\)$").size(), 1u);
        }
    }
    run.signal(SIGTERM);
    ASSERT_EQ(run.finish(), "") << run.output();
    EXPECT_EQ(openWindows(run), windows);
    EXPECT_EQ(savedTabs(run, windows.front()), (std::vector<std::string>{firstPath, secondPath}));
    EXPECT_TRUE(filesLeftIn(run.runtimeFolder()).empty()) << "the channel is gone with it";

    // Once it ended, a start is the program that runs.
    const std::size_t statusRuns = run.runsOf("status");
    run.start(environment, {secondPath});
    ASSERT_TRUE(run.waitUntil([&] { return run.runsOf("status") > statusRuns; })) << run.output();
    run.signal(SIGTERM);
    ASSERT_EQ(run.finish(), "") << run.output();
}

// A start handed to the program that runs ends without a git run of its own: the program that
// runs opens the folder, and the start began no open of it before it knew it would hand it over.
TEST(WindowLaunch, AStartHandedToTheProgramThatRunsRunsNoGitOfItsOwn) {
    const TwoRepositories repositories;
    const std::string& firstPath = repositories.firstPath;
    const std::string& secondPath = repositories.secondPath;
    ProgramRun run;
    run.start({}, {firstPath});
    ASSERT_TRUE(run.waitUntil([&] { return run.runsOf("status") > 0; })) << run.output();
    std::vector<std::string> windows;
    ASSERT_TRUE(run.waitUntil([&] {
        windows = openWindows(run);
        return windows.size() == 1;
    })) << run.output();
    const std::size_t statusRuns = run.runsOf("status");
    pid_t later = -1;
    EXPECT_EQ(run.startAgain({}, {secondPath}, std::chrono::minutes(2), &later), 0) << run.output();
    ASSERT_TRUE(run.waitUntil([&] {
        return savedTabs(run, windows.front()) == std::vector<std::string>{firstPath, secondPath} &&
               run.runsOf("status") > statusRuns;
    })) << run.output();
    ASSERT_GT(later, 0);
    EXPECT_EQ(run.runsStartedBy(later), 0u) << read_file(run.gitLog());
    EXPECT_GT(run.runsStartedBy(run.pid()), statusRuns) << read_file(run.gitLog());
    run.signal(SIGTERM);
    ASSERT_EQ(run.finish(), "") << run.output();
}

}  // namespace
}  // namespace corvane::test
