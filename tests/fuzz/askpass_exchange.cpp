/*
 * Runs the built askpass helper against a real broker with a socket of its own in between, and
 * keeps the bytes that pass each way. For one prompt it starts a broker, points the helper's
 * environment at its own listener, reads the helper's request, sends it to the broker's real
 * socket and carries the broker's answer back. Every exchange has its own broker, helper process
 * and temporary folder, so nothing is shared between them but the finished list. That list is
 * built on the first call, and later calls return the same one.
 */
#include "fuzz/askpass_exchange.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "base/unique_fd.h"
#include "git/askpass.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace corvane::fuzz {
namespace {

using core::unique_fd::UniqueFd;

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the path must be shorter than sun_path, so at least one zero
    // byte is left to end it.
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path too long: " + path);
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// Collects bytes until the peer closes its end. The answer has no length the reader could count
// to, so the end of the stream is what marks it complete.
std::string read_until_end(int fd) {
    std::string bytes;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

// Reads a whole request off the helper's connection: four lines, then the prompt whose length
// the fourth line gives.
std::string read_request(int fd) {
    std::string bytes;
    char byte = 0;
    int lines = 0;
    // Reading one byte at a time stops right behind the fourth line feed, before any of the
    // prompt.
    while (lines < 4 && ::read(fd, &byte, 1) == 1) {
        bytes.push_back(byte);
        lines += byte == '\n' ? 1 : 0;
    }
    // The search starts before the last byte, which is the fourth line feed, and so finds the
    // third. For "a\nb\nc\n12\n" the size is 9, the search goes back from 7 to the line feed at 5,
    // and the length begins at 6; std::stoul stops at the line feed behind it.
    const std::size_t length_start = bytes.rfind('\n', bytes.size() - 2) + 1;
    std::size_t missing = std::stoul(bytes.substr(length_start));
    while (missing > 0) {
        char buffer[4096];
        // Capping the read at what is missing keeps the subtraction below from wrapping past zero.
        const ssize_t count = ::read(fd, buffer, std::min(missing, sizeof buffer));
        if (count <= 0) {
            throw std::runtime_error("the helper's request ended early");
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        missing -= static_cast<std::size_t>(count);
    }
    return bytes;
}

AskPassExchange capture(const std::string& prompt, const std::string& answer) {
    auto broker = core::askpass::AskPassBroker::start(CORVANE_ASKPASS_HELPER);
    if (!broker) {
        throw std::runtime_error("no broker: " + broker.error().message());
    }
    std::vector<std::pair<std::string, std::string>> environment = (*broker)->environment();
    AskPassExchange exchange;
    test::TempDir folder("corvane-fuzz-askpass");
    const std::string ours = (folder / "s").string();
    // Only the socket path is replaced. The helper still sends the broker's own token, so the
    // broker can take the request as it stands.
    for (auto& [name, value] : environment) {
        if (name == "CORVANE_ASKPASS_SOCKET") {
            value = ours;
        } else if (name == "CORVANE_ASKPASS_TOKEN") {
            exchange.token = value;
        }
    }
    // The socket listens before the helper starts, so the helper can connect however the threads
    // are scheduled.
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un listening = address_of(ours);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&listening), sizeof listening) !=
            0 ||
        ::listen(listener.get(), 1) != 0) {
        throw std::runtime_error("cannot listen at " + ours);
    }
    test::ProcessResult helper;
    // run_process() hands back the exit code, so it lasts until the helper ends, while the helper
    // waits for an answer that this thread still has to fetch. The result is read only after
    // join().
    std::thread helper_run([&] {
        test::ProcessOptions options;
        options.env = environment;
        helper = test::run_process({CORVANE_ASKPASS_HELPER, prompt}, options);
    });
    UniqueFd from_helper(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    exchange.request = read_request(from_helper.get());

    UniqueFd to_broker(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un broker_address = address_of((*broker)->socket_path().string());
    if (::connect(to_broker.get(), reinterpret_cast<const sockaddr*>(&broker_address),
                  sizeof broker_address) != 0 ||
        !core::askpass::send_all(to_broker.get(), exchange.request)) {
        throw std::runtime_error("cannot reach the broker");
    }
    // The broker takes the request in its own time, so this polls until the request is listed;
    // respond() needs its request_id.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((*broker)->pending_requests().empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the broker never took the request");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!(*broker)->respond((*broker)->pending_requests().front().request_id, answer)) {
        throw std::runtime_error("the broker refused the answer");
    }
    exchange.answer = read_until_end(to_broker.get());
    core::askpass::send_all(from_helper.get(), exchange.answer);
    // Dropped before the join: a helper that reads to the end of the stream would not exit while
    // the connection is open.
    from_helper = UniqueFd();
    helper_run.join();
    // Checks the whole relay, so an exchange is returned only if it worked end to end: the answer
    // "user" must be printed as "user\n".
    if (helper.exit_code != 0 || helper.out != answer + "\n") {
        throw std::runtime_error("the helper did not print the answer: " + helper.err);
    }
    return exchange;
}

}  // namespace

const std::vector<AskPassExchange>& askpass_exchanges() {
    // If a capture throws, the static stays uninitialised and the next call starts over from the
    // first prompt.
    static const std::vector<AskPassExchange> exchanges = [] {
        const std::pair<std::string, std::string> prompts[] = {
            {"Username for 'https://example.com': ", "user"},
            {"Password for 'https://user@example.com': ", "s3cret \xc3\xa9"},
            {"Enter passphrase for key '/home/user/.ssh/id_ed25519': ", ""},
            {"Are you sure you want to continue connecting (yes/no/[fingerprint])? ", "yes"},
            {"Passw\xf6rt f\xfcr 'https://h\xf6st': ", "\xff\xfe not UTF-8"},
            {std::string(8192, 'p'), std::string(65536, 'a')},
        };
        std::vector<AskPassExchange> captured;
        for (const auto& [prompt, answer] : prompts) {
            captured.push_back(capture(prompt, answer));
        }
        return captured;
    }();
    return exchanges;
}

}  // namespace corvane::fuzz
