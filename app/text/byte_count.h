#pragma once

#include <QString>

#include <cstdint>

namespace corvane::text {

// A file size for people, in the interface language's words and the system's way of writing
// numbers: decimal units (1 KB = 1000 bytes) with no fraction digits up to KB, one for MB and two
// from GB on, trailing zeros dropped; "0 bytes" for nothing, "1 byte" and "N bytes" below a
// kilobyte. A size past the largest signed 64-bit number counts as that number.
QString byteCountText(std::uint64_t bytes);

}  // namespace corvane::text
