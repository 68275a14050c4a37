#include "git/askpass.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "git/private_temp.h"

namespace corvane::core::askpass {
namespace {

namespace fs = std::filesystem;

constexpr int accept_poll_milliseconds = 20;
constexpr std::string_view socket_folder_pattern = "askpass-XXXXXX";

// Numbers the socket files of all brokers of the process.
std::atomic<std::uint64_t> socket_counter{0};

GitCoreError invalid(std::string detail) {
    return GitCoreError::InvalidSync{std::move(detail)};
}

std::string hex_number(std::uint64_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    return std::string(digits, result.ptr);
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_ascii_alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_ascii_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "pin" as a word of its own, so that "shipping" or "mapping" do not count.
bool contains_word(std::string_view text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !is_ascii_alphanumeric(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool ends = end == text.size() || !is_ascii_alphanumeric(text[end]);
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

// Takes the same time wherever the first difference is, so the token cannot be guessed byte
// by byte from response times.
bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// A folder of the broker's own for its socket, so that removing it never races with other
// brokers. The first candidate whose socket path fits is used.
Result<fs::path> make_socket_folder(std::size_t name_length) {
    Result<fs::path> (*const candidates[])() = {
        private_temp::socket_directory,
        [] { return private_temp::user_directory_in("/tmp"); },
    };
    std::optional<GitCoreError> first_error;
    for (const auto candidate : candidates) {
        const Result<fs::path> parent = candidate();
        if (!parent) {
            if (!first_error) {
                first_error = parent.error();
            }
            continue;
        }
        std::string pattern = (*parent / socket_folder_pattern).string();
        if (pattern.size() + 1 + name_length > max_socket_path_bytes) {
            continue;
        }
        if (::mkdtemp(pattern.data()) == nullptr) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        return fs::path(pattern);
    }
    if (first_error) {
        return std::unexpected(*first_error);
    }
    return std::unexpected(
        invalid("AskPass socket path exceeds the Unix domain socket length limit"));
}

struct PendingRequest {
    std::string request_id;
    AskPassPromptKind prompt_kind = AskPassPromptKind::secret;
    std::string prompt;
    std::uint64_t arrival = 0;
    UniqueFd connection;
};

// Reads and checks one helper's request. Refusals are never reported: the caller closes the
// connection without a word.
Result<PendingRequest> read_request(UniqueFd connection, std::string_view token) {
    const int fd = connection.get();
    // The socket's folder already keeps other users out; this also holds if it is ever moved.
    ucred peer{};
    socklen_t peer_size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
        peer.uid != ::geteuid()) {
        return std::unexpected(invalid("AskPass request came from another user"));
    }
    if (Result<void> set = set_timeouts(fd, broker_read_timeout, broker_write_timeout); !set) {
        return std::unexpected(set.error());
    }
    BufferedReader reader(fd);
    std::string lines[4];
    for (std::string& line : lines) {
        Result<std::string> read = read_bounded_line(reader);
        if (!read) {
            return std::unexpected(read.error());
        }
        line = std::move(*read);
    }
    const auto& [tag, token_line, request_id, length_line] = lines;
    const std::optional<std::uint64_t> length = text::parse_u64(length_line);
    if (!length) {
        return std::unexpected(invalid("AskPass prompt length is invalid"));
    }
    const bool authentic = tag == protocol_tag && constant_time_equal(token_line, token) &&
                           request_id.size() == identifier_digits &&
                           std::ranges::all_of(request_id, is_ascii_hex) &&
                           *length <= max_prompt_bytes;
    if (!authentic) {
        return std::unexpected(invalid("AskPass request authentication failed"));
    }
    const Result<std::string> prompt_bytes = reader.read_exact(static_cast<std::size_t>(*length));
    if (!prompt_bytes) {
        return std::unexpected(prompt_bytes.error());
    }
    std::string prompt = text::decode_lossy(*prompt_bytes);
    const AskPassPromptKind kind = classify_prompt(prompt);
    return PendingRequest{request_id, kind, std::move(prompt), 0, std::move(connection)};
}

}  // namespace

struct AskPassBroker::Shared {
    std::mutex mutex;
    std::unordered_map<std::string, PendingRequest> pending;
    // Every id that was answered; never shrinks, so an answered id cannot be replayed.
    std::unordered_set<std::string> answered;
    std::uint64_t next_arrival = 0;
    std::atomic<bool> stop{false};
};

AskPassBroker::AskPassBroker(fs::path helper_path, fs::path socket_folder, fs::path socket_path,
                             std::string token)
    : m_helper_path(std::move(helper_path)),
      m_socket_folder(std::move(socket_folder)),
      m_socket_path(std::move(socket_path)),
      m_token(std::move(token)),
      m_set_display(std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr),
      m_shared(std::make_shared<Shared>()) {}

Result<std::unique_ptr<AskPassBroker>> AskPassBroker::start(std::string_view helper_path) {
    Result<fs::path> helper = validated_helper_path(helper_path);
    if (!helper) {
        return std::unexpected(helper.error());
    }
    Result<std::string> token = random_identifier();
    if (!token) {
        return std::unexpected(token.error());
    }
    const std::uint64_t counter = socket_counter.fetch_add(1);
    const Result<std::string> salt = random_bytes(2);
    if (!salt) {
        return std::unexpected(salt.error());
    }
    const std::string name = "cv" + hex_number(static_cast<std::uint64_t>(::getpid())) + "-" +
                             hex_number(counter) + "-" + lowercase_hex(*salt) + ".sock";
    Result<fs::path> folder = make_socket_folder(name.size());
    if (!folder) {
        return std::unexpected(folder.error());
    }
    const fs::path socket_path = *folder / name;
    const auto fail = [&](int error_number) {
        std::error_code ignored;
        fs::remove(socket_path, ignored);
        fs::remove(*folder, ignored);
        return std::unexpected(GitCoreError::io_errno(error_number));
    };

    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) {
        return fail(errno);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path_text = socket_path.string();
    std::memcpy(address.sun_path, path_text.data(), path_text.size());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path_text.c_str(), 0600) != 0 || ::listen(listener.get(), SOMAXCONN) != 0 ||
        ::fcntl(listener.get(), F_SETFL, O_NONBLOCK) != 0) {
        return fail(errno);
    }

