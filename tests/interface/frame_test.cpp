/*
 * Calls the core's C functions directly and checks what they leave in a CoreCallStatus: 0 for
 * success, 1 with an encoded GitError, 2 with a plain text message. The frame and the Boolean
 * lifting are tested on their own first, then a fixture drives a real RepositoryBootstrapper
 * through its handle, and a table of rows covers the buffer rules. A method call uses up the
 * handle reference it receives, so the tests pass a fresh clone each time and check the count
 * afterwards. Error buffers belong to the test, which has to free them.
 */
#include "interface/frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "interface/core_generated.h"
#include "interface/objects.h"

namespace corvane::core::interface {
namespace {

CoreCallStatus empty_status() {
    return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}};
}

// The message of a status-2 call; frees its buffer.
std::string take_message(CoreCallStatus& status) {
    // Copied out by length before the buffer is freed. Afterwards status.error_buf still holds the
    // old pointer, so a status may go through here only once.
    std::string message(reinterpret_cast<const char*>(status.error_buf.data),
                        static_cast<std::size_t>(status.error_buf.len));
    // A separate status keeps the outcome of the free apart from the code under test.
    CoreCallStatus release = empty_status();
    corvane_ffi_core_buffer_free(status.error_buf, &release);
    EXPECT_EQ(release.code, 0);
    return message;
}

CoreBuffer buffer_of(const std::vector<std::uint8_t>& bytes) {
    CoreCallStatus status = empty_status();
    CoreBuffer buffer = corvane_ffi_core_buffer_from_bytes(
        BorrowedBytes{static_cast<std::int32_t>(bytes.size()), bytes.data()}, &status);
    EXPECT_EQ(status.code, 0);
    return buffer;
}

// A single 0 byte encodes an optional without a value.
CoreBuffer absent_optional() {
    return buffer_of({0});
}

// Encodes valid options with the real writer, then overwrites the final byte. recurse_submodules
// is written last, so that byte is its Boolean: 0 keeps the record valid, 2 makes it wrong in that
// one place only.
std::vector<std::uint8_t> clone_options_bytes(std::uint8_t recurse_byte) {
    Writer writer;
    write_TypeCloneOptions(writer, CloneOptions{.source_url = "/nowhere",
                                                .destination_path = "/nowhere-else",
                                                .branch = std::nullopt,
                                                .depth = std::nullopt,
                                                .recurse_submodules = false});
    CoreBuffer buffer = writer.finish();
    std::vector<std::uint8_t> bytes(buffer.data, buffer.data + buffer.len);
    CoreCallStatus status = empty_status();
    corvane_ffi_core_buffer_free(buffer, &status);
    bytes.back() = recurse_byte;
    return bytes;
}

