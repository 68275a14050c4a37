#pragma once

#include <QGuiApplication>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace corvane::bench {

// The offscreen platform maps no window and makes no round trip to a display server. A bench
// of the window runs there first and then once more, as a child of its own, in a real window on
// a desktop of the run's own: an Xvfb server and a session bus beside it, started on the
// processors the bench runs on (both inherit them); each part prints its rows under the heading
// platformHeading gives. Given QT_QPA_PLATFORM=xcb and a DISPLAY, a bench measures there alone,
// with whatever session bus its caller has.

// Set in the run that a bench starts of itself in the real window.
inline constexpr const char* realWindowRunVariable = "CORVANE_BENCH_REAL_WINDOW";

inline bool inRealWindowRun() {
    return std::getenv(realWindowRunVariable) != nullptr;
}

// This process's environment with `variables` ("NAME=value") in place of those of the same
// names.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& variables) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const bool replaced =
            std::any_of(variables.begin(), variables.end(), [variable](const std::string& given) {
                const std::size_t name = given.find('=') + 1;
                return variable.substr(0, name) == std::string_view(given).substr(0, name);
            });
        if (!replaced) {
            environment.emplace_back(variable);
        }
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    return environment;
}

// The pointers an exec takes, into `strings`, which must outlive them.
inline std::vector<char*> execVector(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& string : strings) {
        pointers.push_back(string.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A server of this run that names where it listens, in one line on a descriptor it is given,
// once it accepts clients (Xvfb's -displayfd, dbus-daemon's --print-address). It ends with the
// object.
class AnnouncingServer {
  public:
    // `arguments` is given the number of the descriptor the server writes its line to.
    static std::optional<AnnouncingServer> start(
        const std::function<std::vector<std::string>(const std::string&)>& arguments) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return std::nullopt;
        }
        ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> command = arguments(std::to_string(ready[1]));
        std::vector<char*> argv = execVector(command);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        if (spawned != 0) {
            ::close(ready[0]);
            return std::nullopt;
        }
        std::string line;
        char buffer[256];
        for (ssize_t got; line.find('\n') == std::string::npos &&
                          (got = ::read(ready[0], buffer, sizeof buffer)) > 0;) {
            line.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(ready[0]);
        line = line.substr(0, line.find('\n'));
        AnnouncingServer server(pid, line);
        if (line.empty()) {
            return std::nullopt;
        }
        return server;
    }
    AnnouncingServer(AnnouncingServer&& other) noexcept
        : m_pid(other.m_pid), m_announced(std::move(other.m_announced)) {
        other.m_pid = 0;
    }
    AnnouncingServer(const AnnouncingServer&) = delete;
    AnnouncingServer& operator=(const AnnouncingServer&) = delete;
    AnnouncingServer& operator=(AnnouncingServer&&) = delete;
    ~AnnouncingServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& announced() const { return m_announced; }

  private:
    AnnouncingServer(pid_t pid, std::string announced)
        : m_pid(pid), m_announced(std::move(announced)) {}
    pid_t m_pid;
    std::string m_announced;
};

// A session bus with nothing to start on demand: a query for a service that is not running is
// answered with an error at once. The accessibility bridge of Qt's X platform connects to the
// session bus at the first accessible name; without one, libdbus tries to launch a bus of its
// own for the X display, forking the program, which no desktop session makes a program do.
// Nor does a desktop's program start the services its session runs already (accessibility,
// settings, portals), as a bus with the system's activation files could.
inline constexpr std::string_view sessionBusConfiguration = R"(<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// An Xvfb server of this run and a session bus beside it, as a desktop session gives the
// programs it starts. They end with the object.
class RealDesktop {
  public:
    static std::optional<RealDesktop> start() {
        test::TempDir folder("corvane-bench-desktop");
        const std::string configuration = (folder / "session.conf").string();
        test::write_file(configuration, sessionBusConfiguration);
        std::optional<AnnouncingServer> x = AnnouncingServer::start([](const std::string& fd) {
            return std::vector<std::string>{"Xvfb", "-displayfd",   fd,          "-screen",
                                            "0",    "1600x1000x24", "-nolisten", "tcp"};
        });
        const auto digit = [](unsigned char character) { return std::isdigit(character) != 0; };
        if (!x || !std::all_of(x->announced().begin(), x->announced().end(), digit)) {
            return std::nullopt;
        }
        std::optional<AnnouncingServer> bus =
            AnnouncingServer::start([&configuration](const std::string& fd) {
                return std::vector<std::string>{"dbus-daemon", "--config-file=" + configuration,
                                                "--nofork", "--nopidfile", "--print-address=" + fd};
            });
        if (!bus) {
            return std::nullopt;
        }
        return RealDesktop(std::move(folder), std::move(*x), std::move(*bus));
    }

    std::string display() const { return ":" + m_x.announced(); }
    // What the programs measured there are given.
    std::vector<std::string> variables() const {
        return {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display(),
                "DBUS_SESSION_BUS_ADDRESS=" + m_bus.announced()};
    }
    // The line a bench prints over the rows measured there.
    std::string description() const {
        return "X rows on Xvfb " + display() +
               " with a session bus of the run's own (dbus-daemon, no service activation)";
    }

  private:
    RealDesktop(test::TempDir folder, AnnouncingServer x, AnnouncingServer bus)
        : m_folder(std::move(folder)), m_x(std::move(x)), m_bus(std::move(bus)) {}
    test::TempDir m_folder;
    AnnouncingServer m_x;
    AnnouncingServer m_bus;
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

// Runs this program again with the same arguments in a real window on `desktop`, and waits for
// it; whether it ended well.
inline bool runInRealWindow(const RealDesktop& desktop, int argc, char** argv) {
    std::printf("(%s)\n", desktop.description().c_str());
    std::vector<std::string> variables = desktop.variables();
    variables.push_back(std::string(realWindowRunVariable) + "=1");
    std::vector<std::string> environment = environmentWith(variables);
    std::vector<char*> envp = execVector(environment);
    std::vector<std::string> arguments = {std::filesystem::read_symlink("/proc/self/exe").string()};
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    std::vector<char*> childArgv = execVector(arguments);
    std::fflush(stdout);
    pid_t pid = 0;
    if (::posix_spawn(&pid, childArgv[0], nullptr, nullptr, childArgv.data(), envp.data()) != 0) {
        return false;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Called by a bench once its offscreen rows are printed: measures them again in a real window
// on a desktop of its own, unless this run is that one or was given a display to measure on.
// Whether the bench ends well.
inline bool alsoInRealWindow(int argc, char** argv) {
    if (inRealWindowRun() || QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        return true;
    }
    std::optional<RealDesktop> desktop = RealDesktop::start();
    if (!desktop) {
        std::printf("\n== X window: skipped, Xvfb or dbus-daemon could not be started\n");
        return true;
    }
    std::printf("\n");
    if (!runInRealWindow(*desktop, argc, argv)) {
        std::printf("the run in the real window failed\n");
        return false;
    }
    return true;
}

}  // namespace corvane::bench
