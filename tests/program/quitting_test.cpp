#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "program/program_display.h"
#include "program/program_run.h"
#include "support/temp_repo.h"

// The program ended by SIGTERM as a user leaves it: with its other windows open, and in the
// middle of a fetch from a remote that never finishes sending.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A git:// server on loopback that sends the first `budget` bytes of each answer and then holds
// the rest back for as long as the client waits: a fetch from it never ends by itself. Each
// connection is served by `git daemon --inetd` over pipes.
class StallingGitServer {
  public:
    StallingGitServer(fs::path root, std::size_t budget)
        : m_root(std::move(root)), m_budget(budget) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(m_wake, O_CLOEXEC) != 0) {
            throw std::runtime_error("the stalling git server could not listen");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~StallingGitServer() {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
        m_thread.join();
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    std::string url(const std::string& repository) const {
        return "git://127.0.0.1:" + std::to_string(m_port) + "/" + repository;
    }
    // Whether an answer has been cut off at the budget and is being held back now.
    bool stalls() const { return m_stalls; }

  private:
    // One connection at a time: the relay ends when the client or the test goes.
    void serve() {
        while (true) {
            pollfd waiting[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(waiting, 2, -1) < 0 || (waiting[1].revents & POLLIN) != 0) {
                return;
            }
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            const bool stop = relay(client);
            ::close(client);
            if (stop) {
                return;
            }
        }
    }

    // Answers whether the test ended meanwhile.
    bool relay(int client) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            return true;
        }
        // Made before the fork: in a sanitized build a child that allocates can wait for good on
        // the allocator's lock, held at the fork by the test's own thread.
        const std::string base = "--base-path=" + m_root.string();
        const pid_t daemon = ::fork();
        if (daemon == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::execlp("git", "git", "daemon", "--inetd", "--export-all", base.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        std::size_t sent = 0;
        bool stop = false;
        bool daemonOpen = true;
        while (!stop) {
            const bool takesMore = daemonOpen && sent < m_budget;
            pollfd waiting[3] = {{client, POLLIN, 0},
                                 {takesMore ? output[0] : -1, POLLIN, 0},
                                 {m_wake[0], POLLIN, 0}};
            if (::poll(waiting, 3, -1) < 0 || (waiting[2].revents & POLLIN) != 0) {
                stop = true;
                break;
            }
            char bytes[16384];
            if ((waiting[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t read = ::read(client, bytes, sizeof bytes);
                if (read <= 0) {
                    break;
                }
                if (::write(input[1], bytes, std::size_t(read)) != read) {
                    break;
                }
            }
            if ((waiting[1].revents & (POLLIN | POLLHUP)) != 0) {
                const ssize_t read =
                    ::read(output[0], bytes, std::min(sizeof bytes, m_budget - sent));
                if (read <= 0) {
                    daemonOpen = false;
                } else if (::send(client, bytes, std::size_t(read), MSG_NOSIGNAL) != read) {
                    break;
                } else {
                    sent += std::size_t(read);
                    m_stalls = sent >= m_budget;
                }
            }
        }
        ::close(input[1]);
        ::close(output[0]);
        ::kill(daemon, SIGKILL);
        ::waitpid(daemon, nullptr, 0);
        m_stalls = false;
        return stop;
    }

    fs::path m_root;
    std::size_t m_budget;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_stalls{false};
    std::thread m_thread;
};

// The window whose title matches, once the program shows it; empty when it ended first.
std::string shownWindow(const ProgramRun& run, const ProgramDisplay& display,
                        const std::string& title) {
    std::string found;
    run.waitUntil([&] {
        const std::vector<std::string> windows = display.windows(title);
        found = windows.empty() ? std::string() : windows.front();
        return !found.empty();
    });
    return found;
}

// Starts the program on the repository and answers its window once the repository is open;
// empty when it never was.
std::string startShown(ProgramRun& run, const ProgramDisplay& display, const TempRepo& repo) {
    std::vector<std::pair<std::string, std::string>> environment = display.environment();
    environment.push_back({"CORVANE_REPOSITORY_PATH", repo.path().string()});
    run.start(environment);
    const std::string main = shownWindow(run, display, "\\(Git\\)$");
    return !main.empty() && run.waitUntil([&] { return run.runsOf("status") > 0; }) ? main : "";
}

// Gives the window the keyboard and presses the keys, once it has it.
bool pressIn(const ProgramRun& run, const ProgramDisplay& display, const std::string& window,
             const std::vector<std::string>& keys) {
    if (!run.waitUntil([&] { return display.focus(window); })) {
        return false;
    }
    display.press(keys);
    return true;
}

std::vector<std::string> leftBehind(const ProgramRun& run) {
    std::vector<std::string> left;
    for (const std::string& file : filesLeftIn(run.temporaryFolder())) {
        left.push_back(file);
    }
    for (const std::string& file : filesLeftIn(run.runtimeFolder())) {
        left.push_back("runtime/" + file);
    }
    return left;
}

TEST(Quitting, ASignalEndsTheProgramWhateverWindowsAreOpen) {
    ProgramDisplay display;
    if (!display.unavailableReason().empty()) {
        GTEST_SKIP() << display.unavailableReason();
    }
    TempRepo repo;
    repo.commit_file("README.md", "hello\n", "Initial commit");
    ProgramRun run;
    const std::string main = startShown(run, display, repo);
    ASSERT_FALSE(main.empty()) << run.output();

    struct Opened {
        const char* name;
        std::vector<std::string> keys;
        const char* title;
    };
    for (const Opened& opened : std::vector<Opened>{
             {"Settings", {"ctrl+comma"}, "^Settings$"},
             {"Help", {"ctrl+question"}, "^Corvane Help$"},
             {"the command log", {"ctrl+shift+l"}, "^Command Log"},
         }) {
        SCOPED_TRACE(opened.name);
        ASSERT_TRUE(pressIn(run, display, main, opened.keys)) << run.output();
        const std::string shown = shownWindow(run, display, opened.title);
        ASSERT_FALSE(shown.empty()) << run.output();
        // A new window takes the keyboard once the X server has mapped it, which on a busy
        // machine came after the main window was given it again: the next keys then reached
        // the new window.
        run.waitUntil([&] { return display.hasFocus(shown); }, 10s);
    }
    // The file finder lists the files with git; a file chosen there opens in a window of its
    // own.
    const std::size_t listings = run.runsOf("ls-files");
    ASSERT_TRUE(pressIn(run, display, main, {"ctrl+p"})) << run.output();
    ASSERT_TRUE(run.waitUntil([&] { return run.runsOf("ls-files") > listings; })) << run.output();
    display.type("README.md");
    // A Return that came before the finder had its match is pressed again.
    const auto inspection = [&] { return !display.windows("^README\\.md — ").empty(); };
    for (int attempt = 0; attempt < 20 && !inspection(); ++attempt) {
        display.press({"Return"});
        run.waitUntil(inspection, 3s);
    }
    ASSERT_TRUE(inspection()) << run.output();

    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(5s), "") << run.output();
    EXPECT_EQ(leftBehind(run), std::vector<std::string>{});
}

TEST(Quitting, ASignalStopsAFetchThatNeverEndsAtTheBound) {
    ProgramDisplay display;
    if (!display.unavailableReason().empty()) {
        GTEST_SKIP() << display.unavailableReason();
    }
    TempDir served("corvane-stalling-remote");
    const fs::path remote = served / "remote.git";
    git(served.path(), {"init", "--quiet", "--bare", remote.string()});
    {
        // Enough objects that git keeps what it fetches as a pack, and enough bytes that the
        // pack is cut off part way.
        TempRepo source;
        std::mt19937 random(10);
        for (int file = 0; file < 300; ++file) {
            std::string noise(20 * 1024, '\0');
            for (char& byte : noise) {
                byte = static_cast<char>(random());
            }
            write_file(source / ("noise-" + std::to_string(file) + ".bin"), noise);
        }
        source.git({"add", "."});
        source.git({"commit", "--quiet", "-m", "Noise that does not compress"});
        source.git({"push", "--quiet", remote.string(), "HEAD:refs/heads/main"});
    }
    StallingGitServer server(served.path(), 256 * 1024);
    TempRepo repo;
    repo.commit_file("README.md", "hello\n", "Initial commit");
    repo.git({"remote", "add", "origin", server.url("remote.git")});

    ProgramRun run;
    const std::string main = startShown(run, display, repo);
    ASSERT_FALSE(main.empty()) << run.output();
    // The fetch sheet reads what HEAD names first; Return then starts the fetch. Keys that came
    // before the window or the sheet could take them are pressed again.
    for (int attempt = 0; attempt < 20 && run.runsOf("symbolic-ref") == 0; ++attempt) {
        ASSERT_TRUE(pressIn(run, display, main, {"ctrl+shift+f"})) << run.output();
        run.waitUntil([&] { return run.runsOf("symbolic-ref") > 0; }, 3s);
    }
    for (int attempt = 0; attempt < 20 && run.runsOf("fetch") == 0; ++attempt) {
        display.press({"Return"});
        run.waitUntil([&] { return run.runsOf("fetch") > 0; }, 3s);
    }
    ASSERT_TRUE(run.waitUntil([&] { return server.stalls(); }))
        << run.output() << read_file(run.gitLog());
    const fs::path packs = repo.path() / ".git" / "objects" / "pack";
    const auto halfFetched = [&] {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(packs)) {
            if (entry.path().filename().string().starts_with("tmp_pack_")) {
                found.push_back(entry.path().filename().string());
            }
        }
        return found;
    };
    ASSERT_TRUE(run.waitUntil([&] { return !halfFetched().empty(); })) << run.output();

    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), "") << run.output();
    // Git leaves the part of the pack it had received for its garbage collection to remove;
    // nothing else of the fetch is left: no lock, no reference it had not finished.
    std::vector<std::string> locks;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(repo / ".git")) {
        if (entry.path().extension() == ".lock") {
            locks.push_back(fs::relative(entry.path(), repo.path()).string());
        }
    }
    EXPECT_EQ(locks, std::vector<std::string>{});
    EXPECT_EQ(repo.git({"for-each-ref", "refs/remotes"}), "");
    EXPECT_EQ(repo.git({"fsck", "--no-progress"}), "");
    EXPECT_EQ(leftBehind(run), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane::test
