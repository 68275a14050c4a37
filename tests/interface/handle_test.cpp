/*
 * Follows the reference count behind a session handle, from the constructor through clones and
 * method calls to the last release. The sessions are opened on a shared large history, so that a
 * release can be observed while git log is still running. Sanitizer builds also check that a
 * handle which was released or never issued stops the program.
 */
#include "interface/handles.h"

#include <gtest/gtest.h>

#include "git/command.h"
#include "interface/core_generated.h"
#include "interface/objects.h"
#include "support/eventually.h"
#include "support/large_history.h"

namespace corvane::core::interface {
namespace {

CoreCallStatus empty_call_status() {
    return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}};
}

CoreBuffer bytes_buffer(std::string_view text) {
    CoreCallStatus status = empty_call_status();
    return corvane_ffi_core_buffer_from_bytes(
        BorrowedBytes{static_cast<std::int32_t>(text.size()),
                      reinterpret_cast<const std::uint8_t*>(text.data())},
        &status);
}

// Returns a handle with one reference, which the caller must free. The path goes over as bare
// bytes without a length in front, while the executable is an optional whose single 0 byte means
// absent.
std::uint64_t open_session_handle(const std::filesystem::path& path) {
    CoreCallStatus status = empty_call_status();
    const std::uint8_t absent = 0;
    CoreBuffer git_executable =
        corvane_ffi_core_buffer_from_bytes(BorrowedBytes{1, &absent}, &status);
    std::uint64_t handle = corvane_ffi_fn_constructor_repositorysession_open(
        bytes_buffer(path.string()), git_executable, &status);
    EXPECT_EQ(status.code, 0);
    return handle;
}

// Adds no reference, so the result is valid only while the handle still has one. The cast is
// unchecked and relies on the handle being a session.
RepositorySession& session_of(std::uint64_t handle) {
    return static_cast<RepositorySession&>(object_of(handle, "RepositorySession"));
}

// The count goes from 1 to 2 with the clone and back to 1 with the first free, so the object is
// still there for the method call.
TEST(Handles, CloneReturnsTheSameHandleAndNeedsASecondRelease) {
    std::uint64_t handle = open_session_handle(test::large_history().path);
    CoreCallStatus status = empty_call_status();
    EXPECT_EQ(corvane_ffi_fn_clone_repositorysession(handle, &status), handle);
    EXPECT_EQ(session_of(handle).strong_count(), 2u);
    corvane_ffi_fn_free_repositorysession(handle, &status);
    EXPECT_EQ(session_of(handle).strong_count(), 1u);
    // A method call takes over the reference it is given.
    corvane_ffi_fn_clone_repositorysession(handle, &status);
    corvane_ffi_fn_method_repositorysession_command_log_revision(handle, &status);
    EXPECT_EQ(session_of(handle).strong_count(), 1u);
    corvane_ffi_fn_free_repositorysession(handle, &status);
    EXPECT_EQ(status.code, 0);
}

TEST(Handles, TheLastReleaseStopsARunningGitLog) {
    std::uint64_t handle = open_session_handle(test::large_history().path);
    // One page of a long history leaves git log running, blocked on its full pipe.
    auto page = session_of(handle).repository().history_page(1, true);
    ASSERT_TRUE(page) << page.error();
    // At least one, not exactly one, because a background commit-graph write may be counted too.
    EXPECT_GE(command::active_git_process_count(), 1u);
    CoreCallStatus status = empty_call_status();
    corvane_ffi_fn_free_repositorysession(handle, &status);
    EXPECT_EQ(status.code, 0);
    // git log cannot end on its own while nobody reads it; a commit-graph write the listing
    // may have started in the background ends by itself.
    EXPECT_TRUE(test::eventually([] { return command::active_git_process_count() == 0; }));
}

#if defined(__SANITIZE_ADDRESS__)
TEST(HandlesDeathTest, SanitizerBuildsStopOnAReleasedHandle) {
    // The threadsafe style starts the test binary afresh for the child, so it does not depend on
    // threads that are already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::uint64_t handle = open_session_handle(test::large_history().path);
            CoreCallStatus status = empty_call_status();
            corvane_ffi_fn_free_repositorysession(handle, &status);
            corvane_ffi_fn_free_repositorysession(handle, &status);
        },
        "unknown or released handle");
    // 12345 was never handed out, so a made-up handle is covered as well as a released one.
    EXPECT_DEATH(
        {
            CoreCallStatus status = empty_call_status();
            corvane_ffi_fn_clone_repositorybootstrapper(12345, &status);
        },
        "unknown or released handle");
}
#endif

}  // namespace
}  // namespace corvane::core::interface
