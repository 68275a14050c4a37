#pragma once

#include <expected>

#include "git/error.h"
#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/records_from_core.h"

namespace corvane::core::interface {

// The interface record of a core read's result, or its failure as a GitError.
template <class Value>
auto converted(const Result<Value>& result)
    -> std::expected<decltype(from_core(*result)), GitError> {
    if (!result) {
        return std::unexpected(git_error_from(result.error()));
    }
    return from_core(*result);
}

// The same for a result that is no longer needed: records that can take over their texts do.
template <class Value>
auto converted(Result<Value>&& result)
    -> std::expected<decltype(from_core(std::move(*result))), GitError> {
    if (!result) {
        return std::unexpected(git_error_from(result.error()));
    }
    return from_core(std::move(*result));
}

}  // namespace corvane::core::interface
