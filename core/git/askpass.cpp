#include "git/askpass.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

constexpr std::string_view socket_folder_prefix = "askpass-";
// The longest request: four protocol lines and the largest prompt.
constexpr std::size_t max_request_bytes = 4 * max_line_bytes + max_prompt_bytes;
// Requests read at the same time. When they are all taken, a new connection takes the place of
// the oldest one that has not shown the token yet; only when every one has, more connections
// wait in the listen queue until one is done.
constexpr std::size_t max_requests_in_reading = 64;

// Numbers the socket files of all brokers of the process.
std::atomic<std::uint64_t> socket_counter{0};

GitCoreError invalid(std::string detail) {
    return GitCoreError::InvalidSync{std::move(detail)};
}

// Socket and folder failures name the credential prompt channel: git has not even started.
GitCoreError channel_failure(std::string_view what, const GitCoreError& cause) {
    const auto* io = cause.get_if<GitCoreError::Io>();
    if (io == nullptr) {
        return cause;
    }
    return invalid("The credential prompt channel " + std::string(what) + ": " +
                   (io->detail.empty() ? io->code.message() : io->detail));
}

GitCoreError channel_failure_errno(std::string_view what, int error_number) {
    return channel_failure(what, GitCoreError::io_errno(error_number));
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

// The process that made a socket folder ("askpass-<pid>-XXXXXX"), when the name says.
std::optional<pid_t> folder_owner(std::string_view name) {
    if (!name.starts_with(socket_folder_prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(socket_folder_prefix.size());
    std::uint64_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid, 16);
    if (error != std::errc{} || end == name.data() || end == name.data() + name.size() ||
        *end != '-' || pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// A broker that never got to clean up (its process was killed) leaves its folder and socket
// behind. Only our own kind of entries are touched: socket files named like ours, then the
// folder if that left it empty.
void remove_abandoned_folders(const fs::path& parent) {
    std::error_code error;
    for (auto folder = fs::directory_iterator(parent, error);
         !error && folder != fs::directory_iterator(); folder.increment(error)) {
        const std::optional<pid_t> owner = folder_owner(folder->path().filename().native());
        if (!owner || *owner == ::getpid() || ::kill(*owner, 0) == 0 || errno != ESRCH ||
            !folder->is_directory(error) || folder->is_symlink(error)) {
            continue;
        }
        std::error_code inner;
        for (auto entry = fs::directory_iterator(folder->path(), inner);
             !inner && entry != fs::directory_iterator(); entry.increment(inner)) {
            const std::string name = entry->path().filename().native();
            if (name.starts_with("cv") && name.ends_with(".sock") && entry->is_socket(inner)) {
                fs::remove(entry->path(), inner);
            }
        }
        fs::remove(folder->path(), inner);
    }
}

// A folder of the broker's own for its socket, so that removing it never races with other
// brokers. The first candidate whose socket path fits is used.
Result<fs::path> make_socket_folder(std::size_t name_length) {
    Result<fs::path> (*const candidates[])() = {
        private_temp::socket_directory,
        [] { return private_temp::user_directory_in("/tmp"); },
    };
    const std::string prefix =
        std::string(socket_folder_prefix) + hex_number(static_cast<std::uint64_t>(::getpid()));
    std::optional<GitCoreError> first_error;
    for (const auto candidate : candidates) {
        const Result<fs::path> parent = candidate();
        if (!parent) {
            if (!first_error) {
                // The private folder's own message says which folder and why.
                const auto* io = parent.error().get_if<GitCoreError::Io>();
                first_error =
                    io != nullptr && !io->detail.empty() ? invalid(io->detail) : parent.error();
            }
            continue;
        }
        std::string pattern = (*parent / (prefix + "-XXXXXX")).string();
        if (pattern.size() + 1 + name_length > max_socket_path_bytes) {
            continue;
        }
        remove_abandoned_folders(*parent);
        if (::mkdtemp(pattern.data()) == nullptr) {
            return std::unexpected(
                invalid("The private folder for the credential prompt channel "
                        "could not be created in " +
                        parent->string() + ": " + std::generic_category().message(errno)));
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

// A connection whose request is still arriving. It is read without blocking, alongside every
// other one, so that a slow or silent client holds up nobody but itself.
struct IncomingRequest {
    UniqueFd connection;
    Clock::time_point deadline;
    std::string bytes;
    bool finished = false;
    // Whether the request began with the broker's token: only such a request keeps its place
    // in the reading when the reading is full.
    bool token_shown = false;
};

}  // namespace

RequestReading parse_request(std::string_view bytes, std::string_view token,
                             AskPassRequest& request, bool& token_shown) {
    std::string lines[4];
    std::size_t at = 0;
    for (std::size_t index = 0; index < std::size(lines); ++index) {
        const std::string_view rest = bytes.substr(at);
        const std::size_t end = rest.substr(0, max_line_bytes).find('\n');
        if (end == std::string_view::npos) {
            return rest.size() >= max_line_bytes ? RequestReading::refused
                                                 : RequestReading::incomplete;
        }
        Result<std::string> checked = checked_line(std::string(rest.substr(0, end + 1)));
        if (!checked) {
            return RequestReading::refused;
        }
        lines[index] = std::move(*checked);
        at += end + 1;
        if (index == 1) {
            token_shown = lines[0] == protocol_tag && constant_time_equal(lines[1], token);
            if (!token_shown) {
                return RequestReading::refused;
            }
        }
    }
    const auto& [tag, token_line, request_id, length_line] = lines;
    const std::optional<std::uint64_t> length = text::parse_u64(length_line);
    const bool authentic = length && request_id.size() == identifier_digits &&
                           std::ranges::all_of(request_id, is_ascii_hex) &&
                           *length <= max_prompt_bytes;
    if (!authentic) {
        return RequestReading::refused;
    }
    if (bytes.size() - at < *length) {
        return RequestReading::incomplete;
    }
    request.request_id = request_id;
    request.prompt = text::decode_lossy(bytes.substr(at, static_cast<std::size_t>(*length)));
    request.prompt_kind = classify_prompt(request.prompt);
    return RequestReading::complete;
}

namespace {

// Takes whatever has arrived on the connection and parses it.
RequestReading receive(IncomingRequest& incoming, std::string_view token, PendingRequest& request) {
    bool ended = false;
    char buffer[4096];
    while (incoming.bytes.size() < max_request_bytes) {
        const std::size_t missing = max_request_bytes - incoming.bytes.size();
        const std::size_t room = std::min(sizeof buffer, missing);
        const ssize_t count = ::read(incoming.connection.get(), buffer, room);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            return RequestReading::refused;
        }
        if (count == 0) {
            ended = true;
            break;
        }
        incoming.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    AskPassRequest parsed_request;
    const RequestReading parsed =
        parse_request(incoming.bytes, token, parsed_request, incoming.token_shown);
    request.request_id = std::move(parsed_request.request_id);
    request.prompt_kind = parsed_request.prompt_kind;
    request.prompt = std::move(parsed_request.prompt);
    return parsed == RequestReading::incomplete && ended ? RequestReading::refused : parsed;
}

int milliseconds_until(Clock::time_point deadline, Clock::time_point now) {
    if (deadline <= now) {
        return 0;
    }
    // Rounded up, so that the wait never ends just before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<long long>(left, INT32_MAX));
}

}  // namespace

struct AskPassBroker::Shared {
    std::mutex mutex;
    std::unordered_map<std::string, PendingRequest> pending;
    // Every id that was answered; never shrinks, so an answered id cannot be replayed.
    std::unordered_set<std::string> answered;
    std::uint64_t next_arrival = 0;
    std::atomic<bool> stop{false};
    // Wakes the serving thread when the pending requests change or the broker stops.
    UniqueFd wake;

    void wake_server() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
    }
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
        return std::unexpected(channel_failure_errno("could not be opened", error_number));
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
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0) {
        return fail(errno);
    }

    std::unique_ptr<AskPassBroker> broker(
        new AskPassBroker(std::move(*helper), *folder, socket_path, std::move(*token)));
    broker->m_shared->wake = std::move(wake);
    try {
        broker->m_accept_thread = std::jthread(&AskPassBroker::serve, std::move(listener),
                                               broker->m_token, broker->m_shared);
    } catch (const std::system_error& error) {
        // The broker's destructor removes the socket and its folder.
        return std::unexpected(
            channel_failure("could not be opened", GitCoreError::io(error.code())));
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

// One thread waits on everything at once: the listener, the requests being read (each with one
// deadline for the whole request) and the waiting helpers, whose end shows as a hang-up. It
// never blocks anywhere else, so cancel and drop never wait for a client.
void AskPassBroker::serve(UniqueFd listener, std::string token, std::shared_ptr<Shared> shared) {
    std::vector<IncomingRequest> incoming;
    std::vector<std::pair<std::string, int>> waiting;
    std::vector<pollfd> polled;
    while (!shared->stop) {
        waiting.clear();
        {
            std::lock_guard lock(shared->mutex);
            for (const auto& [id, request] : shared->pending) {
                waiting.emplace_back(id, request.connection.get());
            }
        }
        const auto displaceable = [&] {
            return std::ranges::find(incoming, false, &IncomingRequest::token_shown);
        };
        const bool accepting =
            incoming.size() < max_requests_in_reading || displaceable() != incoming.end();
        polled.clear();
        polled.push_back({shared->wake.get(), POLLIN, 0});
        polled.push_back({accepting ? listener.get() : -1, POLLIN, 0});
        for (const IncomingRequest& request : incoming) {
            polled.push_back({request.connection.get(), POLLIN, 0});
        }
        // No events asked: a hang-up is always reported, and a helper has nothing more to say.
        for (const auto& [id, fd] : waiting) {
            polled.push_back({fd, 0, 0});
        }
        int timeout = -1;
        for (const IncomingRequest& request : incoming) {
            const int left = milliseconds_until(request.deadline, Clock::now());
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t drained = ::read(shared->wake.get(), &wakes, sizeof wakes);
        if (shared->stop) {
            return;
        }

        const std::size_t first_waiting = 2 + incoming.size();
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if ((polled[first_waiting + i].revents & (POLLHUP | POLLERR)) == 0) {
                continue;
            }
            // Only the very connection that hung up: respond may have taken it meanwhile.
            std::lock_guard lock(shared->mutex);
            const auto it = shared->pending.find(waiting[i].first);
            if (it != shared->pending.end() && it->second.connection.get() == waiting[i].second) {
                shared->pending.erase(it);
            }
        }

        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            IncomingRequest& request = incoming[i];
            PendingRequest arrived;
            const RequestReading parsed = polled[2 + i].revents == 0
                                              ? RequestReading::incomplete
                                              : receive(request, token, arrived);
            if (parsed == RequestReading::incomplete) {
                request.finished = request.deadline <= now;
                continue;
            }
            request.finished = true;
            if (parsed == RequestReading::refused) {
                continue;
            }
            std::lock_guard lock(shared->mutex);
            // A request read while the broker was being cancelled must not wait forever.
            if (shared->stop || shared->pending.contains(arrived.request_id) ||
                shared->answered.contains(arrived.request_id)) {
                continue;
            }
            arrived.arrival = shared->next_arrival++;
            arrived.connection = std::move(request.connection);
            std::string id = arrived.request_id;
            shared->pending.emplace(std::move(id), std::move(arrived));
        }
        std::erase_if(incoming, [](const IncomingRequest& request) { return request.finished; });

        // Only connections from earlier rounds give way, so that every accepted one is read at
        // least once before a newer one can take its place.
        std::size_t may_give_way = static_cast<std::size_t>(
            std::ranges::count(incoming, false, &IncomingRequest::token_shown));
        while (accepting && (polled[1].revents & POLLIN) != 0 &&
               (incoming.size() < max_requests_in_reading || may_give_way > 0)) {
            UniqueFd connection(
                ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (connection.get() < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    break;
                }
                return;
            }
            // The socket's folder already keeps other users out; this also holds if it is
            // ever moved.
            if (!check_peer_is_same_user(connection.get())) {
                continue;
            }
            incoming.push_back({std::move(connection), now + broker_request_deadline, {}});
            if (incoming.size() > max_requests_in_reading) {
                incoming.erase(displaceable());
                --may_give_way;
            }
        }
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
    m_shared->wake_server();
    // The request was read without blocking; the answer is written with a time-out instead.
    const int flags = ::fcntl(connection.get(), F_GETFL);
    if (flags < 0 || ::fcntl(connection.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(channel_failure_errno("could not deliver the answer", errno));
    }
    if (Result<void> set =
            set_timeouts(connection.get(), broker_request_deadline, broker_write_timeout);
        !set) {
        return std::unexpected(channel_failure("could not deliver the answer", set.error()));
    }
    std::string message = std::to_string(answer.size()) + "\n";
    message.append(answer);
    if (Result<void> sent = send_all(connection.get(), message); !sent) {
        return std::unexpected(channel_failure("could not deliver the answer", sent.error()));
    }
    if (::shutdown(connection.get(), SHUT_WR) != 0) {
        return std::unexpected(channel_failure_errno("could not deliver the answer", errno));
    }
    return {};
}

void AskPassBroker::cancel() {
    m_shared->stop = true;
    {
        std::lock_guard lock(m_shared->mutex);
        for (auto& [id, request] : m_shared->pending) {
            ::shutdown(request.connection.get(), SHUT_RDWR);
        }
        m_shared->pending.clear();
    }
    // The serving thread closes the requests it is reading and the listener.
    m_shared->wake_server();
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
    // Ssh's host-key questions name the host, and its notices for a security key ("touch the
    // key", shown with SSH_ASKPASS_PROMPT=none) and its agent's questions name the key and its
    // comment; any of them may contain any word below. None of them asks for a secret.
    if (contains("authenticity of host") || contains("continue connecting") ||
        lowered.starts_with("confirm user presence for key ") ||
        lowered.starts_with("allow use of key ")) {
        return AskPassPromptKind::confirmation;
    }
    // Git's password prompt names the account ("Password for 'https://username@host'"): a
    // question for a secret is never shown in clear, whatever else it mentions.
    if (contains("password") || contains("passphrase") || contains("token") ||
        contains("verification code") || contains_word(lowered, "pin")) {
        return AskPassPromptKind::secret;
    }
    // A user name is asked by git's "Username for '<url>': " or in so many words; a name that
    // merely contains "username" (a key file, a host) asks for no user name, and what is shown
    // in clear must be one.
    if (lowered.starts_with("username") || contains("user name")) {
        return AskPassPromptKind::username;
    }
    if (contains("yes/no")) {
        return AskPassPromptKind::confirmation;
    }
    return AskPassPromptKind::secret;
}

}  // namespace corvane::core::askpass
