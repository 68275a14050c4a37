#include "support/session_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace corvane::test {

pid_t spawn_session_leader(const std::vector<std::string>& argv,
                           const SessionChildOptions& options) {
    if (argv.empty()) {
        throw std::invalid_argument("spawn_session_leader needs a program");
    }
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string pair(*entry);
        const auto equals = pair.find('=');
        environment[pair.substr(0, equals)] =
            equals == std::string::npos ? "" : pair.substr(equals + 1);
    }
    for (const auto& [name, value] : options.env) {
        environment[name] = value;
    }
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : environment) {
        env_strings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : env_strings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = argv;
    std::vector<char*> args;
    for (auto& arg : arg_strings) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);

    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        throw std::system_error(errno, std::generic_category(), "open /dev/null");
    }
    // Closed by the exec, so the parent returns only once the new process group exists.
    int exec_pipe[2];
    if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(null_fd);
        throw std::system_error(error, std::generic_category(), "pipe2");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(null_fd);
        ::close(exec_pipe[0]);
        ::close(exec_pipe[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (pid == 0) {
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            ::signal(signal_number, SIG_DFL);
        }
        ::dup2(null_fd, 0);
        ::dup2(options.stdout_fd >= 0 ? options.stdout_fd : null_fd, 1);
        if (options.descriptor3 >= 0) {
            if (options.descriptor3 == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else {
                ::dup2(options.descriptor3, 3);
            }
        }
        // A descriptor another thread of the test opened without close-on-exec (a script it was
        // writing, say) must not live on in the child: git could not run that script while the
        // child held it open for writing.
        // The exec pipe stays: it closes with the exec, or reports a failed one.
        const unsigned first = options.descriptor3 >= 0 ? 4 : 3;
        const auto kept = unsigned(exec_pipe[1]);
        if (kept > first) {
            ::close_range(first, kept - 1, 0);
        }
        ::close_range(std::max(first, kept + 1), ~0U, 0);
        if (options.cwd.empty() || ::chdir(options.cwd.c_str()) == 0) {
            ::execvpe(args[0], args.data(), envp.data());
        }
        const char failed = 1;
        [[maybe_unused]] const auto written = ::write(exec_pipe[1], &failed, 1);
        ::_exit(127);
    }
    ::close(null_fd);
    ::close(exec_pipe[1]);
    char failed = 0;
    ssize_t got = 0;
    do {
        got = ::read(exec_pipe[0], &failed, 1);
    } while (got < 0 && errno == EINTR);
    ::close(exec_pipe[0]);
    if (got == 1) {
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    return pid;
}

}  // namespace corvane::test
