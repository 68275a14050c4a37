/*
 * Pins the byte layout and the error mapping that the bindings share with the core. Converters
 * lift values out of core buffers and lower them back, with integers, lengths and enum cases as
 * four bytes, highest first. checkCallStatus turns a call's status code into an exception: 1 is a
 * declared error read from the buffer, 2 an internal failure with a text, 3 a cancellation, and
 * the other codes tried here are refused. The last tests cover the handles given out for callback
 * objects and a session without a handle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/call.h"
#include "bindings/callback_handle_map.h"

namespace corvane::bindings {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A buffer the core owns, holding the bytes, as a result of a call would.
CoreBuffer core_buffer(const Bytes& bytes) {
    return coreBufferFromBytes(bytes.data(), bytes.size());
}

// Returns the kind of the binding error that the callable throws. An exception of another type
// passes through and fails the test.
template <class Lift>
BindingInternalError::Kind lift_failure_of(Lift&& lift) {
    try {
        lift();
    } catch (const BindingInternalError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the lift succeeded";
    // Reached only after a failure was recorded, so a caller that expects corePanic still fails.
    return BindingInternalError::corePanic;
}

TEST(ApplicationReader, RecordFromNoBytesOverflows) {
    EXPECT_EQ(lift_failure_of([] { FfiConverterTypeDiffOptions::lift(core_buffer({})); }),
              BindingInternalError::bufferOverflow);
}

TEST(ApplicationReader, AnyNonZeroBooleanByteIsTrue) {
    // The first four bytes give contextLines, 0x00000003 = 3, and the fifth is the boolean.
    // Reading accepts 2 as true, while writing true produces 1, as the next test shows.
    DiffOptions options = FfiConverterTypeDiffOptions::lift(core_buffer({0, 0, 0, 3, 2}));
    EXPECT_EQ(options.contextLines, 3u);
    EXPECT_TRUE(options.ignoreWhitespace);
}

TEST(ApplicationReader, LowersTheDiffOptionsOfTheExample) {
    Bytes bytes;
    FfiConverterTypeDiffOptions::write(DiffOptions{.contextLines = 3, .ignoreWhitespace = true},
                                       bytes);
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 3, 1}));
}

TEST(ApplicationReader, OneByteTooManyIsIncompleteData) {
    // Tag 0 means absent and takes one byte, so the second byte is left over. A lift must use up
    // its whole buffer.
    EXPECT_EQ(lift_failure_of([] {
                  FfiConverterOptionTypeOperationState::lift(core_buffer({0, 0}));
              }),
              BindingInternalError::incompleteData);
    EXPECT_EQ(FfiConverterOptionTypeOperationState::lift(core_buffer({0})), std::nullopt);
}

TEST(ApplicationReader, RefusesBadTagsAndCases) {
    // An optional's tag is 0 for absent or 1 for present; 2 is neither.
    EXPECT_EQ(lift_failure_of([] { FfiConverterOptionString::lift(core_buffer({2})); }),
              BindingInternalError::unexpectedOptionalTag);
    // Enum cases count from 1 on the wire, so 2 is annotated, while 3 lies past the last case and
    // 0 before the first. Reordering the cases would change their numbers.
    EXPECT_EQ(FfiConverterTypeTagKind::lift(core_buffer({0, 0, 0, 2})), TagKind::annotated);
    EXPECT_EQ(lift_failure_of([] {
                  FfiConverterTypeTagKind::lift(core_buffer({0, 0, 0, 3}));
              }),
              BindingInternalError::unexpectedEnumCase);
    EXPECT_EQ(lift_failure_of([] {
                  FfiConverterTypeTagKind::lift(core_buffer({0, 0, 0, 0}));
              }),
              BindingInternalError::unexpectedEnumCase);
}

TEST(ApplicationReader, ReplacesInvalidUtf8) {
    // Tag 1, then length 2, then two bytes that cannot start a character: each becomes its own
    // U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(FfiConverterOptionString::lift(core_buffer({1, 0, 0, 0, 2, 0xFF, 0xFE})),
              "\xEF\xBF\xBD\xEF\xBF\xBD");
    // E2 82 is the start of a three-byte character cut short, and the pair becomes one U+FFFD
    // rather than two.
    EXPECT_EQ(decodeUtf8(reinterpret_cast<const std::uint8_t*>("a\xE2\x82"), 3), "a\xEF\xBF\xBD");
}

TEST(ApplicationReader, EmptyValues) {
    // Four zero bytes are a complete value: a length or count of zero with nothing after it.
    EXPECT_TRUE(FfiConverterData::lift(core_buffer({0, 0, 0, 0})).empty());
    EXPECT_TRUE(FfiConverterSequenceString::lift(core_buffer({0, 0, 0, 0})).empty());
    EXPECT_EQ(textFromBuffer(CoreBuffer{0, 0, nullptr}), "");
    // An absent value still lowers to one byte, its tag. The buffer belongs to the caller, who has
    // to release it.
    CoreBuffer absent = FfiConverterOptionString::lower(std::nullopt);
    ASSERT_EQ(absent.len, 1u);
    EXPECT_EQ(absent.data[0], 0);
    releaseCoreBuffer(absent);
}

TEST(ApplicationReaderDeathTest, NegativeCountStops) {
    // The threadsafe style runs the test binary anew for the dying child instead of continuing
    // from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Counts are signed, so four 0xFF bytes read as -1. That ends the process instead of throwing,
    // and the pattern is matched against its error output.
    EXPECT_DEATH(FfiConverterSequenceString::lift(core_buffer({0xFF, 0xFF, 0xFF, 0xFF})),
                 "negative");
}

TEST(ApplicationReader, DescriptionsAreTheFixedTexts) {
    EXPECT_EQ(BindingInternalError(BindingInternalError::bufferOverflow).errorDescription(),
              "Reading the requested value would read past the end of the buffer");
    EXPECT_EQ(BindingInternalError(BindingInternalError::corePanic, "as sent").errorDescription(),
              "as sent");
}

CoreCallStatus status_with(std::int8_t code, const Bytes& bytes) {
    return CoreCallStatus{code, core_buffer(bytes)};
}

TEST(CallStatus, InternalFailureCarriesTheCoresMessage) {
    struct Row {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // The message is decoded like other text, so a lone 0xFF becomes U+FFFD, and an empty buffer
    // gets a fixed sentence in place of an empty description.
    for (const Row& row :
         {Row{"Text", {'b', 'a', 'd'}, "bad"}, Row{"InvalidByte", {0xFF}, "\xEF\xBF\xBD"},
          Row{"Empty", {}, "The core failed unexpectedly without a message"}}) {
        SCOPED_TRACE(row.name);
        CoreCallStatus status = status_with(2, row.bytes);
        try {
            checkCallStatus(status, &throwGitError);
            FAIL() << "no error";
        } catch (const BindingInternalError& error) {
            EXPECT_EQ(error.kind(), BindingInternalError::corePanic);
            EXPECT_EQ(error.errorDescription(), row.message);
        }
    }
}

TEST(CallStatus, DeclaredErrorIsThrownAsGitError) {
    Bytes bytes;
    FfiConverterTypeGitError::write(GitError{.code = GitErrorCode::fsmonitorBroken,
                                             .message = "m",
                                             .command = std::nullopt,
                                             .exitCode = std::nullopt,
                                             .timeoutMilliseconds = std::nullopt},
                                    bytes);
    // Byte 3 is the low byte of the error's own case, 1, and byte 7 that of its code, 29. A code
    // inserted before fsmonitorBroken would shift the 29.
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes[7], 29);
    CoreCallStatus status = status_with(1, bytes);
    try {
        checkCallStatus(status, &throwGitError);
        FAIL() << "no error";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::fsmonitorBroken);
        EXPECT_EQ(error.message, "m");
    }
}

TEST(CallStatus, AnErrorOfAnotherCaseIsAnUnexpectedCase) {
    Bytes bytes;
    FfiConverterTypeGitError::write(GitError{}, bytes);
    // Changes the leading case from 1 to 2, which the reader does not know; the rest of the error
    // stays well formed.
    bytes[3] = 2;
    CoreCallStatus status = status_with(1, bytes);
    EXPECT_EQ(lift_failure_of([&] { checkCallStatus(status, &throwGitError); }),
              BindingInternalError::unexpectedEnumCase);
}

TEST(CallStatus, UnknownCodesAreUnexpected) {
    // The code is a signed byte, so a negative value has to be refused as well as a large one.
    for (std::int8_t code : {std::int8_t{7}, std::int8_t{-1}}) {
        CoreCallStatus status{code, CoreBuffer{0, 0, nullptr}};
        EXPECT_EQ(lift_failure_of([&] { checkCallStatus(status, &throwGitError); }),
                  BindingInternalError::unexpectedCallStatusCode);
    }
}

void stop_on_undeclared_error() {
    // Code 1 announces a declared error, but checkCallStatusOrStop is given no function to throw
    // one, so the process ends.
    CoreCallStatus status = status_with(1, {0, 0, 0, 1});
    checkCallStatusOrStop(status);
}

TEST(CallStatus, ACancelledCallIsACancellationErrorNotAStop) {
    CoreCallStatus status{3, CoreBuffer{0, 0, nullptr}};
    EXPECT_THROW(checkCallStatus(status, &throwGitError), CoreCallCancelled);
}

TEST(CallStatusDeathTest, UndeclaredErrorsStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(stop_on_undeclared_error(), "Fatal error: CALL_ERROR but no errorClass specified");
}

struct Observer {
    int id = 0;
};

TEST(CallbackHandleMap, HandsOutOddHandlesAndKeepsClonesApart) {
    CallbackHandleMap<Observer> map;
    auto first = std::make_shared<Observer>(Observer{1});
    EXPECT_EQ(map.insert(first), 1u);
    EXPECT_EQ(map.insert(std::make_shared<Observer>(Observer{2})), 3u);
    // insert is called before the lock is taken, while clone, get and remove are called with it
    // held by the caller.
    std::lock_guard guard(map.lock);
    // A clone takes the next odd number, 5 after 1 and 3, and refers to the same object. Removing
    // handle 1 therefore leaves 5 usable.
    EXPECT_EQ(map.clone(1), 5u);
    EXPECT_EQ(map.get(5), first);
    EXPECT_EQ(map.remove(1), first);
    EXPECT_EQ(map.get(5), first);
    // 1 was just removed, 2 is even and so not a handle this map gave out, and 7 has not been
    // handed out yet.
    for (std::uint64_t stale : {1u, 2u, 7u}) {
        EXPECT_EQ(lift_failure_of([&] { map.remove(stale); }),
                  BindingInternalError::unexpectedStaleHandle);
    }
    EXPECT_EQ(lift_failure_of([&] { map.clone(9); }), BindingInternalError::unexpectedStaleHandle);
}

TEST(BindingObject, AnInstanceWithoutHandleNeverReachesTheCore) {
    RepositorySession session{NoHandle{}};
    EXPECT_EQ(session.handle(), 0u);
}

}  // namespace
}  // namespace corvane::bindings
