#pragma once

#include <expected>

#include "changes/conflict_document.h"
#include "git/error.h"
#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/records_from_core.h"

// The conflict editor's document and its enumerations, on their way to the application.
namespace corvane::core::interface {

ConflictDocument from_core(const conflict_document::ConflictDocument& document);
ConflictEditorAvailability from_core(conflict_document::ConflictEditorAvailability value);
ConflictLineEnding from_core(conflict_document::ConflictLineEnding value);

// A core value as its interface record, for `answer`.
inline constexpr auto converted = [](const auto& value) { return from_core(value); };

// The core's answer as the interface's: the value through `convert`, a failure as a GitError.
template <class Value, class Convert>
auto answer(const Result<Value>& result, Convert convert)
    -> std::expected<decltype(convert(*result)), GitError> {
    if (!result) {
        return std::unexpected(git_error_from(result.error()));
    }
    return convert(*result);
}

template <class Value>
std::expected<Value, GitError> answer(const Result<Value>& result) {
    return answer(result, [](const Value& value) { return value; });
}

inline std::expected<void, GitError> answer(const Result<void>& result) {
    if (!result) {
        return std::unexpected(git_error_from(result.error()));
    }
    return {};
}

}  // namespace corvane::core::interface
