#include "changes/status_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "base/sha1.h"

namespace corvane::core::status_index {
namespace {

constexpr std::uint64_t checksum_size = 20;
constexpr std::uint64_t header_size = 12;
constexpr std::uint64_t fixed_entry_size = 62;
constexpr std::uint16_t extended_flag = 0x4000;
// The bits of an entry's second flag word that git knows: intent to add and skip-worktree. Git
// refuses an entry with any other, so a newer format's entry is never read as an older one.
constexpr std::uint16_t known_extended_flags = 0x6000;
// The path length an entry records, up to this value; longer paths record this value.
constexpr std::uint16_t recorded_length_mask = 0x0FFF;
constexpr std::uint32_t type_mask = 0xF000;
constexpr std::uint32_t sparse_directory_type = 0x4000;
constexpr std::uint32_t gitlink_type = 0xE000;

// A path git itself could have written: no empty, "." or ".." component.
bool clean_relative_path(std::string_view path) {
    if (path.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Git may ignore an extension whose signature begins with a capital letter; any other it must
// understand to read the index at all. The split-index link and the sparse-index marker are the
// ones of that kind this reader understands.
bool understood_extension(std::string_view signature) {
    return (signature[0] >= 'A' && signature[0] <= 'Z') || signature == "link" ||
           signature == "sdir";
}

bool all_nul(std::string_view bytes) {
    return std::ranges::all_of(bytes, [](char byte) { return byte == '\0'; });
}

GitCoreError unreadable(std::string_view what) {
    return GitCoreError::InvalidStatus{"the index file " + std::string(what)};
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        out.push_back(digits[value >> 4]);
        out.push_back(digits[value & 15]);
    }
    return out;
}

// A signature as an error text can show it: four letters or their bytes in hexadecimal.
std::string visible_signature(std::string_view signature) {
    const bool letters = std::ranges::all_of(signature, [](char byte) {
        return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    });
    return letters ? std::string(signature) : "0x" + hex(signature);
}

// One EWAH-compressed bitmap of the split-index extension, its layout checked but not expanded.
struct Ewah {
    // The compressed words, inside the index's bytes.
    std::string_view words;
};

std::uint64_t ewah_word(std::string_view words, std::uint64_t index) {
    return (std::uint64_t{read_u32(words, index * 8)} << 32) | read_u32(words, index * 8 + 4);
}

// Only the words are checked: a marker's literal words lie inside the bitmap. Like git, the bit
// count bounds nothing, so a run of clear bits past it is read; a run of set bits costs no more
// than its first refused bit, as `each_set_bit` stops there.
std::optional<Ewah> read_ewah(std::string_view bytes, std::uint64_t& offset) {
    if (bytes.size() - offset < 8) {
        return std::nullopt;
    }
    const std::uint64_t word_count = read_u32(bytes, offset + 4);
    offset += 8;
    if ((bytes.size() - offset) / 8 < word_count || bytes.size() - offset - word_count * 8 < 4) {
        return std::nullopt;
    }
    const Ewah ewah{bytes.substr(offset, word_count * 8)};
    std::uint64_t index = 0;
    while (index < word_count) {
        const std::uint64_t literals = ewah_word(ewah.words, index++) >> 33;
        if (literals > word_count - index) {
            return std::nullopt;
        }
        index += literals;
    }
    offset += word_count * 8 + 4;
    return ewah;
}

// Gives `visit` every set bit of the bitmap in ascending order until it answers false; false
// then. At most one refused bit is visited, however many bits a run sets. Like git, it visits
// the set bits of the last word past the bit count too, so that a bit git refuses is refused.
template <class Visit>
bool each_set_bit(const Ewah& ewah, Visit visit) {
    const std::uint64_t word_count = ewah.words.size() / 8;
    std::uint64_t position = 0;
    std::uint64_t index = 0;
    while (index < word_count) {
        const std::uint64_t marker = ewah_word(ewah.words, index++);
        const std::uint64_t running = (marker >> 1) & 0xFFFFFFFFu;
        const std::uint64_t literals = marker >> 33;
        if ((marker & 1) != 0) {
            for (std::uint64_t bit = position; bit < position + running * 64; ++bit) {
                if (!visit(bit)) {
                    return false;
                }
            }
        }
        position += running * 64;
        for (std::uint64_t literal = 0; literal < literals; ++literal) {
            const std::uint64_t bits = ewah_word(ewah.words, index++);
            for (std::uint64_t bit = 0; bit < 64; ++bit) {
                if (((bits >> bit) & 1) != 0 && !visit(position + bit)) {
                    return false;
                }
            }
            position += 64;
        }
    }
    return true;
}

// The set bits of a bitmap that indexes a shared index of `limit` entries; nothing when a bit
// lies beyond it, as git refuses such a link.
std::optional<std::vector<std::uint64_t>> set_bits_below(const Ewah& ewah, std::uint64_t limit) {
    std::vector<std::uint64_t> bits;
    if (!each_set_bit(ewah, [&](std::uint64_t bit) {
            if (bit >= limit) {
                return false;
            }
            bits.push_back(bit);
            return true;
        })) {
        return std::nullopt;
    }
    return bits;
}

struct SplitLink {
    std::string shared_index;
    Ewah deleted;
    Ewah replaced;
};

struct ParsedIndex {
    IndexFile file;
    std::optional<SplitLink> link;
};

// Reads the variable-length number of a version 4 path prefix.
std::optional<std::uint64_t> read_varint(std::string_view bytes, std::uint64_t& offset,
                                         std::uint64_t end) {
    if (offset >= end) {
        return std::nullopt;
    }
    auto byte = static_cast<unsigned char>(bytes[offset++]);
    std::uint64_t value = byte & 127;
    while ((byte & 128) != 0) {
        if (offset >= end || value > (std::uint64_t{1} << 50)) {
            return std::nullopt;
        }
        byte = static_cast<unsigned char>(bytes[offset++]);
        value = ((value + 1) << 7) | (byte & 127);
    }
    return value;
}

// Reads the bytes into `parsed` as far as they go; the error says why it stopped. A salvaging
// read passes over the signature and the checksum, which say nothing of the entries.
std::optional<GitCoreError> parse_into(std::string_view bytes, ParsedIndex& parsed, bool salvage) {
    if (bytes.size() < header_size + checksum_size || (!salvage && bytes.substr(0, 4) != "DIRC")) {
        return unreadable("does not start with an index header");
    }
    if (!salvage && !checksum_matches(bytes)) {
        return unreadable("has a bad checksum");
    }
    IndexFile& file = parsed.file;
    file.version = read_u32(bytes, 4);
    if (file.version < 2 || file.version > 4) {
        return unreadable("has an unsupported version");
    }
    const std::uint64_t claimed = read_u32(bytes, 8);
    const std::uint64_t content_end = bytes.size() - checksum_size;
    const std::uint64_t count =
        std::min(claimed, (bytes.size() - header_size - checksum_size) / (fixed_entry_size + 1));
    if (claimed > count && !salvage) {
        return unreadable("claims more entries than it holds");
    }
    file.entries.reserve(count);
    std::uint64_t position = header_size;
    std::string previous_path;
    bool directories = false;
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t start = position;
        if (content_end - position < fixed_entry_size) {
            return unreadable("ends inside an entry");
        }
        const std::uint16_t flags = read_u16(bytes, start + 60);
        std::uint64_t path_start = start + fixed_entry_size;
        if ((flags & extended_flag) != 0) {
            path_start += 2;
        }
        if ((flags & extended_flag) != 0 &&
            (read_u16(bytes, start + fixed_entry_size) & ~known_extended_flags) != 0) {
            return unreadable("has an entry with flags we do not understand");
        }
        StagedEntry entry;
        entry.mode = read_u32(bytes, start + 24);
        entry.object_id = hex(bytes.substr(start + 40, 20));
        entry.stage = (flags >> 12) & 3;
        std::uint64_t cursor = path_start;
        std::uint64_t strip = 0;
        if (file.version == 4) {
            // The first entry has no path before it, and git ignores what it would strip.
            const auto value = read_varint(bytes, cursor, content_end);
            if (!value || (index > 0 && *value > previous_path.size())) {
                return unreadable("has a bad path prefix");
            }
            strip = index > 0 ? *value : 0;
        }
        if (cursor > content_end) {
            return unreadable("ends inside an entry");
        }
        const auto* nul = static_cast<const char*>(
            std::memchr(bytes.data() + cursor, '\0', content_end - cursor));
        if (nul == nullptr) {
            return unreadable("has a path without its terminator");
        }
        const std::uint64_t path_end = static_cast<std::uint64_t>(nul - bytes.data());
        const std::string_view suffix = bytes.substr(cursor, path_end - cursor);
        if (file.version == 4) {
            entry.path = previous_path.substr(0, previous_path.size() - strip);
            entry.path.append(suffix);
            position = path_end + 1;
        } else {
            entry.path = std::string(suffix);
            position = start + (path_end + 1 - start + 7) / 8 * 8;
            if (position > content_end) {
                return unreadable("ends inside an entry");
            }
            if (!all_nul(bytes.substr(path_end + 1, position - path_end - 1))) {
                return unreadable("has bad padding after a path");
            }
        }
        // The recorded length must name the path the NUL ends; git takes the length on trust,
        // so a damaged one would give it a different path than the one written.
        const std::uint16_t recorded = flags & recorded_length_mask;
        if (recorded < recorded_length_mask ? entry.path.size() != recorded
                                            : entry.path.size() < recorded_length_mask) {
            return unreadable("has an entry whose path length does not match its path");
        }
        std::string_view checked = entry.path;
        if ((entry.mode & type_mask) == sparse_directory_type) {
            // A directory of a sparse index names its folder with a trailing slash; without it
            // git would take the folder's name for a file's.
            if (!checked.ends_with('/')) {
                return unreadable("has a directory entry whose path does not end in a slash");
            }
            checked.remove_suffix(1);
            directories = true;
        }
        // The replacement entries of a split index have no path of their own.
        if (!(checked.empty() && entry.path.empty()) && !clean_relative_path(checked)) {
            return unreadable("has an entry with an unusable path");
        }
        previous_path = entry.path;
        file.entries.push_back(std::move(entry));
    }
    if (claimed > count) {
        return unreadable("claims more entries than it holds");
    }
    while (position < content_end) {
        if (content_end - position < 8) {
            return unreadable("ends inside an extension header");
        }
        const std::string signature(bytes.substr(position, 4));
        const std::uint64_t size = read_u32(bytes, position + 4);
        if (size > content_end - position - 8) {
            return unreadable("has an extension that runs past its end");
        }
        if (!understood_extension(signature)) {
            return unreadable("uses the " + visible_signature(signature) +
                              " extension, which we do not understand");
        }
        const std::string_view payload = bytes.substr(position + 8, size);
        if (signature == "link") {
            if (payload.size() < 20) {
                return unreadable("has a bad split-index link");
            }
            SplitLink link{hex(payload.substr(0, 20)), {}, {}};
            if (payload.size() > 20) {
                std::uint64_t offset = 20;
                auto deleted = read_ewah(payload, offset);
                auto replaced = deleted ? read_ewah(payload, offset) : std::nullopt;
                if (!replaced || offset != payload.size()) {
                    return unreadable("has a bad split-index link");
                }
                link.deleted = *deleted;
                link.replaced = *replaced;
            }
            file.shared_index = link.shared_index;
            parsed.link = std::move(link);
        }
        file.extensions.push_back(signature);
        position += 8 + size;
    }
    // Directory entries belong to a sparse index only, and git never splits one.
    if (directories && std::ranges::find(file.extensions, "sdir") == file.extensions.end()) {
        return unreadable("has a directory entry but is not a sparse index");
    }
    if (directories && parsed.link) {
        return unreadable("is split and has a directory entry");
    }
    if (!parsed.link && std::ranges::any_of(file.entries, [](const StagedEntry& entry) {
            return entry.path.empty();
        })) {
        return unreadable("has an entry with an unusable path");
    }
    return std::nullopt;
}

bool entries_in_order(const std::vector<StagedEntry>& entries) {
    for (std::size_t index = 1; index < entries.size(); ++index) {
        const StagedEntry& previous = entries[index - 1];
        if (!follows_in_order(previous.path, previous.stage, entries[index].path,
                              entries[index].stage)) {
            return false;
        }
    }
    return true;
}

// The whole index; the entries of one that is not split must be in git's order.
Result<ParsedIndex> parse_whole(std::string_view bytes) {
    ParsedIndex parsed;
    if (auto error = parse_into(bytes, parsed, false)) {
        return std::unexpected(std::move(*error));
    }
    if (!parsed.link && !entries_in_order(parsed.file.entries)) {
        return std::unexpected(unreadable("has entries out of order"));
    }
    return parsed;
}

Result<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::unexpected(GitCoreError::io("Cannot open " + path.string() + "."));
    }
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) {
        return std::unexpected(GitCoreError::io("Cannot read " + path.string() + "."));
    }
    return bytes;
}

