/*
 * Checks the reading side of the askpass protocol over real socket pairs: bounded lines, exact
 * byte counts, timeouts, and the random identifiers used as tokens and ids. Most tests take their
 * input from a peer that has written everything and closed, so reading past the data shows up as
 * an error instead of blocking; the timeout test keeps its peer open instead.
 */
#include "git/askpass_protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <variant>

namespace corvane::core::askpass {
namespace {

// A connected socket whose peer has sent `bytes` and then closed its side.
UniqueFd stream_of(std::string_view bytes) {
    // `writing` closes on return, which gives the reader its end of stream. Nobody reads while the
    // bytes are sent, so they have to fit into the socket's buffer; the largest input here is
    // about 10 KB.
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    UniqueFd reading(fds[0]);
    UniqueFd writing(fds[1]);
    EXPECT_TRUE(send_all(writing.get(), bytes).has_value());
    return reading;
}

// The prefixes keep a returned line from passing for an error with the same text.
std::string describe(const Result<std::string>& result) {
    return result ? "line: " + *result : "error: " + result.error().message();
}

TEST(AskPassProtocol, ReadBoundedLine) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const std::string invalid_line =
        "error: Invalid sync operation: AskPass protocol line is invalid";
    // The limit counts the LF: 511 bytes of text pass, 512 do not. In "\xC3\n" the first byte
    // announces a two-byte character that the LF cannot complete.
    const Row rows[] = {
        {"tag line", "CORVANE_ASKPASS_V1\n", "line: CORVANE_ASKPASS_V1"},
        {"CR LF ends a line", "CORVANE_ASKPASS_V1\r\n", "line: CORVANE_ASKPASS_V1"},
        {"only one CR is removed", "12\r\r\n", "line: 12\r"},
        {"CR inside stays", "a\rb\n", "line: a\rb"},
        {"LF alone is an empty line", "\n", "line: "},
        {"CR LF alone is an empty line", "\r\n", "line: "},
        {"512 bytes with the LF", std::string(511, 'x') + "\n", "line: " + std::string(511, 'x')},
        {"513 bytes with the LF", std::string(512, 'x') + "\n", invalid_line},
        {"long line without LF", std::string(4096, 'x'), invalid_line},
        {"end of stream at once", "", invalid_line},
        {"end of stream before LF", "12", invalid_line},
        {"UTF-8 text", "P\xC3\xA4ss\n", "line: P\xC3\xA4ss"},
        {"invalid UTF-8", "\xFF\n", "error: Invalid sync operation: AskPass protocol is not UTF-8"},
        {"truncated UTF-8", "\xC3\n",
         "error: Invalid sync operation: AskPass protocol is not UTF-8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UniqueFd stream = stream_of(row.bytes);
        BufferedReader reader(stream.get());
        EXPECT_EQ(describe(read_bounded_line(reader)), row.expected);
    }
}

TEST(AskPassProtocol, BytesBehindALineStayBuffered) {
    const std::string prompt(10000, 'p');  // longer than the read buffer
    UniqueFd stream = stream_of("first\nsecond\n" + prompt + "rest");
    BufferedReader reader(stream.get());
    EXPECT_EQ(read_bounded_line(reader).value(), "first");
    EXPECT_EQ(read_bounded_line(reader).value(), "second");
    // Has to join the prompt bytes already buffered behind "second" with those still in the
    // socket.
    EXPECT_EQ(reader.read_exact(prompt.size()).value(), prompt);
    EXPECT_EQ(reader.read_exact(4).value(), "rest");
    // A length of zero succeeds even at the end of the stream, as an empty prompt needs.
    EXPECT_EQ(reader.read_exact(0).value(), "");

    const Result<std::string> beyond = reader.read_exact(1);
    ASSERT_FALSE(beyond.has_value());
    EXPECT_TRUE(beyond.error().is<GitCoreError::Io>());
}

TEST(AskPassProtocol, SilentPeerTimesOut) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    UniqueFd reading(fds[0]);
    // Stays open and silent; closing it would give an end of stream instead of a timeout.
    UniqueFd writing(fds[1]);
    ASSERT_TRUE(set_timeouts(reading.get(), std::chrono::seconds(1), std::chrono::seconds(1)));
    BufferedReader reader(reading.get());
    const Result<std::string> line = read_bounded_line(reader);
    ASSERT_FALSE(line.has_value());
    ASSERT_TRUE(line.error().is<GitCoreError::Io>());
    EXPECT_EQ(line.error().get_if<GitCoreError::Io>()->code, std::errc::timed_out);
}

TEST(AskPassProtocol, ReadsExactlyTheBytesItNeeds) {
    UniqueFd stream = stream_of(std::string(32, 'a') + std::string(68, 'b'));
    EXPECT_EQ(read_exactly(stream.get(), 32).value(), std::string(32, 'a'));
    // Finds the 'b's only if the first call took no more than its 32 bytes, since no buffer is
    // shared between the calls.
    EXPECT_EQ(read_exactly(stream.get(), 68).value(), std::string(68, 'b'));
    const Result<std::string> beyond = read_exactly(stream.get(), 1);
    ASSERT_FALSE(beyond.has_value());
    EXPECT_TRUE(beyond.error().is<GitCoreError::Io>());
}

TEST(AskPassProtocol, RandomIdentifiers) {
    const std::string first = random_identifier().value();
    const std::string second = random_identifier().value();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
    // The explicit length is needed because the text starts with a zero byte. The byte 0a keeps
    // its leading zero.
    EXPECT_EQ(lowercase_hex(std::string("\x00\x0a\xff", 3)), "000aff");
}

}  // namespace
}  // namespace corvane::core::askpass
