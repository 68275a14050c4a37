/*
 * Carries one credential prompt from the helper process to the broker and the answer back over a
 * Unix stream socket. The helper sends four newline-terminated lines (protocol tag, token, request
 * id, prompt length in bytes) and then the raw prompt; the reply is a decimal length line followed
 * by that many bytes. run_askpass_helper drives the helper's end through request_credential, while
 * the broker uses the same line check, random identifiers, time-outs, sending loop and peer check,
 * so a change to any of these affects both ends. Failures travel back as Result errors.
 */
#include "git/askpass_protocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace corvane::core::askpass {
namespace {

// Strictly smaller, so that a path of the greatest allowed length still leaves a zero byte in the
// zero-initialised sun_path. The copies into it add no terminator of their own.
static_assert(max_socket_path_bytes < sizeof(sockaddr_un::sun_path));

GitCoreError invalid_message(std::string detail) {
    return GitCoreError::InvalidSync{std::move(detail)};
}

// A socket time-out shows up as EAGAIN; say what it was.
GitCoreError socket_error(int error_number) {
    return GitCoreError::io_errno(
        error_number == EAGAIN || error_number == EWOULDBLOCK ? ETIMEDOUT : error_number);
}

// Serves standard output, which may be a pipe or a file, where send_all's ::send would fail. A
// write may take only part of the bytes, so the loop goes on with the rest.
Result<void> write_all_to(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<UniqueFd> connect_to(std::string_view socket_path) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    // An empty path or one starting with NUL would name an abstract socket instead of a file.
    if (socket_path.empty()) {
        return std::unexpected(GitCoreError::io_errno(ENOENT));
    }
    // A NUL further in would end the file name early, and the connection would go to a different
    // path than the one given.
    if (socket_path.find('\0') != std::string_view::npos) {
        return std::unexpected(GitCoreError::io_errno(EINVAL));
    }
    if (socket_path.size() > max_socket_path_bytes) {
        return std::unexpected(GitCoreError::io_errno(ENAMETOOLONG));
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
           0) {
        if (errno == EINTR) {
            continue;
        }
        // A connect repeated after EINTR can find the connection already made, which is success.
        if (errno == EISCONN) {
            break;
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return socket;
}

}  // namespace

// Overwrites the buffer from its start, so it may only be called once everything buffered has been
// taken. Gives false at the end of the stream; both positions are then 0 and the buffer still
// counts as empty.
Result<bool> BufferedReader::fill() {
    for (;;) {
        const ssize_t count = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(socket_error(errno));
        }
        m_start = 0;
        m_end = static_cast<std::size_t>(count);
        return count > 0;
    }
}

Result<std::optional<char>> BufferedReader::next_byte() {
    if (m_start == m_end) {
        const Result<bool> filled = fill();
        if (!filled) {
            return std::unexpected(filled.error());
        }
        if (!*filled) {
            return std::nullopt;
        }
    }
    return m_buffer[m_start++];
}

// Takes what is already buffered before reading more. If one read brought "5\nhello", the length
// line used two bytes and the other five are served here without another read. A count of 0 gives
// an empty string without touching the connection.
Result<std::string> BufferedReader::read_exact(std::size_t count) {
    std::string bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        if (m_start == m_end) {
            const Result<bool> filled = fill();
            if (!filled) {
                return std::unexpected(filled.error());
            }
            if (!*filled) {
                return std::unexpected(
                    GitCoreError::io("The connection ended before all announced bytes arrived."));
            }
        }
        const std::size_t take = std::min(count - bytes.size(), m_end - m_start);
        bytes.append(m_buffer.data() + m_start, take);
        m_start += take;
    }
    return bytes;
}

Result<std::string> read_bounded_line(BufferedReader& reader) {
    std::string line;
    // Stops at the limit, so that a peer cannot make us buffer an endless line.
    while (line.size() < max_line_bytes) {
        const Result<std::optional<char>> byte = reader.next_byte();
        if (!byte) {
            return std::unexpected(byte.error());
        }
        // A line cut off by the end of the stream has no '\n', so checked_line refuses it, just as
        // it refuses one that reached the limit without one.
        if (!*byte) {
            break;
        }
        line.push_back(**byte);
        if (**byte == '\n') {
            break;
        }
    }
    return checked_line(std::move(line));
}

// Expects the line with its '\n', which counts towards the limit. "12\n" and "12\r\n" both give
// "12", a bare "\n" gives an empty string, and "12" is refused as unfinished.
Result<std::string> checked_line(std::string line) {
    if (line.empty() || line.size() > max_line_bytes || line.back() != '\n') {
        return std::unexpected(invalid_message("AskPass protocol line is invalid"));
    }
    line.pop_back();
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (!text::is_valid_utf8(line)) {
        return std::unexpected(invalid_message("AskPass protocol is not UTF-8"));
    }
    return line;
}

Result<std::string> read_answer(BufferedReader& reader) {
    const Result<std::string> length_line = read_bounded_line(reader);
    if (!length_line) {
        return std::unexpected(length_line.error());
    }
    const std::optional<std::uint64_t> length = text::parse_u64(*length_line);
    if (!length) {
        return std::unexpected(invalid_message("AskPass response length is invalid"));
    }
    // Must come before read_exact, which reserves the announced size up front.
    if (*length > max_answer_bytes) {
        return std::unexpected(invalid_message("AskPass response is too large"));
    }
    return reader.read_exact(static_cast<std::size_t>(*length));
}

