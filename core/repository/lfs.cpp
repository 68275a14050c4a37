/*
 * Takes one status line apart at fixed byte offsets, keeping the path's raw bytes beside a form of
 * it made for display.
 */
#include "repository/lfs.h"

#include "base/text.h"

namespace corvane::core::repository {

namespace {

bool is_ascii_whitespace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
}

// The byte's value taken as a code point.
std::string status_character(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
        return std::string(1, byte);
    }
    // Two UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 with the top two bits, 3) and 0xA9 (0x80 with the low
    // six, 0x29).
    return {static_cast<char>(0xC0 | (value >> 6)), static_cast<char>(0x80 | (value & 0x3F))};
}

}  // namespace

std::optional<LfsFileStatus> parse_lfs_status_line(std::string_view line) {
    // The length is tested first, so line[2] exists when it is read; a line of exactly three bytes
    // would have an empty path and is refused.
    if (line.size() <= 3 || !is_ascii_whitespace(line[2])) {
        return std::nullopt;
    }
    LfsFileStatus status;
    status.index_status = status_character(line[0]);
    status.worktree_status = status_character(line[1]);
    status.path = std::string(line.substr(3));
    status.display_path = text::display_name(status.path);
    status.is_lossy_display = !text::is_valid_utf8(status.path);
    return status;
}

}  // namespace corvane::core::repository
