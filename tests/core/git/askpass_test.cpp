/*
 * Runs a real broker that takes credential prompts over a private Unix socket and sends back the
 * answers. The tests take the socket path and token from the broker's environment, then speak to
 * it with handwritten bytes or through the built helper program. The broker works on its own
 * thread, so a test first waits until a request is listed as pending and only then answers,
 * cancels or drops it. The outcome is read at the client's end: a length and a text for an answer,
 * a bare end of stream for a refusal. Further tests cover prompt classification, the helper path
 * check and a repository session that owns a broker.
 */
#include "git/askpass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/scoped_variable.h"
#include "git/command.h"
#include "git/private_temp.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

// POSIX leaves this declaration to the program. start_helper passes these entries on to the child.
extern char** environ;

namespace corvane::core::askpass {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::ScopedVariable;
using test::within;
using Clock = std::chrono::steady_clock;
using Kind = AskPassPromptKind;

// Bounds every wait of these tests; the broker answers in milliseconds.
constexpr auto patience = std::chrono::seconds(20);

// The path only has to pass the broker's check of the helper; tests that need the real helper
// launch it themselves with start_helper. A failed start is recorded and gives null, so callers
// assert on the pointer before they use it.
std::unique_ptr<AskPassBroker> start_broker() {
    Result<std::unique_ptr<AskPassBroker>> broker = AskPassBroker::start("/bin/true");
    // GoogleTest evaluates the streamed text only when the expectation fails, so error() is not
    // called on a good result.
    EXPECT_TRUE(broker.has_value()) << broker.error().message();
    return broker ? std::move(*broker) : nullptr;
}

// A name that is missing gives an empty string, which then fails the caller's comparison.
std::string variable(const AskPassBroker& broker, std::string_view name) {
    for (const auto& [key, value] : broker.environment()) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// Four lines, each ended by LF, then the prompt without one, since its length already marks its
// end. The length counts bytes: the prompt "PIN" gives "3\nPIN" after the id.
std::string request_bytes(std::string_view token, std::string_view id, std::string_view prompt) {
    return "CORVANE_ASKPASS_V1\n" + std::string(token) + "\n" + std::string(id) + "\n" +
           std::to_string(prompt.size()) + "\n" + std::string(prompt);
}

// Request ids have 64 hexadecimal digits. Every request to one broker needs another `digit`,
// because an id that is waiting or was answered is refused.
std::string id_of(char digit) {
    return std::string(64, digit);
}

// The helper's side written by hand, so that the broker sees exactly the given bytes.
class RawClient {
  public:
    // A failed connect is only recorded here, because a test may expect it after a cancel; send()
    // turns it into a failure.
    explicit RawClient(const fs::path& socket)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and the copy stops one byte early, so the path stays terminated.
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        m_connected =
            ::connect(m_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    // With `finish` the sending side is shut down behind the bytes, so that a request cut short
    // reads as an end of stream rather than a pause, while the answer can still come back. A
    // failed ASSERT leaves only this function; the calling test goes on.
    void send(std::string_view bytes, bool finish = true) {
        ASSERT_TRUE(m_connected);
        ASSERT_TRUE(send_all(m_fd.get(), bytes).has_value());
        if (finish) {
            ::shutdown(m_fd.get(), SHUT_WR);
        }
    }

    // Everything the broker sends until it closes the connection.
    std::string read_to_end() {
        // Waits in slices of 100 ms, so that the deadline is checked even while the broker is
        // silent. An orderly close and a receive error such as a reset both end the loop with what
        // has arrived, so a refusal reads as "" in either case.
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_fd.get(), POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t count = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
            if (count <= 0) {
                return received;
            }
            received.append(buffer, static_cast<std::size_t>(count));
        }
        ADD_FAILURE() << "the broker did not close the connection";
        return received;
    }

    // The descriptor stays owned by this object. Tests use it for calls that send() does not
    // offer, such as shutting down the receiving side.
    int fd() const { return m_fd.get(); }
    bool connected() const { return m_connected; }

  private:
    UniqueFd m_fd;
    bool m_connected = false;
};

// A same-user client that sends its request one byte a second, as a stuck or hostile process
// could, and notices when the broker closes the connection.
class TricklingClient {
  public:
    TricklingClient(const fs::path& socket, std::string bytes)
        : m_client(socket), m_thread([this, bytes = std::move(bytes)](std::stop_token stop) {
              trickle(stop, bytes);
          }) {}

    // Turns true only after the sending thread has noticed the close, a moment later than the
    // close itself, so tests poll it.
    bool closed_by_broker() const { return m_closed; }

  private:
    void trickle(const std::stop_token& stop, const std::string& bytes) {
        for (const char byte : bytes) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would end the test program.
            if (::send(m_client.fd(), &byte, 1, MSG_NOSIGNAL) != 1) {
                m_closed = true;
                return;
            }
            // Twenty waits of 50 ms make up the second between two bytes. Cutting it up lets the
            // thread notice a stop request or the broker's close within about 50 ms instead of a
            // full second.
            for (int slice = 0; slice < 20; ++slice) {
                if (stop.stop_requested()) {
                    return;
                }
                pollfd ready{m_client.fd(), POLLIN, 0};
                char received;
                // A socket that is readable but yields no byte has been closed by its peer.
                // MSG_DONTWAIT keeps the thread from blocking should the readiness turn out to be
                // gone.
                if (::poll(&ready, 1, 50) > 0 &&
                    ::recv(m_client.fd(), &received, 1, MSG_DONTWAIT) <= 0) {
                    m_closed = true;
                    return;
                }
            }
        }
    }

    RawClient m_client;
    // Written by the sending thread and read by the test's thread, hence atomic.
    std::atomic<bool> m_closed{false};
    // Has to stay the last member: the thread uses the two above, so it may start only after they
    // exist. Being destroyed first, it is asked to stop and joined before they go away.
    std::jthread m_thread;
};

// The built helper asking `prompt` through `broker`, started the way git starts it.
pid_t start_helper(const AskPassBroker& broker, const std::string& prompt) {
    std::vector<std::string> variables;
    // The broker's variables go ahead of the inherited ones. If a name occurs twice, a lookup that
    // takes the first match, as glibc's getenv does, finds the broker's value.
    for (const auto& [name, value] : broker.environment()) {
        variables.push_back(name + "=" + value);
    }
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    // Filled only once `variables` has its final size, because adding another string could move
    // the earlier ones and leave these pointers dangling. The list ends with a null pointer, as
    // posix_spawn requires.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // Copies, because the argument list takes pointers to writable characters.
    std::string program = CORVANE_ASKPASS_HELPER;
    std::string argument = prompt;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tests judge the helper by its exit status and by the broker's list, so its output is
    // dropped.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The started child belongs to the caller, who has to reap it, with exit_status_within or
    // waitpid.
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The helper's exit status if it ends within `bound`; otherwise it is killed and nothing is
// returned.
std::optional<int> exit_status_within(pid_t pid, std::chrono::milliseconds bound) {
    // WNOHANG lets the wait be repeated until `bound` is over. A child ended by a signal gives -1,
    // which no exit code can equal, as those run from 0 to 255. A child that overstays is killed
    // and then reaped, so that no process outlives the test.
    int status = 0;
    if (within(bound, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

// Keeps the broker's order, so comparing with a list of ids checks the order as well.
std::vector<std::string> pending_ids(const AskPassBroker& broker) {
    std::vector<std::string> ids;
    for (const AskPassRequest& request : broker.pending_requests()) {
        ids.push_back(request.request_id);
    }
    return ids;
}

// Success gives an empty text, so a comparison with "" prints the error's message when it fails.
std::string error_text(const Result<void>& result) {
    return result ? "" : result.error().message();
}

// lstat does not follow links, so a link in place of the socket or folder would show as a link.
// The result holds the file type as well as the permissions; callers mask it with 0777 to get the
// latter.
mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode;
}

bool is_lower_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == text.npos;
}

// No prefix and no padding: 255 gives "ff". to_chars writes no terminating zero, so the string is
// built from the start and the returned end. A 64-bit value needs 16 of the 32 places.
std::string hex(unsigned long value) {
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value, 16).ptr);
}

// "cv<pid>-<count>-<random>.sock" as its three numbers; anything else gives no parts.
std::vector<std::string> name_parts(const fs::path& socket) {
    std::string name = socket.filename().string();
    if (!name.starts_with("cv") || !name.ends_with(".sock")) {
        return {};
    }
    // Seven is the length of "cv" and ".sock" together: "cv1a-0-beef.sock" has 16 characters, and
    // the 9 from position 2 on are "1a-0-beef".
    name = name.substr(2, name.size() - 7);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dash = name.find('-', start);
        // Without a further dash, `dash` is npos and the count exceeds what is left, so substr
        // takes the rest as the last part.
        parts.push_back(name.substr(start, dash - start));
        if (dash == std::string::npos) {
            return parts;
        }
        start = dash + 1;
    }
}