bool entry_before(const StagedEntry& left, const StagedEntry& right) {
    return left.path != right.path ? left.path < right.path : left.stage < right.stage;
}

}  // namespace

std::uint32_t read_u32(std::string_view bytes, std::uint64_t offset) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
           (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
}

std::uint16_t read_u16(std::string_view bytes, std::uint64_t offset) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<std::uint16_t>((data[0] << 8) | data[1]);
}

bool checksum_matches(std::string_view bytes) {
    if (bytes.size() < checksum_size) {
        return false;
    }
    const sha1::Digest digest = sha1::digest(bytes.substr(0, bytes.size() - checksum_size));
    return std::memcmp(digest.data(), bytes.data() + bytes.size() - checksum_size, checksum_size) ==
           0;
}

void rewrite_checksum(std::string& bytes) {
    const std::size_t body = bytes.size() - checksum_size;
    const sha1::Digest digest = sha1::digest(std::string_view(bytes).substr(0, body));
    std::memcpy(bytes.data() + body, digest.data(), checksum_size);
}

namespace {

// The entry count of an index the fast path accepts, before its entries are walked.
std::optional<std::uint64_t> accepted_entry_count(std::string_view bytes) {
    if (bytes.size() < 32 || bytes.substr(0, 4) != "DIRC") {
        return std::nullopt;
    }
    const std::uint32_t version = read_u32(bytes, 4);
    const std::uint64_t count = read_u32(bytes, 8);
    if ((version != 2 && version != 3) || count > (bytes.size() - 32) / 64) {
        return std::nullopt;
    }
    return count;
}

// Walks the `count` entries and the extensions of an index, giving each entry to `visit`;
// stops as soon as the file leaves the accepted subset or an entry is out of order. With
// `layout_only` the paths, their order and their padding are not examined, and a path's length
// is taken from its entry where it is recorded.
template <class Visit>
IndexVerdict walk_index_file(std::string_view bytes, std::uint64_t count, Visit visit,
                             bool layout_only = false) {
    constexpr IndexVerdict unusable = IndexVerdict::unusable;
    const std::uint64_t content_end = bytes.size() - checksum_size;
    std::uint64_t position = header_size;
    std::string_view previous_path;
    std::uint32_t previous_stage = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t start = position;
        if (position > content_end || content_end - position < fixed_entry_size) {
            return unusable;
        }
        const std::uint32_t type = read_u32(bytes, start + 24) & type_mask;
        if (type == sparse_directory_type) {
            return unusable;
        }
        const std::uint16_t flags = read_u16(bytes, start + 60);
        std::uint64_t path_start = start + fixed_entry_size;
        if ((flags & extended_flag) != 0) {
            path_start += 2;
        }
        if (path_start >= content_end ||
            ((flags & extended_flag) != 0 &&
             (read_u16(bytes, start + fixed_entry_size) & ~known_extended_flags) != 0)) {
            return unusable;
        }
        std::uint64_t path_end = path_start + (flags & recorded_length_mask);
        if (!layout_only || (flags & recorded_length_mask) == recorded_length_mask) {
            const auto* nul = static_cast<const char*>(
                std::memchr(bytes.data() + path_start, '\0', content_end - path_start));
            if (nul == nullptr) {
                return unusable;
            }
            path_end = static_cast<std::uint64_t>(nul - bytes.data());
        }
        const std::string_view path = bytes.substr(path_start, path_end - path_start);
        if (path_end >= content_end || (!layout_only && !clean_relative_path(path))) {
            return unusable;
        }
        const std::uint64_t recorded = flags & recorded_length_mask;
        if (!layout_only && (recorded < recorded_length_mask ? path_end - path_start != recorded
                                                             : path_end - path_start < recorded)) {
            return unusable;
        }
        const std::uint64_t end = start + (path_end + 1 - start + 7) / 8 * 8;
        if (end > content_end ||
            (!layout_only && !all_nul(bytes.substr(path_end + 1, end - path_end - 1)))) {
            return unusable;
        }
        const std::uint32_t stage = (flags >> 12) & 3;
        if (!layout_only && index > 0 &&
            !follows_in_order(previous_path, previous_stage, path, stage)) {
            return IndexVerdict::unordered;
        }
        previous_path = path;
        previous_stage = stage;
        visit(IndexEntry{start, end, path_start, path_end, type == gitlink_type});
        position = end;
    }
    while (position < content_end) {
        if (content_end - position < 8) {
            return unusable;
        }
        // Neither a split nor a sparse index, and no extension git must understand.
        const std::string_view signature = bytes.substr(position, 4);
        if (signature[0] < 'A' || signature[0] > 'Z') {
            return unusable;
        }
        const std::uint64_t size = read_u32(bytes, position + 4);
        if (size > content_end - position - 8) {
            return unusable;
        }
        position += 8 + size;
    }
    return position == content_end ? IndexVerdict::usable : unusable;
}

}  // namespace

