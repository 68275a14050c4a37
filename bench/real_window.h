#pragma once

#include <QGuiApplication>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace corvane::bench {

// The offscreen platform maps no window and makes no round trip to a display server. A bench
// of the window runs there first and then once more, as a child of its own, in a real window on
// an Xvfb server of the run's own, started on the processors the bench runs on (both inherit
// them); each part prints its rows under the heading platformHeading gives. Given
// QT_QPA_PLATFORM=xcb and a DISPLAY, a bench measures there alone.

// Set in the run that a bench starts of itself in the real window.
inline constexpr const char* realWindowRunVariable = "CORVANE_BENCH_REAL_WINDOW";

inline bool inRealWindowRun() {
    return std::getenv(realWindowRunVariable) != nullptr;
}

// An Xvfb server of this run: it picks a free display and names it once it accepts clients. It
// ends with the object.
class XServer {
  public:
    static std::optional<XServer> start() {
        int ready[2];
        if (::pipe(ready) != 0) {
            return std::nullopt;
        }
        ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
        std::string program = "Xvfb";
        std::string displayFd = std::to_string(ready[1]);
        std::vector<std::string> arguments = {program, "-displayfd",   displayFd,   "-screen",
                                              "0",     "1600x1000x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned =
            ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        if (spawned != 0) {
            ::close(ready[0]);
            return std::nullopt;
        }
        char buffer[32];
        std::string number;
        for (ssize_t got; (got = ::read(ready[0], buffer, sizeof buffer)) > 0;) {
            number.append(buffer, static_cast<std::size_t>(got));
            if (number.find('\n') != std::string::npos) {
                break;
            }
        }
        ::close(ready[0]);
        while (!number.empty() && !std::isdigit(static_cast<unsigned char>(number.back()))) {
            number.pop_back();
        }
        XServer server(pid, ":" + number);
        if (number.empty()) {
            return std::nullopt;
        }
        return server;
    }
    XServer(XServer&& other) noexcept : m_pid(other.m_pid), m_display(std::move(other.m_display)) {
        other.m_pid = 0;
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    XServer& operator=(XServer&&) = delete;
    ~XServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& display() const { return m_display; }

  private:
    XServer(pid_t pid, std::string display) : m_pid(pid), m_display(std::move(display)) {}
    pid_t m_pid;
    std::string m_display;
};

// The heading of the rows this process prints: its platform, and the display of a real window.
inline std::string platformHeading() {
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        return "offscreen platform";
    }
    const char* display = std::getenv("DISPLAY");
    return "X window (" + QGuiApplication::platformName().toStdString() + " " +
           (display ? display : "") + ")";
}

// Runs this program again with the same arguments in a real window on `display`, and waits for
// it; whether it ended well.
inline bool runInRealWindow(const std::string& display, int argc, char** argv) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("QT_QPA_PLATFORM=") && !variable.starts_with("DISPLAY=")) {
            environment.emplace_back(variable);
        }
    }
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("DISPLAY=" + display);
    environment.push_back(std::string(realWindowRunVariable) + "=1");
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {program};
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    std::vector<char*> childArgv;
    for (std::string& argument : arguments) {
        childArgv.push_back(argument.data());
    }
    childArgv.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, childArgv.data(), envp.data()) !=
        0) {
        return false;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Called by a bench once its offscreen rows are printed: measures them again in a real window
// on an Xvfb server of its own, unless this run is that one or was given a display to measure
// on. Whether the bench ends well.
inline bool alsoInRealWindow(int argc, char** argv) {
    if (inRealWindowRun() || QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        return true;
    }
    std::optional<XServer> server = XServer::start();
    if (!server) {
        std::printf("\n== X window: skipped, Xvfb could not be started\n");
        return true;
    }
    std::printf("\n");
    if (!runInRealWindow(server->display(), argc, argv)) {
        std::printf("the run in the real window failed\n");
        return false;
    }
    return true;
}

}  // namespace corvane::bench