TEST(AskPassBroker, EnvironmentAndPrivateSocket) {
    struct Row {
        const char* name;
        const char* display;
        const char* wayland_display;
        bool sets_display;
    };
    // DISPLAY is expected from the broker only if neither kind of display is set; an existing one
    // must not be replaced. An ssh that does not know SSH_ASKPASS_REQUIRE runs its askpass program
    // only when DISPLAY is set.
    const Row rows[] = {
        {"no display at all", nullptr, nullptr, true},
        {"X display", ":0", nullptr, false},
        {"Wayland display", nullptr, "wayland-0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedVariable display("DISPLAY", row.display);
        ScopedVariable wayland("WAYLAND_DISPLAY", row.wayland_display);
        std::unique_ptr<AskPassBroker> broker = start_broker();
        ASSERT_TRUE(broker);

        std::vector<std::string> names;
        for (const auto& [name, value] : broker->environment()) {
            names.push_back(name);
        }
        // Compared as a list, so the order counts and a surplus variable fails too.
        std::vector<std::string> expected{"GIT_ASKPASS", "SSH_ASKPASS", "SSH_ASKPASS_REQUIRE",
                                          "GIT_TERMINAL_PROMPT"};
        if (row.sets_display) {
            expected.push_back("DISPLAY");
        }
        expected.insert(expected.end(), {"CORVANE_ASKPASS_SOCKET", "CORVANE_ASKPASS_TOKEN"});
        EXPECT_EQ(names, expected);
        // The broker hands out the resolved path; /bin is a link to /usr/bin on many systems.
        EXPECT_EQ(variable(*broker, "GIT_ASKPASS"), fs::canonical("/bin/true").string());
        EXPECT_EQ(variable(*broker, "SSH_ASKPASS"), fs::canonical("/bin/true").string());
        EXPECT_EQ(variable(*broker, "SSH_ASKPASS_REQUIRE"), "force");
        EXPECT_EQ(variable(*broker, "GIT_TERMINAL_PROMPT"), "0");
        if (row.sets_display) {
            EXPECT_EQ(variable(*broker, "DISPLAY"), "corvane");
        }
        EXPECT_TRUE(is_lower_hex(variable(*broker, "CORVANE_ASKPASS_TOKEN"), 64));

        const fs::path socket = variable(*broker, "CORVANE_ASKPASS_SOCKET");
        EXPECT_EQ(socket, broker->socket_path());
        // The address field for the path holds 108 bytes on Linux, so a path this short fits
        // together with its terminating zero.
        EXPECT_LT(socket.string().size(), 104u);
        EXPECT_TRUE(S_ISSOCK(mode_of(socket)));
        // On Linux a connect needs write permission on the socket and search permission on its
        // folders, so each of the two modes alone keeps other ordinary users out.
        EXPECT_EQ(mode_of(socket) & 0777, 0600u);
        EXPECT_EQ(mode_of(socket.parent_path()) & 0777, 0700u);
        // Each broker has a folder of its own inside the shared socket directory.
        EXPECT_EQ(socket.parent_path().parent_path(), private_temp::socket_directory().value());
    }
}

TEST(AskPassBroker, SocketNamesCountBrokersOfTheProcess) {
    std::unique_ptr<AskPassBroker> first = start_broker();
    std::unique_ptr<AskPassBroker> second = start_broker();
    ASSERT_TRUE(first && second);
    const std::vector<std::string> first_parts = name_parts(first->socket_path());
    const std::vector<std::string> second_parts = name_parts(second->socket_path());
    ASSERT_EQ(first_parts.size(), 3u) << first->socket_path();
    ASSERT_EQ(second_parts.size(), 3u) << second->socket_path();
    EXPECT_EQ(first_parts[0], hex(::getpid()));
    EXPECT_EQ(second_parts[0], hex(::getpid()));
    // The middle number grows by one with each broker of this process. Only the difference is
    // checked, because earlier tests in the same process may have started brokers already.
    EXPECT_EQ(second_parts[1], hex(std::stoul(first_parts[1], nullptr, 16) + 1));
    // The random part has a fixed width, unlike the other two numbers, so leading zeros are kept.
    EXPECT_TRUE(is_lower_hex(first_parts[2], 4));
    EXPECT_TRUE(is_lower_hex(second_parts[2], 4));
}

TEST(AskPassBroker, DroppingRemovesSocketAndItsFolder) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const fs::path socket = broker->socket_path();
    RawClient waiting(socket);
    waiting.send(request_bytes(variable(*broker, "CORVANE_ASKPASS_TOKEN"), id_of('1'), "Password"));
    // Without this wait the broker could be dropped before it has read the request, and the
    // release of a waiting helper would go untested.
    ASSERT_TRUE(eventually([&] { return broker->pending_requests().size() == 1; }));
    broker.reset();
    // symlink_status does not follow links, so a dangling link left in place of the socket would
    // be found too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    EXPECT_FALSE(fs::exists(socket.parent_path()));
    // Nothing at all, which a helper can tell from an empty answer: that would arrive as "0\n".
    EXPECT_EQ(waiting.read_to_end(), "");
}

