#pragma once

namespace corvane::text {

// One key of the catalog with its English default (UTF-8).
struct TextKey {
    const char* key;
    const char8_t* english;
};

}  // namespace corvane::text
