/*
 * Derives a new input from a corpus entry by one to four rounds of random change, each either the
 * target's own structural mutation or one of the generic ones here, and then lets the target
 * finish the bytes. The functions after it are helpers for structural mutators: boundary values,
 * fixed-width integers at an offset, and splitting. Randomness here comes from the generator
 * passed in, so adding, dropping or reordering a draw changes which input a given generator state
 * leads to.
 */
#include "fuzz/mutation.h"

#include <algorithm>
#include <array>

namespace corvane::fuzz {
namespace {

// A bound of 0 gives 0 without drawing, which avoids a division by zero. A caller that indexes
// with the result must still make sure there is an element 0.
std::size_t below(Random& random, std::size_t bound) {
    return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound);
}

void flip_bits(std::string& bytes, Random& random) {
    if (bytes.empty()) {
        return;
    }
    // One to eight flips. The same bit may be hit twice, which undoes it.
    for (std::size_t count = 1 + below(random, 8); count > 0; --count) {
        bytes[below(random, bytes.size())] ^= static_cast<char>(1 << below(random, 8));
    }
}

void set_byte(std::string& bytes, Random& random) {
    static constexpr std::array<unsigned char, 16> chosen = {
        0x00, 0xFF, 0x7F, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, '\n', '\r', ' ', '\\', '"', '/', '.', '-'};
    if (!bytes.empty()) {
        bytes[below(random, bytes.size())] =
            static_cast<char>(chosen[below(random, chosen.size())]);
    }
}

void truncate(std::string& bytes, Random& random) {
    // One time in four the front is cut off, otherwise the tail. The + 1 lets the cut fall at
    // either end, so the input may stay whole or become empty.
    if (below(random, 4) == 0) {
        bytes.erase(0, below(random, bytes.size() + 1));
    } else {
        bytes.resize(below(random, bytes.size() + 1));
    }
}

void erase_slice(std::string& bytes, Random& random) {
    const std::size_t start = below(random, bytes.size() + 1);
    // The start may be the end of the input, where nothing is erased. The count can be one more
    // than the bytes left, and erase stops at the end.
    bytes.erase(start, 1 + below(random, std::min<std::size_t>(256, bytes.size() - start + 1)));
}

void insert_slice(std::string& bytes, std::string_view donor, Random& random) {
    // A start at the donor's end gives an empty slice, so an empty donor is allowed and inserts
    // nothing.
    const std::size_t start = below(random, donor.size() + 1);
    const std::size_t size = below(random, std::min<std::size_t>(512, donor.size() - start) + 1);
    bytes.insert(below(random, bytes.size() + 1), donor.substr(start, size));
}

void repeat_slice(std::string& bytes, Random& random) {
    if (bytes.empty()) {
        return;
    }
    const std::size_t start = below(random, bytes.size());
    const std::size_t size = 1 + below(random, std::min<std::size_t>(64, bytes.size() - start));
    const std::string slice = bytes.substr(start, size);
    // How many more copies fit below max_input_bytes. The inner min keeps an input that is already
    // longer from wrapping the subtraction, and size is at least 1.
    const std::size_t room = (max_input_bytes - std::min(max_input_bytes, bytes.size())) / size;
    // The power of two is drawn first, so small counts are common while up to 4096 copies remain
    // possible: an exponent of 3 gives 1 to 8 copies. With no room left the count is 0.
    const std::size_t times =
        std::min(room, 1 + below(random, std::size_t{1} << below(random, 13)));
    std::string repeated;
    repeated.reserve(times * size);
    for (std::size_t index = 0; index < times; ++index) {
        repeated += slice;
    }
    bytes.insert(start + size, repeated);
}

// A decimal number of the input set to 0, a boundary of a 32- or 64-bit count, one past its own
// value or one past the bytes that follow it.
void change_number(std::string& bytes, Random& random) {
    // Start and length of each unbroken run of digits: "a12b3" gives (1, 2) and (4, 1).
    std::vector<std::pair<std::size_t, std::size_t>> numbers;
    for (std::size_t index = 0; index < bytes.size();) {
        if (bytes[index] < '0' || bytes[index] > '9') {
            ++index;
            continue;
        }
        const std::size_t start = index;
        while (index < bytes.size() && bytes[index] >= '0' && bytes[index] <= '9') {
            ++index;
        }
        numbers.emplace_back(start, index - start);
    }
    if (numbers.empty()) {
        return;
    }
    const auto [start, size] = numbers[below(random, numbers.size())];
    const std::string digits = bytes.substr(start, size);
    std::uint64_t value = 0;
    // Eighteen digits always fit in 64 bits. For a longer number the values one above and one
    // below are those of its first 18 digits.
    for (const char digit : digits.substr(0, 18)) {
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    // In "5 hello" six bytes follow the number, so the choice built from this is 7, a length that
    // reaches one byte past the end.
    const std::uint64_t rest = bytes.size() - start - size;
    const std::array<std::string, 12> choices = {
        "0",
        "1",
        "4294967295",
        "4294967296",
        "18446744073709551615",
        "18446744073709551616",
        "9223372036854775808",
        "99999999999999999999999999",
        std::to_string(value + 1),
        std::to_string(value == 0 ? 0 : value - 1),
        std::to_string(rest + 1),
        "-" + digits,
    };
    bytes.replace(start, size, choices[below(random, choices.size())]);
}

void insert_separator(std::string& bytes, std::string_view separators, Random& random) {
    // The explicit length keeps the leading NUL, at which a plain literal would end. These five
    // also leave something to choose from when the target has no separators.
    std::string chosen(std::string_view("\0\n\r \t", 5));
    chosen += separators;
    for (std::size_t count = 1 + below(random, 4); count > 0; --count) {
        // begin() is taken anew for each insertion, since the previous one may have moved the
        // string's storage.
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(below(random, bytes.size() + 1)),
                     chosen[below(random, chosen.size())]);
    }
}

// Joins a front part of the input to a back part of the donor, each cut at random and possibly
// empty.
void splice(std::string& bytes, std::string_view donor, Random& random) {
    bytes.resize(below(random, bytes.size() + 1));
    bytes.append(donor.substr(below(random, donor.size() + 1)));
}

}  // namespace