TEST(AskPassBroker, LongTemporaryFolderFallsBackToTmp) {
    test::TempDir tmp;
    const std::size_t used = tmp.path().string().size();
    // Fills the path up to 101 characters: a temporary folder of 30 gets a slash and 70 times 'd'.
    // With the broker's folder and socket name added, that exceeds the 108 bytes of a socket
    // address.
    const fs::path deep = tmp / std::string(used < 100 ? 100 - used : 1, 'd');
    fs::create_directories(deep);
    ScopedVariable tmpdir("TMPDIR", deep.c_str());
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    EXPECT_EQ(broker->socket_path().parent_path().parent_path(),
              fs::path("/tmp") / ("corvane-" + std::to_string(::geteuid())));
}

TEST(AskPassBroker, ListsPromptsInArrivalOrderAndAnswersThem) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const std::string token = variable(*broker, "CORVANE_ASKPASS_TOKEN");
    // An id may contain upper-case digits and is listed as it was sent, whereas the token has to
    // match in case.
    const std::string upper_id = std::string(32, 'A') + std::string(32, 'f');
    struct Waiting {
        std::string id;
        std::string prompt;
        Kind kind;
    };
    // The ids are in no sorted order, so a list sorted by id instead of by arrival would fail.
    const std::vector<Waiting> waiting{
        {id_of('f'), "Username for 'https://example.com': ", Kind::username},
        {id_of('0'), "Password for 'https://username@example.com': ", Kind::secret},
        {upper_id, "Are you sure you want to continue connecting (yes/no)? ", Kind::confirmation},
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<AskPassRequest> expected;
    for (const Waiting& request : waiting) {
        clients.push_back(std::make_unique<RawClient>(broker->socket_path()));
        clients.back()->send(request_bytes(token, request.id, request.prompt));
        expected.push_back({request.id, request.kind, request.prompt});
        // Waiting for each request before the next one is sent fixes the order of arrival; sent
        // together, they could be read in any order.
        ASSERT_TRUE(eventually([&] { return broker->pending_requests() == expected; }));
    }

    // Answers the middle request first: answers go by id, not by position in the list.
    EXPECT_EQ(error_text(broker->respond(id_of('0'), "hunter2")), "");
    EXPECT_EQ(clients[1]->read_to_end(), "7\nhunter2");
    // The broker remembers answered ids, so a second answer gets another error than an id it never
    // saw.
    EXPECT_EQ(error_text(broker->respond(id_of('0'), "again")),
              "Invalid sync operation: AskPass request was already answered");
    EXPECT_EQ(error_text(broker->respond(id_of('9'), "x")),
              "Invalid sync operation: AskPass request is no longer pending");

    // Texts with a CR or LF and texts one byte above the limit of 65536 are refused. A refusal
    // does not use up the request: it stays pending and takes the largest allowed answer below.
    for (const std::string& refused :
         {std::string("a\rb"), std::string("ab\n"), std::string(65537, 'x')}) {
        EXPECT_EQ(error_text(broker->respond(id_of('f'), refused)),
                  "Invalid sync operation: AskPass response is too large or contains a line "
                  "break");
    }
    EXPECT_EQ(pending_ids(*broker), (std::vector<std::string>{id_of('f'), upper_id}));
    const std::string largest(65536, 'x');
    EXPECT_EQ(error_text(broker->respond(id_of('f'), largest)), "");
    EXPECT_EQ(clients[0]->read_to_end(), "65536\n" + largest);

    // An empty answer is valid and arrives as a length of zero.
    EXPECT_EQ(error_text(broker->respond(upper_id, "")), "");
    EXPECT_EQ(clients[2]->read_to_end(), "0\n");
    EXPECT_TRUE(broker->pending_requests().empty());
}

