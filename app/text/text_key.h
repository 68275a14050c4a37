#pragma once

#include <cstdint>
#include <span>

namespace corvane::text {

// One key of the catalog with its English default (UTF-8).
struct TextKey {
    const char* key;
    const char8_t* english;
};

// A key of the catalog by its place in the table; text/catalog_keys.h names them all.
enum class TextId : std::uint16_t;

const TextKey& textKey(TextId id);

// Every key of the catalog, in the table's order.
std::span<const TextKey> catalogEntries();

}  // namespace corvane::text
