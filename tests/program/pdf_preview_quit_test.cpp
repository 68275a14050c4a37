#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "program/program_run.h"
#include "support/pdf_documents.h"
#include "support/proc_scan.h"
#include "support/process.h"
#include "support/temp_repo.h"

// The program ended while it previews a PDF on which Qt Pdf never finishes.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// The program's helper that reads a preview copy in its own temporary folder.
bool previewHelperRuns(const fs::path& temporaryFolder) {
    for (const RunningProcess& process : running_processes()) {
        if (process.arguments.size() == 2 &&
            fs::path(process.arguments[0]).filename() == "corvane-pdf-probe" &&
            process.arguments[1].starts_with(temporaryFolder.string())) {
            return true;
        }
    }
    return false;
}

// The change list's identity of an unstaged path, as the saved navigation names it.
std::string unstagedID(const std::string& path) {
    ProcessOptions options;
    options.input = path;
    return "unstaged:" + run_process({"base64", "-w0"}, options).out;
}

// The repository opens with its one change, the PDF, selected as the user left it, so that the
// program previews it by itself; SIGTERM then ends the program, which waits for no preview.
TEST(PdfPreviewQuit, TerminationDuringAPreviewThatNeverFinishesEndsTheProgram) {
    TempRepo repo;
    repo.commit_file("readme.txt", "read me\n", "base");
    repo.write("cycle.pdf", selfReferencingPdf());
    ProgramRun run;
    const std::string root = fs::canonical(repo.path()).string();
    const std::string selected = unstagedID("cycle.pdf");
    write_file(run.configFolder() / "Corvane.repositoryLibrary.v1.json",
               R"({"workspaces":[],"entries":[{"path":")" + root +
                   R"(","isPinned":false,"navigation":{"section":"fileStatus",)"
                   R"("selectedFileIDs":[")" +
                   selected + R"("],"focusedFileID":")" + selected + R"("}}]})");
    run.start({{"CORVANE_REPOSITORY_PATH", root}});
    ASSERT_TRUE(run.waitUntil([&] { return previewHelperRuns(run.temporaryFolder()); }))
        << run.output();
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), "");
    // Without a bound the program never ends; with it, what the helper may still spend.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(30));
    EXPECT_FALSE(previewHelperRuns(run.temporaryFolder()));
}

}  // namespace
}  // namespace corvane::test