std::optional<std::vector<IndexEntry>> parse_index_file(std::string_view bytes) {
    const auto count = accepted_entry_count(bytes);
    if (!count) {
        return std::nullopt;
    }
    std::vector<IndexEntry> entries;
    entries.reserve(*count);
    if (walk_index_file(bytes, *count, [&](const IndexEntry& entry) {
            entries.push_back(entry);
        }) != IndexVerdict::usable) {
        return std::nullopt;
    }
    return entries;
}

IndexVerdict check_index_file(std::string_view bytes) {
    const auto count = accepted_entry_count(bytes);
    return count ? walk_index_file(bytes, *count, [](const IndexEntry&) {})
                 : IndexVerdict::unusable;
}

bool usable_index_layout(std::string_view bytes) {
    const auto count = accepted_entry_count(bytes);
    return count && walk_index_file(
                        bytes, *count, [](const IndexEntry&) {}, true) == IndexVerdict::usable;
}

namespace {

// A file read forward through a buffer that holds the bytes asked for last and those after.
class ForwardReader {
  public:
    ForwardReader(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    // Whether the `length` bytes at `offset` are in the buffer, read there when they are not;
    // an offset before the last one asked for is never asked again.
    bool hold(std::uint64_t offset, std::uint64_t length) {
        if (offset > m_size || length > m_size - offset) {
            return false;
        }
        if (m_buffer.size() < std::max<std::uint64_t>(length, buffer_size)) {
            m_buffer.resize(std::max<std::uint64_t>(length, buffer_size));
        }
        if (offset < m_start || offset > m_start + m_filled) {
            m_start = offset;
            m_filled = 0;
        } else if (offset + length > m_start + m_filled && offset > m_start) {
            // What is still ahead moves to the front; the rest of the buffer takes what follows.
            const std::uint64_t kept = m_start + m_filled - offset;
            std::memmove(m_buffer.data(), m_buffer.data() + (offset - m_start), kept);
            m_start = offset;
            m_filled = kept;
        }
        while (m_start + m_filled < offset + length) {
            const ssize_t count = ::pread(
                m_fd, m_buffer.data() + m_filled,
                std::min<std::uint64_t>(m_buffer.size() - m_filled, m_size - (m_start + m_filled)),
                static_cast<off_t>(m_start + m_filled));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            m_filled += static_cast<std::uint64_t>(count);
        }
        return true;
    }
    // Bytes of the buffer's part that `hold` made sure of.
    std::string_view view(std::uint64_t offset, std::uint64_t length) const {
        return {m_buffer.data() + (offset - m_start), length};
    }
    // The offset of the first NUL from `offset` on, before `end`.
    std::optional<std::uint64_t> find_nul(std::uint64_t offset, std::uint64_t end) {
        for (std::uint64_t length = std::min<std::uint64_t>(end - offset, 4096);;
             length = std::min<std::uint64_t>(end - offset, length * 2)) {
            if (!hold(offset, length)) {
                return std::nullopt;
            }
            const std::string_view bytes = view(offset, length);
            if (const std::size_t found = bytes.find('\0'); found != std::string_view::npos) {
                return offset + found;
            }
            if (offset + length == end) {
                return std::nullopt;
            }
        }
    }

  private:
    static constexpr std::uint64_t buffer_size = 256 * 1024;
    int m_fd;
    std::uint64_t m_size;
    std::vector<char> m_buffer;
    std::uint64_t m_start = 0;
    std::uint64_t m_filled = 0;
};

}  // namespace

std::optional<std::vector<std::string>> gitlink_paths(int fd, std::uint64_t limit) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > limit) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    ForwardReader file(fd, size);
    if (size < 32 || !file.hold(0, header_size) || file.view(0, 4) != "DIRC") {
        return std::nullopt;
    }
    const std::uint32_t version = read_u32(file.view(0, header_size), 4);
    const std::uint64_t count = read_u32(file.view(0, header_size), 8);
    if ((version != 2 && version != 3) || count > (size - 32) / 64) {
        return std::nullopt;
    }
    const std::uint64_t content_end = size - checksum_size;
    std::vector<std::string> paths;
    std::uint64_t position = header_size;
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t start = position;
        if (position > content_end || content_end - position < fixed_entry_size + 2 ||
            !file.hold(start, fixed_entry_size + 2)) {
            return std::nullopt;
        }
        const std::string_view fixed = file.view(start, fixed_entry_size + 2);
        const std::uint32_t type = read_u32(fixed, 24) & type_mask;
        const std::uint16_t flags = read_u16(fixed, 60);
        const bool extended = (flags & extended_flag) != 0;
        if (type == sparse_directory_type ||
            (extended && (read_u16(fixed, fixed_entry_size) & ~known_extended_flags) != 0)) {
            return std::nullopt;
        }
        const std::uint64_t path_start = start + fixed_entry_size + (extended ? 2 : 0);
        const std::uint64_t recorded = flags & recorded_length_mask;
        std::optional<std::uint64_t> path_end = path_start + recorded;
        // Git itself takes the length an entry records; a longer path ends at its NUL. A
        // submodule's path is read in full, as its checkout is entered by that name.
        if (recorded == recorded_length_mask || type == gitlink_type) {
            path_end =
                path_start < content_end ? file.find_nul(path_start, content_end) : std::nullopt;
            if (!path_end ||
                (recorded < recorded_length_mask && *path_end - path_start != recorded)) {
                return std::nullopt;
            }
        }
        const std::uint64_t end = start + (*path_end + 1 - start + 7) / 8 * 8;
        if (*path_end >= content_end || end > content_end) {
            return std::nullopt;
        }
        if (type == gitlink_type) {
            if (!file.hold(path_start, *path_end - path_start)) {
                return std::nullopt;
            }
            const std::string_view path = file.view(path_start, *path_end - path_start);
            if (!clean_relative_path(path)) {
                return std::nullopt;
            }
            // The stages of a conflicted submodule follow each other.
            if (paths.empty() || paths.back() != path) {
                paths.emplace_back(path);
            }
        }
        position = end;
    }
    while (position < content_end) {
        if (content_end - position < 8 || !file.hold(position, 8)) {
            return std::nullopt;
        }
        // Neither a split nor a sparse index, and no extension git must understand.
        const std::string_view header = file.view(position, 8);
        if (header[0] < 'A' || header[0] > 'Z') {
            return std::nullopt;
        }
        const std::uint64_t extension = read_u32(header, 4);
        if (extension > content_end - position - 8) {
            return std::nullopt;
        }
        position += 8 + extension;
    }
    if (position != content_end) {
        return std::nullopt;
    }
    return paths;
}