std::string mutated_input(std::span<const std::string> corpus, const FuzzTarget& target,
                          Random& random) {
    // The corpus must not be empty, since index 0 is read even then. The seed is copied, so the
    // corpus itself stays unchanged.
    std::string bytes = corpus[below(random, corpus.size())];
    for (std::size_t round = 1 + below(random, 4); round > 0; --round) {
        if (target.mutate_structure != nullptr && below(random, 2) == 0) {
            target.mutate_structure(bytes, random);
            continue;
        }
        const std::string& donor = corpus[below(random, corpus.size())];
        switch (below(random, 10)) {
            case 0:
                flip_bits(bytes, random);
                break;
            case 1:
                set_byte(bytes, random);
                break;
            case 2:
                truncate(bytes, random);
                break;
            case 3:
                erase_slice(bytes, random);
                break;
            case 4:
                // Half the time the slice comes from the input itself, which repeats a part of it
                // at another place.
                insert_slice(bytes, below(random, 2) == 0 ? std::string_view(bytes) : donor,
                             random);
                break;
            case 5:
                repeat_slice(bytes, random);
                break;
            // Numbers get two of the ten choices, twice the share of the other changes.
            case 6:
            case 7:
                change_number(bytes, random);
                break;
            case 8:
                insert_separator(bytes, target.separators, random);
                break;
            default:
                splice(bytes, donor, random);
                break;
        }
        // Inserting, splicing and a longer number can push the input past the limit, while
        // repeat_slice already keeps to it.
        if (bytes.size() > max_input_bytes) {
            bytes.resize(max_input_bytes);
        }
    }
    // Runs once after the last round, so a value computed over the whole input, such as a
    // checksum, covers its final bytes.
    if (target.finish != nullptr) {
        target.finish(bytes, random);
    }
    return bytes;
}

// With an end of 10 and a largest of 255 this gives 0, 1, 255, 10, 11 or a random value up to 255.
std::uint64_t boundary_value(Random& random, std::uint64_t end, std::uint64_t largest) {
    switch (below(random, 6)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return largest;
        case 3:
            return std::min(end, largest);
        case 4:
            return std::min(end + 1, largest);
        default:
            // The mask reaches every value up to largest only if largest has all its low bits set,
            // as 0xFF and 0xFFFFFFFF do.
            return random() & largest;
    }
}

void write_big_endian(std::string& bytes, std::size_t offset, std::size_t size,
                      std::uint64_t value) {
    // A field that does not fit is left alone entirely, so mutators may pass offsets beyond the
    // input. Comparing in two steps avoids offset + size, which could overflow.
    if (offset > bytes.size() || bytes.size() - offset < size) {
        return;
    }
    // Fills from the last byte backwards and drops the bits that do not fit: 0x12345 in two bytes
    // is stored as 23 45.
    for (std::size_t index = size; index-- > 0;) {
        bytes[offset + index] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

void write_little_endian(std::string& bytes, std::size_t offset, std::size_t size,
                         std::uint64_t value) {
    if (offset > bytes.size() || bytes.size() - offset < size) {
        return;
    }
    // Lowest byte first: 0x0102 in four bytes is stored as 02 01 00 00.
    for (std::size_t index = 0; index < size; ++index) {
        bytes[offset + index] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

std::uint64_t read_little_endian(std::string_view bytes, std::size_t offset, std::size_t size) {
    std::uint64_t value = 0;
    // A field that does not fit reads as 0, which a caller cannot tell from a stored zero.
    if (offset > bytes.size() || bytes.size() - offset < size) {
        return 0;
    }
    for (std::size_t index = size; index-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + index]);
    }
    return value;
}

// The pieces are views into the caller's bytes and are valid only while those stay unchanged.
// Split at 'x', "axxbx" gives "a", "" and "b": an empty piece between separators is kept, but a
// separator at the end adds none. Empty input gives no pieces.
std::vector<std::string_view> split_at(std::string_view bytes, char separator) {
    std::vector<std::string_view> pieces;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find(separator), bytes.size());
        pieces.push_back(bytes.substr(0, end));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return pieces;
}

}  // namespace corvane::fuzz
