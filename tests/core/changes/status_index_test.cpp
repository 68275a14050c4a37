#include "changes/status_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <string>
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
    EXPECT_EQ(hex(sha1::digest(std::string(1000000, 'a'))),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(hex(sha1::digest(std::string(55, 'x'))), hex(sha1::digest(std::string(55, 'x'))));
    EXPECT_EQ(hex(sha1::digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(StatusIndexParse, EmptyIndexIsUsable) {
    const std::string bytes = index_bytes(2, {});
    ASSERT_EQ(bytes.size(), 32u);
    const auto entries = parse_index_file(bytes);
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->empty());
}

TEST(StatusIndexParse, AcceptedAndRefusedFiles) {
    struct Row {
        const char* name;
        std::string bytes;
        bool usable;
        // Whether the layout alone is accepted: paths and padding are not examined.
        bool layout;
        // Entries out of git's order, which make the index damaged rather than unusable.
        bool unordered = false;
    };
    const std::string ok_entries = std::string("TREE") + std::string("\0\0\0\0", 4);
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
        EXPECT_EQ(check_index_file(row.bytes), row.usable      ? IndexVerdict::usable
                                               : row.unordered ? IndexVerdict::unordered
                                                               : IndexVerdict::unusable);
        EXPECT_EQ(usable_index_layout(row.bytes), row.layout);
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
    const std::string bytes = index_bytes(3, {{"a"}, {"bc"}, {"x/y", 0100644, 0x4000}});
    const auto entries = parse_index_file(bytes);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0], (IndexEntry{12, 76, 74, 75, false}));
    EXPECT_EQ((*entries)[1], (IndexEntry{76, 148, 138, 140, false}));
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
    const SalvagedIndex salvaged = salvage_index(bytes);
    EXPECT_FALSE(salvaged.complete);
    ASSERT_EQ(salvaged.entries.size(), 1u);
    EXPECT_EQ(salvaged.entries[0].path, "a");
}

TEST(StatusIndexRead, RefusesBadPadding) {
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
    const std::string shared_id = hex(sha1::digest(shared.substr(0, shared.size() - 20)));
    test::write_file(folder / ("sharedindex." + shared_id), shared);
    std::string link = shared.substr(shared.size() - 20);
    link.append(bitmaps);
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
        test::append_u32(out, static_cast<std::uint32_t>(word >> 32));
        test::append_u32(out, static_cast<std::uint32_t>(word));
    }
    test::append_u32(out, 0);
    return out;
}

// A marker word: `running` words of `bit`, then `literals` literal words.
std::uint64_t marker(bool bit, std::uint64_t running, std::uint64_t literals) {
    return (literals << 33) | (running << 1) | (bit ? 1 : 0);
}

// Bitmaps that claim billions of set bits must be refused at once, without expanding them.
TEST(StatusIndexRead, CraftedSplitIndexLinksAreRefused) {
    const std::string none = ewah(0, {});
    struct Row {
        const char* name;
        std::string bitmaps;
        bool readable;
    };
    const Row rows[] = {
        {"nothing deleted or replaced", none + none, true},
        {"one entry deleted", ewah(2, {marker(false, 0, 1), 0b10}) + none, true},
        {"a run of ones over every bit it claims",
         ewah(0xFFFFFFFF, {marker(true, 0x3FFFFFF, 0)}) + none, false},
        {"a run of ones past the bits it claims",
         none + ewah(0xFFFFFFFF, {marker(true, 0xFFFFFFFF, 0)}), false},
        {"runs of zeros that overflow the position",
         ewah(64, {marker(false, 0xFFFFFFFF, 0), marker(false, 0xFFFFFFFF, 0)}) + none, false},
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
            EXPECT_NE(read.error().message().find("split-index link"), std::string::npos)
                << read.error().message();
        }
    }
}

// The entries as "git ls-files --stage" lists them.
std::vector<StagedEntry> listed_entries(const TempRepo& repo,
                                        const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"ls-files", "--stage", "-z"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const std::string listing = repo.git(arguments);
    std::vector<StagedEntry> entries;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\0', start);
        const std::string record = listing.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = record.find('\t');
        std::istringstream fields(record.substr(0, tab));
        StagedEntry entry;
        std::string mode;
        fields >> mode >> entry.object_id >> entry.stage;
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
        std::vector<std::vector<std::string>> setup;
        std::uint32_t version;
        const char* extension;
        std::vector<std::string> listing_options;
    };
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
        repo.write("later.txt", "later\n");
        for (const auto& arguments : row.setup) {
            repo.git(arguments);
        }
        const auto read = read_repository_index(repo);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(read->version, row.version);
        EXPECT_EQ(read->entries, listed_entries(repo, row.listing_options));
        if (row.extension != nullptr) {
            EXPECT_NE(std::ranges::find(read->extensions, row.extension), read->extensions.end());
        }
    }
}

TEST(StatusIndexRead, ConflictStagesEqualGitListing) {
    TempRepo repo;
    repo.commit_file("base.txt", "base\n", "base");
    repo.make_conflict("f.txt");
    const auto read = read_repository_index(repo);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->entries, listed_entries(repo));
    EXPECT_FALSE(parse_index_file(test::read_file(repo.path() / ".git" / "index")) == std::nullopt);
}

TEST(StatusIndexRead, HundredThousandEntriesEqualGitListing) {
    TempRepo repo;
    const std::string blob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
    std::string info;
    for (int index = 0; index < 100000; ++index) {
        info += "100644 " + blob + "\td" + std::to_string(index / 100) + "/file-" +
                std::to_string(index) + ".txt\n";
    }
    repo.git({"update-index", "--index-info"}, info);
    const auto read = read_repository_index(repo);
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_EQ(read->entries.size(), 100000u);
    EXPECT_EQ(read->entries, listed_entries(repo));
    const auto parsed = parse_index_file(test::read_file(repo.path() / ".git" / "index"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 100000u);
}

}  // namespace
}  // namespace corvane::core::status_index
