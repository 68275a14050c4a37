/*
 * Starts an Xvfb server, reads from a pipe which display it took, and drives the windows there
 * with xdotool commands that get that display in DISPLAY. The constructor waits for the number and
 * the destructor ends the server. Keys and text go to whichever window has the focus, so
 * focusWindowTitled comes before them.
 */
#include "program/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/process.h"
#include "support/session_child.h"

namespace corvane::test {

using namespace std::chrono_literals;

XDisplay::XDisplay() {
    int numbers[2];
    if (::pipe2(numbers, O_CLOEXEC) != 0) {
        return;
    }
    m_pid = spawn_session_leader(
        {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1600x1000x24"},
        {.descriptor3 = numbers[1]});
    ::close(numbers[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    // The write end is closed here by now, so a server that dies makes read return 0 and ends the
    // loop before the two minutes are up.
    pollfd readable{numbers[0], POLLIN, 0};
    char byte = 0;
    while (::poll(&readable, 1, 120'000) == 1 && ::read(numbers[0], &byte, 1) == 1 &&
           byte != '\n') {
        number += byte;
    }
    ::close(numbers[0]);
    if (!number.empty()) {
        m_name = ":" + number;
    }
}

XDisplay::~XDisplay() {
    // Without a pipe the pid stays -1, and kill with -1 would signal every process the user may
    // signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool XDisplay::focusWindowTitled(const std::string& title) const {
    const auto limit = std::chrono::steady_clock::now() + 2min;
    while (std::chrono::steady_clock::now() < limit) {
        const ProcessResult found =
            run_process({"xdotool", "search", "--onlyvisible", "--name", title},
                        {.env = {{"DISPLAY", m_name}}});
        // The search prints one window id a line; the first is taken.
        const std::string window = found.out.substr(0, found.out.find('\n'));
        if (found.exit_code == 0 && !window.empty() &&
            run_process({"xdotool", "windowfocus", "--sync", window},
                        {.env = {{"DISPLAY", m_name}}})
                    .exit_code == 0) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void XDisplay::keys(const std::vector<std::string>& chords) const {
    std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers"};
    argv.insert(argv.end(), chords.begin(), chords.end());
    run_process(argv, {.env = {{"DISPLAY", m_name}}});
}

// The "--" ends the options, so text that begins with a dash is typed too.
void XDisplay::type(const std::string& text) const {
    run_process({"xdotool", "type", "--", text}, {.env = {{"DISPLAY", m_name}}});
}

}  // namespace corvane::test
