#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::test {
namespace {

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The inherited environment with the pairs put in, as setenv would leave it: the last pair of a
// name holds.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::map<std::string_view, std::string_view> replaced;
    for (const auto& [name, value] : pairs) {
        replaced.insert_or_assign(name, value);
    }
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!replaced.contains(text.substr(0, text.find('=')))) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : replaced) {
        entries.push_back(std::string(name) + "=" + std::string(value));
    }
    return entries;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    if (argv.empty()) {
        throw std::invalid_argument("run_process needs a program");
    }
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // Made before the fork: in a sanitized build a child that allocates (as setenv does) can
    // wait for good on the allocator's lock, held at the fork by another thread of the test.
    std::vector<std::string> environment =
        options.env.empty() ? std::vector<std::string>() : environment_with(options.env);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char** const child_environment = options.env.empty() ? environ : envp.data();

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) {
            ::_exit(126);
        }
        if (options.new_session && ::setsid() < 0) {
            ::_exit(126);
        }
        ::execvpe(args[0], args.data(), child_environment);
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    int in_fd = in_pipe[1];
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    std::size_t written = 0;
    if (options.input.empty()) {
        close_fd(in_fd);
    } else {
        ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }

    ProcessResult result;
    char buffer[16384];
    while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
        pollfd fds[3];
        int count = 0;
        int* owners[3];
        if (in_fd >= 0) {
            fds[count] = {in_fd, POLLOUT, 0};
            owners[count++] = &in_fd;
        }
        if (out_fd >= 0) {
            fds[count] = {out_fd, POLLIN, 0};
            owners[count++] = &out_fd;
        }
        if (err_fd >= 0) {
            fds[count] = {err_fd, POLLIN, 0};
            owners[count++] = &err_fd;
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            int& fd = *owners[i];
            if (&fd == &in_fd) {
                const ssize_t n =
                    ::write(fd, options.input.data() + written, options.input.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    close_fd(fd);
                } else if (written == options.input.size()) {
                    close_fd(fd);
                }
                continue;
            }
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                (&fd == &out_fd ? result.out : result.err)
                    .append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                close_fd(fd);
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

}  // namespace corvane::test
