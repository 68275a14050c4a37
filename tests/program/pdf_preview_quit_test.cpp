#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program/program_run.h"
#include "support/eventually.h"
#include "support/pdf_documents.h"
#include "support/proc_scan.h"
#include "support/process.h"
#include "support/temp_repo.h"

// The program ended while it previews a file whose reading never finishes.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// The program's helpers that read a preview copy in its own temporary folder.
std::vector<pid_t> previewHelpers(const fs::path& temporaryFolder) {
    std::vector<pid_t> helpers;
    for (const RunningProcess& process : running_processes()) {
        if (process.arguments.size() == 2 &&
            fs::path(process.arguments[0]).filename() == "corvane-pdf-probe" &&
            process.arguments[1].starts_with(temporaryFolder.string())) {
            helpers.push_back(process.pid);
        }
    }
    return helpers;
}

bool previewHelperRuns(const fs::path& temporaryFolder) {
    return !previewHelpers(temporaryFolder).empty();
}

// The change list's identity of an unstaged path, as the saved navigation names it.
std::string unstagedID(const std::string& path) {
    ProcessOptions options;
    options.input = path;
    return "unstaged:" + run_process({"base64", "-w0"}, options).out;
}

// The repository opens with its one change selected as the user left it, so that the program
// previews it by itself.
void startPreviewing(ProgramRun& run, TempRepo& repo, const std::string& path) {
    const std::string root = fs::canonical(repo.path()).string();
    const std::string selected = unstagedID(path);
    write_file(run.configFolder() / "Corvane.repositoryLibrary.v1.json",
               R"({"workspaces":[],"entries":[{"path":")" + root +
                   R"(","isPinned":false,"navigation":{"section":"fileStatus",)"
                   R"("selectedFileIDs":[")" +
                   selected + R"("],"focusedFileID":")" + selected + R"("}}]})");
    run.start({{"CORVANE_REPOSITORY_PATH", root}});
}

// The processor time the process has used, in clock ticks.
std::optional<long long> processorTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos) {
        return std::nullopt;
    }
    // After the name: state, then fields 4 to 13, then user and system time.
    std::istringstream fields(stat.substr(name + 2));
    std::string skipped;
    for (int field = 3; field <= 13; ++field) {
        fields >> skipped;
    }
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    return user + system;
}

// The processor time of the program and of its preview helpers still running.
long long programTicks(const ProgramRun& run) {
    long long ticks = processorTicks(run.pid()).value_or(0);
    for (const pid_t helper : previewHelpers(run.temporaryFolder())) {
        ticks += processorTicks(helper).value_or(0);
    }
    return ticks;
}

// A preview copy of that name, whole, somewhere under the folder.
bool copied(const fs::path& folder, const std::string& name, std::uintmax_t size) {
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename() == name && entry->is_regular_file(error) &&
            entry->file_size(error) == size) {
            return true;
        }
    }
    return false;
}

// A page that never finishes drawing, forms drawn inside each other, is being drawn when
// SIGTERM comes; the program ends within seconds, and its helper with it.
TEST(PdfPreviewQuit, TerminationWhileAPageNeverFinishesDrawingEndsTheProgram) {
    TempRepo repo;
    repo.commit_file("readme.txt", "read me\n", "base");
    repo.write("endless.pdf", nestedFormsPdf());
    ProgramRun run;
    startPreviewing(run, repo, "endless.pdf");
    ASSERT_TRUE(run.waitUntil([&] { return previewHelperRuns(run.temporaryFolder()); }))
        << run.output();
    // The page is being drawn once the program and its helper have spent two seconds of
    // processor time since the helper started: the opening takes milliseconds.
    const long long opened = programTicks(run);
    const long long second = ::sysconf(_SC_CLK_TCK);
    ASSERT_TRUE(run.waitUntil([&] { return programTicks(run) >= opened + 2 * second; }))
        << run.output();
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    // The helper ends as soon as the program has.
    EXPECT_TRUE(eventually([&] { return !previewHelperRuns(run.temporaryFolder()); }));
}

// A drawing well under the size that is previewed by itself, of a hundred thousand circles that
// each cover it, takes minutes to draw; SIGTERM while it is drawn ends the program within two
// seconds.
TEST(PdfPreviewQuit, TerminationWhileALargeDrawingIsDrawnEndsTheProgram) {
    TempRepo repo;
    repo.commit_file("readme.txt", "read me\n", "base");
    std::string drawing =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1600\" height=\"1600\">\n";
    for (int circle = 0; circle < 100'000; ++circle) {
        drawing += "<circle cx=\"800\" cy=\"800\" r=\"1200\" fill=\"#" +
                   std::to_string(100000 + circle % 800000) + "\" fill-opacity=\"0.5\"/>\n";
    }
    drawing += "</svg>\n";
    ASSERT_LT(drawing.size(), 25u << 20);
    repo.write("large.svg", drawing);
    ProgramRun run;
    startPreviewing(run, repo, "large.svg");
    ASSERT_TRUE(run.waitUntil([&] {
        return copied(run.temporaryFolder(), "large.svg", drawing.size());
    })) << run.output();
    // The program is drawing once it has spent a second of processor time since the copy.
    const std::optional<long long> before = processorTicks(run.pid());
    ASSERT_TRUE(before);
    const long long second = ::sysconf(_SC_CLK_TCK);
    ASSERT_TRUE(run.waitUntil([&] {
        const std::optional<long long> now = processorTicks(run.pid());
        return now && *now >= *before + second;
    })) << run.output();
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
}

}  // namespace
}  // namespace corvane::test
