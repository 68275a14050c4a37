#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "changes/status_index.h"

namespace corvane::test {

// One entry of a hand-made index file.
struct RawEntry {
    RawEntry(std::string entry_path, std::uint32_t entry_mode = 0100644,
             std::uint16_t entry_flags = 0, std::optional<std::string> entry_padding = {})
        : path(std::move(entry_path)),
          mode(entry_mode),
          flags(entry_flags),
          padding(std::move(entry_padding)) {}
    std::string path;
    std::uint32_t mode;
    std::uint16_t flags;
    // Bytes after the path's NUL instead of the NUL padding.
    std::optional<std::string> padding;
};

inline void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

inline void append_u16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

// An index file of versions 2 or 3 layout (any version number may be written), with its
// extensions as raw bytes and a correct checksum.
inline std::string index_bytes(std::uint32_t version, const std::vector<RawEntry>& entries,
                               std::string_view extensions = {}) {
    std::string out = "DIRC";
    append_u32(out, version);
    append_u32(out, static_cast<std::uint32_t>(entries.size()));
    for (const RawEntry& entry : entries) {
        const std::size_t start = out.size();
        out.append(24, '\0');
        append_u32(out, entry.mode);
        out.append(12, '\0');
        out.append(20, '\x11');
        // git records the path's length, up to 0xFFF, in the flags.
        append_u16(out, static_cast<std::uint16_t>(
                            entry.flags | std::min<std::size_t>(entry.path.size(), 0xFFF)));
        if ((entry.flags & 0x4000) != 0) {
            append_u16(out, 0);
        }
        out.append(entry.path);
        out.push_back('\0');
        if (entry.padding) {
            out.append(*entry.padding);
        } else {
            while ((out.size() - start) % 8 != 0) {
                out.push_back('\0');
            }
        }
    }
    out.append(extensions);
    out.append(20, '\0');
    core::status_index::rewrite_checksum(out);
    return out;
}

inline std::string extension(std::string_view signature, std::string_view payload) {
    std::string out(signature);
    append_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

}  // namespace corvane::test
