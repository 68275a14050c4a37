#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "program/program_display.h"
#include "program/program_run.h"
#include "support/http_git_server.h"
#include "support/proc_scan.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

// The program started as a person starts it, from the build, from an installation and from its
// unpacked Debian package, finds its credential helper, the one beside it: a fetch from a remote
// that demands a password asks for it, and the answers typed into the prompt reach git.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether the helper at `helper` runs with git's prompt for the server (waiting for the program's
// answer). The password's prompt names the user in the URL, so the server is found by its host
// and port.
bool helperRunsWithPrompt(const fs::path& helper, const std::string& prompt,
                          const std::string& url) {
    const std::string server = url.substr(url.find("://") + 3);
    for (const RunningProcess& process : running_processes()) {
        std::error_code error;
        if (process.arguments.size() >= 2 && fs::equivalent(process.arguments[0], helper, error) &&
            process.arguments[1].starts_with(prompt) &&
            process.arguments[1].find(server) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Repeats until the condition holds: a key sent before the sheet that takes it is shown goes to
// the page beneath, where it does nothing, and is sent again.
bool repeatUntil(const std::function<void()>& attempt, const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + 2min;
    while (std::chrono::steady_clock::now() < limit) {
        attempt();
        const auto next = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < next) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    return condition();
}

void fetchAsksForTheCredentials(const fs::path& program) {
    // The program's own helper, not one of another build or installation: beside the built
    // program, in libexec/corvane beside an installed one.
    fs::path helper = program.parent_path() / "corvane-askpass";
    if (!fs::exists(helper)) {
        helper = program.parent_path().parent_path() / "libexec" / "corvane" / "corvane-askpass";
    }
    const auto helperAsks = [&helper](const std::string& prompt, const std::string& url) {
        return helperRunsWithPrompt(helper, prompt, url);
    };
    const TempDir root("corvane-served");
    TempRepo seed;
    seed.commit_file("a.txt", "a\n", "first");
    seed.git(
        {"clone", "--quiet", "--bare", seed.path().string(), (root.path() / "repo.git").string()});
    HttpGitServer server(root.path(), "reader", "s3cret-word");
    TempRepo local = TempRepo::clone((root.path() / "repo.git").string());
    local.git({"remote", "set-url", "origin", server.url() + "/repo.git"});
    const std::string before = local.rev_parse("refs/remotes/origin/main");
    seed.commit_file("b.txt", "b\n", "second");
    seed.git({"push", "--quiet", (root.path() / "repo.git").string(), "main"});
    const std::string served = seed.head();

    ProgramDisplay display;
    ASSERT_EQ(display.unavailableReason(), "") << "the X server starts";
    const auto focusWindow = [&] {
        const std::vector<std::string> shown = display.windows("\\(Git\\)");
        return !shown.empty() && display.focus(shown.front());
    };
    ProgramRun run;
    run.start(display.environment(), {local.path().string()}, program);
    ASSERT_TRUE(run.waitUntil(focusWindow)) << run.output();
    ASSERT_TRUE(run.waitUntil([&] { return run.runsOf("status") > 0; })) << run.output();

    // Fetch from the Repository menu's shortcut, until the sheet reads the remote's settings
    // (keys sent before the window has the focus are lost); Return starts it once the sheet
    // has them.
    ASSERT_TRUE(repeatUntil(
        [&] {
            focusWindow();
            display.press({"ctrl+shift+f"});
        },
        [&] { return run.runsOf("pull.ff") > 0; }))
        << run.output();
    ASSERT_TRUE(
        repeatUntil([&] { display.press({"Return"}); }, [&] { return run.runsOf("fetch") > 0; }))
        << run.output();
    for (const auto& [prompt, answer] :
         {std::pair<std::string, std::string>{"Username for", "reader"},
          std::pair<std::string, std::string>{"Password for", "s3cret-word"}}) {
        SCOPED_TRACE(prompt);
        ASSERT_TRUE(run.waitUntil([&] { return helperAsks(prompt, server.url()); }))
            << run.output();
        // The helper asks before the prompt is shown: keys typed while it appears would give
        // the field only the end of the answer. Return follows a second typing, once the
        // prompt had time to take the first.
        bool typedBefore = false;
        ASSERT_TRUE(repeatUntil(
            [&] {
                display.press({"ctrl+a"});
                display.type(answer);
                if (std::exchange(typedBefore, true)) {
                    display.press({"Return"});
                }
            },
            [&] { return !helperAsks(prompt, server.url()); }))
            << run.output();
    }
    EXPECT_TRUE(run.waitUntil([&] {
        return local.rev_parse("refs/remotes/origin/main") == served;
    })) << "the fetch brought the served commit (it had "
        << before << ")\n"
        << run.output();
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), "") << run.output();
}

TEST(CredentialPrompt, TheBuiltProgramAsksForTheCredentialsOfAFetch) {
    fetchAsksForTheCredentials(CORVANE_PROGRAM);
}

TEST(CredentialPrompt, TheInstalledProgramAsksForTheCredentialsOfAFetch) {
    const TempDir prefix("corvane-installed");
    const ProcessResult installed = run_process(
        {CORVANE_CMAKE, "--install", CORVANE_BUILD_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    fetchAsksForTheCredentials(prefix.path() / "bin" / "corvane");
}

// The package is made from the build and unpacked as package.deb does (no root rights needed);
// its program runs from the unpacked tree, where its helper lies in usr/libexec/corvane.
TEST(CredentialPrompt, TheUnpackedPackagesProgramAsksForTheCredentialsOfAFetch) {
    const TempDir work("corvane-package");
    const ProcessResult made =
        run_process({CORVANE_CPACK, "-G", "DEB", "-B", (work.path() / "out").string(), "--config",
                     (fs::path(CORVANE_BUILD_DIR) / "CPackConfig.cmake").string()});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    std::optional<fs::path> package;
    for (const fs::directory_entry& entry : fs::directory_iterator(work.path() / "out")) {
        if (entry.path().extension() == ".deb") {
            package = entry.path();
        }
    }
    ASSERT_TRUE(package) << made.out;
    const fs::path root = work.path() / "root";
    const ProcessResult unpacked =
        run_process({"dpkg-deb", "-x", package->string(), root.string()});
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.out << unpacked.err;
    fetchAsksForTheCredentials(root / "usr" / "bin" / "corvane");
}

}  // namespace
}  // namespace corvane::test