TEST(AskPassBroker, AcceptsRequestsAtTheLimits) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const std::string token = variable(*broker, "CORVANE_ASKPASS_TOKEN");
    struct Row {
        const char* name;
        std::string bytes;
        std::string prompt;
    };
    const std::string largest(8192, 'p');
    // "Password: ab" has 12 bytes, matching "+12". The byte FF is no valid UTF-8 and is listed as
    // the replacement character EF BF BD, so three bytes sent become five. The texts around it are
    // split because a 'b' straight after the escape would be read as another hexadecimal digit.
    const Row rows[] = {
        {"plus sign before the length",
         "CORVANE_ASKPASS_V1\n" + token + "\n" + id_of('1') + "\n+12\nPassword: ab",
         "Password: ab"},
        {"CR LF line ends", "CORVANE_ASKPASS_V1\r\n" + token + "\r\n" + id_of('2') + "\r\n3\r\nPIN",
         "PIN"},
        {"largest prompt", request_bytes(token, id_of('3'), largest), largest},
        {"empty prompt", request_bytes(token, id_of('4'), ""), ""},
        {"invalid UTF-8 in the prompt",
         request_bytes(token, id_of('5'),
                       "a\xFF"
                       "b"),
         "a\xEF\xBF\xBD"
         "b"},
    };
    // Keeps all connections open until the end of the test: a request leaves the list when its
    // client goes away, and the number of clients is the expected length of the list.
    std::vector<RawClient> clients;
    clients.reserve(std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clients.emplace_back(broker->socket_path());
        clients.back().send(row.bytes);
        ASSERT_TRUE(
            eventually([&] { return broker->pending_requests().size() == clients.size(); }));
        // The newest request is the last in the list.
        EXPECT_EQ(broker->pending_requests().back().prompt, row.prompt);
    }
}

TEST(AskPassBroker, RefusesBadRequestsWithoutAnAnswer) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const std::string token = variable(*broker, "CORVANE_ASKPASS_TOKEN");
    // Differs from the token if that contains a letter. Among 64 random digits, none is a letter
    // with a chance of (10/16)^64, less than one in a trillion.
    std::string upper_token = token;
    for (char& c : upper_token) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string other_token = token;
    // Swaps in another valid digit, so the token keeps its form and only the comparison with the
    // real one can refuse it.
    other_token[63] = other_token[63] == '0' ? '1' : '0';
    // Takes the length as free text, so that it can be malformed or contradict the prompt.
    const auto with_length = [&](std::string_view length, std::string_view prompt) {
        return "CORVANE_ASKPASS_V1\n" + token + "\n" + id_of('7') + "\n" + std::string(length) +
               "\n" + std::string(prompt);
    };

    // One answered and one waiting request, for the replays.
    RawClient answered(broker->socket_path());
    answered.send(request_bytes(token, id_of('a'), "Password"));
    ASSERT_TRUE(eventually([&] { return !broker->pending_requests().empty(); }));
    ASSERT_TRUE(broker->respond(id_of('a'), "secret"));
    RawClient waiting(broker->socket_path());
    waiting.send(request_bytes(token, id_of('b'), "Password"));
    ASSERT_TRUE(eventually([&] { return broker->pending_requests().size() == 1; }));

    struct Row {
        const char* name;
        std::string bytes;
    };
    // Most rows spoil one part of an otherwise valid request, so that the refusal can be traced to
    // that part. 18446744073709551616 is 2^64, one more than 64 bits can hold. "short" gives 5 of
    // the 10 promised bytes; the shutdown in send() then ends the stream, so the broker does not
    // wait for the rest.
    const Row rows[] = {
        {"other protocol tag", "CORVANE_ASKPASS_V2\n" + token + "\n" + id_of('7') + "\n0\n"},
        {"token in upper case", request_bytes(upper_token, id_of('7'), "")},
        {"token differing in its last digit", request_bytes(other_token, id_of('7'), "")},
        {"empty token", request_bytes("", id_of('7'), "")},
        {"request id of 63 digits", request_bytes(token, std::string(63, '7'), "")},
        {"request id of 65 digits", request_bytes(token, std::string(65, '7'), "")},
        {"request id that is not hexadecimal", request_bytes(token, std::string(64, 'g'), "")},
        {"prompt longer than 8192 bytes", request_bytes(token, id_of('7'), std::string(8193, 'p'))},
        {"negative length", with_length("-12", "")},
        {"space before the length", with_length(" 5", "abcde")},
        {"space after the length", with_length("5 ", "abcde")},
        {"empty length", with_length("", "")},
        {"lone plus sign", with_length("+", "")},
        {"length beyond 64 bits", with_length("18446744073709551616", "")},
        {"prompt shorter than its length", with_length("10", "short")},
        {"line longer than 512 bytes", request_bytes(std::string(600, 't'), id_of('7'), "")},
        {"line that is not UTF-8", request_bytes("\xFF", id_of('7'), "")},
        {"nothing at all", ""},
        {"answered request id again", request_bytes(token, id_of('a'), "Password")},
        {"waiting request id again", request_bytes(token, id_of('b'), "Password")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient client(broker->socket_path());
        client.send(row.bytes);
        EXPECT_EQ(client.read_to_end(), "");
        // The request that was already waiting survives each refusal, including the one that
        // repeats its own id.
        EXPECT_EQ(pending_ids(*broker), std::vector<std::string>{id_of('b')});
    }
    // The answer has been lying in the client's receive buffer since before the refusals; the
    // replay of its id added nothing to it.
    EXPECT_EQ(answered.read_to_end(), "6\nsecret");
}

