// The first interface call of a fresh process. "race": two threads make it together and the
// check must run exactly once. "stops-with <text>": the first call, in a child process, must stop
// the program with exactly that fatal message (for builds whose interface does not match).
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bindings/app_generated.h"

namespace {
std::atomic<int> contract_version_calls{0};
std::atomic<int> first_checksum_calls{0};
}  // namespace

extern "C" {
uint32_t __real_corvane_ffi_contract_version(void);
uint16_t __real_corvane_ffi_checksum_func_active_git_process_count(void);

// Counted stand-ins the race build links in place of the core's functions.
uint32_t __wrap_corvane_ffi_contract_version(void) {
    ++contract_version_calls;
    return __real_corvane_ffi_contract_version();
}
uint16_t __wrap_corvane_ffi_checksum_func_active_git_process_count(void) {
    ++first_checksum_calls;
    return __real_corvane_ffi_checksum_func_active_git_process_count();
}
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "stops-with") == 0) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) {
            return 2;
        }
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipe_ends[1], STDERR_FILENO);
            corvane::bindings::activeGitProcessCount();
            _exit(0);
        }
        ::close(pipe_ends[1]);
        std::string text;
        char chunk[256];
        for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
            text.append(chunk, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        std::string expected = std::string("Fatal error: ") + argv[2] + "\n";
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT || text != expected) {
            std::fprintf(stderr, "the first call did not stop as expected; it wrote: %s\n",
                         text.c_str());
            return 1;
        }
        return 0;
    }
    std::barrier start(2);
    auto first_call = [&] {
        start.arrive_and_wait();
        corvane::bindings::activeGitProcessCount();
    };
    std::thread one(first_call);
    std::thread two(first_call);
    one.join();
    two.join();
    if (contract_version_calls != 1 || first_checksum_calls != 1) {
        std::fprintf(stderr, "contract version called %d times, first checksum %d times\n",
                     contract_version_calls.load(), first_checksum_calls.load());
        return 1;
    }
    return 0;
}
