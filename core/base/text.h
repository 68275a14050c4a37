#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes that git prints are not always UTF-8; these helpers turn them into text for display
// without ever failing.
namespace corvane::core::text {

// One step of UTF-8 decoding: a code point, or one maximal invalid subpart (which stands for a
// single U+FFFD).
struct DecodedUnit {
    char32_t code_point = 0;
    std::size_t length = 0;
    bool valid = false;
    bool operator==(const DecodedUnit&) const = default;
};

// How many bytes at the start of `bytes` are ASCII.
std::size_t ascii_prefix_length(std::string_view bytes);

// Decodes the first unit of non-empty `bytes`.
DecodedUnit decode_one(std::string_view bytes);

// UTF-8 decoding that replaces each maximal invalid subpart by U+FFFD.
std::string decode_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Text for display that keeps every valid character (a subject, a reference, a remote) but
// shows each byte of an invalid sequence as "\xHH" instead of U+FFFD, so that two names that
// differ in such bytes never look alike. What hides in the valid characters is made visible
// where the text is shown.
std::string decode_escaped(std::string_view bytes);

// The text by which a name that git gave as bytes (a reference, a remote, a submodule) is shown:
// decode_escaped of the bytes. A type of its own, which no git command takes as an argument, so
// that what is shown of a name never goes back to git in place of the name's bytes.
class ShownName {
  public:
    ShownName() = default;
    explicit ShownName(std::string_view git_bytes) : m_text(decode_escaped(git_bytes)) {}
    const std::string& text() const { return m_text; }
    bool operator==(const ShownName&) const = default;

  private:
    std::string m_text;
};

// How a name that git gave as bytes (a path, a folder) is shown: valid UTF-8 as it is, except
// that nothing in it can hide or disguise part of the name. Every byte of an invalid sequence
// shows as "\xHH", so that two different names never look alike; line feed, carriage return
// and tab show as "\n", "\r" and "\t", other C0 controls and DEL as "\xHH"; C1 controls, the
// bidirectional marks, embeddings, overrides and isolates, the line and paragraph separators
// and the invisible spaces show as "\uHHHH".
std::string display_name(std::string_view bytes);

// Unicode White_Space, for one code point.
bool is_whitespace(char32_t code_point);
// `text` without leading and trailing Unicode white space; `text` must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text);
// `text` without leading and trailing ASCII white space. No git name can hold it, so a name
// trimmed so stays whole; other white space (a no-break or an ideographic space) may be part of
// a name.
std::string_view trim_ascii_whitespace(std::string_view text);
// `text` without the line terminators ("\n", "\r") git prints after a single value.
std::string_view trim_line_ends(std::string_view text);
// The lines of git's output: cut at each "\n", a "\r" before it dropped, a last empty piece
// (after the final line feed) left out.
std::vector<std::string_view> split_lines(std::string_view output);
// The pieces of `text` between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view text);

// The full Unicode lower-case mapping of valid UTF-8 text, with capital sigma at the end of a
// word becoming final sigma.
std::string to_lower(std::string_view text);

// An unsigned 32-bit decimal number: digits only, one leading "+" accepted.
std::optional<std::uint32_t> parse_u32(std::string_view digits);
// The same for 64 bits.
std::optional<std::uint64_t> parse_u64(std::string_view digits);
// A signed 64-bit decimal number: digits with one optional leading "+" or "-".
std::optional<std::int64_t> parse_i64(std::string_view digits);

// One word for the shell, whatever the bytes hold: always single-quoted, each "'" written as
// "'\\''", since the log's display quoting leaves "*" bare, which a shell would expand.
std::string shell_quoted(std::string_view bytes);

}  // namespace corvane::core::text
