#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/error.h"

// Direct readers of git's index file.
namespace corvane::core::status_index {

// Where one entry of an index file and its path lie in the file's bytes.
struct IndexEntry {
    std::uint64_t entry_start = 0;
    // The byte after the entry's padding.
    std::uint64_t entry_end = 0;
    std::uint64_t path_start = 0;
    // The path's terminating NUL.
    std::uint64_t path_end = 0;
    // A submodule's commit: git compares it with the submodule itself, whatever its stat data.
    bool gitlink = false;
    bool operator==(const IndexEntry&) const = default;
};

// The entries of an index that the status fast path can work with, in file order, or nothing
// when the file is outside that subset: versions 2 and 3 only, no split or sparse index, no
// extension or entry flag that git itself would have to understand, only clean relative paths,
// NUL padding, entries in git's order. The trailing checksum is not examined.
std::optional<std::vector<IndexEntry>> parse_index_file(std::string_view bytes);

// What the status fast path makes of an index. Git reads an index whose entries are out of
// its order without a word and then reports changes that are not there, so such an index is
// told apart from one that is merely outside the subset: it is damaged.
enum class IndexVerdict { usable, unusable, unordered };

// The verdict of parse_index_file on the bytes, without listing the entries.
IndexVerdict check_index_file(std::string_view bytes);

// Whether an entry at `path` and `stage` may follow one at `previous_path` and
// `previous_stage`: paths ascend bytewise, and the stages of one path ascend from 1, as git's
// own check wants them.
bool follows_in_order(std::string_view previous_path, std::uint32_t previous_stage,
                      std::string_view path, std::uint32_t stage);

// How the core reports an index whose entries are out of order.
GitCoreError unordered_index_error();

// The part of that check that finds a file outside the subset by its layout alone (version,
// split or sparse index, lengths), at a fraction of its cost: the paths and their
// padding are not examined.
bool usable_index_layout(std::string_view bytes);

// The paths of the submodule commits in the index file open at `fd`, in file order, each once,
// found as git finds its entries (by the lengths they record) and read through a buffer of a
// fixed size, so that a large index is neither held in memory nor checked beyond its layout.
// Nothing when the file is larger than `limit`, ends before its layout does, is outside the
// layout usable_index_layout accepts, or names a submodule by a path that is not clean: git's
// own listing of the entries must then decide.
std::optional<std::vector<std::string>> gitlink_paths(int fd, std::uint64_t limit);

// Whether the last 20 bytes are the SHA-1 of all the bytes before them.
bool checksum_matches(std::string_view bytes);

// Replaces the last 20 bytes by the SHA-1 of all the bytes before them.
void rewrite_checksum(std::string& bytes);

// Big-endian fields of the index format.
std::uint32_t read_u32(std::string_view bytes, std::uint64_t offset);
std::uint16_t read_u16(std::string_view bytes, std::uint64_t offset);

// One entry as `git ls-files --stage` lists it.
struct StagedEntry {
    std::uint32_t mode = 0;
    std::string object_id;
    std::uint32_t stage = 0;
    std::string path;
    bool operator==(const StagedEntry&) const = default;
};

// A whole index file of any version git writes (2, 3 and 4), with the extensions it carries.
struct IndexFile {
    std::uint32_t version = 0;
    std::vector<StagedEntry> entries;
    // Extension signatures in file order.
    std::vector<std::string> extensions;
    // The shared index a split index builds on, as a hexadecimal object id.
    std::optional<std::string> shared_index;
    bool operator==(const IndexFile&) const = default;
};

// Reads index bytes of a SHA-1 repository, checking the checksum, the padding, every length and
// the order of the entries, and refusing what git refuses: an extension or entry flag it does
// not understand, a directory entry outside a sparse index or without its trailing slash. The
// entries of a split index are only its own, in no order of their own; read_index merges the shared
// index.
Result<IndexFile> read_index_bytes(std::string_view bytes);

// Reads the index file at `path`; a split index is merged with the shared index beside it.
Result<IndexFile> read_index(const std::filesystem::path& path);

// Reads index bytes; a split index is merged with the shared index in `folder`.
Result<IndexFile> read_index(std::string_view bytes, const std::filesystem::path& folder);

// What can still be taken from the bytes of a damaged index.
struct SalvagedIndex {
    // The entries read one after another, whatever the signature and the checksum say, up to
    // the first that cannot be read; the entries of a split index are only its own.
    std::vector<StagedEntry> entries;
    // Every entry the header counts was read, the extensions end where the checksum begins and
    // the index is not split: the entries are the whole index.
    bool complete = false;
};

SalvagedIndex salvage_index(std::string_view bytes);

}  // namespace corvane::core::status_index
