// Index files through both readers of the index: the status fast path's walk of the entries it
// can work with, and the whole reader of every version with its extensions and split index.
// The two must agree wherever both accept the bytes.
#include <algorithm>

#include "changes/status_index.h"
#include "fuzz/fuzz.h"
#include "fuzz/index_files.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace status_index = core::status_index;
using InvalidStatus = core::GitCoreError::InvalidStatus;

// Empty text passes, so a caller has to check the length as well.
bool lowercase_hex(std::string_view text) {
    return std::ranges::all_of(
        text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void check_fast_path(std::string_view bytes, const std::vector<status_index::IndexEntry>& entries) {
    require(status_index::usable_index_layout(bytes),
            "the layout check refuses an index that the whole check accepts");
    // The index header has 12 bytes: signature, version and, at byte 8, the number of entries.
    require(entries.size() == status_index::read_u32(bytes, 8),
            "not every entry the header counts is listed");
    // Entries start right after the header, and each must begin where the one before it ended, so
    // no gap or overlap gets through.
    std::uint64_t expected_start = 12;
    for (const status_index::IndexEntry& entry : entries) {
        require(entry.entry_start == expected_start, "entries that do not follow each other");
        // The fixed part of an entry is 62 bytes: 40 of file data, a 20-byte object id and 2 of
        // flags. Extended flags add 2 more, hence the bound of 64. The path has at least one byte,
        // and the last 20 bytes of the file are left to its checksum.
        require(entry.path_start >= entry.entry_start + 62 &&
                    entry.path_start <= entry.entry_start + 64 &&
                    entry.path_start < entry.path_end && entry.path_end < entry.entry_end &&
                    entry.entry_end <= bytes.size() - 20,
                "an entry whose path lies outside it");
        require(bytes[entry.path_end] == '\0', "a path that does not end at a NUL");
        // The mode is at byte 24 of an entry, after two 8-byte times, the device and the inode.
        // The mask keeps the file type: a submodule's octal 160000 is 0xE000, while a regular
        // file's 100644 is 0x81A4 and gives 0x8000.
        require(entry.gitlink ==
                    ((status_index::read_u32(bytes, entry.entry_start + 24) & 0xF000) == 0xE000),
                "a submodule entry told wrongly");
        expected_start = entry.entry_end;
    }
}

void check_whole(std::string_view bytes, const status_index::IndexFile& file) {
    require(status_index::checksum_matches(bytes), "an index with a bad checksum was read");
    require(file.version >= 2 && file.version <= 4, "an index of an unknown version was read");
    require(file.entries.size() == status_index::read_u32(bytes, 8),
            "not every entry the header counts was read");
    for (const status_index::StagedEntry& entry : file.entries) {
        // Stage 0 is an ordinary entry, and 1 to 3 are the base, ours and theirs of a conflict.
        require(entry.stage <= 3, "a stage above 3");
        require(entry.object_id.size() == 40 && lowercase_hex(entry.object_id),
                "an object id that is not 40 hexadecimal digits");
        require(entry.path.find('\0') == std::string::npos, "a path with a NUL");
        // In a split index, an entry that replaces one of the shared index is stored without its
        // name.
        require(!entry.path.empty() || file.shared_index,
                "an entry without a path outside a split index");
    }
    for (const std::string& signature : file.extensions) {
        require(signature.size() == 4, "an extension signature that is not four bytes");
    }
    // This holds both ways: a link extension without a shared index fails too.
    require(
        file.shared_index.has_value() ==
            std::ranges::any_of(file.extensions, [](const std::string& s) { return s == "link"; }),
        "a shared index without its link extension");
}

bool read(std::string_view bytes) {
    const auto fast = status_index::parse_index_file(bytes);
    const status_index::IndexVerdict verdict = status_index::check_index_file(bytes);
    require((verdict == status_index::IndexVerdict::usable) == fast.has_value(),
            "the check and the walk of the fast path disagree");
    if (fast) {
        check_fast_path(bytes, *fast);
    }
    const auto whole = status_index::read_index_bytes(bytes);
    const status_index::IndexFile* file = parsed_or_refused<InvalidStatus>(whole);
    if (file != nullptr) {
        check_whole(bytes, *file);
    }
    // Only a split index keeps its own entries in no order.
    require(
        verdict != status_index::IndexVerdict::unordered || file == nullptr || file->shared_index,
        "the whole reader accepts an index the fast path finds out of order");
    // The whole reader must not accept a bad checksum, so the two readers are only held to the
    // same result where the checksum matches.
    if (fast && status_index::checksum_matches(bytes)) {
        require(file != nullptr, "the fast path accepts an index the whole reader refuses");
        // Equal sizes are needed before the loop, which uses one index for both lists.
        require(file->entries.size() == fast->size(), "the readers found different entries");
        for (std::size_t index = 0; index < fast->size(); ++index) {
            const status_index::IndexEntry& entry = (*fast)[index];
            require(file->entries[index].path ==
                        bytes.substr(entry.path_start, entry.path_end - entry.path_start),
                    "the readers found different paths");
        }
    }
    // A split index is merged with the shared index beside the corpus.
    const auto merged = status_index::read_index(bytes, corpus_folder() / "beside");
    // `Io` is expected besides `InvalidStatus`, because merging may have to read a second file,
    // the shared index.
    if (const auto* result = parsed_or_refused<InvalidStatus, core::GitCoreError::Io>(merged)) {
        require(file != nullptr, "the merging reader accepts an index the whole reader refuses");
        require(file->shared_index || *result == *file,
                "the merging reader changed an index that is not split");
        for (const status_index::StagedEntry& entry : result->entries) {
            // `check_whole` allows empty paths in a split index, but after the merge each entry
            // must have its name.
            require(!entry.path.empty(), "a merged entry without a path");
        }
    }
    // The whole reader alone decides the result, whatever the fast path or the merge made of the
    // bytes.
    return file != nullptr;
}

// Bytes changed without a new checksum do not get as far as the comparison of the two readers,
// which needs a matching one.
const TargetRegistration registration({
    .name = "index",
    .make_corpus = make_index_corpus,
    .read = read,
    .separators = "/"sv,
    .mutate_structure = mutate_index_structure,
    .finish = fix_index_checksum_at_random,
    .regressions = index_regressions,
});

}  // namespace
}  // namespace corvane::fuzz
