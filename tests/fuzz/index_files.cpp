/*
 * Git itself writes the seed indexes here: temporary repositories are driven through one state
 * after another and .git/index is copied into the corpus after each. The mutators work on such
 * bytes by first walking them into offsets of entries and extensions, then changing one field at a
 * chosen offset. Those offsets describe the bytes as they were before the change, so a layout
 * serves a single mutation and is worked out again for the next. The trailing checksum is left
 * stale by the mutators and is recomputed, if at all, by a separate step that has to come last.
 */
#include "fuzz/index_files.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "changes/status_index.h"
#include "support/temp_repo.h"

namespace corvane::fuzz {
namespace {

namespace fs = std::filesystem;

// Four bytes of signature, four of version and four of entry count. The checksum at the other end
// is a 20-byte SHA-1 over everything before it.
constexpr std::size_t header_size = 12;
constexpr std::size_t checksum_size = 20;

std::string index_of(const test::TempRepo& repository) {
    return repository.read(".git/index");
}

// In a split index .git/index holds only the differences, and the rest sits in a sharedindex file
// that it names by id. That file therefore goes beside the input under its own name, or a reader
// could not find it.
void add_split_index(const CorpusWriter& corpus, const test::TempRepo& repository,
                     std::string_view name) {
    corpus.add(name, index_of(repository));
    for (const auto& entry : fs::directory_iterator(repository / ".git")) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with("sharedindex.")) {
            corpus.add_beside(file, test::read_file(entry.path()));
        }
    }
}

// Stops at the end of the bytes instead of failing, so a field that is cut short yields the bytes
// that are there: 01 02 read as four bytes gives 0x0102. The cast keeps bytes from 0x80 up from
// being sign-extended into the value.
std::uint64_t big_endian(std::string_view bytes, std::size_t offset, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < size && offset + index < bytes.size(); ++index) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + index]);
    }
    return value;
}

// Where the fields of an index lie, found as leniently as the bytes allow: entries are walked
// while their paths end, extensions while their sizes fit.
struct IndexLayout {
    std::vector<std::size_t> entries;
    // Parallel to entries: paths[i] is where the path of the entry at entries[i] begins, after its
    // flags and any version 4 prefix.
    std::vector<std::size_t> paths;
    std::vector<std::size_t> extensions;
};

IndexLayout layout_of(std::string_view bytes) {
    IndexLayout layout;
    // Shorter input would make the subtraction for content_end wrap around.
    if (bytes.size() < header_size + checksum_size) {
        return layout;
    }
    const std::uint64_t version = big_endian(bytes, 4, 4);
    const std::uint64_t count = big_endian(bytes, 8, 4);
    const std::size_t content_end = bytes.size() - checksum_size;
    std::size_t position = header_size;
    // An entry has 62 fixed bytes: 40 of file status, 20 of object id and 2 of flags. The count
    // comes from the input and may be far too high, so the bytes left also bound the loop. The
    // unsigned subtraction relies on position never passing content_end.
    for (std::uint64_t index = 0; index < count && content_end - position >= 62; ++index) {
        // Flag 0x4000 marks an extended entry, which has two more bytes of flags before its path.
        std::size_t path = position + 62 + ((big_endian(bytes, position + 60, 2) & 0x4000) ? 2 : 0);
        // Version 4 puts a variable-length number before the path, saying how much of the previous
        // path to drop. Bytes with the high bit set continue it and the first one without ends it,
        // so 80 05 is skipped as two bytes.
        if (version == 4) {
            while (path < content_end && (static_cast<unsigned char>(bytes[path]) & 0x80) != 0) {
                ++path;
            }
            ++path;
        }
        const std::size_t nul = path < content_end ? bytes.find('\0', path) : std::string::npos;
        if (nul == std::string::npos || nul >= content_end) {
            break;
        }
        layout.entries.push_back(position);
        layout.paths.push_back(path);
        // Versions 2 and 3 pad an entry with NULs to a multiple of 8, with at least one. For the
        // path "a.txt" the NUL is at 67, so 68 bytes round up to 72. Version 4 has no padding, and
        // the next entry follows the NUL.
        position = version == 4 ? nul + 1 : position + (nul + 1 - position + 7) / 8 * 8;
        // The rounding can step over the end of the content, and the subtractions in both loop
        // conditions would then wrap.
        if (position > content_end) {
            return layout;
        }
    }
    while (content_end - position >= 8) {
        // Recorded before its size is checked, so the last extension listed may claim more bytes
        // than there are. Its 8 bytes of signature and size do lie before the checksum.
        layout.extensions.push_back(position);
        const std::uint64_t size = big_endian(bytes, position + 4, 4);
        if (size > content_end - position - 8) {
            break;
        }
        position += 8 + static_cast<std::size_t>(size);
    }
    return layout;
}

