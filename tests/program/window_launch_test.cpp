#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace corvane::test