Result<std::string> read_exactly(int fd, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, bytes.data() + done, count - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (got == 0) {
            return std::unexpected(
                GitCoreError::io("The stream ended before all expected bytes arrived."));
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

Result<std::string> random_bytes(std::size_t count) {
    UniqueFd source(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    // A buffered read would take a whole buffer of entropy for a few bytes.
    return read_exactly(source.get(), count);
}

std::string lowercase_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // char may be signed: a byte such as 0xAF would be negative, and so would its index after
        // the shift. As unsigned it gives 10 and 15, hence "af".
        const auto value = static_cast<unsigned char>(byte);
        hex.push_back(digits[value >> 4]);
        hex.push_back(digits[value & 0x0f]);
    }
    return hex;
}

// Each byte becomes two digits, which gives the exact length parse_request demands of a request
// id. identifier_digits must therefore stay even; an odd value would come out one digit short.
Result<std::string> random_identifier() {
    const Result<std::string> bytes = random_bytes(identifier_digits / 2);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return lowercase_hex(*bytes);
}

// The limits apply to each single read or send, not to the whole exchange, so a peer that keeps
// delivering a little renews them. Zero seconds would mean no limit.
Result<void> set_timeouts(int socket, std::chrono::seconds read, std::chrono::seconds write) {
    const timeval read_time{.tv_sec = static_cast<time_t>(read.count()), .tv_usec = 0};
    const timeval write_time{.tv_sec = static_cast<time_t>(write.count()), .tv_usec = 0};
    if (::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &read_time, sizeof read_time) != 0 ||
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &write_time, sizeof write_time) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return {};
}

Result<void> send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, a peer that has closed its end would raise SIGPIPE, which by
        // default kills the process; this way the call fails with EPIPE and the caller gets an
        // error.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(socket_error(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

// Compares the user the kernel recorded for the other end with our effective user. The helper
// calls it before sending the token, the broker right after accepting.
Result<void> check_peer_is_same_user(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (peer.uid != ::geteuid()) {
        return std::unexpected(invalid_message("AskPass peer belongs to another user"));
    }
    return {};
}

// Blocks until the answer comes, the read time-out passes or the broker ends the connection. When
// cancelled, the stream ends before a length line, so read_answer reports an error and not an
// empty answer. The id is new for each call because the broker drops a request whose id is pending
// or was answered.
Result<std::string> request_credential(std::string_view socket_path, std::string_view token,
                                       std::string_view prompt) {
    const Result<std::string> request_id = random_identifier();
    if (!request_id) {
        return std::unexpected(request_id.error());
    }
    Result<UniqueFd> socket = connect_to(socket_path);
    if (!socket) {
        return std::unexpected(socket.error());
    }
    const int fd = socket->get();
    // Whoever listens at the path gets the token; only a broker of our own user may.
    if (Result<void> same_user = check_peer_is_same_user(fd); !same_user) {
        return std::unexpected(same_user.error());
    }
    if (Result<void> set = set_timeouts(fd, helper_read_timeout, helper_write_timeout); !set) {
        return std::unexpected(set.error());
    }
    std::string head;
    head.append(protocol_tag).append("\n");
    head.append(token).append("\n");
    head.append(*request_id).append("\n");
    // Counts bytes, not characters: "Password: " is announced as 10. With the length known, the
    // prompt may contain line breaks.
    head.append(std::to_string(prompt.size())).append("\n");
    if (Result<void> sent = send_all(fd, head); !sent) {
        return std::unexpected(sent.error());
    }
    if (Result<void> sent = send_all(fd, prompt); !sent) {
        return std::unexpected(sent.error());
    }

    // One reader for the whole reply: it may buffer answer bytes together with the length line,
    // and a second reader would miss them.
    BufferedReader reader(fd);
    return read_answer(reader);
}

Result<void> run_askpass_helper(int argc, const char* const* argv) {
    const char* socket_path = std::getenv("CORVANE_ASKPASS_SOCKET");
    if (socket_path == nullptr) {
        return std::unexpected(invalid_message("AskPass socket environment is missing"));
    }
    const char* token = std::getenv("CORVANE_ASKPASS_TOKEN");
    if (token == nullptr || !text::is_valid_utf8(token)) {
        return std::unexpected(invalid_message("AskPass token environment is missing"));
    }
    // The size check below uses the decoded text, since that is what is counted and sent. Without
    // an argument the prompt is empty.
    const std::string prompt = text::decode_lossy(argc > 1 ? argv[1] : "");
    if (prompt.size() > max_prompt_bytes) {
        return std::unexpected(invalid_message("AskPass prompt is too large"));
    }
    const Result<std::string> answer = request_credential(socket_path, token, prompt);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    // The newline ends the line that the calling program reads. The broker's respond refuses
    // answers containing line breaks, so the output stays a single line.
    return write_all_to(STDOUT_FILENO, *answer + "\n");
}

}  // namespace corvane::core::askpass
