/*
 * Runs the built helper as a process of its own and checks the bytes it sends over the Unix
 * socket, what it prints and how it exits. FakeBroker plays the other end: a test gives it a
 * reply, runs the helper to its end and only then collects the request, which joins the serving
 * thread. The test of bad input gives no reply and asks whether a connection arrived. The last two
 * tests set up their processes by hand, for a listener of another user and for a broken output
 * pipe.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace corvane::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view failure_line =
    "Corvane could not complete the authentication request.\n";
// 64 characters; expected_request and the listener test use its size to find where the token line
// ends.
constexpr std::string_view token =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A broker stand-in that listens on a socket, takes one request and sends back fixed bytes, so
// that the helper can be shown every answer a broker could give.
class FakeBroker {
  public:
    FakeBroker() : m_listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
    }
    // The flag ends both polling loops within about 50 ms, so the join does not wait out their 30
    // seconds when no helper came.
    ~FakeBroker() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_listener);
    }
    FakeBroker(const FakeBroker&) = delete;
    FakeBroker& operator=(const FakeBroker&) = delete;

    std::filesystem::path socket_path() const { return m_dir / "s.sock"; }

    // Serves one connection in the background: reads the whole request, then writes `reply`
    // and closes.
    void answer_with(std::string reply) {
        // The lambda owns the reply, so it outlives the caller's string. Assigning to a thread
        // that is still joinable would end the process, so the table tests make a new broker for
        // each row.
        m_thread = std::thread([this, reply = std::move(reply)] {
            const int connection = accept_one();
            if (connection < 0) {
                return;
            }
            m_request = read_request(connection);
            std::string_view rest = reply;
            while (!rest.empty()) {
                // A helper that refuses the length line may close before the whole reply is
                // written. MSG_NOSIGNAL turns that into a failed send instead of a SIGPIPE that
                // would kill the test.
                const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (sent <= 0) {
                    break;
                }
                rest.remove_prefix(static_cast<std::size_t>(sent));
            }
            ::close(connection);
        });
    }

    // The request bytes received; valid once the helper has ended.
    std::string request() {
        // The join also makes m_request readable here without a lock, as the serving thread has
        // written it by then.
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_request;
    }

    // Whether a helper connected (without accepting it).
    bool was_connected() const {
        // A connection waiting in the listen queue makes the listener readable, and a timeout of 0
        // only looks. It is queued by the time connect succeeds, so the answer is final once the
        // helper has ended.
        pollfd ready{m_listener, POLLIN, 0};
        return ::poll(&ready, 1, 0) > 0;
    }

  private:
    // Polls in steps of 50 ms so that it notices m_stop; a plain accept would block for ever if
    // the helper fails before connecting. Returns -1 on a stop or after 30 seconds.
    int accept_one() {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!m_stop && Clock::now() < deadline) {
            pollfd ready{m_listener, POLLIN, 0};
            if (::poll(&ready, 1, 50) > 0) {
                return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            }
        }
        return -1;
    }

    // Four lines, then as many prompt bytes as the fourth line says.
    std::string read_request(int connection) {
        std::string bytes;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!m_stop && Clock::now() < deadline && !complete(bytes)) {
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            char buffer[16384];
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }

    // Steps past four line feeds, keeping where the fourth line starts, then compares the bytes
    // after it with the length it gives. For the prompt "Username: " that line is 10, so ten more
    // bytes are needed; for an empty prompt the fourth line feed is enough.
    static bool complete(const std::string& bytes) {
        std::size_t at = 0;
        std::size_t length_start = 0;
        for (int line = 0; line < 4; ++line) {
            length_start = at;
            at = bytes.find('\n', at);
            if (at == std::string::npos) {
                return false;
            }
            ++at;
        }
        return bytes.size() - at >= std::stoul(bytes.substr(length_start, at - length_start));
    }

    TempDir m_dir{"corvane-askpass"};
    int m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::string m_request;
};

ProcessResult run_helper(const std::vector<std::string>& args,
                         std::vector<std::pair<std::string, std::string>> env) {
    std::vector<std::string> argv{CORVANE_ASKPASS_HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.env = std::move(env);
    return run_process(argv, options);
}

std::string expected_request(std::string_view request, std::string_view prompt) {
    // The request id is the helper's own; take it from what it sent.
    const std::size_t id_start = std::string("CORVANE_ASKPASS_V1\n").size() + token.size() + 1;
    const std::string id = std::string(request.substr(id_start, 64));
    return "CORVANE_ASKPASS_V1\n" + std::string(token) + "\n" + id + "\n" +
           std::to_string(prompt.size()) + "\n" + std::string(prompt);
}

// Each way of failing must look the same from outside, with nothing on standard output, where git
// would take any text as the answer.
void expect_failure(const ProcessResult& result) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, failure_line);
}

TEST(AskPassHelper, PrintsTheAnswerOrFails) {
    struct Row {
        const char* name;
        std::string reply;
        std::optional<std::string> printed;  // nothing: the helper must fail
    };
    const std::string largest(65536, 'a');
    // A reply is a decimal length, a line feed and that many bytes, which the helper prints with a
    // line feed added. The length line may take 512 bytes with its line feed: 510 zeros, a 5 and
    // the line feed pass, one more zero fails. The row with a null byte gives its string sizes
    // because a plain literal would stop there; its 9 bytes are the length line, the 6 announced
    // bytes and one surplus byte.
    const Row rows[] = {
        {"five bytes", "5\nhello", "hello\n"},
        {"CR LF after the length", "5\r\nhello", "hello\n"},
        {"plus sign", "+5\nhello", "hello\n"},
        {"empty answer", "0\n", "\n"},
        {"largest answer", "65536\n" + largest, largest + "\n"},
        {"bytes after the answer are ignored", "3\nabcdef", "abc\n"},
        {"answer bytes are printed unchanged", std::string("6\na\nb\0\xFF\r", 9),
         std::string("a\nb\0\xFF\r\n", 7)},
        {"length line of 512 bytes", std::string(510, '0') + "5\nhello", "hello\n"},
        {"length line of 513 bytes", std::string(511, '0') + "5\nhello", std::nullopt},
        {"answer too large", "65537\n" + largest + "a", std::nullopt},
        {"space before the length", " 5\nhello", std::nullopt},
        {"space after the length", "5 \nhello", std::nullopt},
        {"minus sign", "-5\nhello", std::nullopt},
        {"lone plus sign", "+\n", std::nullopt},
        {"empty length line", "\nhello", std::nullopt},
        {"length beyond 64 bits", "18446744073709551616\n", std::nullopt},
        {"length line that is not UTF-8", "5\xFF\nhello", std::nullopt},
        {"no line feed before the end", "5", std::nullopt},
        {"answer shorter than announced", "5\nhel", std::nullopt},
        {"closed without an answer", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeBroker broker;
        broker.answer_with(row.reply);
        const ProcessResult result =
            run_helper({"Password for 'https://alice@example.com': "},
                       {{"CORVANE_ASKPASS_SOCKET", broker.socket_path().string()},
                        {"CORVANE_ASKPASS_TOKEN", std::string(token)}});
        const std::string request = broker.request();
        EXPECT_EQ(request, expected_request(request, "Password for 'https://alice@example.com': "));
        if (row.printed) {
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_EQ(result.out, *row.printed);
            EXPECT_EQ(result.err, "");
        } else {
            expect_failure(result);
        }
    }
}

TEST(AskPassHelper, SendsThePromptItWasGiven) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string prompt;
    };
    // The length sent counts the bytes after replacement: each of the two invalid bytes becomes
    // the three of U+FFFD, so the last prompt takes 8. Its literals are split because b is a hex
    // digit and would join the escape before it.
    const Row rows[] = {
        {"no argument", {}, ""},
        {"further arguments are ignored", {"Username: ", "extra"}, "Username: "},
        {"largest prompt", {std::string(8192, 'p')}, std::string(8192, 'p')},
        {"invalid UTF-8 is replaced",
         {"a\xFF\xFE"
          "b"},
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeBroker broker;
        broker.answer_with("2\nok");
        const ProcessResult result =
            run_helper(row.args, {{"CORVANE_ASKPASS_SOCKET", broker.socket_path().string()},
                                  {"CORVANE_ASKPASS_TOKEN", std::string(token)}});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, "ok\n");
        const std::string request = broker.request();
        EXPECT_EQ(request, expected_request(request, row.prompt));
        // expected_request copies the id from the request itself, so its form is checked only
        // here: 64 lowercase hex digits.
        EXPECT_EQ(request.substr(19 + 65, 64).find_first_not_of("0123456789abcdef"),
                  std::string::npos);
    }
}

TEST(AskPassHelper, FailsBeforeConnectingOnBadInput) {
    // One broker for all rows, without a reply: nothing accepts, so a connection from one row
    // would stay queued and be seen in the later rows too.
    FakeBroker broker;
    const std::string socket = broker.socket_path().string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
    };
    // The prompt limit of 8192 bytes applies after invalid bytes are replaced, so 3000 of them, at
    // 3 bytes each, are too many. The long socket path has 125 bytes, more than sun_path holds on
    // Linux.
    const Row rows[] = {
        {"socket variable missing", {"Password"}, {{"CORVANE_ASKPASS_TOKEN", std::string(token)}}},
        {"socket and token variables missing", {"Password"}, {}},
        {"token variable missing", {"Password"}, {{"CORVANE_ASKPASS_SOCKET", socket}}},
        {"token not UTF-8",
         {"Password"},
         {{"CORVANE_ASKPASS_SOCKET", socket}, {"CORVANE_ASKPASS_TOKEN", "\xFF"}}},
        {"prompt of 8193 bytes",
         {std::string(8193, 'p')},
         {{"CORVANE_ASKPASS_SOCKET", socket}, {"CORVANE_ASKPASS_TOKEN", std::string(token)}}},
        {"3000 invalid bytes become 9000",
         {std::string(3000, '\xFF')},
         {{"CORVANE_ASKPASS_SOCKET", socket}, {"CORVANE_ASKPASS_TOKEN", std::string(token)}}},
        {"empty socket path",
         {"Password"},
         {{"CORVANE_ASKPASS_SOCKET", ""}, {"CORVANE_ASKPASS_TOKEN", std::string(token)}}},
        {"socket path too long",
         {"Password"},
         {{"CORVANE_ASKPASS_SOCKET", "/tmp/" + std::string(120, 's')},
          {"CORVANE_ASKPASS_TOKEN", std::string(token)}}},
        {"nothing listening",
         {"Password"},
         {{"CORVANE_ASKPASS_SOCKET", socket + ".missing"},
          {"CORVANE_ASKPASS_TOKEN", std::string(token)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_failure(run_helper(row.args, row.env));
        EXPECT_FALSE(broker.was_connected());
    }
}

// Whoever listens at the socket path must run as our user before the token is sent.
TEST(AskPassHelper, ListenerOfAnotherUserGetsNoToken) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can listen as another user";
    }
    // The listener cannot pass through this process's private temporary folder, so its socket
    // lives in a folder beside that one.
    std::string pattern =
        (std::filesystem::temp_directory_path().parent_path() / "corvane-askpass-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    // Removes the folder on the early returns of the failing assertions below as well.
    struct Removal {
        std::filesystem::path path;
        ~Removal() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removal{dir};
    // mkdtemp opens the folder to this user alone, but the other user must enter it and create the
    // socket there.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const std::string socket = (dir / "s.sock").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    int ready[2];
    int report[2];
    // ready tells the parent that the child listens; report brings back how many bytes it
    // received. O_CLOEXEC keeps both out of the helper.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);

    const pid_t listener = ::fork();
    // The group changes first, because after setuid the child no longer has the right to change
    // it. Exit codes 2, 3 and 4 tell which step failed: changing the user, listening, or waiting
    // 30 seconds for a connection.
    if (listener == 0) {
        // Only async-signal-safe calls in the child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 1) != 0) {
            ::_exit(3);
        }
        const char one = 1;
        [[maybe_unused]] ssize_t written = ::write(ready[1], &one, 1);
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 30000) != 1) {
            ::_exit(4);
        }
        const int connection = ::accept(fd, nullptr, nullptr);
        // Everything sent before the helper closes, up to the end of the token line.
        std::size_t received = 0;
        char buffer[256];
        // Ends at 84 bytes, where the token line would end, or when the helper closes. A helper
        // that refuses the listener before sending leaves the count at 0.
        while (received < 19 + token.size() + 1) {
            pollfd incoming{connection, POLLIN, 0};
            if (::poll(&incoming, 1, 30000) != 1) {
                break;
            }
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            received += static_cast<std::size_t>(count);
        }
        written = ::write(report[1], &received, sizeof received);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(report[1]);
    char started = 0;
    // If the child exits early, this read returns 0 instead of blocking, since the parent has
    // closed its own write end.
    const bool listening = ::read(ready[0], &started, 1) == 1;
    ::close(ready[0]);
    if (listening) {
        expect_failure(run_helper({"Password"}, {{"CORVANE_ASKPASS_SOCKET", socket},
                                                 {"CORVANE_ASKPASS_TOKEN", std::string(token)}}));
    }
    std::size_t received = 0;
    const bool reported = ::read(report[0], &received, sizeof received) == sizeof received;
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(listener, &status, 0), listener);
    // Asserted only after waitpid, so that the child is reaped on failure too and its status can
    // be printed.
    ASSERT_TRUE(listening) << "the listener of another user did not start, status " << status;
    ASSERT_TRUE(reported);
    EXPECT_EQ(received, 0u);
}

// The helper's standard output is a pipe whose reader has gone; it must fail normally even
// with SIGPIPE at its default action.
TEST(AskPassHelper, ReaderOfStandardOutputGone) {
    FakeBroker broker;
    broker.answer_with("5\nhello");
    int out_pipe[2];
    int err_pipe[2];
    // The reading end of out_pipe is closed before the helper starts, so its first write to
    // standard output already finds no reader.
    ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
    ::close(out_pipe[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec. Setting SIGPIPE back to its default makes the
    // helper itself deal with it, whatever the test process does.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const std::string socket_variable = "CORVANE_ASKPASS_SOCKET=" + broker.socket_path().string();
    const std::string token_variable = "CORVANE_ASKPASS_TOKEN=" + std::string(token);
    char* argv[] = {const_cast<char*>(CORVANE_ASKPASS_HELPER), const_cast<char*>("Password"),
                    nullptr};
    char* envp[] = {const_cast<char*>(socket_variable.c_str()),
                    const_cast<char*>(token_variable.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    std::string err;
    char buffer[256];
    // Reads to the end of the stream before waiting, so the helper cannot block on a full pipe.
    // The end comes because the parent has closed its copy of the write end.
    for (ssize_t count; (count = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(err_pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err, failure_line);
    // A request arrived, so the helper had got past connecting and did not fail on its input.
    EXPECT_NE(broker.request(), "");
}

}  // namespace
}  // namespace corvane::test
