#pragma once

#include <gtest/gtest.h>

#include "bindings/app_generated.h"

namespace corvane::bindings {

// The GitError a binding call throws; a call that succeeds fails the test.
template <class Call>
GitError failure_of(Call&& call) {
    try {
        call();
    } catch (const GitError& error) {
        return error;
    }
    ADD_FAILURE() << "the call succeeded";
    return GitError{};
}

}  // namespace corvane::bindings