TEST(AskPassBroker, CancelReleasesWaitingHelpers) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const std::string token = variable(*broker, "CORVANE_ASKPASS_TOKEN");
    RawClient first(broker->socket_path());
    // Both clients keep their sending side open, so the end of stream they see later can come only
    // from the broker.
    first.send(request_bytes(token, id_of('1'), "Username"), false);
    RawClient second(broker->socket_path());
    second.send(request_bytes(token, id_of('2'), "Password"), false);
    ASSERT_TRUE(eventually([&] { return broker->pending_requests().size() == 2; }));

    broker->cancel();
    // Checked without waiting: the list has to be empty by the time cancel() returns.
    EXPECT_TRUE(broker->pending_requests().empty());
    EXPECT_EQ(first.read_to_end(), "");
    EXPECT_EQ(second.read_to_end(), "");
    // A cancelled request counts as gone, not as answered.
    EXPECT_EQ(error_text(broker->respond(id_of('1'), "x")),
              "Invalid sync operation: AskPass request is no longer pending");

    // A helper that comes later is refused at the connect, or closed without an answer when
    // it reached the listen queue before the broker closed it.
    RawClient late(broker->socket_path());
    if (late.connected()) {
        const std::string request = request_bytes(token, id_of('3'), "Password");
        // Whether this arrives depends on how far the broker has got with closing, so the result
        // is ignored; RawClient::send would report a failure.
        [[maybe_unused]] const ssize_t sent =
            ::send(late.fd(), request.data(), request.size(), MSG_NOSIGNAL);
        EXPECT_EQ(late.read_to_end(), "");
    }
    EXPECT_TRUE(broker->pending_requests().empty());
}

TEST(AskPassBroker, RefusesHelpersOfOtherUsers) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    // Beside the test process's own temporary folder, which is closed to other users: in it, the
    // other user could never reach the socket, and the broker's own check would go untried.
    std::string pattern =
        (fs::temp_directory_path().parent_path() / "corvane-askpass-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the text has to be writable and holds the real path
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Declared before the broker, so it is destroyed after it, and the folder goes only once the
    // broker has taken down its own files. It also runs when an ASSERT leaves the test early. The
    // error code keeps remove_all from throwing in the destructor.
    struct Removal {
        fs::path path;
        ~Removal() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } const tmp{fs::canonical(pattern)};
    ScopedVariable tmpdir("TMPDIR", tmp.path.c_str());
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    // Opens the way to the socket, which the private folders otherwise close to other users.
    // Only the test's own folders: the user's shared private folder must stay closed.
    ASSERT_TRUE(broker->socket_path().string().starts_with(tmp.path.string()))
        << broker->socket_path();
    // Climbs from the socket up to and including the test's own folder. Folders get the search
    // permission and the socket the write permission that a connect by another user needs.
    for (fs::path path = broker->socket_path(); path != tmp.path.parent_path();
         path = path.parent_path()) {
        ::chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0666);
    }
    // Built before the fork, because the child must not allocate memory. The token is the right
    // one, so only the user it comes from is left as a reason for a refusal.
    const std::string request =
        request_bytes(variable(*broker, "CORVANE_ASKPASS_TOKEN"), id_of('1'), "Password");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, broker->socket_path().c_str(), sizeof address.sun_path - 1);

    // The child reports by its exit code: 0 refused, 2 user not changed, 3 not connected, 4
    // request not written, 5 an answer or no close within 20 seconds. The group is changed before
    // the user, since a process that has given up root may no longer change its group.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls: the broker's thread runs in this process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(3);
        }
        // The broker may refuse before the request is fully written.
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
            ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 4);
        }
        // A refused request is closed at once; an accepted one would wait for an answer.
        const timeval limit{.tv_sec = 20, .tv_usec = 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char byte;
        const ssize_t count = ::read(fd, &byte, 1);
        ::_exit(count == 0 || (count < 0 && errno == ECONNRESET) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "the other user could not reach the socket";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(broker->pending_requests().empty());
}

TEST(AskPassBroker, SlowClientHoldsUpNeitherPromptsNorCancelNorDrop) {
    struct Row {
        const char* name;
        bool cancel_first;
    };
    for (const Row row : {Row{"cancel, then drop", true}, Row{"drop alone", false}}) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<AskPassBroker> broker = start_broker();
        ASSERT_TRUE(broker);
        const std::string token = variable(*broker, "CORVANE_ASKPASS_TOKEN");
        // At one byte a second this request would take over two hours, so the broker is still
        // reading it at every step below.
        TricklingClient slow(broker->socket_path(),
                             request_bytes(token, id_of('5'), std::string(8192, 'p')));
        RawClient genuine(broker->socket_path());
        genuine.send(request_bytes(token, id_of('1'), "Password"), false);
        // Only the complete request is listed; the one still trickling in does not appear.
        EXPECT_TRUE(within(6s, [&] { return pending_ids(*broker) == std::vector{id_of('1')}; }));
        // A real helper waits too, to show below how it ends when no answer comes.
        const pid_t helper = start_helper(*broker, "Password for 'https://alice@example.com': ");
        ASSERT_GT(helper, 0);
        EXPECT_TRUE(within(6s, [&] { return broker->pending_requests().size() == 2; }));

        if (row.cancel_first) {
            const auto cancelling = Clock::now();
            broker->cancel();
            EXPECT_LT(Clock::now() - cancelling, 1s);
            EXPECT_TRUE(broker->pending_requests().empty());
        }
        // The drop has to be as quick without a cancel before it, which the second row tries.
        const auto dropping = Clock::now();
        broker.reset();
        EXPECT_LT(Clock::now() - dropping, 1s);
        // The helper exits with 1 when the connection ends without an answer.
        EXPECT_EQ(exit_status_within(helper, 1s), 1);
        EXPECT_TRUE(within(1s, [&] { return slow.closed_by_broker(); }));
        EXPECT_EQ(genuine.read_to_end(), "");
    }
}

TEST(AskPassBroker, WholeRequestHasOneDeadline) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const std::string token = variable(*broker, "CORVANE_ASKPASS_TOKEN");
    // With a byte every second, a time limit that started anew with each byte would not run out.
    // Only a limit on the request as a whole closes this connection.
    TricklingClient slow(broker->socket_path(),
                         request_bytes(token, id_of('5'), std::string(8192, 'p')));
    // Five seconds from the accept, however steadily the bytes come.
    EXPECT_TRUE(eventually([&] { return slow.closed_by_broker(); }));
    EXPECT_TRUE(broker->pending_requests().empty());
}

