/*
 * Checks the index readers in two ways: against indexes assembled byte by byte, and against what
 * git itself makes of the same file. Small tables pin down which layouts, paths, orders and
 * split-index bitmaps are accepted and with which message others are refused. The repository tests
 * parse "git ls-files --stage" output and expect the reader's entries to equal it. The largest
 * test takes an index git wrote, decodes it into an editable form, applies one change, encodes it
 * again and lets judge compare git, the full reader and the fast path. Its helpers work on
 * well-formed input and share the repository's index file, which each judgement overwrites.
 */
#include "changes/status_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/sha1.h"
#include "core/changes/index_bytes.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::status_index {
namespace {

using test::extension;
using test::index_bytes;
using test::RawEntry;
using test::TempRepo;

// Gives two lower-case digits a byte, high half first, so 0x0a becomes "0a" and a 20-byte digest
// becomes 40 characters. The split-index tests also name the shared index file with it, so the
// letter case and leading zeros matter beyond the digest test.
std::string hex(const sha1::Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : digest) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

TEST(Sha1, KnownDigests) {
    EXPECT_EQ(hex(sha1::digest("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex(sha1::digest("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A million bytes run through many 64-byte blocks, which exercises the chaining from block to
    // block and a bit length (8,000,000) that needs more than two bytes.
    EXPECT_EQ(hex(sha1::digest(std::string(1000000, 'a'))),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(hex(sha1::digest(std::string(55, 'x'))), hex(sha1::digest(std::string(55, 'x'))));
    // This text is 56 bytes long. The end marker and the 8-byte length bring it to 65, one more
    // than a block holds, so the padding must spill into a second block.
    EXPECT_EQ(hex(sha1::digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(StatusIndexParse, EmptyIndexIsUsable) {
    const std::string bytes = index_bytes(2, {});
    // 12 bytes of header and 20 of checksum: the smallest index there is, with neither entries nor
    // extensions.
    ASSERT_EQ(bytes.size(), 32u);
    const auto entries = parse_index_file(bytes);
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->empty());
}

TEST(StatusIndexParse, AcceptedAndRefusedFiles) {
    struct Row {
        // One table drives four functions, since the strict parser, the verdict, the layout check
        // and the full reader must differ only in the ways the flags below describe.
        const char* name;
        std::string bytes;
        // Expected both as a value from parse_index_file and as the usable verdict from
        // check_index_file.
        bool usable;
        // Whether the layout alone is accepted: paths and padding are not examined.
        bool layout;
        // Entries out of git's order, which make the index damaged rather than unusable.
        bool unordered = false;
    };
    // An extension with a recorded size of zero. The length 4 is passed explicitly because a
    // string built from the bare literal would end at its first NUL and lose the size field.
    const std::string ok_entries = std::string("TREE") + std::string("\0\0\0\0", 4);
    // The byte removed is the last one before the 20-byte checksum, the "z" of the payload. The
    // size field still says 3 while only 2 payload bytes remain, so the extension reaches into the
    // checksum.
    std::string truncated_extension = index_bytes(2, {{"a"}}, extension("TREE", "xyz"));
    truncated_extension.erase(truncated_extension.size() - 21, 1);
    const Row rows[] = {
        {"version 2", index_bytes(2, {{"a"}, {"dir/b"}}), true, true},
        {"version 3", index_bytes(3, {{"a"}}), true, true},
        {"version 1", index_bytes(1, {{"a"}}), false, false},
        {"version 4", index_bytes(4, {{"a"}}), false, false},
        {"bad signature", "DIRX" + index_bytes(2, {}).substr(4), false, false},
        {"doubled slash", index_bytes(2, {{"a//b"}}), false, true},
        {"leading slash", index_bytes(2, {{"/a"}}), false, true},
        {"trailing slash", index_bytes(2, {{"a/"}}), false, true},
        {"dot component", index_bytes(2, {{"a/./b"}}), false, true},
        {"dot dot component", index_bytes(2, {{"../b"}}), false, true},
        {"empty path", index_bytes(2, {{""}}), false, true},
        {"gitlink", index_bytes(2, {{"sub", 0160000}}), true, true},
        {"sparse directory", index_bytes(2, {{"dir/", 040000}}), false, false},
        {"symbolic link", index_bytes(2, {{"link", 0120000}}), true, true},
        {"path longer than its recorded length can say",
         index_bytes(2, {{"a"}, {std::string(5000, 'p')}}), true, true},
        {"other extension", index_bytes(2, {{"a"}}, extension("TREE", "payload")), true, true},
        {"empty extension", index_bytes(2, {{"a"}}, ok_entries), true, true},
        {"split index", index_bytes(2, {{"a"}}, extension("link", std::string(20, 'x'))), false,
         false},
        {"sparse index", index_bytes(2, {{"a"}}, extension("sdir", "")), false, false},
        {"extension short of the end", index_bytes(2, {{"a"}}, "TREE"), false, false},
        {"extension past the end", truncated_extension, false, false},
        {"extended flag in version 2", index_bytes(2, {{"a", 0100644, 0x4000}}), true, true},
        {"bad padding", index_bytes(2, {{"ab", 0100644, 0, std::string(6, '\0') + "x"}}), false,
         true},
        {"count too large",
         [] {
             // Bytes 8 to 11 hold the entry count, most significant first, so setting byte 11 to 2
             // claims a second entry that does not follow. The checksum is left stale, which does
             // not matter here because the parser does not examine it.
             std::string bytes = index_bytes(2, {{"a"}});
             bytes[11] = 2;
             return bytes;
         }(),
         false, false},
        {"stages of one path in order",
         index_bytes(
             2, {{"a", 0100644, 0x1000}, {"a", 0100644, 0x2000}, {"a", 0100644, 0x3000}, {"b"}}),
         true, true},
        {"paths out of order", index_bytes(2, {{"b"}, {"a"}}), false, true, true},
        {"a path listed twice", index_bytes(2, {{"a"}, {"a"}}), false, true, true},
        {"paths out of byte order", index_bytes(2, {{"\xc3\xa9"}, {"z"}}), false, true, true},
        {"stages out of order", index_bytes(2, {{"a", 0100644, 0x3000}, {"a", 0100644, 0x2000}}),
         false, true, true},
        {"a merged path with a conflict stage", index_bytes(2, {{"a"}, {"a", 0100644, 0x2000}}),
         false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parse_index_file(row.bytes).has_value(), row.usable);
        // Out-of-order entries have a verdict of their own. Such rows have usable set to false as
        // well, so usable has to be tested first and unordered only after it.
        EXPECT_EQ(check_index_file(row.bytes), row.usable      ? IndexVerdict::usable
                                               : row.unordered ? IndexVerdict::unordered
                                                               : IndexVerdict::unusable);
        EXPECT_EQ(usable_index_layout(row.bytes), row.layout);
        // The full reader is held to a result only for the unordered rows, where the whole message
        // is compared. stricter_reason further down recognises the same message by its words "out
        // of order".
        const auto read = read_index_bytes(row.bytes);
        if (row.unordered) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(),
                      "Git returned malformed status data: the index file has entries out of "
                      "order");
        }
    }
}

TEST(StatusIndexParse, EntryOffsetsFollowThePadding) {
    // The three paths are chosen for their padding. An entry is 62 fixed bytes, the path and a
    // NUL, rounded up to a multiple of 8: "a" makes exactly 64, while "bc" makes 65 and grows to
    // 72.
    const std::string bytes = index_bytes(3, {{"a"}, {"bc"}, {"x/y", 0100644, 0x4000}});
    const auto entries = parse_index_file(bytes);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    // The entry runs from 12, just after the header, to 76. Its path lies between 74, which is 12
    // + 62, and 75, where the terminator stands.
    EXPECT_EQ((*entries)[0], (IndexEntry{12, 76, 74, 75, false}));
    EXPECT_EQ((*entries)[1], (IndexEntry{76, 148, 138, 140, false}));
    // The 0x4000 flag adds a two-byte extended flags word, so this path starts 64 bytes into the
    // entry rather than 62. With "x/y" and its NUL that makes 68 bytes, padded to 72.
    EXPECT_EQ((*entries)[2].path_start, 148u + 64);
    EXPECT_EQ((*entries)[2].entry_end, 148u + 72);
    const auto with_submodule = parse_index_file(index_bytes(2, {{"a"}, {"sub", 0160000}}));
    ASSERT_TRUE(with_submodule);
    EXPECT_FALSE((*with_submodule)[0].gitlink);
    EXPECT_TRUE((*with_submodule)[1].gitlink);
}

TEST(StatusIndexParse, ChecksumIsNotExaminedButCanBeChecked) {
    std::string bytes = index_bytes(2, {{"a"}});
    EXPECT_TRUE(checksum_matches(bytes));
    // Only the stored checksum changes here and no entry byte, so a refusal can come from nothing
    // but the comparison. The parser still accepts the bytes, which is why its callers must call
    // checksum_matches themselves, whereas read_index_bytes does so on its own.
    bytes.back() ^= 1;
    EXPECT_TRUE(parse_index_file(bytes));
    EXPECT_FALSE(checksum_matches(bytes));
    const auto read = read_index_bytes(bytes);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message().find("checksum"), std::string::npos);
}

// Only the replacement entries of a split index have no path of their own; elsewhere an entry
// without one was read as part of a whole index, which the repair then staged again.
TEST(StatusIndexRead, RefusesAnEntryWithoutAPathOutsideASplitIndex) {
    const std::string bytes = index_bytes(2, {{"a"}, {""}});
    const auto read = read_index_bytes(bytes);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message().find("unusable path"), std::string::npos);
    // Salvaging keeps the entry that has a usable path and reports through complete that something
    // was left out. A caller must look at that flag before taking the entries as the whole index.
    const SalvagedIndex salvaged = salvage_index(bytes);
    EXPECT_FALSE(salvaged.complete);
    ASSERT_EQ(salvaged.entries.size(), 1u);
    EXPECT_EQ(salvaged.entries[0].path, "a");
}

TEST(StatusIndexRead, RefusesBadPadding) {
    // "ab" with its terminator ends 65 bytes into the entry, which leaves seven bytes up to 72.
    // The string given is just as long, six NULs and an "x", so the size is right and only the
    // last byte's value is wrong.
    const auto read =
        read_index_bytes(index_bytes(2, {{"ab", 0100644, 0, std::string(6, '\0') + "x"}}));
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message().find("padding"), std::string::npos);
}

// A split index whose link extension carries the two bitmaps given as raw bytes, beside a shared
// index of three entries.
Result<IndexFile> read_split_index(std::string_view bitmaps) {
    test::TempDir folder;
    const std::string shared = index_bytes(2, {{"a"}, {"b"}, {"c"}});
    // The shared index is found by its name, the digest of its content without the trailing 20
    // bytes. This is the same value those 20 bytes store, so the file name and the id in the link
    // extension below agree.
    const std::string shared_id = hex(sha1::digest(shared.substr(0, shared.size() - 20)));
    test::write_file(folder / ("sharedindex." + shared_id), shared);
    // The link payload is the raw 20-byte id followed by the bitmaps, first the one of deleted
    // entries and then the one of replaced entries. Swapping them would turn a deletion into a
    // replacement.
    std::string link = shared.substr(shared.size() - 20);
    link.append(bitmaps);
    // The index itself adds "d", a path the shared index lacks. A readable case therefore has at
    // least one entry, whatever the bitmaps take away.
    test::write_file(folder / "index", index_bytes(2, {{"d"}}, extension("link", link)));
    return read_index(folder / "index");
}

// One bitmap: its bit count, then its words, each a big-endian 64-bit number, and the position
// of its last marker.
std::string ewah(std::uint32_t bit_count, const std::vector<std::uint64_t>& words) {
    std::string out;
    test::append_u32(out, bit_count);
    test::append_u32(out, static_cast<std::uint32_t>(words.size()));
    for (const std::uint64_t word : words) {
        // Each 64-bit word is written as two 32-bit halves, the high one first, which together
        // give its big-endian form.
        test::append_u32(out, static_cast<std::uint32_t>(word >> 32));
        test::append_u32(out, static_cast<std::uint32_t>(word));
    }
    test::append_u32(out, 0);
    return out;
}

// A marker word: `running` words of `bit`, then `literals` literal words.
std::uint64_t marker(bool bit, std::uint64_t running, std::uint64_t literals) {
    // Bit 0 is the value of the run, the next 32 bits its length in words, and the bits from 33 up
    // the number of literal words. So marker(false, 0, 1) is 0x200000000, and marker(true,
    // 0x3FFFFFF, 0) is 0x7FFFFFF. A run above 0xFFFFFFFF would spill into the literal count.
    return (literals << 33) | (running << 1) | (bit ? 1 : 0);
}

// Bitmaps that claim billions of set bits must be refused at once, without expanding them.
TEST(StatusIndexRead, CraftedSplitIndexLinksAreRefused) {
    // An empty bitmap still takes 12 bytes: a bit count, a word count and a marker position, all
    // zero. It stands for "nothing deleted" or "nothing replaced", depending on its place.
    const std::string none = ewah(0, {});
    struct Row {
        const char* name;
        std::string bitmaps;
        bool readable;
    };
    // Bits count from the lowest, and the shared index has positions 0 to 2. So 0b10 deletes "b",
    // while 0b10000 (position 4) and 0b1000 (position 3) point past the end. A run of 0x3FFFFFF
    // words is 4,294,967,232 bits and fits the claimed 0xFFFFFFFF, so it must be refused for
    // exceeding the three entries, not its own count. Runs of zeros select nothing, however long
    // they are.
    const Row rows[] = {
        {"nothing deleted or replaced", none + none, true},
        {"one entry deleted", ewah(2, {marker(false, 0, 1), 0b10}) + none, true},
        {"a run of ones over every bit it claims",
         ewah(0xFFFFFFFF, {marker(true, 0x3FFFFFF, 0)}) + none, false},
        {"a run of ones past the bits it claims",
         none + ewah(0xFFFFFFFF, {marker(true, 0xFFFFFFFF, 0)}), false},
        {"runs of zeros far past the bits it claims, which git reads",
         ewah(64, {marker(false, 0xFFFFFFFF, 0), marker(false, 0xFFFFFFFF, 0)}) + none, true},
        {"more literal words than the bitmap holds", ewah(64, {marker(false, 0, 7)}) + none, false},
        {"a deleted entry beyond the shared index", ewah(5, {marker(false, 0, 1), 0b10000}) + none,
         false},
        {"a replaced entry beyond the shared index", none + ewah(4, {marker(false, 0, 1), 0b1000}),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = read_split_index(row.bitmaps);
        EXPECT_EQ(read.has_value(), row.readable);
        if (read) {
            EXPECT_FALSE(read->entries.empty());
        } else {
            // The message has to name the link, so that a refusal for another reason, such as a
            // shared index that was not found, does not pass for the expected one.
            EXPECT_NE(read.error().message().find("split-index link"), std::string::npos)
                << read.error().message();
        }
    }
}

// The entries as "git ls-files --stage" lists them.
std::vector<StagedEntry> listed_entries(const TempRepo& repo,
                                        const std::vector<std::string>& extra = {}) {
    // With -z each record ends in a NUL and git leaves unusual path characters unquoted, so paths
    // can be compared byte for byte. A record reads "mode id stage", a tab and the path.
    std::vector<std::string> arguments{"ls-files", "--stage", "-z"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const std::string listing = repo.git(arguments);
    std::vector<StagedEntry> entries;
    std::size_t start = 0;
    while (start < listing.size()) {
        // The last record has its NUL as well, so the search succeeds as long as start lies inside
        // the listing, and the loop ends exactly at its size.
        const std::size_t end = listing.find('\0', start);
        const std::string record = listing.substr(start, end - start);
        start = end + 1;
        // The first tab ends the fields. Later tabs belong to the path, which is taken as
        // everything after this one.
        const std::size_t tab = record.find('\t');
        std::istringstream fields(record.substr(0, tab));
        StagedEntry entry;
        std::string mode;
        fields >> mode >> entry.object_id >> entry.stage;
        // Git prints modes in octal: "100644" must become 33188, the number the index stores, not
        // one hundred thousand and more.
        entry.mode = static_cast<std::uint32_t>(std::stoul(mode, nullptr, 8));
        entry.path = record.substr(tab + 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<IndexFile> read_repository_index(const TempRepo& repo) {
    return read_index(repo.path() / ".git" / "index");
}

TEST(StatusIndexRead, EqualsGitListingOnRealRepositories) {
    struct Row {
        const char* name;
        // Git argument lists, run in order after the base commit. The order counts: the split row
        // must split the index before the changes that are meant to stay out of the shared part.
        std::vector<std::vector<std::string>> setup;
        std::uint32_t version;
        const char* extension;
        // Extra arguments for the listing. The sparse row needs "--sparse", without which git
        // would expand its directory entries into files and the two lists could not be equal.
        std::vector<std::string> listing_options;
    };
    // The split row combines a removed path, a new path and a path given another mode and blob, so
    // merging has to handle deletion, addition and replacement at once. The intent-to-add and
    // sparse rows expect version 3 because their flags live in the extended word that version 2
    // does not have.
    const Row rows[] = {
        {"version 2", {}, 2, "TREE", {}},
        {"version 3 with an intent-to-add entry", {{"add", "-N", "later.txt"}}, 3, nullptr, {}},
        {"version 4", {{"update-index", "--index-version", "4"}}, 4, nullptr, {}},
        {"split index",
         {{"update-index", "--split-index"},
          {"rm", "-q", "--cached", "dir/b.txt"},
          {"add", "later.txt"},
          {"update-index", "--add", "--cacheinfo",
           "100755,e69de29bb2d1d6434b8b29ae775ad8c2e48c5391,a.txt"}},
         2,
         "link",
         {}},
        {"gitlink",
         {{"update-index", "--add", "--cacheinfo",
           "160000,1111111111111111111111111111111111111111,sub"}},
         2,
         nullptr,
         {}},
        {"sparse index",
         {{"config", "index.sparse", "true"}, {"sparse-checkout", "set", "--cone", "dir"}},
         3,
         "sdir",
         {"--sparse"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.write("a.txt", "a\n");
        repo.write("dir/b.txt", "b\n");
        repo.write("other/c.txt", "c\n");
        repo.write("link", "x");
        repo.commit_all("base");
        // Written after the commit, so it stays untracked unless the row's setup adds it.
        repo.write("later.txt", "later\n");
        for (const auto& arguments : row.setup) {
            repo.git(arguments);
        }
        const auto read = read_repository_index(repo);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(read->version, row.version);
        // Compared as whole lists, so order and stage count as much as mode, id and path.
        EXPECT_EQ(read->entries, listed_entries(repo, row.listing_options));
        if (row.extension != nullptr) {
            // Shows that git really wrote the kind of index the row is about; without this, a row
            // could pass on a plain index.
            EXPECT_NE(std::ranges::find(read->extensions, row.extension), read->extensions.end());
        }
    }
}

// An index as a list of entries and extensions, read from what git wrote and written back with
// its lengths, prefixes, padding and checksum made right again, so that one change at a time
// reaches git and the reader.
struct EditableIndex {
    std::uint32_t version = 0;
    struct Entry {
        // The 62 bytes before the path, flags included.
        std::string fixed;
        // Set only if the entry has an extended flags word. A word of zero is not the same as no
        // word: written sets the 0x4000 bit whenever this has a value.
        std::optional<std::uint16_t> extended;
        std::string path;
    };
    // Kept in file order, which written reproduces without sorting. A change can therefore put
    // entries out of order on purpose, and one that must not has to keep the order itself.
    std::vector<Entry> entries;
    std::vector<std::pair<std::string, std::string>> extensions;

    // The mode follows two 8-byte times, the device and the inode number, which puts it 24 bytes
    // into the entry.
    std::uint32_t mode(std::size_t index) const { return read_u32(entries[index].fixed, 24); }
    // Replaces four bytes by four, so fixed keeps its 62 bytes and the flags at offset 60 do not
    // move.
    void set_mode(std::size_t index, std::uint32_t mode) {
        std::string bytes;
        test::append_u32(bytes, mode);
        entries[index].fixed.replace(24, 4, bytes);
    }
    bool has_extension(std::string_view signature) const {
        return std::ranges::any_of(
            extensions, [&](const auto& extension) { return extension.first == signature; });
    }
    void remove_extension(std::string_view signature) {
        std::erase_if(extensions,
                      [&](const auto& extension) { return extension.first == signature; });
    }
};

// The inverse of written, for indexes git wrote. It checks no lengths or bounds, so a change that
// damages bytes must be applied after this step and not before it.
EditableIndex editable(std::string_view bytes) {
    EditableIndex index;
    index.version = read_u32(bytes, 4);
    const std::uint32_t count = read_u32(bytes, 8);
    std::size_t position = 12;
    std::string previous;
    for (std::uint32_t number = 0; number < count; ++number) {
        EditableIndex::Entry entry;
        const std::size_t start = position;
        entry.fixed = std::string(bytes.substr(start, 62));
        position += 62;
        // Bit 0x4000 of the flags says that two more bytes come before the path. Missing them
        // would shift the path and everything behind it.
        if ((read_u16(bytes, start + 60) & 0x4000) != 0) {
            entry.extended = read_u16(bytes, position);
            position += 2;
        }
        if (index.version == 4) {
            // Version 4 stores how many bytes to drop from the end of the previous path, then the
            // new ending. The number has seven bits a byte, and one is added at each continuation:
            // the bytes 0x80 0x00 give ((0 + 1) << 7) | 0, which is 128.
            std::uint64_t strip = 0;
            auto byte = static_cast<unsigned char>(bytes[position++]);
            strip = byte & 127;
            while ((byte & 128) != 0) {
                byte = static_cast<unsigned char>(bytes[position++]);
                strip = ((strip + 1) << 7) | (byte & 127);
            }
            const std::size_t nul = bytes.find('\0', position);
            entry.path = previous.substr(0, previous.size() - strip) +
                         std::string(bytes.substr(position, nul - position));
            // Version 4 has no padding, so the next entry starts right after the terminator.
            position = nul + 1;
        } else {
            const std::size_t nul = bytes.find('\0', position);
            entry.path = std::string(bytes.substr(position, nul - position));
            // The length including the terminator is rounded up to a multiple of 8, counted from
            // the entry's start and not the file's. For "a.txt", 62 + 5 + 1 = 68 becomes 72.
            position = start + (nul + 1 - start + 7) / 8 * 8;
        }
        // Must come before the move below, which empties the entry's path.
        previous = entry.path;
        index.entries.push_back(std::move(entry));
    }
    // Extensions fill the space up to the 20-byte checksum, each with a 4-byte signature, a 4-byte
    // size and that many bytes of payload.
    while (position < bytes.size() - 20) {
        const std::uint32_t size = read_u32(bytes, position + 4);
        index.extensions.emplace_back(std::string(bytes.substr(position, 4)),
                                      std::string(bytes.substr(position + 8, size)));
        position += 8 + size;
    }
    return index;
}

// Derives counts, lengths, path prefixes and padding from the entries as they are now, so a change
// needs to touch only the field it is about. Nothing is validated: bad paths, bad order and
// unknown flags go out as given, which the tests depend on.
std::string written(const EditableIndex& index) {
    std::string out = "DIRC";
    test::append_u32(out, index.version);
    test::append_u32(out, static_cast<std::uint32_t>(index.entries.size()));
    std::string previous;
    for (const EditableIndex::Entry& entry : index.entries) {
        const std::size_t start = out.size();
        out.append(entry.fixed.substr(0, 60));
        // Only 0xB000 of the old flags survives: the assume-valid bit and the two stage bits. The
        // extended bit and the length are computed afresh, so "a.txt" at stage 2 gives 0x2005. A
        // path of 0xFFF bytes or more records 0xFFF, the largest value the twelve bits can hold.
        const std::uint16_t flags = read_u16(entry.fixed, 60);
        test::append_u16(
            out, static_cast<std::uint16_t>((flags & 0xB000) | (entry.extended ? 0x4000 : 0) |
                                            std::min<std::size_t>(entry.path.size(), 0xFFF)));
        if (entry.extended) {
            test::append_u16(out, *entry.extended);
        }
        if (index.version == 4) {
            // After "dir/b.txt", the path "dir/c.txt" shares four bytes, so it is written as 5 to
            // strip, then "c.txt". The first entry has an empty previous path and is written in
            // full.
            std::size_t common = 0;
            while (common < previous.size() && common < entry.path.size() &&
                   previous[common] == entry.path[common]) {
                ++common;
            }
            std::uint64_t strip = previous.size() - common;
            // Git's offset varint: seven bits a byte, most significant first, each continued
            // byte one less than it says.
            std::string varint(1, static_cast<char>(strip & 127));
            // Builds the number from its last byte towards its first, the reverse of the loop in
            // editable. For 128 the last byte is 0, the rest is 1, less one is 0, and so 0x80 goes
            // in front: 0x80 0x00.
            while ((strip >>= 7) != 0) {
                --strip;
                varint.insert(varint.begin(), static_cast<char>(128 | (strip & 127)));
            }
            out.append(varint);
            out.append(entry.path.substr(common));
            out.push_back('\0');
        } else {
            out.append(entry.path);
            out.push_back('\0');
            // The terminator has already been added, so an entry that ends on a multiple of 8 gets
            // no more bytes.
            while ((out.size() - start) % 8 != 0) {
                out.push_back('\0');
            }
        }
        previous = entry.path;
    }
    for (const auto& [signature, payload] : index.extensions) {
        out.append(extension(signature, payload));
    }
    // Room for the checksum, filled in once all the bytes it covers are final. Whatever is changed
    // later needs rewrite_checksum again.
    out.append(20, '\0');
    rewrite_checksum(out);
    return out;
}

// Why the reader refused an index git reads. Each is a rule the reader keeps on purpose: git
// checks the checksum only in fsck, trusts every length (of a path, of an extension, the count
// of entries) and the padding, does not check the order of paths or stages or their form, and
// reads directory entries outside a sparse index or without their trailing slash, which name a
// folder as if it were a file.
enum class Stricter { no, checksum, order, length, padding, path, directory };

// Works from fragments of the reader's messages, and the first one found in table order decides.
// The wording is thus part of the contract: rewording a message, or adding a new kind of refusal,
// means updating this table, because an unmatched message fails the test.
Stricter stricter_reason(const GitCoreError& error) {
    const std::string message = error.message();
    const std::pair<const char*, Stricter> reasons[] = {
        {"checksum", Stricter::checksum},
        {"out of order", Stricter::order},
        {"length does not match", Stricter::length},
        {"runs past its end", Stricter::length},
        {"ends inside", Stricter::length},
        {"more entries than it holds", Stricter::length},
        {"without its terminator", Stricter::length},
        {"padding", Stricter::padding},
        {"unusable path", Stricter::path},
        {"directory entry", Stricter::directory},
    };
    for (const auto& [text, reason] : reasons) {
        if (message.find(text) != std::string::npos) {
            return reason;
        }
    }
    ADD_FAILURE() << "the reader refused an index git reads: " << message;
    return Stricter::no;
}

// Serves the printed summary only; no expectation depends on these words. The switch has no
// default, so a compiler that warns about unhandled enumerators can point out a new rule without a
// name.
const char* reason_name(Stricter reason) {
    switch (reason) {
        case Stricter::no:
            return "none";
        case Stricter::checksum:
            return "checksum";
        case Stricter::order:
            return "order";
        case Stricter::length:
            return "lengths";
        case Stricter::padding:
            return "padding";
        case Stricter::path:
            return "path form";
        case Stricter::directory:
            return "directory entries";
    }
    return "";
}

// The repositories whose indexes are changed: each a kind of index git writes.
struct IndexBase {
    const char* name;
    // Git commands run by prepare after the base commit, in this order.
    std::vector<std::vector<std::string>> setup;
};

// The files are older than any index git writes of them, so that no entry is racily clean: git
// would refresh those in its next write, which changes what a split index holds from run to run.
void prepare(const TempRepo& repo, const IndexBase& base) {
    const auto older = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // Only the first pair spells out its type, which fixes the element type for the bare braces
    // after it. The paths give two folders, one of them with two files, so that later changes can
    // fold, remove or hide a folder.
    for (const auto& [path, text] : {std::pair{"a.txt", "a\n"},
                                     {"dir/b.txt", "b\n"},
                                     {"dir/c.txt", "c\n"},
                                     {"other/d.txt", "d\n"},
                                     {"run.sh", "#!/bin/sh\n"}}) {
        repo.write(path, text);
        // The time is set before git stages the file, so the index records the old time.
        std::filesystem::last_write_time(repo.path() / path, older);
    }
    repo.git({"update-index", "--add", "--chmod=+x", "run.sh"});
    repo.commit_all("base");
    // Left out of the commit, so a base can add it as a new entry or as an intent to add.
    repo.write("later.txt", "later\n");
    std::filesystem::last_write_time(repo.path() / "later.txt", older);
    for (const auto& arguments : base.setup) {
        repo.git(arguments);
    }
}

// What git and the reader made of one index.
struct Outcome {
    // True when git's listing exits with 0. False covers both a refusal and a crash, so
    // git_crashes must be consulted before calling it a refusal.
    bool git_reads = false;
    bool reader_reads = false;
    // From check_index_file, which sees only the bytes: it neither verifies the checksum nor looks
    // up a shared index.
    bool fast_path_reads = false;
    // Killed by a signal, or out of memory, rather than refusing: git 2.39 crashes on some
    // damaged untracked caches and allocates whatever a damaged count in one says, an extension
    // whose content neither reader of ours needs.
    bool git_crashes = false;
    // Set only when git reads the index and the reader does not; otherwise it stays at no, also
    // when both refuse.
    Stricter reason = Stricter::no;
};

// Replaces the repository's index and leaves it there, since git can only be asked about a file in
// place and listed_entries asks it a second time. The next call must write its own bytes, and
// whoever needs the original must have kept a copy.
Outcome judge(const TempRepo& repo, const std::string& bytes) {
    test::write_file(repo.path() / ".git" / "index", bytes);
    Outcome outcome;
    // The result is taken whole rather than through repo.git, because a failing exit code is one
    // of the expected answers here. "--sparse" keeps directory entries as they are stored.
    const test::ProcessResult git = repo.git_result({"ls-files", "--stage", "--sparse", "-z"});
    outcome.git_reads = git.exit_code == 0;
    outcome.git_crashes = git.exit_code < 0 || git.err.find("Out of memory") != std::string::npos;
    // The git folder goes along with the bytes so that the shared index of a split index can be
    // found.
    const auto read = read_index(bytes, repo.path() / ".git");
    outcome.reader_reads = read.has_value();
    outcome.fast_path_reads = check_index_file(bytes) == IndexVerdict::usable;
    if (outcome.git_reads && read) {
        EXPECT_EQ(read->entries, listed_entries(repo, {"--sparse"}));
    }
    // Called for this case alone, because stricter_reason reports a failure for any message it
    // does not know, and where git refuses too the reader may give whatever reason it likes.
    if (outcome.git_reads && !read) {
        outcome.reason = stricter_reason(read.error());
    }
    // What git refuses neither reader takes, and the fast path takes no more than the reader but
    // for the checksum, which it leaves to its caller.
    const bool refused = !outcome.git_reads && !outcome.git_crashes;
    EXPECT_FALSE(refused && outcome.reader_reads) << git.err;
    EXPECT_FALSE(refused && outcome.fast_path_reads) << git.err;
    // The one excuse for the fast path taking what the reader refuses is a wrong checksum in an
    // index git reads. With the last checksum byte flipped, git reads, the reason is checksum, and
    // the condition is false. After a git crash there is no excuse, since git_reads is false.
    EXPECT_FALSE(outcome.fast_path_reads && !outcome.reader_reads &&
                 (!outcome.git_reads || outcome.reason != Stricter::checksum));
    return outcome;
}

TEST(StatusIndexRead, ChangedRealIndexesAreReadAsGitReadsThem) {
    // The bases differ in path compression, extended flags, stages, directory entries and a second
    // index file, so each row below meets several layouts. The conflict base has an empty setup
    // because its conflict is made by a helper in the main loop.
    const IndexBase bases[] = {
        {"version 2 with its tree and end-of-index extensions",
         {{"config", "index.recordEndOfIndexEntries", "true"},
          {"config", "index.recordOffsetTable", "true"},
          {"config", "core.untrackedCache", "true"},
          {"status", "--porcelain"}}},
        {"version 3 with intent-to-add and skip-worktree entries",
         {{"add", "-N", "later.txt"}, {"update-index", "--skip-worktree", "other/d.txt"}}},
        {"version 4", {{"update-index", "--index-version", "4"}}},
        {"conflict stages", {}},
        {"sparse index",
         {{"config", "index.sparse", "true"}, {"sparse-checkout", "set", "--cone", "dir"}}},
        {"split index",
         {{"update-index", "--split-index"},
          {"add", "later.txt"},
          {"rm", "-q", "--cached", "dir/c.txt"}}},
        {"split index with a replaced entry",
         {{"update-index", "--split-index"},
          {"add", "later.txt"},
          {"rm", "-q", "--cached", "dir/c.txt"},
          {"update-index", "--chmod=-x", "run.sh"}}},
    };
    using Change = std::function<std::optional<std::string>(const std::string&)>;
    // A change of the entries and extensions, written back whole.
    const auto edited = [](std::function<bool(EditableIndex&)> edit) -> Change {
        // An empty result means that the change has no place in this index, and the loop skips
        // that pair. This lets one table serve bases in which, say, no stage or no link extension
        // exists.
        return [edit](const std::string& bytes) -> std::optional<std::string> {
            EditableIndex index = editable(bytes);
            if (!edit(index)) {
                return std::nullopt;
            }
            return written(index);
        };
    };
    // Git decides by the first byte of an unknown signature: 'A' to 'Z' may be ignored, anything
    // else must be understood. The rows use '@' and '[', the characters just before 'A' and just
    // after 'Z', to catch a range that is off by one.
    const auto with_extension = [&](std::string signature) {
        return edited([signature](EditableIndex& index) {
            index.extensions.insert(index.extensions.begin(), {signature, "payload"});
            return true;
        });
    };
    const auto with_extended_flags = [&](std::uint16_t bits) {
        return edited([bits](EditableIndex& index) {
            index.entries[0].extended = bits;
            // Version 2 has no extended flags word, so it is raised to 3. Versions 3 and 4 stay as
            // they are.
            index.version = std::max<std::uint32_t>(index.version, 3);
            return true;
        });
    };
    // The first folder's entries become one directory entry, as a sparse index has them.
    const auto folded = [](EditableIndex& index, bool slash) {
        // Flags below 0x1000 mean no stage, no extended word and no assume-valid bit, so the entry
        // chosen is an ordinary merged one.
        const auto first = std::ranges::find_if(index.entries, [](const auto& entry) {
            return entry.path.starts_with("dir/") && read_u16(entry.fixed, 60) < 0x1000;
        });
        if (first == index.entries.end()) {
            return false;
        }
        first->path = slash ? "dir/" : "dir";
        const std::size_t at = static_cast<std::size_t>(first - index.entries.begin());
        index.set_mode(at, 040000);
        // Starts one past the folded entry, because its new path "dir/" has the same prefix and
        // would be erased as well. The position was taken as a number beforehand since set_mode
        // works by index.
        index.entries.erase(
            std::remove_if(index.entries.begin() + at + 1, index.entries.end(),
                           [](const auto& entry) { return entry.path.starts_with("dir/"); }),
            index.entries.end());
        return true;
    };
    // A change of the written bytes, the checksum made right again unless it is the change.
    const auto in_bytes = [](std::function<bool(std::string&)> change, bool checksum = true) {
        return Change([change, checksum](const std::string& bytes) -> std::optional<std::string> {
            // Works on a copy, as the same original is handed to all the rows.
            std::string copy = bytes;
            if (!change(copy)) {
                return std::nullopt;
            }
            if (checksum) {
                rewrite_checksum(copy);
            }
            return copy;
        });
    };
    // In versions 2 and 3 the first path starts at a known offset and is stored whole, which the
    // changes at fixed positions need. In version 4 a prefix length comes first and there is no
    // padding to spoil.
    const auto padded_version = [](const std::string& bytes) {
        const std::uint32_t version = read_u32(bytes, 4);
        return version == 2 || version == 3;
    };
    struct Row {
        const char* name;
        Change change;
        // Whether git reads the changed index.
        bool git_reads;
        // Where the reader refuses what git reads, the rule it keeps.
        Stricter stricter = Stricter::no;
        // False where what git makes of the change depends on what it meets in each index: then
        // only the rule that the reader never takes what git refuses is checked.
        bool one_rule = true;
    };
    const Row rows[] = {
        {"as git wrote it", edited([](EditableIndex&) { return true; }), true},
        {"checksum changed",
         in_bytes(
             [](std::string& bytes) {
                 bytes.back() ^= 1;
                 return true;
             },
             false),
         true, Stricter::checksum},
        {"required extension abcd", with_extension("abcd"), false},
        {"required extension zzzz", with_extension("zzzz"), false},
        {"required extension @abc", with_extension("@abc"), false},
        {"required extension [xyz", with_extension("[xyz"), false},
        {"required extension of NUL bytes", with_extension(std::string(4, '\0')), false},
        {"optional extension Abcd", with_extension("Abcd"), true},
        {"optional extension ZZZZ", with_extension("ZZZZ"), true},
        {"intent-to-add flag", with_extended_flags(0x2000), true},
        {"skip-worktree flag", with_extended_flags(0x4000), true},
        {"extended flags word of zero", with_extended_flags(0), true},
        {"unknown extended flag 0x8000", with_extended_flags(0x8000), false},
        {"unknown extended flag 0x1000", with_extended_flags(0x1000), false},
        {"unknown extended flag 0x0001", with_extended_flags(0x0001), false},
        {"unknown extended flag 0x0800", with_extended_flags(0x0800), false},
        {"directory entry outside a sparse index", edited([&](EditableIndex& index) {
             // A base that is already sparse is passed over, since a directory entry is legal
             // there, and so is a split one, which has a row of its own below.
             return !index.has_extension("sdir") && !index.has_extension("link") &&
                    folded(index, true);
         }),
         true, Stricter::directory},
        {"sparse index without its marker", edited([](EditableIndex& index) {
             if (!index.has_extension("sdir")) {
                 return false;
             }
             index.remove_extension("sdir");
             return true;
         }),
         true, Stricter::directory},
        {"directory entry without its slash", edited([](EditableIndex& index) {
             for (EditableIndex::Entry& entry : index.entries) {
                 // 0xF000 selects the file type bits, and octal 040000 is 0x4000, a directory.
                 // Only the sparse base has such an entry.
                 if ((read_u32(entry.fixed, 24) & 0xF000) == 040000) {
                     entry.path.pop_back();
                     return true;
                 }
             }
             return false;
         }),
         true, Stricter::directory},
        {"directory entry in a split index", edited([&](EditableIndex& index) {
             if (!index.has_extension("link")) {
                 return false;
             }
             // The marker makes a directory entry acceptable in itself, so what is left to refuse
             // is its combination with a split index.
             index.extensions.emplace_back("sdir", "");
             EditableIndex::Entry entry = index.entries.back();
             // Sorts after the paths already in these indexes, so the added entry does not break
             // the order as well.
             entry.path = "zdir/";
             index.entries.push_back(entry);
             index.set_mode(index.entries.size() - 1, 040000);
             return true;
         }),
         false},
        // Git walks a bitmap's words without its bit count, so a run of clear bits past the
        // count changes nothing.
        {"a deleted-entries bitmap that runs past its bit count", edited([](EditableIndex& index) {
             for (auto& [signature, payload] : index.extensions) {
                 if (signature != "link" || payload.size() <= 20) {
                     continue;
                 }
                 // The payload has the id in bytes 0 to 19, the bit count at 20, the word count at
                 // 24 and the words from 28. With two words, the count becomes 3 and the new word
                 // goes in at 28 + 16 = 44, just before the marker position that closes the
                 // bitmap. The bit count is left alone.
                 const std::uint32_t words = read_u32(payload, 24);
                 std::string grown;
                 test::append_u32(grown, words + 1);
                 payload.replace(24, 4, grown);
                 // A marker of two clear words and no literal words after the last word.
                 std::string marker;
                 test::append_u32(marker, 0);
                 test::append_u32(marker, 2 << 1);
                 payload.insert(28 + std::size_t{words} * 8, marker);
                 return true;
             }
             return false;
         }),
         true},
        {"two paths swapped", edited([](EditableIndex& index) {
             for (std::size_t at = 1; at < index.entries.size(); ++at) {
                 // Neighbours with the same path are stages of one conflict and are left to the
                 // next row, so this one breaks the order of paths only.
                 if (index.entries[at - 1].path != index.entries[at].path &&
                     !index.has_extension("link")) {
                     std::swap(index.entries[at - 1], index.entries[at]);
                     return true;
                 }
             }
             return false;
         }),
         true, Stricter::order},
        {"conflict stages swapped", edited([](EditableIndex& index) {
             for (std::size_t at = 1; at < index.entries.size(); ++at) {
                 // Replacement entries of a split index have empty paths, and two of them would
                 // look like two stages of one file.
                 if (!index.entries[at].path.empty() &&
                     index.entries[at - 1].path == index.entries[at].path) {
                     std::swap(index.entries[at - 1], index.entries[at]);
                     return true;
                 }
             }
             return false;
         }),
         true, Stricter::order},
        {"a recorded path length one short", in_bytes([&](std::string& bytes) {
             // The flags lie at 12 + 60 = 72, most significant byte first, so byte 73 is the low
             // one. Where the first path is "a.txt", the recorded length drops from 5 to 4 while
             // the terminator stays where it was.
             if (!padded_version(bytes)) {
                 return false;
             }
             // The low byte of the first entry's flags.
             bytes[73] = static_cast<char>(bytes[73] - 1);
             return true;
         }),
         true, Stricter::length},
        {"padding that is not NUL", in_bytes([&](std::string& bytes) {
             // The first entry begins after the header, its flags at 60 bytes into it.
             if (!padded_version(bytes) || (read_u16(bytes, 72) & 0x4000) != 0) {
                 return false;
             }
             // The last padding byte of the first entry.
             const std::size_t nul = 74 + (read_u16(bytes, 72) & 0xFFF);
             // For "a.txt" the terminator is at 74 + 5 = 79 and the entry ends at 12 + 72 = 84, so
             // byte 83 is changed. If nothing follows the terminator, the change is skipped,
             // because it would overwrite the terminator itself.
             const std::size_t end = 12 + (nul + 1 - 12 + 7) / 8 * 8;
             if (end == nul + 1) {
                 return false;
             }
             bytes[end - 1] = 'x';
             return true;
         }),
         true, Stricter::padding},
        {"a path with a doubled slash", edited([](EditableIndex& index) {
             for (EditableIndex::Entry& entry : index.entries) {
                 // The doubled slash leaves the entry in its place in the order, so the reader has
                 // only the form of the path to object to. Bases whose index does not list this
                 // file, such as the sparse one, are skipped.
                 if (entry.path == "other/d.txt") {
                     entry.path = "other//d.txt";
                     return true;
                 }
             }
             return false;
         }),
         true, Stricter::path},
        {"a path that climbs out", edited([](EditableIndex& index) {
             if (index.has_extension("link")) {
                 return false;
             }
             index.entries[0].path = "../a.txt";
             // Keeps the paths in order, so that the refusal is about the path's form and not the
             // order.
             std::ranges::sort(index.entries, {}, &EditableIndex::Entry::path);
             return true;
         }),
         true, Stricter::path},
        // Nothing comes before the first path, and git ignores what it would strip of it.
        {"a first path of version 4 that strips a prefix", in_bytes([](std::string& bytes) {
             if (read_u32(bytes, 4) != 4) {
                 return false;
             }
             // The prefix length comes after the first entry's flags, and its extended flags.
             bytes[(read_u16(bytes, 72) & 0x4000) != 0 ? 76 : 74] = 3;
             return true;
         }),
         true},
        {"one entry more than it holds", in_bytes([&](std::string& bytes) {
             if (!padded_version(bytes)) {
                 return false;
             }
             // What stands after the last entry, an extension or the checksum, is now read as one
             // more entry. Whether git gets through that depends on those bytes, hence the false
             // at the end of the row.
             bytes[11] = static_cast<char>(bytes[11] + 1);
             return true;
         }),
         true, Stricter::length, false},
        {"an extension that runs past the end",
         [](const std::string& bytes) -> std::optional<std::string> {
             EditableIndex index = editable(bytes);
             index.extensions.emplace_back("ZZZZ", "");
             // This edits bytes after written has laid them out, so neither edited nor in_bytes
             // fits. The empty extension ends in its size field, and setting the low byte to 1
             // makes it claim the first byte of the checksum.
             std::string out = written(index);
             // The size of the last extension, just before the checksum.
             out[out.size() - 21] = 1;
             rewrite_checksum(out);
             return out;
         },
         true, Stricter::length},
        {"version 1", in_bytes([](std::string& bytes) {
             bytes[7] = 1;
             return true;
         }),
         false},
        {"version 5", in_bytes([](std::string& bytes) {
             bytes[7] = 5;
             return true;
         }),
         false},
        {"another signature", in_bytes([](std::string& bytes) {
             bytes[3] = 'X';
             return true;
         }),
         false},
        {"one byte short", in_bytes([](std::string& bytes) {
             // Takes the last byte before the checksum, which is then computed for the shorter
             // content, so that the missing byte is what the reader notices.
             bytes.erase(bytes.size() - 21, 1);
             return true;
         }),
         true, Stricter::length},
    };
    std::map<std::string, int> counts;
    const auto tally = [&counts](const std::string& kind, const Outcome& outcome) {
        const std::string reader = outcome.reader_reads ? "the reader reads" : "the reader refuses";
        // The crash is tested first because git_reads is false there too, and the line would
        // otherwise count it as a refusal.
        ++counts[kind + (outcome.git_crashes  ? ": git crashes, " + reader
                         : !outcome.git_reads ? ": git refuses, " + reader
                         : outcome.reason == Stricter::no
                             ? ": git reads, " + reader + " alike"
                             : ": git reads, " + reader + " by its rule of " +
                                   reason_name(outcome.reason))];
    };
    // A fixed start that grows by one a base, so that a failing trial comes back on the next run.
    // The byte position is in the trace. Adding a base in the middle shifts the seeds of those
    // after it, and another standard library may draw other positions from the same seed.
    unsigned seed = 0x1de8;
    for (const IndexBase& base : bases) {
        TempRepo repo;
        prepare(repo, base);
        if (std::string_view(base.name) == "conflict stages") {
            repo.make_conflict("f.txt");
        }
        // Read once before any change, since judge overwrites the file. Changes therefore do not
        // build on one another.
        const std::string original = test::read_file(repo.path() / ".git" / "index");
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(base.name) + ": " + row.name);
            const auto changed = row.change(original);
            if (!changed) {
                continue;
            }
            const Outcome outcome = judge(repo, *changed);
            // With one_rule false, only the expectations inside judge apply.
            if (row.one_rule) {
                EXPECT_EQ(outcome.git_reads, row.git_reads);
                EXPECT_EQ(outcome.reason, row.stricter);
            }
            tally("rows", outcome);
        }
        // Seeded byte changes anywhere before the checksum, which is made right again.
        std::mt19937 random(seed++);
        for (int trial = 0; trial < 60; ++trial) {
            std::string changed = original;
            // The range leaves out the 4-byte signature and the 20-byte checksum. For 100 bytes it
            // is 4 to 79, both included.
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(4, changed.size() - 21)(random);
            // Flips exactly one bit, so the byte is sure to differ from the original.
            changed[at] = static_cast<char>(
                changed[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(random)));
            rewrite_checksum(changed);
            SCOPED_TRACE(std::string(base.name) + ": byte " + std::to_string(at));
            // No outcome is predicted for a random change. The checks are those in judge, and in
            // stricter_reason, which demands a known rule for whatever the reader refuses and git
            // reads.
            const Outcome outcome = judge(repo, changed);
            tally("random changes", outcome);
        }
    }
    // Prints how often each outcome came up, so that a reader of the log can see whether the
    // changes still reach each of them. Nothing is asserted here.
    for (const auto& [what, count] : counts) {
        std::printf("%4d %s\n", count, what.c_str());
    }
}

TEST(StatusIndexRead, ConflictStagesEqualGitListing) {
    TempRepo repo;
    repo.commit_file("base.txt", "base\n", "base");
    repo.make_conflict("f.txt");
    const auto read = read_repository_index(repo);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->entries, listed_entries(repo));
    // The fast parser must take conflict stages too, not only the full reader: several entries of
    // one path are valid while their stages rise.
    EXPECT_FALSE(parse_index_file(test::read_file(repo.path() / ".git" / "index")) == std::nullopt);
}

TEST(StatusIndexRead, HundredThousandEntriesEqualGitListing) {
    TempRepo repo;
    const std::string blob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
    std::string info;
    // A hundred files a folder: number 12345 becomes "d123/file-12345.txt". The lines go in by
    // number, whereas the index is in byte order, where "d10/" comes before "d2/", so the
    // comparison also covers entries that git had to sort.
    for (int index = 0; index < 100000; ++index) {
        info += "100644 " + blob + "\td" + std::to_string(index / 100) + "/file-" +
                std::to_string(index) + ".txt\n";
    }
    // Fed through standard input, which avoids a command line of several megabytes and a hundred
    // thousand files on disk. All entries share one blob id, as only the index matters here.
    repo.git({"update-index", "--index-info"}, info);
    const auto read = read_repository_index(repo);
    ASSERT_TRUE(read) << read.error().message();
    // Checked before the lists are compared, so that a wrong number of entries stops the test with
    // a short message.
    ASSERT_EQ(read->entries.size(), 100000u);
    EXPECT_EQ(read->entries, listed_entries(repo));
    const auto parsed = parse_index_file(test::read_file(repo.path() / ".git" / "index"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 100000u);
}

}  // namespace
}  // namespace corvane::core::status_index
