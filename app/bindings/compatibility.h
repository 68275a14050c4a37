#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::bindings {

// One checksum function of the core and the value the application was built with.
struct ExpectedChecksum {
    std::uint16_t (*function)(void);
    std::uint16_t expected;
};

// Built from the interface description together with the application's converters.
extern const std::uint32_t expectedContractVersion;
extern const ExpectedChecksum expectedChecksums[];
extern const std::size_t expectedChecksumCount;

// Hands the core the application's callback tables (generated with the converters).
void registerCallbackTables();

// 0 when the core matches, 1 for another contract version, 2 for a differing checksum.
std::uint8_t checkInterfaceCompatibility();

}  // namespace corvane::bindings