    std::unique_ptr<AskPassBroker> broker(
        new AskPassBroker(std::move(*helper), *folder, socket_path, std::move(*token)));
    try {
        broker->m_accept_thread = std::jthread(&AskPassBroker::serve, std::move(listener),
                                               broker->m_token, broker->m_shared);
    } catch (const std::system_error& error) {
        // The broker's destructor removes the socket and its folder.
        return std::unexpected(GitCoreError::io(error.code()));
    }
    return broker;
}

AskPassBroker::~AskPassBroker() {
    cancel();
    if (m_accept_thread.joinable()) {
        m_accept_thread.join();
    }
    std::error_code ignored;
    fs::remove(m_socket_path, ignored);
    fs::remove(m_socket_folder, ignored);
}

void AskPassBroker::serve(UniqueFd listener, std::string token, std::shared_ptr<Shared> shared) {
    while (!shared->stop) {
        pollfd ready{listener.get(), POLLIN, 0};
        const int count = ::poll(&ready, 1, accept_poll_milliseconds);
        if (count < 0 && errno != EINTR) {
            return;
        }
        if (count <= 0) {
            continue;
        }
        UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ||
                errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        Result<PendingRequest> request = read_request(std::move(connection), token);
        if (!request) {
            continue;
        }
        std::lock_guard lock(shared->mutex);
        // A request read while the broker was being cancelled must not wait forever.
        if (shared->stop || shared->pending.contains(request->request_id) ||
            shared->answered.contains(request->request_id)) {
            continue;
        }
        request->arrival = shared->next_arrival++;
        std::string id = request->request_id;
        shared->pending.emplace(std::move(id), std::move(*request));
    }
}

std::vector<std::pair<std::string, std::string>> AskPassBroker::environment() const {
    std::vector<std::pair<std::string, std::string>> pairs{
        {"GIT_ASKPASS", m_helper_path.string()},
        {"SSH_ASKPASS", m_helper_path.string()},
        {"SSH_ASKPASS_REQUIRE", "force"},
        {"GIT_TERMINAL_PROMPT", "0"},
    };
    if (m_set_display) {
        pairs.emplace_back("DISPLAY", "corvane");
    }
    pairs.emplace_back("CORVANE_ASKPASS_SOCKET", m_socket_path.string());
    pairs.emplace_back("CORVANE_ASKPASS_TOKEN", m_token);
    return pairs;
}

std::vector<AskPassRequest> AskPassBroker::pending_requests() const {
    std::lock_guard lock(m_shared->mutex);
    std::vector<const PendingRequest*> waiting;
    for (const auto& [id, request] : m_shared->pending) {
        waiting.push_back(&request);
    }
    std::ranges::sort(waiting, {}, &PendingRequest::arrival);
    std::vector<AskPassRequest> requests;
    for (const PendingRequest* request : waiting) {
        requests.push_back({request->request_id, request->prompt_kind, request->prompt});
    }
    return requests;
}

Result<void> AskPassBroker::respond(std::string_view request_id, std::string_view answer) {
    if (answer.size() > max_answer_bytes || answer.find_first_of("\r\n") != std::string::npos) {
        return std::unexpected(invalid("AskPass response is too large or contains a line break"));
    }
    UniqueFd connection;
    {
        std::lock_guard lock(m_shared->mutex);
        const std::string id(request_id);
        if (m_shared->answered.contains(id)) {
            return std::unexpected(invalid("AskPass request was already answered"));
        }
        const auto it = m_shared->pending.find(id);
        if (it == m_shared->pending.end()) {
            return std::unexpected(invalid("AskPass request is no longer pending"));
        }
        connection = std::move(it->second.connection);
        m_shared->pending.erase(it);
        m_shared->answered.insert(id);
    }
    std::string message = std::to_string(answer.size()) + "\n";
    message.append(answer);
    if (Result<void> sent = send_all(connection.get(), message); !sent) {
        return sent;
    }
    if (::shutdown(connection.get(), SHUT_WR) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return {};
}

void AskPassBroker::cancel() {
    m_shared->stop = true;
    std::lock_guard lock(m_shared->mutex);
    for (auto& [id, request] : m_shared->pending) {
        ::shutdown(request.connection.get(), SHUT_RDWR);
    }
    m_shared->pending.clear();
}

Result<fs::path> validated_helper_path(std::string_view path) {
    const std::string text(path);
    struct stat status {};
    if (::stat(text.c_str(), &status) != 0) {
        return std::unexpected(invalid("Corvane AskPass helper is unavailable"));
    }
    if (!S_ISREG(status.st_mode) || (status.st_mode & 0111) == 0) {
        return std::unexpected(invalid("Corvane AskPass helper is not executable"));
    }
    std::error_code error;
    fs::path canonical = fs::canonical(text, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    return canonical;
}

AskPassPromptKind classify_prompt(std::string_view prompt) {
    std::string lowered(prompt);
    std::ranges::transform(lowered, lowered.begin(), lower_ascii);
    const auto contains = [&](std::string_view needle) {
        return lowered.find(needle) != std::string::npos;
    };
    // Git's password prompt names the account ("Password for 'https://username@host'"): a
    // question for a secret is never shown in clear, whatever else it mentions.
    if (contains("password") || contains("passphrase") || contains("token") ||
        contains_word(lowered, "pin")) {
        return AskPassPromptKind::secret;
    }
    if (contains("username") || contains("user name")) {
        return AskPassPromptKind::username;
    }
    if (contains("yes/no") || contains("authenticity of host") || contains("continue connecting")) {
        return AskPassPromptKind::confirmation;
    }
    return AskPassPromptKind::secret;
}

}  // namespace corvane::core::askpass
