#include "git/askpass.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/scoped_variable.h"
#include "git/private_temp.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace corvane::core::askpass {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::ScopedVariable;
using Kind = AskPassPromptKind;

// Bounds every wait of these tests; the broker answers in milliseconds.
constexpr auto patience = std::chrono::seconds(20);

std::unique_ptr<AskPassBroker> start_broker() {
    Result<std::unique_ptr<AskPassBroker>> broker = AskPassBroker::start("/bin/true");
    EXPECT_TRUE(broker.has_value()) << broker.error().message();
    return broker ? std::move(*broker) : nullptr;
}

std::string variable(const AskPassBroker& broker, std::string_view name) {
    for (const auto& [key, value] : broker.environment()) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

std::string request_bytes(std::string_view token, std::string_view id, std::string_view prompt) {
    return "CORVANE_ASKPASS_V1\n" + std::string(token) + "\n" + std::string(id) + "\n" +
           std::to_string(prompt.size()) + "\n" + std::string(prompt);
}

std::string id_of(char digit) {
    return std::string(64, digit);
}

// The helper's side written by hand, so that the broker sees exactly the given bytes.
class RawClient {
  public:
    explicit RawClient(const fs::path& socket) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        m_connected =
            ::connect(m_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    void send(std::string_view bytes, bool finish = true) {
        ASSERT_TRUE(m_connected);
        ASSERT_TRUE(send_all(m_fd.get(), bytes).has_value());
        if (finish) {
            ::shutdown(m_fd.get(), SHUT_WR);
        }
    }

    // Everything the broker sends until it closes the connection.
    std::string read_to_end() {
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

  private:
    UniqueFd m_fd;
    bool m_connected = false;
};

std::vector<std::string> pending_ids(const AskPassBroker& broker) {
    std::vector<std::string> ids;
    for (const AskPassRequest& request : broker.pending_requests()) {
        ids.push_back(request.request_id);
    }
    return ids;
}

std::string error_text(const Result<void>& result) {
    return result ? "" : result.error().message();
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode;
}

bool is_lower_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == text.npos;
}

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
    name = name.substr(2, name.size() - 7);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dash = name.find('-', start);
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
        std::vector<std::string> expected{"GIT_ASKPASS", "SSH_ASKPASS", "SSH_ASKPASS_REQUIRE",
                                          "GIT_TERMINAL_PROMPT"};
        if (row.sets_display) {
            expected.push_back("DISPLAY");
        }
        expected.insert(expected.end(), {"CORVANE_ASKPASS_SOCKET", "CORVANE_ASKPASS_TOKEN"});
        EXPECT_EQ(names, expected);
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
        EXPECT_LT(socket.string().size(), 104u);
        EXPECT_TRUE(S_ISSOCK(mode_of(socket)));
        EXPECT_EQ(mode_of(socket) & 0777, 0600u);
        EXPECT_EQ(mode_of(socket.parent_path()) & 0777, 0700u);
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
    EXPECT_EQ(second_parts[1], hex(std::stoul(first_parts[1], nullptr, 16) + 1));
    EXPECT_TRUE(is_lower_hex(first_parts[2], 4));
    EXPECT_TRUE(is_lower_hex(second_parts[2], 4));
}

TEST(AskPassBroker, DroppingRemovesSocketAndItsFolder) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const fs::path socket = broker->socket_path();
    RawClient waiting(socket);
    waiting.send(request_bytes(variable(*broker, "CORVANE_ASKPASS_TOKEN"), id_of('1'), "Password"));
    ASSERT_TRUE(eventually([&] { return broker->pending_requests().size() == 1; }));
    broker.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    EXPECT_FALSE(fs::exists(socket.parent_path()));
    EXPECT_EQ(waiting.read_to_end(), "");
}