TEST(AskPassBroker, IdleConnectionsDoNotStarvePrompts) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    std::vector<std::unique_ptr<RawClient>> idle;
    // These connect first and send nothing, so the genuine request comes behind all of them.
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<RawClient>(broker->socket_path()));
    }
    RawClient genuine(broker->socket_path());
    genuine.send(request_bytes(variable(*broker, "CORVANE_ASKPASS_TOKEN"), id_of('1'), "PIN"),
                 false);
    // Six seconds leave room for one reading deadline of five, but not for the ten connections to
    // time out one after another.
    EXPECT_TRUE(within(6s, [&] { return pending_ids(*broker) == std::vector{id_of('1')}; }));
    for (const auto& client : idle) {
        EXPECT_EQ(client->read_to_end(), "");
    }
    // The deadline covers only the reading of a request: a prompt that has been read stays pending
    // while the idle connections are closed.
    EXPECT_EQ(pending_ids(*broker), std::vector{id_of('1')});
}

// More idle connections than the broker reads at once: the helper's prompt takes the place of
// an idle one instead of waiting for whole rounds of them to time out.
TEST(AskPassBroker, IdleConnectionsBeyondTheReadingGiveWayToAPrompt) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawClient>(broker->socket_path()));
        // A connect that failed would leave fewer idle connections than the test needs.
        ASSERT_TRUE(idle.back()->connected());
    }
    const pid_t helper = start_helper(*broker, "Password for 'https://alice@example.com': ");
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(within(6s, [&] { return broker->pending_requests().size() == 1; }));
    // The helper picks its own request id, so the answer has to take it from the list.
    const std::vector<AskPassRequest> pending = broker->pending_requests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].prompt, "Password for 'https://alice@example.com': ");
    EXPECT_EQ(error_text(broker->respond(pending[0].request_id, "hunter2")), "");
    // Exit status 0 shows that the helper got its answer.
    EXPECT_EQ(exit_status_within(helper, 5s), 0);
}

// ssh shows a security key's "touch the key" notice through its askpass program with
// SSH_ASKPASS_PROMPT=none and ends the program once the key was touched: the notice asks for no
// secret, whatever the key's comment says.
TEST(AskPassBroker, SecurityKeyNoticeIsNoSecretAndEndsWithTheHelper) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    // The notice ends in "token pin", words that mark other prompts as a request for a secret.
    const std::string notice =
        "Confirm user presence for key ECDSA-SK SHA256:Qm9vbXBhc3N3b3Jk token pin";
    ::setenv("SSH_ASKPASS_PROMPT", "none", 1);
    // The variable is set only around this call: start_helper copies the environment into the
    // child, so removing it afterwards does not affect the helper.
    const pid_t helper = start_helper(*broker, notice);
    ::unsetenv("SSH_ASKPASS_PROMPT");
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(within(6s, [&] { return broker->pending_requests().size() == 1; }));
    const std::vector<AskPassRequest> pending = broker->pending_requests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].prompt, notice);
    EXPECT_EQ(pending[0].prompt_kind, Kind::confirmation);
    ::kill(helper, SIGTERM);
    EXPECT_NE(exit_status_within(helper, 5s), 0);
    // Nobody responds here: the request leaves the list because the helper's connection is gone.
    EXPECT_TRUE(within(6s, [&] { return broker->pending_requests().empty(); }));
}

TEST(AskPassBroker, HelperThatDiesWhileWaitingIsNoLongerPending) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const pid_t helper = start_helper(*broker, "Enter PIN for ECDSA-SK key: ");
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(eventually([&] { return broker->pending_requests().size() == 1; }));
    const std::string id = broker->pending_requests().front().request_id;
    // Also a helper that only half-closes its side stays: it can still read the answer.
    RawClient half_closed(broker->socket_path());
    // Its sending side is shut down once the request is out, so the broker reads an end of stream
    // here as well and must not take it for a client that has gone.
    half_closed.send(request_bytes(variable(*broker, "CORVANE_ASKPASS_TOKEN"), id_of('2'), "PIN"));
    ASSERT_TRUE(eventually([&] { return broker->pending_requests().size() == 2; }));

    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    // Only the dead helper's request disappears; its descriptors were closed when the process
    // ended.
    EXPECT_TRUE(within(1s, [&] { return pending_ids(*broker) == std::vector{id_of('2')}; }));
    EXPECT_EQ(error_text(broker->respond(id, "1234")),
              "Invalid sync operation: AskPass request is no longer pending");
    EXPECT_EQ(error_text(broker->respond(id_of('2'), "1234")), "");
    EXPECT_EQ(half_closed.read_to_end(), "4\n1234");
}

TEST(AskPassBroker, AnswerThatCannotBeDeliveredSaysWhatFailed) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    RawClient deaf(broker->socket_path());
    deaf.send(request_bytes(variable(*broker, "CORVANE_ASKPASS_TOKEN"), id_of('1'), "Password"),
              false);
    // The client gives up receiving but stays connected. On Linux the broker's write then fails
    // with a broken pipe, while the request itself is still listed.
    ASSERT_EQ(::shutdown(deaf.fd(), SHUT_RD), 0);
    ASSERT_TRUE(eventually([&] { return broker->pending_requests().size() == 1; }));
    EXPECT_EQ(error_text(broker->respond(id_of('1'), "secret")),
              "Invalid sync operation: The credential prompt channel could not deliver the "
              "answer: Broken pipe");
    // A delivery that failed uses up the request all the same, so it cannot be tried again.
    EXPECT_EQ(error_text(broker->respond(id_of('1'), "secret")),
              "Invalid sync operation: AskPass request was already answered");
}