std::size_t below(Random& random, std::size_t bound) {
    return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound);
}

// Needs at least one entry in the layout, and a layout taken from these very bytes.
void mutate_entry(std::string& bytes, const IndexLayout& layout, Random& random) {
    const std::size_t chosen = below(random, layout.entries.size());
    const std::size_t start = layout.entries[chosen];
    const std::size_t path = layout.paths[chosen];
    const std::size_t path_end = bytes.find('\0', path);
    static constexpr std::uint32_t modes[] = {0100644, 0100755, 0120000, 0160000, 040000, 0};
    // The NUL piece needs its explicit length, since a view made from the bare literal would be
    // empty.
    static constexpr std::string_view path_pieces[] = {
        "/", ".", "..", "/../", "//", "./", std::string_view("\0", 1), "\xff"};
    switch (below(random, 6)) {
        case 0:
            write_big_endian(bytes, start + 24, 4, modes[below(random, std::size(modes))]);
            break;
        case 1: {
            // The recorded path length: 0, the largest, one off the real one, or any.
            const std::uint64_t length = path_end == std::string::npos ? 0 : path_end - path;
            const std::uint64_t lengths[] = {0, 0xFFF, length + 1, length == 0 ? 0 : length - 1,
                                             random() & 0xFFF};
            const std::uint64_t flags = big_endian(bytes, start + 60, 2);
            // The low 12 bits hold the path length and the top four the flags and stage. A
            // five-byte path with flags 0x0005 can become 0x0000, 0x0FFF, 0x0006, 0x0004 or a
            // random length.
            write_big_endian(bytes, start + 60, 2,
                             (flags & 0xF000) | lengths[below(random, std::size(lengths))]);
            break;
        }
        // The flags are big-endian, so their top four bits are bits 4 to 7 of the first byte.
        // Turning on the extended bit also makes a reader take the next two bytes as flags, which
        // shifts where it sees the path.
        case 2:
            // The extended flag, the stage bits and the assume-valid bit.
            bytes[start + 60] =
                static_cast<char>(bytes[start + 60] ^ (1 << (4 + below(random, 4))));
            break;
        case 3: {
            const std::string_view piece = path_pieces[below(random, std::size(path_pieces))];
            const std::size_t end = path_end == std::string::npos ? path : path_end;
            // The piece may go anywhere from before the first path byte to just before the NUL.
            // The recorded length and the padding stay as they were, so they no longer agree with
            // the path.
            bytes.insert(path + below(random, end - path + 1), piece);
            break;
        }
        // With 127 as the end, the boundaries include 127, the largest prefix that fits one byte,
        // and 128, which has the continuation bit set and draws the next byte into the number.
        case 4:
            // A version 4 prefix, or the first path byte of the other versions.
            bytes[path - 1 < start + 62 ? path : path - 1] =
                static_cast<char>(boundary_value(random, 127, 0xFF));
            break;
        default:
            // The object id, which names nothing the reader looks up.
            bytes[start + 40 + below(random, 20)] = static_cast<char>(random());
            break;
    }
}

