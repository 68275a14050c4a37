#include "client/git_discovery.h"

#include <QFuture>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "client/core_calls.h"

extern char** environ;

namespace corvane::client {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view commandLineToolsGit = "/Library/Developer/CommandLineTools/usr/bin/git";
constexpr std::string_view xcodeGit = "/Applications/Xcode.app/Contents/Developer/usr/bin/git";

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Lines split at every line break the shell may print, empty ones dropped.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    const auto breakAt = [&](std::size_t i) -> std::size_t {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r') {
            return 1;
        }
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x85) {
            return 2;  // next line
        }
        if (byte == 0xE2 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            return 3;  // line and paragraph separators
        }
        return 0;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = breakAt(i)) {
            if (i > start) {
                result.push_back(text.substr(start, i - start));
            }
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        result.push_back(text.substr(start));
    }
    return result;
}

class Candidates {
  public:
    explicit Candidates(const GitDiscoveryEnvironment& environment) : m_environment(environment) {}

    void add(std::string_view given) {
        std::string path(trimmed(given));
        if (path.empty() || path.front() != '/') {
            return;
        }
        const auto& known = m_environment.knownLocations;
        if (std::find(known.begin(), known.end(), path) == known.end()) {
            std::error_code error;
            const std::filesystem::path resolved = std::filesystem::canonical(path, error);
            if (error) {
                return;
            }
            path = resolved.string();
        }
        if (!isExecutableFile(path) || !m_seen.insert(path).second) {
            return;
        }
        if (!m_environment.isSandboxed ||
            GitExecutableDiscovery::isDeveloperToolsGit(m_environment.profile, path)) {
            m_paths.push_back(path);
        }
    }

    std::vector<std::string> take() { return std::move(m_paths); }

  private:
    const GitDiscoveryEnvironment& m_environment;
    std::set<std::string> m_seen;
    std::vector<std::string> m_paths;
};

// Runs `argv` with its output in a pipe, in a session and process group of its own, for at most
// `timeout`; then the group is asked to terminate and, after `grace`, killed. The leader is
// reaped only after the last signal to its group, so the group's id cannot be reused meanwhile.
std::string boundedOutput(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& replacedEnvironment,
    std::chrono::milliseconds timeout, std::chrono::milliseconds grace) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool replaced = std::any_of(
            replacedEnvironment.begin(), replacedEnvironment.end(), [&](const auto& pair) {
                return text.substr(0, pair.first.size() + 1) == pair.first + "=";
            });
        if (!replaced) {
            environment.emplace_back(text);
        }
    }
    for (const auto& [name, value] : replacedEnvironment) {
        environment.push_back(name + "=" + value);
    }
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (const std::string& variable : environment) {
        variables.push_back(const_cast<char*>(variable.c_str()));
    }
    variables.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return {};
    }
    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::dup2(nullDevice, STDIN_FILENO);
        ::dup2(pipe[1], STDOUT_FILENO);
        ::dup2(nullDevice, STDERR_FILENO);
        ::execve(arguments[0], arguments.data(), variables.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    if (nullDevice >= 0) {
        ::close(nullDevice);
    }
    if (child < 0) {
        ::close(pipe[0]);
        return {};
    }

    std::string output;
    bool pipeOpen = true;
    const auto readAvailable = [&] {
        char buffer[4096];
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count > 0) {
            output.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            pipeOpen = false;
        }
    };
    const auto hasExited = [&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == child;
    };
    // Reads until the leader has ended or `deadline`; answers whether it ended.
    const auto readUntil = [&](Clock::time_point deadline) {
        for (;;) {
            if (hasExited()) {
                return true;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            if (!pipeOpen) {
                // Nothing more can come; only the leader's end is awaited.
                pollfd none{-1, 0, 0};
                ::poll(&none, 0, static_cast<int>(std::min<std::int64_t>(left.count(), 20)));
                continue;
            }
            pollfd readable{pipe[0], POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 20))) >
                0) {
                readAvailable();
            }
        }
    };
    bool ended = readUntil(Clock::now() + timeout);
    if (!ended) {
        ::killpg(child, SIGTERM);
        ended = readUntil(Clock::now() + grace);
    }
    // What the leader wrote before it ended is in the pipe; a background job it left may hold
    // the pipe open, so only what is there now is read.
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    while (pipeOpen) {
        const std::size_t before = output.size();
        readAvailable();
        if (output.size() == before) {
            break;
        }
    }
    ::killpg(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(pipe[0]);
    return output;
}

}  // namespace

GitDiscoveryEnvironment GitDiscoveryEnvironment::current(
    std::optional<std::string> configuredExecutable) {
    GitDiscoveryEnvironment environment;
    environment.isSandboxed = std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
    environment.configuredExecutable = std::move(configuredExecutable);
    if (const char* shell = std::getenv("SHELL")) {
        environment.shell = shell;
    }
    // The reentrant form: discovery may be prepared on any thread.
    passwd account{};
    passwd* entry = nullptr;
    std::vector<char> buffer(16 * 1024);
    if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &entry) == 0 &&
        entry != nullptr && entry->pw_shell != nullptr) {
        environment.accountShell = entry->pw_shell;
    }
    if (const char* path = std::getenv("PATH")) {
        environment.searchPath = path;
    }
    environment.knownLocations = {"/usr/bin/git", "/usr/local/bin/git"};
    return environment;
}