TEST(AskPassBroker, LongTemporaryFolderFallsBackToTmp) {
    test::TempDir tmp;
    const std::size_t used = tmp.path().string().size();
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
    const std::string upper_id = std::string(32, 'A') + std::string(32, 'f');
    struct Waiting {
        std::string id;
        std::string prompt;
        Kind kind;
    };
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
        ASSERT_TRUE(eventually([&] { return broker->pending_requests() == expected; }));
    }

    EXPECT_EQ(error_text(broker->respond(id_of('0'), "hunter2")), "");
    EXPECT_EQ(clients[1]->read_to_end(), "7\nhunter2");
    EXPECT_EQ(error_text(broker->respond(id_of('0'), "again")),
              "Invalid sync operation: AskPass request was already answered");
    EXPECT_EQ(error_text(broker->respond(id_of('9'), "x")),
              "Invalid sync operation: AskPass request is no longer pending");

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
    std::vector<RawClient> clients;
    clients.reserve(std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clients.emplace_back(broker->socket_path());
        clients.back().send(row.bytes);
        ASSERT_TRUE(
            eventually([&] { return broker->pending_requests().size() == clients.size(); }));
        EXPECT_EQ(broker->pending_requests().back().prompt, row.prompt);
    }
}

TEST(AskPassBroker, RefusesBadRequestsWithoutAnAnswer) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const std::string token = variable(*broker, "CORVANE_ASKPASS_TOKEN");
    std::string upper_token = token;
    for (char& c : upper_token) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string other_token = token;
    other_token[63] = other_token[63] == '0' ? '1' : '0';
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
        EXPECT_EQ(pending_ids(*broker), std::vector<std::string>{id_of('b')});
    }
    EXPECT_EQ(answered.read_to_end(), "6\nsecret");
}

TEST(AskPassBroker, CancelReleasesWaitingHelpers) {
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    const std::string token = variable(*broker, "CORVANE_ASKPASS_TOKEN");
    RawClient first(broker->socket_path());
    first.send(request_bytes(token, id_of('1'), "Username"), false);
    RawClient second(broker->socket_path());
    second.send(request_bytes(token, id_of('2'), "Password"), false);
    ASSERT_TRUE(eventually([&] { return broker->pending_requests().size() == 2; }));

    broker->cancel();
    EXPECT_TRUE(broker->pending_requests().empty());
    EXPECT_EQ(first.read_to_end(), "");
    EXPECT_EQ(second.read_to_end(), "");
    EXPECT_EQ(error_text(broker->respond(id_of('1'), "x")),
              "Invalid sync operation: AskPass request is no longer pending");

    RawClient late(broker->socket_path());
    late.send(request_bytes(token, id_of('3'), "Password"));
    EXPECT_EQ(late.read_to_end(), "");
    EXPECT_TRUE(broker->pending_requests().empty());
}

TEST(AskPassBroker, RefusesHelpersOfOtherUsers) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    test::TempDir tmp;
    ScopedVariable tmpdir("TMPDIR", tmp.path().c_str());
    std::unique_ptr<AskPassBroker> broker = start_broker();
    ASSERT_TRUE(broker);
    // Opens the way to the socket, which the private folders otherwise close to other users.
    for (fs::path path = broker->socket_path(); path != tmp.path().parent_path();
         path = path.parent_path()) {
        ::chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0666);
    }
    const std::string request =
        request_bytes(variable(*broker, "CORVANE_ASKPASS_TOKEN"), id_of('1'), "Password");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, broker->socket_path().c_str(), sizeof address.sun_path - 1);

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
    if (WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "the folders above the temporary folder are closed to other users";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(broker->pending_requests().empty());
}

TEST(AskPassPrompt, Classification) {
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
        {"Allow? (yes/no)", Kind::confirmation},
        {"username or yes/no", Kind::username},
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
    fs::create_directory_symlink(dir.path(), dir / "link");
    struct Row {
        fs::path path;
        std::string result;
    };
    const Row rows[] = {
        {dir / "link" / "helper", (dir / "helper").string()},
        {dir / "missing", "Invalid sync operation: Corvane AskPass helper is unavailable"},
        {dir / "plain", "Invalid sync operation: Corvane AskPass helper is not executable"},
        {dir.path(), "Invalid sync operation: Corvane AskPass helper is not executable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const Result<fs::path> validated = validated_helper_path(row.path.string());
        EXPECT_EQ(validated ? validated->string() : validated.error().message(), row.result);
    }
    EXPECT_EQ(AskPassBroker::start((dir / "missing").string()).error().message(),
              "Invalid sync operation: Corvane AskPass helper is unavailable");
}

}  // namespace
}  // namespace corvane::core::askpass