bool follows_in_order(std::string_view previous_path, std::uint32_t previous_stage,
                      std::string_view path, std::uint32_t stage) {
    const int order = previous_path.compare(path);
    return order < 0 || (order == 0 && previous_stage != 0 && previous_stage <= stage);
}

GitCoreError unordered_index_error() {
    return GitCoreError::IndexCorrupt{"unordered stage entries in index"};
}

Result<IndexFile> read_index_bytes(std::string_view bytes) {
    auto parsed = parse_whole(bytes);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return std::move(parsed->file);
}

SalvagedIndex salvage_index(std::string_view bytes) {
    ParsedIndex parsed;
    const bool whole = !parse_into(bytes, parsed, true);
    SalvagedIndex salvaged;
    salvaged.complete = whole && !parsed.link;
    for (StagedEntry& entry : parsed.file.entries) {
        if (!entry.path.empty()) {
            salvaged.entries.push_back(std::move(entry));
        }
    }
    return salvaged;
}

Result<IndexFile> read_index(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    return read_index(*bytes, path.parent_path());
}

Result<IndexFile> read_index(std::string_view bytes, const std::filesystem::path& folder) {
    auto parsed = parse_whole(bytes);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    if (!parsed->link) {
        return std::move(parsed->file);
    }
    const SplitLink& link = *parsed->link;
    auto shared_bytes = read_file(folder / ("sharedindex." + link.shared_index));
    if (!shared_bytes) {
        return std::unexpected(std::move(shared_bytes.error()));
    }
    auto shared = parse_whole(*shared_bytes);
    if (!shared) {
        return std::unexpected(std::move(shared.error()));
    }
    if (shared->link) {
        return std::unexpected(unreadable("links to a shared index that is split itself"));
    }
    std::vector<StagedEntry>& base = shared->file.entries;
    std::vector<StagedEntry>& own = parsed->file.entries;
    const auto replaced = set_bits_below(link.replaced, base.size());
    const auto deleted_bits = set_bits_below(link.deleted, base.size());
    if (!replaced || !deleted_bits || replaced->size() > own.size()) {
        return std::unexpected(unreadable("has a bad split-index link"));
    }
    for (std::size_t index = 0; index < replaced->size(); ++index) {
        const std::uint64_t position = (*replaced)[index];
        if (!own[index].path.empty()) {
            return std::unexpected(unreadable("has a bad split-index link"));
        }
        own[index].path = base[position].path;
        base[position] = std::move(own[index]);
    }
    std::set<std::uint64_t> deleted(deleted_bits->begin(), deleted_bits->end());
    std::vector<StagedEntry> merged;
    merged.reserve(base.size() + own.size());
    for (std::uint64_t position = 0; position < base.size(); ++position) {
        if (!deleted.contains(position)) {
            merged.push_back(std::move(base[position]));
        }
    }
    for (std::size_t index = replaced->size(); index < own.size(); ++index) {
        if (own[index].path.empty()) {
            return std::unexpected(unreadable("has a bad split-index link"));
        }
        // A new entry replaces one of the same path and stage from the shared index.
        const auto found = std::ranges::lower_bound(merged, own[index], entry_before);
        if (found != merged.end() && found->path == own[index].path &&
            found->stage == own[index].stage) {
            *found = std::move(own[index]);
        } else {
            merged.insert(found, std::move(own[index]));
        }
    }
    IndexFile result = std::move(parsed->file);
    result.entries = std::move(merged);
    return result;
}

}  // namespace corvane::core::status_index
