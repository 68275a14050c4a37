#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "git/error.h"

// The wire protocol between the corvane-askpass helper and the broker: one connection carries
// one request (tag, token, request id and prompt length lines, then the prompt bytes) and at
// most one answer (a length line, then the answer bytes). A refused or cancelled request gets
// no bytes at all.
namespace corvane::core::askpass {

inline constexpr std::string_view protocol_tag = "CORVANE_ASKPASS_V1";
// The longest protocol line, its line feed included.
inline constexpr std::size_t max_line_bytes = 512;
inline constexpr std::size_t max_prompt_bytes = 8192;
inline constexpr std::size_t max_answer_bytes = 65536;
inline constexpr std::size_t read_buffer_bytes = 8192;
// Shorter than the smallest socket address of the platforms the helper runs on.
inline constexpr std::size_t max_socket_path_bytes = 103;
inline constexpr std::size_t identifier_digits = 64;

inline constexpr std::chrono::seconds helper_read_timeout{300};
inline constexpr std::chrono::seconds helper_write_timeout{5};
// The broker's limit for a whole request, from the moment it accepts the connection.
inline constexpr std::chrono::seconds broker_request_deadline{5};
inline constexpr std::chrono::seconds broker_write_timeout{300};

using unique_fd::UniqueFd;

// Reads a socket (or pipe) through a fixed buffer, so that bytes that arrive behind a line are
// kept for the next read.
class BufferedReader {
  public:
    explicit BufferedReader(int fd) : m_fd(fd), m_buffer(read_buffer_bytes) {}

    // The next byte, or nothing at the end of the stream.
    Result<std::optional<char>> next_byte();
    // Exactly `count` bytes; the stream ending early is an I/O error.
    Result<std::string> read_exact(std::size_t count);

  private:
    Result<bool> fill();

    int m_fd;
    std::vector<char> m_buffer;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
};

// One protocol line without its line feed (and a carriage return right before it).
Result<std::string> read_bounded_line(BufferedReader& reader);
// The same rules for a line already read: `raw` is the bytes up to and including the line feed,
// or everything up to the end of the stream when none came.
Result<std::string> checked_line(std::string raw);

// The broker's answer to the helper: a length line, then that many bytes.
Result<std::string> read_answer(BufferedReader& reader);

// Exactly `count` bytes from `fd`, and not one more.
Result<std::string> read_exactly(int fd, std::size_t count);
// `count` bytes from the system's random source.
Result<std::string> random_bytes(std::size_t count);
// 64 lowercase hexadecimal digits from 32 random bytes.
Result<std::string> random_identifier();
std::string lowercase_hex(std::string_view bytes);

Result<void> set_timeouts(int socket, std::chrono::seconds read, std::chrono::seconds write);
// Writes all of `bytes` to a socket; a peer that went away is an error, never a signal.
Result<void> send_all(int socket, std::string_view bytes);
// Refuses a connected Unix-domain socket whose other end runs as another user.
Result<void> check_peer_is_same_user(int socket);

// The helper's exchange: connects to the broker at `socket_path` (raw bytes), sends the
// request with a fresh request id and returns the answer's bytes.
Result<std::string> request_credential(std::string_view socket_path, std::string_view token,
                                       std::string_view prompt);

// The whole helper run: reads CORVANE_ASKPASS_SOCKET, CORVANE_ASKPASS_TOKEN and the prompt (the
// first argument), asks the broker and writes the answer and a line feed to standard output.
Result<void> run_askpass_helper(int argc, const char* const* argv);

}  // namespace corvane::core::askpass