void mutate_extension(std::string& bytes, const IndexLayout& layout, Random& random) {
    const std::size_t start = layout.extensions[below(random, layout.extensions.size())];
    // Bytes from the start of this extension's data to the checksum, later extensions included. It
    // cannot wrap, because the layout lists an extension only where its 8 header bytes fit.
    const std::size_t rest = bytes.size() - checksum_size - start - 8;
    static constexpr std::string_view signatures[] = {"TREE", "REUC", "UNTR", "link",
                                                      "sdir", "EOIE", "IEOT", "FSMN"};
    switch (below(random, 4)) {
        case 0:
            // A size equal to rest reaches exactly to the checksum, and rest + 1 runs one byte
            // into it.
            write_big_endian(bytes, start + 4, 4, boundary_value(random, rest, 0xFFFFFFFF));
            break;
        case 1:
            // The signatures are all four bytes long, so nothing moves and the old data is read as
            // another kind of extension.
            bytes.replace(start, 4, signatures[below(random, std::size(signatures))]);
            break;
        case 2: {
            // Repeated whole, which gives two of one signature.
            const std::size_t size = 8 + static_cast<std::size_t>(std::min<std::uint64_t>(
                                             big_endian(bytes, start + 4, 4), rest));
            // The copied size is capped at rest, so the checksum is not duplicated even when the
            // recorded size is too large.
            bytes.insert(start, bytes.substr(start, size));
            break;
        }
        default:
            // A field of a split-index link's bitmaps: their bit and word counts follow the
            // shared index's id.
            if (bytes.compare(start, 4, "link") == 0) {
                // Picks one of eight 4-byte fields, at 28 to 56 bytes from the signature. In a
                // short extension that may lie past the end of the input, where write_big_endian
                // changes nothing.
                const std::size_t field = start + 8 + 20 + 4 * below(random, 8);
                write_big_endian(bytes, field, 4, boundary_value(random, rest, 0xFFFFFFFF));
            } else if (rest > 0) {
                bytes[start + 8 + below(random, rest)] ^= static_cast<char>(1 << below(random, 8));
            }
            break;
    }
}

}  // namespace

void make_index_corpus(const CorpusWriter& corpus) {
    // One repository is carried through most of the states, so each sample depends on the commands
    // before it, and moving a step changes the samples that follow.
    test::TempRepo r;
    r.write("a.txt", "a\n");
    r.write("dir/b.txt", "b\n");
    r.write("dir/sub/c.txt", "c\n");
    r.write("exec.sh", "#!/bin/sh\n");
    // The byte 0xE9 followed by a space is not valid UTF-8, which gives a path that cannot be
    // decoded as such.
    r.write("caf\xe9 name.txt", "latin1\n");
    fs::create_symlink("a.txt", r / "link");
    r.git({"add", "--all"});
    // Sets mode 100755 in the index directly, so the sample does not depend on file permissions.
    r.git({"update-index", "--chmod=+x", "exec.sh"});
    r.git({"commit", "--quiet", "-m", "Base"});
    const std::string blob = r.git({"hash-object", "-w", "--stdin"}, "long\n").substr(0, 40);
    // Longer than the 12 bits of the length field.
    std::string long_path;
    // Seventeen components of 251 bytes with their slashes, plus "file", make 4271 bytes, above
    // the 4095 that 12 bits can hold. Each component stays below the usual limit of 255 for a
    // name.
    for (int component = 0; component < 17; ++component) {
        long_path += std::string(250, static_cast<char>('a' + component)) + "/";
    }
    long_path += "file";
    // --cacheinfo records an entry without a file in the working tree, which serves both the long
    // path and the submodule below.
    r.git({"update-index", "--add", "--cacheinfo", "100644," + blob + "," + long_path});
    r.git({"update-index", "--add", "--cacheinfo", "160000," + r.head() + ",modules/sub"});
    r.git({"update-index", "--index-version", "2"});
    corpus.add("version-2", index_of(r));
    r.git({"update-index", "--index-version", "4"});
    corpus.add("version-4", index_of(r));
    // Back to version 2, from which git moves to version 3 by itself once an entry needs extended
    // flags, as the later samples do.
    r.git({"update-index", "--index-version", "2"});
    r.git({"-c", "index.threads=2", "-c", "index.recordEndOfIndexEntries=true", "-c",
           "index.recordOffsetTable=true", "update-index", "--force-write-index"});
    corpus.add("end-of-entries-and-offsets", index_of(r));
    r.git({"-c", "core.untrackedCache=true", "update-index", "--untracked-cache"});
    r.write("untracked.txt", "untracked\n");
    // Running status fills the cache that the previous command only enabled. It is removed again
    // after the sample, so that later ones do not carry it.
    r.git({"-c", "core.untrackedCache=true", "status", "--porcelain"});
    corpus.add("untracked-cache", index_of(r));
    r.git({"update-index", "--no-untracked-cache"});
    r.write("new.txt", "new\n");
    r.git({"add", "--intent-to-add", "new.txt"});
    corpus.add("version-3-intent-to-add", index_of(r));
    r.git({"update-index", "--skip-worktree", "a.txt"});
    corpus.add("version-3-skip-worktree", index_of(r));
    r.git({"update-index", "--no-skip-worktree", "a.txt"});

    r.git({"update-index", "--split-index"});
    add_split_index(corpus, r, "split");
    // Staged after the split, so these become a replaced, a deleted and an added entry relative to
    // the shared index.
    r.write("a.txt", "a changed\n");
    r.git({"add", "a.txt"});
    r.git({"rm", "--quiet", "--cached", "dir/b.txt"});
    r.write("added.txt", "added\n");
    r.git({"add", "added.txt"});
    add_split_index(corpus, r, "split-replaced-deleted-added");
    r.git({"update-index", "--no-split-index"});

    test::TempRepo sparse;
    sparse.write("kept/a.txt", "a\n");
    sparse.write("folded/b.txt", "b\n");
    sparse.write("folded/deeper/c.txt", "c\n");
    sparse.commit_all("Base");
    sparse.git({"sparse-checkout", "init", "--cone", "--sparse-index"});
    // Leaves "folded" outside the cone, so the sparse index can hold it as a single directory
    // entry. That entry names a tree, hence the commit beforehand.
    sparse.git({"sparse-checkout", "set", "kept"});
    corpus.add("sparse", index_of(sparse));

    test::TempRepo conflicted;
    conflicted.commit_file("other.txt", "other\n", "Base");
    conflicted.make_conflict("c.txt");
    corpus.add("conflict-stages", index_of(conflicted));
    // Adding the resolved file drops the conflict stages, and git keeps them in the resolve-undo
    // extension.
    conflicted.write("c.txt", "resolved\n");
    conflicted.git({"add", "c.txt"});
    corpus.add("resolve-undo", index_of(conflicted));

    const test::TempRepo empty;
    // A new repository has no index file until a command writes one.
    empty.git({"read-tree", "--empty"});
    corpus.add("empty", index_of(empty));
}