bool GitExecutableDiscovery::isDeveloperToolsGit(PlatformProfile profile, std::string_view path) {
    const std::string_view candidate = trimmed(path);
    if (profile == PlatformProfile::linuxDesktop) {
        return candidate == "/usr/bin/git" || candidate == "/usr/local/bin/git";
    }
    return candidate == commandLineToolsGit || candidate == xcodeGit ||
           candidate.starts_with("/Library/Developer/CommandLineTools/") ||
           candidate.starts_with("/Applications/Xcode.app/Contents/Developer/");
}

std::string GitExecutableDiscovery::shellWhichOutput(const GitDiscoveryEnvironment& environment) {
    const bool onLinux = environment.profile == PlatformProfile::linuxDesktop;
    std::string shell;
    for (const auto& choice :
         {environment.shell, onLinux ? environment.accountShell : std::nullopt}) {
        if (choice && isExecutableFile(std::string(trimmed(*choice)))) {
            shell = trimmed(*choice);
            break;
        }
    }
    if (shell.empty()) {
        shell = onLinux ? "/bin/sh" : "/bin/zsh";
    }
    std::vector<std::string> argv =
        onLinux ? std::vector<std::string>{shell, "-l", "-c", "command -v git"}
                : std::vector<std::string>{shell, "-lc", "/usr/bin/which -a git"};
    std::string output = boundedOutput(argv, {{"TERM", "dumb"}, {"GIT_TERMINAL_PROMPT", "0"}},
                                       environment.shellTimeout, environment.terminationGrace);
    return isValidUtf8(output) ? output : std::string();
}

std::vector<std::string> GitExecutableDiscovery::discoverNow(
    const GitDiscoveryEnvironment& environment) {
    Candidates candidates(environment);
    if (environment.profile == PlatformProfile::macOS) {
        for (const std::string& known : environment.knownLocations) {
            candidates.add(known);
        }
        if (environment.isSandboxed) {
            return candidates.take();
        }
        const std::string answer = shellWhichOutput(environment);
        for (const std::string_view line : lines(answer)) {
            const std::string_view path = trimmed(line);
            // The system's forwarding stub leads only back to the developer tools.
            if (!path.starts_with("/usr/bin/")) {
                candidates.add(path);
            }
        }
        return candidates.take();
    }
    if (environment.configuredExecutable) {
        candidates.add(*environment.configuredExecutable);
    }
    if (!environment.isSandboxed) {
        const std::string answer = shellWhichOutput(environment);
        for (const std::string_view line : lines(answer)) {
            candidates.add(line);
        }
        std::string_view searchPath = environment.searchPath;
        while (!searchPath.empty()) {
            const std::size_t end = std::min(searchPath.find(':'), searchPath.size());
            const std::string_view folder = searchPath.substr(0, end);
            if (!folder.empty() && folder.front() == '/') {
                candidates.add(std::string(folder) + "/git");
            }
            searchPath.remove_prefix(std::min(end + 1, searchPath.size()));
        }
    }
    for (const std::string& known : environment.knownLocations) {
        candidates.add(known);
    }
    return candidates.take();
}

QCoro::Task<std::vector<std::string>> GitExecutableDiscovery::discover(
    GitDiscoveryEnvironment environment) {
    QCoro::Task<std::vector<std::string>> discovering =
        runOn(*QThreadPool::globalInstance(),
              [environment = std::move(environment)] { return discoverNow(environment); });
    co_return co_await std::move(discovering);
}

std::optional<std::string> defaultGitExecutablePath(const GitDiscoveryEnvironment& environment) {
    if (environment.profile == PlatformProfile::linuxDesktop) {
        std::string_view searchPath = environment.searchPath;
        while (!searchPath.empty()) {
            const std::size_t end = std::min(searchPath.find(':'), searchPath.size());
            const std::string folder(searchPath.substr(0, end));
            if (!folder.empty() && folder.front() == '/' && isExecutableFile(folder + "/git")) {
                std::error_code error;
                const auto resolved = std::filesystem::canonical(folder + "/git", error);
                if (!error) {
                    return resolved.string();
                }
            }
            searchPath.remove_prefix(std::min(end + 1, searchPath.size()));
        }
    }
    for (const std::string& known : environment.knownLocations) {
        if (isExecutableFile(known)) {
            return known;
        }
    }
    return std::nullopt;
}

ExecutableSignatureInfo ExecutableSignatureInfo::check(const std::string& path) {
    ExecutableSignatureInfo info;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        info.statusCode = errno;
        return info;
    }
    if (!S_ISREG(status.st_mode)) {
        info.statusCode = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return info;
    }
    if (::access(path.c_str(), X_OK) != 0) {
        info.statusCode = EACCES;
        return info;
    }
    info.status = Status::valid;
    info.isRootOwnedAndProtected =
        status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!path.empty() && path.front() == '/') {
        // "package: /path" for the file itself; diversions and other lines are not owners.
        // dpkg-query takes the path as a pattern; only a line naming exactly this file counts.
        const std::string answer = boundedOutput({"/usr/bin/dpkg-query", "-S", path}, {},
                                                 std::chrono::seconds(5), std::chrono::seconds(1));
        for (const std::string_view line : lines(answer)) {
            const std::size_t colon = line.find(": ");
            if (colon != std::string_view::npos && line.substr(colon + 2) == path &&
                !line.starts_with("diversion ")) {
                info.owningPackage = std::string(line.substr(0, colon));
                break;
            }
        }
    }
    return info;
}

const QUrl& gitInstallationGuideURL() {
    static const QUrl url(QStringLiteral("https://git-scm.com/download/linux"));
    return url;
}

}  // namespace corvane::client
