#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "git/error.h"
#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/records_from_core.h"

namespace corvane::core::interface {

// An optional text argument as the core borrows it; absent stays absent.
inline std::optional<std::string_view> borrowed(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return std::string_view(*text);
}

// A session operation's core result as the interface answers it: the value converted into its
// record, or the core's error as a GitError.
template <class Value>
auto answer(const Result<Value>& result) -> std::expected<decltype(from_core(*result)), GitError> {
    if (!result) {
        return std::unexpected(git_error_from(result.error()));
    }
    return from_core(*result);
}

inline std::expected<void, GitError> answer(const Result<void>& result) {
    if (!result) {
        return std::unexpected(git_error_from(result.error()));
    }
    return {};
}

}  // namespace corvane::core::interface