// Starts a broker in a child process that sees an empty /tmp of its own, prepared by `prepare`.
// Gives the error's text, or the reason why such a child cannot be made here.
std::string start_with_private_tmp(const char* mount_options,
                                   const std::function<void()>& prepare) {
    // The child has no other way to hand its text to the test: its memory is a copy, and so are
    // the test results it would record.
    int pipe_fds[2];
    EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    // A separate process is needed because unshare changes the mounts of the process that calls
    // it. The private /tmp disappears with the child.
    const pid_t child = ::fork();
    if (child == 0) {
        // The test is single-threaded here, so the child may use the library freely.
        ::close(pipe_fds[0]);
        std::string message;
        // The order matters: the mounts are made private before the tmpfs is mounted, as the new
        // /tmp could otherwise spread to the rest of the system. Any step that is refused, for
        // lack of privileges for example, gives a text with "skip: ".
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/tmp", "tmpfs", 0, mount_options) != 0) {
            message = std::string("skip: ") + std::strerror(errno);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
            ::unsetenv("TMPDIR");
            // Runs after the mount, so that what it creates lands in the child's own /tmp.
            prepare();
            const auto started = AskPassBroker::start("/bin/true");
            message = started ? "started" : started.error().message();
        }
        [[maybe_unused]] const ssize_t written =
            ::write(pipe_fds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string message;
    char buffer[4096];
    // read returns 0 only when every writing end is closed, which is why the parent closes its own
    // before this loop.
    for (ssize_t count; (count = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST(AskPassBroker, UnusableFoldersSayWhatFailed) {
    // The folder the broker falls back to when neither XDG_RUNTIME_DIR nor TMPDIR is set.
    const std::string user_folder = "/tmp/corvane-" + std::to_string(::geteuid());
    struct Row {
        const char* name;
        const char* mount_options;
        std::function<void()> prepare;
        std::string message;
    };
    // With nr_inodes=2 the root of the tmpfs takes one inode and the user's folder the other, so
    // creating the socket's folder inside it fails with "No space left on device". The mode 1777
    // is the usual one of /tmp.
    const Row rows[] = {
        {"private folder is a file", "mode=1777", [&] { test::write_file(user_folder, ""); },
         "Invalid sync operation: The private temporary folder " + user_folder +
             " is not a folder and was not used."},
        {"no room for the socket's folder", "mode=1777,nr_inodes=2", [] {},
         "Invalid sync operation: The private folder for the credential prompt channel could not "
         "be created in " +
             user_folder + ": No space left on device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string message = start_with_private_tmp(row.mount_options, row.prepare);
        // Skipping leaves the whole test, as the next row would be refused for the same reason.
        if (message.starts_with("skip: ")) {
            GTEST_SKIP() << "a private /tmp needs a mount namespace, refused here: "
                         << message.substr(6);
        }
        EXPECT_EQ(message, row.message);
    }
}

TEST(AskPassBroker, RemovesFoldersOfBrokersWhoseProcessIsGone) {
    test::TempDir runtime;
    // Points the broker at a folder of the test, so that the cleaning tried here does not touch
    // the user's own sockets. It has to be set before socket_directory() is asked.
    ScopedVariable runtime_dir("XDG_RUNTIME_DIR", runtime.path().c_str());
    const fs::path sockets = private_temp::socket_directory().value();
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    // Until it is reaped, an ended child still exists as a zombie and its pid still counts as
    // taken.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // Lays out a folder and socket named as a broker of process `pid` would name them. The
    // listener closes on return, but the socket file stays, because closing a bound Unix socket
    // does not remove its name.
    const auto plant = [&](pid_t pid, std::string_view suffix) {
        const fs::path folder = sockets / ("askpass-" + hex(pid) + "-" + std::string(suffix));
        fs::create_directory(folder);
        const fs::path socket = folder / ("cv" + hex(pid) + "-0-0000.sock");
        UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        const auto* named = reinterpret_cast<sockaddr*>(&address);
        EXPECT_EQ(::bind(listener.get(), named, sizeof address), 0);
        return folder;
    };
    const fs::path abandoned = plant(gone, "Ab12Cd");
    // The parent of the test process is still running, so its folder has to be left alone.
    const fs::path alive = plant(::getppid(), "Ef34Gh");
    // Carries the dead process's number but not the "askpass-" prefix, so the number alone must
    // not be enough for a removal.
    const fs::path unrelated = sockets / ("other-" + hex(gone));
    fs::create_directory(unrelated);

    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    // Checked right after the start, so the cleaning has to be finished when start() returns.
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_TRUE(broker->socket_path().parent_path().filename().string().starts_with(
        "askpass-" + hex(::getpid()) + "-"));
}

// A git that records the askpass channel it was given when asked to fetch.
class AskPassSession : public testing::Test {
  protected:
    AskPassSession() {
        // Looks up the real git, which the script below needs by its full path. The output ends
        // with a newline, which pop_back removes.
        std::string git = test::run_process({"sh", "-c", "command -v git"}).out;
        git.pop_back();
        // For a call with the argument "fetch", the script writes the socket path and the token on
        // two lines into "channel" beside itself and succeeds without fetching. All other calls go
        // to the real git with their arguments unchanged, so opening the repository works as
        // usual.
        test::write_file(m_bin / "git",
                         "#!/bin/sh\n"
                         "for argument in \"$@\"; do\n"
                         "  if [ \"$argument\" = fetch ]; then\n"
                         "    printf '%s\\n%s' \"$CORVANE_ASKPASS_SOCKET\" "
                         "\"$CORVANE_ASKPASS_TOKEN\" > \"$(dirname \"$0\")/channel\"\n"
                         "    exit 0\n"
                         "  fi\n"
                         "done\n"
                         "exec " +
                             git + " \"$@\"\n");
        fs::permissions(m_bin / "git", fs::perms::owner_all);
        auto runner = command::GitCommandRunner::with_executable(m_bin / "git");
        EXPECT_TRUE(runner) << runner.error();
        auto opened = repository::Repository::open_with_runner(m_repo.path(), std::move(*runner));
        EXPECT_TRUE(opened) << opened.error();
        m_session = std::move(*opened);
    }

    // The socket and token of the running operation's broker.
    std::pair<fs::path, std::string> channel(std::uint64_t id) {
        // The record is read straight afterwards, so the call has to return only when the script
        // has ended.
        EXPECT_TRUE(m_session->run_sync_command(id, sync::SyncOperationKind::fetch, {"fetch"}));
        const std::string recorded = test::read_file(m_bin / "channel");
        // The token is what follows the first newline; the script writes none behind it.
        const std::size_t line_end = recorded.find('\n');
        return {recorded.substr(0, line_end), recorded.substr(line_end + 1)};
    }

    test::TempRepo m_repo;
    test::TempDir m_bin;
    // Declared last, so the session is released before the folders it works in are removed.
    std::shared_ptr<repository::Repository> m_session;
};

TEST_F(AskPassSession, CancelDoesNotWaitForASlowClient) {
    // A constructor cannot use ASSERT, so a session that failed to open is caught here.
    ASSERT_TRUE(m_session);
    ASSERT_TRUE(m_session->configure_askpass_helper(CORVANE_ASKPASS_HELPER));
    const std::uint64_t id = m_session->begin_sync(sync::SyncOperationKind::fetch).value();
    // The git command has ended by now, but the operation's broker still accepts clients until the
    // operation is cancelled.
    const auto [socket, token] = channel(id);
    TricklingClient slow(socket, request_bytes(token, id_of('5'), std::string(8192, 'p')));
    RawClient genuine(socket);
    genuine.send(request_bytes(token, id_of('1'), "Password"), false);
    EXPECT_TRUE(within(6s, [&] { return m_session->askpass_requests(id).size() == 1; }));

    const auto cancelling = Clock::now();
    EXPECT_TRUE(m_session->cancel_sync(id));
    EXPECT_LT(Clock::now() - cancelling, 1s);
    // As with the broker itself, nothing may be pending any more once the cancel has returned.
    EXPECT_TRUE(m_session->askpass_requests(id).empty());
    EXPECT_EQ(genuine.read_to_end(), "");
    EXPECT_TRUE(within(1s, [&] { return slow.closed_by_broker(); }));
}

TEST(AskPassPrompt, Classification) {
    // ssh's question for an unknown host. Only the host varies, to show that words such as "pin"
    // or "password" in its name do not change the kind.
    const auto host_key_question = [](std::string_view host) {
        return "The authenticity of host '" + std::string(host) +
               " (192.0.2.7)' can't be established.\nED25519 key fingerprint is "
               "SHA256:0Tz1pWbJ8lKx3vV0uJk2pCq9gYd5mXe7nR4sA6hB1cE.\nThis key is not known by any "
               "other names.\nAre you sure you want to continue connecting "
               "(yes/no/[fingerprint])? ";
    };
    struct Row {
        std::string prompt;
        Kind kind;
    };
    const Row rows[] = {
        {"Username for 'https://example.com': ", Kind::username},
        {"USERNAME", Kind::username},
        {"Enter your user name", Kind::username},
        {"Password for 'https://alice@example.com': ", Kind::secret},
        {"Password for 'https://username@example.com': ", Kind::secret},
        {"Enter passphrase for key '/home/alice/.ssh/id_ed25519': ", Kind::secret},
        {"Enter PIN for ECDSA-SK key: ", Kind::secret},
        {"Username (personal access token)", Kind::secret},
        {"Username for 'https://shipping.example.com': ", Kind::username},
        {"The authenticity of host 'example.com' can't be established.\nAre you sure you want "
         "to continue connecting (yes/no/[fingerprint])? ",
         Kind::confirmation},
        {host_key_question("pin.example"), Kind::confirmation},
        {host_key_question("tokens.example"), Kind::confirmation},
        {host_key_question("password.example"), Kind::confirmation},
        {host_key_question("username.example"), Kind::confirmation},
        {"Allow? (yes/no)", Kind::confirmation},
        {"Confirm user presence for key ECDSA-SK SHA256:Qm9vbXBhc3N3b3JkdG9rZW4",
         Kind::confirmation},
        {"Confirm user presence for key ED25519-SK SHA256:abc\nUser presence confirmed",
         Kind::confirmation},
        {"Allow use of key /home/alice/.ssh/token-pin-key?\nKey fingerprint "
         "SHA256:abc.",
         Kind::confirmation},
        {"username or yes/no", Kind::username},
        {"Enter passphrase for key '~/.ssh/id_username': ", Kind::secret},
        {"Enter the verification code sent to your username@example.com", Kind::secret},
        {"Verification code: ", Kind::secret},
        {"One-time code for key id_username: ", Kind::secret},
        {"", Kind::secret},
        {"Something else", Kind::secret},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prompt);
        EXPECT_EQ(classify_prompt(row.prompt), row.kind);
    }
}

TEST(AskPassHelperPath, Validation) {
    test::TempDir dir;
    test::write_file(dir / "helper", "#!/bin/sh\n");
    fs::permissions(dir / "helper", fs::perms::owner_read | fs::perms::owner_exec);
    test::write_file(dir / "plain", "x");
    // A link to the folder itself, so "link/helper" and "helper" name the same file and the first
    // has to come back as the second.
    fs::create_directory_symlink(dir.path(), dir / "link");
    struct Row {
        fs::path path;
        std::string result;
    };
    // The last row is a folder, which does have execute permission; the permission alone must
    // therefore not be enough to accept a path.
    const Row rows[] = {
        {dir / "link" / "helper", (dir / "helper").string()},
        {dir / "missing", "Invalid sync operation: Corvane AskPass helper is unavailable"},
        {dir / "plain", "Invalid sync operation: Corvane AskPass helper is not executable"},
        {dir.path(), "Invalid sync operation: Corvane AskPass helper is not executable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const Result<fs::path> validated = validated_helper_path(row.path.string());
        // One text stands for either outcome, the resolved path or the error's message.
        EXPECT_EQ(validated ? validated->string() : validated.error().message(), row.result);
    }
    // start() applies the same check and passes its error on unchanged.
    EXPECT_EQ(AskPassBroker::start((dir / "missing").string()).error().message(),
              "Invalid sync operation: Corvane AskPass helper is unavailable");
}

}  // namespace
}  // namespace corvane::core::askpass