void mutate_index_structure(std::string& bytes, Random& random) {
    const IndexLayout layout = layout_of(bytes);
    if (bytes.size() < header_size + checksum_size) {
        return;
    }
    const std::size_t rest = bytes.size() - header_size - checksum_size;
    switch (below(random, 6)) {
        case 0:
            // Two times in three a version from 1 to 5, the three real ones and their neighbours,
            // and otherwise any 32-bit value.
            write_big_endian(bytes, 4, 4, below(random, 3) == 0 ? random() : 1 + below(random, 5));
            break;
        // With three entries found the first form writes 2, 3 or 4. With none the subtraction can
        // wrap, and its low four bytes are written as 0xFFFFFFFF. In the second, 620 bytes of
        // content hold at most 10 entries, so 10 and 11 are the boundaries.
        case 1:
            // The entry count: 0, one off, just past what the bytes can hold, or the largest.
            write_big_endian(bytes, 8, 4,
                             below(random, 2) == 0 ? layout.entries.size() + below(random, 3) - 1
                                                   : boundary_value(random, rest / 62, 0xFFFFFFFF));
            break;
        case 2:
        case 3:
            if (!layout.entries.empty()) {
                mutate_entry(bytes, layout, random);
            }
            break;
        default:
            if (!layout.extensions.empty()) {
                mutate_extension(bytes, layout, random);
            }
            break;
    }
}

void fix_index_checksum_at_random(std::string& bytes, Random& random) {
    // The inputs not rewritten keep whatever checksum they have, which also exercises the mismatch
    // path. Any change made after this leaves the checksum stale again.
    if (bytes.size() >= checksum_size && random() % 2 == 0) {
        core::status_index::rewrite_checksum(bytes);
    }
}

namespace {

using namespace std::string_view_literals;

// Inputs that once broke a reader: an entry without a path outside a split index was read as
// a whole index, and the repair staged it again.
constexpr RegressionRow index_regression_rows[] = {
    {"an entry without a path in an index that is not split",
     "DIRC\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x81\xa4\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11"
     "\x11\x11\x00\x00\x00\x00T\xb3z\xa0"
     "3\x09\xde\x83\xa3\x03\x14\xedS\xd6\xc1\x01\xc9\x92\xd0"
     "1"sv},
};

}  // namespace

// Constant-initialized: the targets take it up while they register, before main.
constinit const std::span<const RegressionRow> index_regressions = index_regression_rows;

}  // namespace corvane::fuzz
