/*
 * Random content is framed as a git blob, hashed both in random pieces and in one call, and
 * compared with the id that git hash-object prints.
 */
#include "base/sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::sha1 {
namespace {

std::string hex(const Digest& digest) {
    std::string text;
    for (const std::uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// Pieces of every size around the block length must give git's own object id.
TEST(Sha1Hasher, PiecesGiveGitsObjectId) {
    test::TempDir dir("corvane-sha1");
    std::mt19937 random(7);
    // The header counts towards the length: content of 56 bytes follows the 8 bytes of "blob 56"
    // and its NUL, which fills exactly one 64-byte block.
    for (const std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 128u, 1000u, 70000u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::string content(size, '\0');
        for (char& byte : content) {
            byte = static_cast<char>(random());
        }
        const std::string object = "blob " + std::to_string(size) + std::string(1, '\0') + content;
        Hasher hasher;
        for (std::size_t offset = 0; offset < object.size();) {
            // Pieces of 0 to 129 bytes include empty updates and ones that span two whole blocks.
            const std::size_t piece = std::min<std::size_t>(random() % 130, object.size() - offset);
            hasher.update(std::string_view(object).substr(offset, piece));
            offset += piece;
        }
        const std::string expected =
            test::git(dir.path(), {"hash-object", "--no-filters", "--stdin"}, content);
        // Git ends its output with a newline, which the digest text lacks.
        EXPECT_EQ(hex(hasher.finish()) + "\n", expected);
        EXPECT_EQ(hex(digest(object)) + "\n", expected);
    }
}

}  // namespace
}  // namespace corvane::core::sha1
