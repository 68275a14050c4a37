/*
 * Keeps the parts a refresh may reload as bits of one integer, so scopes gathered from several
 * changes merge with `|` without counting a part twice.
 */
#pragma once

#include <cstdint>

namespace corvane::monitor {

// What a refresh reloads besides the status and the operation in progress, which every refresh
// reads.
struct RepositoryRefreshScope {
    std::int64_t rawValue = 0;

    static constexpr RepositoryRefreshScope none() { return {0}; }
    static constexpr RepositoryRefreshScope workingTree() { return {1}; }
    static constexpr RepositoryRefreshScope references() { return {2}; }
    static constexpr RepositoryRefreshScope history() { return {4}; }
    static constexpr RepositoryRefreshScope stashes() { return {8}; }
    // 1 + 2 + 4 + 8 = 15: a new part needs the next free bit and a new sum here.
    static constexpr RepositoryRefreshScope all() { return {15}; }

    constexpr bool isEmpty() const { return rawValue == 0; }
    // Needs every bit of `other`: 3 contains 1 but not 5. The empty scope is contained in none,
    // not even itself.
    constexpr bool contains(RepositoryRefreshScope other) const {
        return (rawValue & other.rawValue) == other.rawValue && !other.isEmpty();
    }
    constexpr RepositoryRefreshScope operator|(RepositoryRefreshScope other) const {
        return {rawValue | other.rawValue};
    }
    constexpr RepositoryRefreshScope& operator|=(RepositoryRefreshScope other) {
        rawValue |= other.rawValue;
        return *this;
    }
    constexpr bool operator==(const RepositoryRefreshScope&) const = default;
};

}  // namespace corvane::monitor