// A thrown int is no std::exception and carries no what(), so the frame falls back to a fixed
// text. The caller still gets a value, 0 for an int.
TEST(CallFrame, FailureWithoutATextIsAnUnknownPanic) {
    CoreCallStatus status = empty_status();
    int result = run_frame<int>(&status, []() -> int { throw 42; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(take_message(status), "Unknown panic!");
}

TEST(CallFrame, FailureWithATextReportsIt) {
    CoreCallStatus status = empty_status();
    CoreBuffer result =
        run_frame<CoreBuffer>(&status, []() -> CoreBuffer { throw std::runtime_error("broke"); });
    EXPECT_EQ(result.data, nullptr);
    EXPECT_EQ(result.len, 0u);
    EXPECT_EQ(result.capacity, 0u);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(take_message(status), "broke");
}

TEST(CallFrame, SuccessLeavesTheStatusAlone) {
    CoreCallStatus status = empty_status();
    EXPECT_EQ(run_frame<int>(&status, [] { return 7; }), 7);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.error_buf.data, nullptr);
}

// FAIL catches the case where 2 is quietly taken as true. The message names the argument first and
// gives the cause on its second line.
TEST(CallFrame, BooleanArgumentByteTwoNamesTheArgument) {
    try {
        lift_bool_argument("staged", 2);
        FAIL() << "the byte was accepted";
    } catch (const InterfaceFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Failed to convert arg 'staged':\nunexpected byte for Boolean");
    }
}

// Holds one reference to a bootstrapper, in m_handle, and one clone operation that was begun but
// not run. TearDown gives back that one reference, so a test must leave the count at 1.
class BootstrapperFrame : public testing::Test {
  protected:
    void SetUp() override {
        CoreCallStatus status = empty_status();
        m_handle =
            corvane_ffi_fn_constructor_repositorybootstrapper_new(absent_optional(), &status);
        ASSERT_EQ(status.code, 0);
        // begin_clone uses up the extra reference from clone(); passing m_handle itself would
        // leave the fixture without one.
        m_operation = corvane_ffi_fn_method_repositorybootstrapper_begin_clone(clone(), &status);
        ASSERT_EQ(status.code, 0);
    }
    void TearDown() override {
        CoreCallStatus status = empty_status();
        corvane_ffi_fn_free_repositorybootstrapper(m_handle, &status);
    }

    // Adds a reference for the next method call to consume. The handle value stays the same; only
    // the count goes from 1 to 2 until the call releases it.
    std::uint64_t clone() {
        CoreCallStatus status = empty_status();
        return corvane_ffi_fn_clone_repositorybootstrapper(m_handle, &status);
    }
    std::uint64_t strong_count() {
        return object_of(m_handle, "RepositoryBootstrapper").strong_count();
    }
    // Whether the clone is still waiting for clone_repository: it never ran.
    bool clone_untouched() {
        auto progress =
            static_cast<RepositoryBootstrapper&>(object_of(m_handle, "RepositoryBootstrapper"))
                .bootstrapper()
                .clone_progress(m_operation);
        // Missing progress also gives false, so an operation that is gone does not count as
        // untouched.
        return progress && progress->status == sync::SyncOperationStatus::running &&
               progress->command.empty();
    }

    std::uint64_t m_handle = 0;
    std::uint64_t m_operation = 0;
};

// The options are lifted before the operation starts, so a bad byte must leave the clone pending.
// The count of 1 shows that the receiver's reference is released on this path too.
TEST_F(BootstrapperFrame, BooleanByteTwoInARecordRefusesTheCallBeforeItRuns) {
    CoreCallStatus status = empty_status();
    CoreBuffer result = corvane_ffi_fn_method_repositorybootstrapper_clone_repository(
        clone(), m_operation, buffer_of(clone_options_bytes(2)), &status);
    EXPECT_EQ(result.data, nullptr);
    ASSERT_EQ(status.code, 2);
    EXPECT_EQ(take_message(status),
              "Failed to convert arg 'options':\nunexpected byte for Boolean");
    EXPECT_TRUE(clone_untouched());
    EXPECT_EQ(strong_count(), 1u);
}

// The record itself is valid, with 0 as its last byte, so only the appended byte can cause the
// refusal, and the count in the message is 1.
TEST_F(BootstrapperFrame, OneByteTooManyIsJunk) {
    std::vector<std::uint8_t> bytes = clone_options_bytes(0);
    bytes.push_back(0);
    CoreCallStatus status = empty_status();
    corvane_ffi_fn_method_repositorybootstrapper_clone_repository(clone(), m_operation,
                                                                  buffer_of(bytes), &status);
    ASSERT_EQ(status.code, 2);
    EXPECT_EQ(
        take_message(status),
        "Failed to convert arg 'options':\njunk data left in buffer after lifting (count: 1)");
    EXPECT_TRUE(clone_untouched());
}

// Capacity 8 with length 10 has to be refused before the data is touched: it points at a single
// byte on the stack, which can be neither read ten times over nor freed.
TEST_F(BootstrapperFrame, ABufferThatBreaksTheRulesIsRefusedAndTheReceiverReleased) {
    CoreCallStatus status = empty_status();
    std::uint8_t byte = 0;
    corvane_ffi_fn_method_repositorybootstrapper_clone_repository(
        clone(), m_operation, CoreBuffer{8, 10, &byte}, &status);
    ASSERT_EQ(status.code, 2);
    EXPECT_EQ(take_message(status), "the buffer's length exceeds its capacity");
    EXPECT_EQ(strong_count(), 1u);
}

// SetUp has already begun a clone, so a second begin_clone fails with an error the interface
// declares. The returned 0 is only a filler; the status tells the caller that it failed.
TEST_F(BootstrapperFrame, DeclaredErrorIsStatusOneWithTheEncodedGitError) {
    CoreCallStatus status = empty_status();
    std::uint64_t second =
        corvane_ffi_fn_method_repositorybootstrapper_begin_clone(clone(), &status);
    EXPECT_EQ(second, 0u);
    ASSERT_EQ(status.code, 1);
    // With status 1 the buffer holds an encoded record instead of text, so take_message does not
    // fit here. The buffer is freed only after the record has been read from it.
    Reader reader(status.error_buf.data, static_cast<std::size_t>(status.error_buf.len));
    GitError error = read_TypeGitError(reader);
    EXPECT_EQ(error.code, GitErrorCode::SyncAlreadyRunning);
    EXPECT_EQ(error.message, "Another sync operation is already running");
    CoreCallStatus release = empty_status();
    corvane_ffi_core_buffer_free(status.error_buf, &release);
    EXPECT_EQ(strong_count(), 1u);
}

TEST(BufferFunctions, RefuseWhatBreaksTheBufferRules) {
    struct Row {
        const char* name;
        CoreBuffer buffer;
        std::int8_t code;
    };
    std::uint8_t byte = 0;
    // The CoreBuffer values are capacity, length and data, in that order. A capacity and length of
    // 0 are accepted with or without a pointer, and the stack byte in the second row must not
    // reach the allocator.
    for (const Row& row : {Row{"AllZero", CoreBuffer{0, 0, nullptr}, 0},
                           Row{"EmptyWithUnusedData", CoreBuffer{0, 0, &byte}, 0},
                           Row{"NullDataWithCapacity", CoreBuffer{8, 0, nullptr}, 2},
                           Row{"NullDataWithLength", CoreBuffer{0, 5, nullptr}, 2},
                           Row{"LengthOverCapacity", CoreBuffer{8, 10, &byte}, 2}}) {
        SCOPED_TRACE(row.name);
        CoreCallStatus status = empty_status();
        corvane_ffi_core_buffer_free(row.buffer, &status);
        EXPECT_EQ(status.code, row.code);
        if (status.code == 2) {
            EXPECT_FALSE(take_message(status).empty());
        }
    }
    CoreCallStatus status = empty_status();
    CoreBuffer copied = corvane_ffi_core_buffer_from_bytes(BorrowedBytes{5, nullptr}, &status);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(copied.data, nullptr);
    // Called only to free the error text, so that the status can be reset and used again.
    take_message(status);
    status = empty_status();
    corvane_ffi_core_buffer_from_bytes(BorrowedBytes{-1, &byte}, &status);
    ASSERT_EQ(status.code, 2);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(take_message(status).rfind("bytes length negative or overflowed", 0), 0u);
}

}  // namespace
}  // namespace corvane::core::interface
