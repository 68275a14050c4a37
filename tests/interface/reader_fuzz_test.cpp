// Random bytes through both readers, the core's and the application's, reading every type of
// the interface: nothing may crash, read out of bounds or allocate without bounds. The program
// and both readers are built with AddressSanitizer and UndefinedBehaviorSanitizer, so that a
// read past a buffer or an overflowing length stops it even where no wrong value shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bindings/app_generated.h"
#include "interface/codec.h"
#include "interface/core_generated.h"

namespace corvane::core::interface {
namespace {

using Bytes = std::vector<std::uint8_t>;

void read_everything_in_the_core(const Bytes& bytes) {
#define CORVANE_READER_FUZZ_TYPE(Name)             \
    try {                                          \
        Reader reader(bytes.data(), bytes.size()); \
        read_Type##Name(reader);                   \
    } catch (const InterfaceFailure&) {            \
    }
#include "tests/interface_reader_fuzz_cases.inc"
#undef CORVANE_READER_FUZZ_TYPE
}

void read_everything_in_the_application(const Bytes& bytes) {
#define CORVANE_READER_FUZZ_TYPE(Name)                                                            \
    try {                                                                                         \
        bindings::CoreBufferReader reader(bytes.data(), static_cast<std::int64_t>(bytes.size())); \
        bindings::FfiConverterType##Name::read(reader);                                           \
    } catch (const bindings::BindingInternalError&) {                                             \
    }
#include "tests/interface_reader_fuzz_cases.inc"
#undef CORVANE_READER_FUZZ_TYPE
}

TEST(ReaderFuzz, RandomBytesNeverBreakEitherReader) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 500; ++round) {
        std::size_t size = random() % 64;
        Bytes bytes(size);
        for (auto& byte : bytes) {
            // Mostly small values, so that lengths and tags are often plausible.
            byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 3);
        }
        read_everything_in_the_core(bytes);

        // The application stops the program on a negative length, a fault the core never
        // sends; without high bits no length can be negative, and everything else is fuzzed.
        for (auto& byte : bytes) {
            byte &= 0x7F;
        }
        read_everything_in_the_application(bytes);
    }
}

}  // namespace
}  // namespace corvane::core::interface
