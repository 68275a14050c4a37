/*
 * Starts the program in a folder tree of its own and watches it from outside, through its process
 * state, its output file and a log of its git calls. The settings written by the constructor name
 * a git script that logs each call before it runs the real git. start() keeps the process in
 * m_pid, which waitUntil(), signal(), finish() and the destructor work on; finish() reaps it and
 * sets m_pid to -1.
 */
#include "program/program_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/session_child.h"

namespace corvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string realGit() {
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    std::string folder;
    while (std::getline(path, folder, ':')) {
        const fs::path candidate = fs::path(folder) / "git";
        // An empty PATH entry would give the relative path "git", which depends on the current
        // folder, so it is passed over.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "/usr/bin/git";
}

// Inside single quotes the shell takes everything literally but the quote itself, which is closed,
// escaped and reopened: it's becomes 'it'\''s'.
std::string shellQuoted(const fs::path& path) {
    std::string text = "'";
    for (const char c : path.string()) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

}  // namespace

ProgramRun::ProgramRun() {
    for (const char* name :
         {"tmp", "runtime", "home", "data", "cache", "config", "config/Corvane"}) {
        // The mode is set separately because the umask applies to created folders; a runtime
        // folder has to be its user's alone.
        fs::create_directories(m_dir / name);
        ::chmod((m_dir / name).c_str(), 0700);
    }
    // Each call appends its parent's process id and its arguments, such as "4711 status -z". The
    // exec then puts the real git in the script's place, so the caller gets git's own exit status
    // and streams.
    write_file(m_dir / "git", "#!/bin/sh\nprintf '%s %s\\n' \"$PPID\" \"$*\" >> " +
                                  shellQuoted(gitLog()) + "\nexec " + shellQuoted(realGit()) +
                                  " \"$@\"\n");
    fs::permissions(m_dir / "git", fs::perms::owner_all);
    write_file(configFolder() / "Corvane.conf",
               "[General]\nCorvane.gitExecutable=" + (m_dir / "git").string() + "\n");
}

ProgramRun::~ProgramRun() {
    // The test also keeps -1 away from kill(), which would take it as every process it may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void ProgramRun::start(const std::vector<std::pair<std::string, std::string>>& environment,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& program) {
    m_pid = spawn(environment, arguments, program);
}

// Runs a second process beside the one in m_pid, which stays untouched, and waits for it here. The
// result is its exit status, or -1 when a signal ended it or the time ran out.
int ProgramRun::startAgain(const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::vector<std::string>& arguments,
                           std::chrono::milliseconds within, pid_t* started) {
    const pid_t second = spawn(environment, arguments, CORVANE_PROGRAM);
    if (started != nullptr) {
        *started = second;
    }
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + within;
    while (::waitpid(second, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(second, SIGKILL);
            ::waitpid(second, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t ProgramRun::spawn(const std::vector<std::pair<std::string, std::string>>& environment,
                        const std::vector<std::string>& arguments,
                        const std::filesystem::path& program) {
    // Opened for appending, so the output of a second start follows that of the first in the same
    // file.
    const int output =
        ::open((m_dir / "output").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", (m_dir / "home").string()},
        {"XDG_CONFIG_HOME", (m_dir / "config").string()},
        {"XDG_DATA_HOME", (m_dir / "data").string()},
        {"XDG_CACHE_HOME", (m_dir / "cache").string()},
        {"XDG_RUNTIME_DIR", runtimeFolder().string()},
        {"TMPDIR", temporaryFolder().string()},
        {"QT_QPA_PLATFORM", "offscreen"}};
    // The caller's pairs come last: a test that passes QT_QPA_PLATFORM=xcb relies on the later
    // value winning over "offscreen".
    env.insert(env.end(), environment.begin(), environment.end());
    // The shell only joins stderr to stdout. Its exec keeps the process id, so the returned id is
    // the program's own, as signal() and runsStartedBy() need.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid =
        spawn_session_leader(argv, {.cwd = m_dir.path(), .env = env, .stdout_fd = output});
    ::close(output);
    return pid;
}

bool ProgramRun::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds within) const {
    const auto limit = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        // With WNOHANG, waitid() also returns 0 when nothing has ended; si_pid, zeroed beforehand,
        // tells the two apart.
        siginfo_t ended = {};
        // Left unreaped: finish() reads how it ended.
        if (std::chrono::steady_clock::now() > limit ||
            (::waitid(P_PID, id_t(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             ended.si_pid != 0)) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void ProgramRun::signal(int number) const {
    ::kill(m_pid, number);
}

std::string ProgramRun::finish(std::chrono::milliseconds within) {
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + within;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return "did not end within " + std::to_string(within.count()) + " ms";
        }
        std::this_thread::sleep_for(5ms);
    }
    // Once reaped, the id may be given to another process, so the destructor must not signal it.
    m_pid = -1;
    m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Asked first, because WEXITSTATUS means something only for a process that exited.
    if (WIFSIGNALED(status)) {
        return "ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0) {
        return "exited with " + std::to_string(WEXITSTATUS(status));
    }
    return {};
}

std::string ProgramRun::output() const {
    return read_file(m_dir / "output");
}

std::size_t ProgramRun::runsOf(const std::string& command) const {
    std::ifstream in(gitLog());
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        // The added spaces make it match whole words anywhere in the line: "fetch" finds "4711
        // fetch origin" but not "4711 fetch-pack". A line counts once however often the word is in
        // it.
        if ((" " + line + " ").find(" " + command + " ") != std::string::npos) {
            ++count;
        }
    }
    return count;
}

std::size_t ProgramRun::runsStartedBy(pid_t process) const {
    std::ifstream in(gitLog());
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        // The space ends the number, so process 471 does not match a line of 4711.
        if (line.starts_with(std::to_string(process) + " ")) {
            ++count;
        }
    }
    return count;
}

std::vector<std::string> filesLeftIn(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        // A folder with something in it is listed beside its contents: a/b.txt gives both "a" and
        // "a/b.txt". A folder that cannot be opened gives an empty list.
        if (!(entry->is_directory() && fs::is_empty(entry->path()))) {
            found.push_back(fs::relative(entry->path(), folder).string());
        }
    }
    return found;
}

}  // namespace corvane::test
