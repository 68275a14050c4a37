#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "git/askpass_protocol.h"

namespace corvane_askpass {

// Git and ssh show their own message when the program fails; ours never carries details.
constexpr std::string_view failure_line =
    "Corvane could not complete the authentication request.\n";

int main(int argc, char** argv) {
    // A reader that went away must be a write error, never death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    if (corvane::core::askpass::run_askpass_helper(argc, argv)) {
        return 0;
    }
    std::string_view rest = failure_line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return 1;
}

}  // namespace corvane_askpass

int main(int argc, char** argv) {
    return corvane_askpass::main(argc, argv);
}
