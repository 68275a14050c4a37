#include "program/program_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>

#include "support/process.h"
#include "support/session_child.h"

namespace corvane::test {

namespace {

bool onPath(const std::string& program) {
    return run_process({"/bin/sh", "-c", "command -v \"$0\" >/dev/null", program}).exit_code == 0;
}

}  // namespace

ProgramDisplay::ProgramDisplay() {
    for (const char* program : {"Xvfb", "xdotool"}) {
        if (!onPath(program)) {
            m_unavailableReason = std::string(program) + " is not installed";
            return;
        }
    }
    // A display number of this process's own, rather than the lowest free one: that can be the
    // number of another test's server that is ending at that moment, whose end then removes the
    // new server's socket, so that no program reaches it.
    for (int attempt = 0; attempt < 8 && m_name.empty(); ++attempt) {
        const int display = 100 + static_cast<int>((::getpid() + attempt * 4099) % 30000);
        const std::optional<std::string> number = startServer(display);
        if (number) {
            m_name = ":" + *number;
        }
    }
    if (m_name.empty()) {
        m_unavailableReason = "Xvfb did not start";
    }
}

std::optional<std::string> ProgramDisplay::startServer(int display) {
    int numberPipe[2];
    if (::pipe2(numberPipe, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    // Xvfb writes the number of its display once it takes connections, and ends at once when
    // another server has the display. By default a server resets whenever its last client
    // leaves: each xdotool poll that connects and leaves would then reset it while the program
    // under test is connecting, which the program meets as a display it cannot open.
    m_server =
        spawn_session_leader({"Xvfb", ":" + std::to_string(display), "-displayfd", "3", "-screen",
                              "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"},
                             {.descriptor3 = numberPipe[1]});
    ::close(numberPipe[1]);
    std::string number;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) {
        pollfd waiting{numberPipe[0], POLLIN, 0};
        if (::poll(&waiting, 1, 1000) <= 0) {
            continue;
        }
        char bytes[32];
        const ssize_t read = ::read(numberPipe[0], bytes, sizeof bytes);
        if (read <= 0) {
            break;
        }
        number.append(bytes, std::size_t(read));
    }
    ::close(numberPipe[0]);
    if (number.find('\n') == std::string::npos) {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
        m_server = -1;
        return std::nullopt;
    }
    return number.substr(0, number.find('\n'));
}

ProgramDisplay::~ProgramDisplay() {
    if (m_server > 0) {
        ::kill(m_server, SIGTERM);
        ::waitpid(m_server, nullptr, 0);
    }
}

std::vector<std::pair<std::string, std::string>> ProgramDisplay::environment() const {
    // The display has no session bus. Without an address, the D-Bus library starts one for the
    // display by forking from the program's D-Bus thread; in a sanitized build the child then
    // waits for good on the sanitizer's allocator lock, held by another thread at the fork, and
    // the program waits for the child: its window never came.
    return {
        {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", m_name}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

std::string ProgramDisplay::xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, {.env = {{"DISPLAY", m_name}}}).out;
}

std::vector<std::string> ProgramDisplay::windows(const std::string& title) const {
    std::vector<std::string> found;
    std::istringstream lines(xdotool({"search", "--onlyvisible", "--name", title}));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            found.push_back(line);
        }
    }
    return found;
}

bool ProgramDisplay::focus(const std::string& window) const {
    xdotool({"windowfocus", window});
    return hasFocus(window);
}

bool ProgramDisplay::hasFocus(const std::string& window) const {
    return xdotool({"getwindowfocus"}) == window + "\n";
}

void ProgramDisplay::press(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments{"key", "--clearmodifiers"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    xdotool(arguments);
}

void ProgramDisplay::type(const std::string& text) const {
    xdotool({"type", "--clearmodifiers", "--", text});
}

}  // namespace corvane::test
