/*
 * Pins the interface's byte encoding from both directions. One table compares what Writer and the
 * generated write functions produce with exact bytes, and a second feeds malformed bytes to Reader
 * and the generated read functions and compares the exact failure text. The remaining tests send a
 * large result through both classes, decode a small fixed record and check valid UTF-8. Integers
 * are big-endian, strings and sequences start with a four-byte length or count, and an optional
 * starts with a one-byte tag, 0 for absent and 1 for present.
 */
#include "interface/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "interface/core_generated.h"

namespace corvane::core::interface {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the callback on a new Writer and returns the finished bytes as a vector. The buffer from
// finish() belongs to the caller, so its bytes are copied out first and it is then released
// through the exported free function.
template <class Write>
Bytes written(Write&& write) {
    Writer writer;
    write(writer);
    CoreBuffer buffer = writer.finish();
    Bytes bytes(buffer.data, buffer.data + buffer.len);
    CoreCallStatus status{};
    corvane_ffi_core_buffer_free(buffer, &status);
    return bytes;
}

// Turns the outcome of a read into text that a table row can compare. Only InterfaceFailure is
// caught, so any other exception escapes and fails the test, and a read that wrongly succeeds
// shows up as "no failure" in the mismatch.
template <class Read>
std::string failure_of(const Bytes& bytes, Read&& read) {
    Reader reader(bytes.data(), bytes.size());
    try {
        read(reader);
    } catch (const InterfaceFailure& failure) {
        return failure.what();
    }
    return "no failure";
}

// The lambdas in the table capture nothing, so they convert to this plain function pointer and the
// encoding runs inside the test body, not while the table is built. The name also becomes part of
// the test's name, so it must be unique within the table and hold only letters, digits and
// underscores.
struct GoldenRow {
    const char* name;
    Bytes (*write)();
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a raw
// dump of the struct.
void PrintTo(const GoldenRow& row, std::ostream* stream) {
    *stream << row.name;
}

class CoreWriterGolden : public testing::TestWithParam<GoldenRow> {};

TEST_P(CoreWriterGolden, WritesTheExpectedBytes) {
    EXPECT_EQ(GetParam().write(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CoreWriterGolden,
    testing::Values(
        GoldenRow{"True", [] { return written([](Writer& w) { w.write_bool(true); }); }, {1}},
        GoldenRow{"False", [] { return written([](Writer& w) { w.write_bool(false); }); }, {0}},
        GoldenRow{"UInt32One",
                  [] { return written([](Writer& w) { w.write_uint32(1); }); },
                  {0, 0, 0, 1}},
        GoldenRow{"Int32Minus2",
                  [] { return written([](Writer& w) { w.write_int32(-2); }); },
                  {0xFF, 0xFF, 0xFF, 0xFE}},
        GoldenRow{"Int64MinusOne", [] { return written([](Writer& w) { w.write_int64(-1); }); },
                  Bytes(8, 0xFF)},
        GoldenRow{"UInt64",
                  [] { return written([](Writer& w) { w.write_uint64(0x0102030405060708ULL); }); },
                  {1, 2, 3, 4, 5, 6, 7, 8}},
        GoldenRow{"EmptyString",
                  [] { return written([](Writer& w) { w.write_string(""); }); },
                  {0, 0, 0, 0}},
        GoldenRow{
            "EmptySequence",
            [] { return written([](Writer& w) { write_SequenceTypeAskPassRequest(w, {}); }); },
            {0, 0, 0, 0}},
        GoldenRow{"AbsentOptional",
                  [] { return written([](Writer& w) { write_OptionString(w, std::nullopt); }); },
                  {0}},
        GoldenRow{"PresentOptionalString",
                  [] { return written([](Writer& w) { write_OptionString(w, "abc"); }); },
                  {1, 0, 0, 0, 3, 'a', 'b', 'c'}},
        GoldenRow{"NestedRecordsInASequence",
                  [] {
                      // The expected bytes read as count 1, then length 1 and 'r', then 2 for the
                      // Secret case, then length 1 and 'p'. The record adds no length or marker of
                      // its own around its fields.
                      return written([](Writer& w) {
                          write_SequenceTypeAskPassRequest(
                              w, {AskPassRequest{.request_id = "r",
                                                 .prompt_kind = AskPassPromptKind::Secret,
                                                 .prompt = "p"}});
                      });
                  },
                  {0, 0, 0, 1, 0, 0, 0, 1, 'r', 0, 0, 0, 2, 0, 0, 0, 1, 'p'}},
        GoldenRow{"CommandCancelledError",
                  [] {
                      // Two optional fields are left absent and one is present, so the row covers
                      // both tags inside a record.
                      return written([](Writer& w) {
                          write_TypeGitError(w, GitError{.code = GitErrorCode::CommandCancelled,
                                                         .message = "Git command was cancelled",
                                                         .command = "git fetch",
                                                         .exit_code = std::nullopt,
                                                         .timeout_milliseconds = std::nullopt});
                      });
                  },
                  [] {
                      // Two four-byte integers, 1 and 4, come before the message, whose length is
                      // 0x19, or 25 characters.
                      Bytes b = {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0x19};
                      for (char c : std::string("Git command was cancelled"))
                          b.push_back(c);
                      // Tag 1 marks the command as present, and the length 9 counts the characters
                      // of "git fetch".
                      b.insert(b.end(), {1, 0, 0, 0, 9});
                      for (char c : std::string("git fetch"))
                          b.push_back(c);
                      // One absent tag each for the exit code and the timeout; nothing follows an
                      // absent tag.
                      b.insert(b.end(), {0, 0});
                      return b;
                  }()}),
    [](const testing::TestParamInfo<GoldenRow>& row) { return std::string(row.param.name); });

// Pairs malformed bytes with a reader and the full message expected from it, so rewording a
// message in the codec breaks the matching row.
struct FailureRow {
    const char* name;
    Bytes bytes;
    std::string (*read)(const Bytes&);
    std::string message;
};

void PrintTo(const FailureRow& row, std::ostream* stream) {
    *stream << row.name;
}

class CoreReaderFailure : public testing::TestWithParam<FailureRow> {};

TEST_P(CoreReaderFailure, FailsWithTheExactText) {
    EXPECT_EQ(GetParam().read(GetParam().bytes), GetParam().message);
}

// The table needs plain functions taking only the bytes, so each of these wrappers fixes one read
// call for failure_of. The decoded value is dropped because only the failure matters.
std::string read_bool(const Bytes& b) {
    return failure_of(b, [](Reader& r) { r.read_bool(); });
}
std::string read_string(const Bytes& b) {
    return failure_of(b, [](Reader& r) { r.read_string(); });
}
// Given the same six bytes as read_string, this fails differently: the string reports all 5 bytes
// missing against the 2 left, while the data reports a single byte missing once those 2 are used
// up.
std::string read_data(const Bytes& b) {
    return failure_of(b, [](Reader& r) { r.read_data(); });
}
std::string read_option(const Bytes& b) {
    return failure_of(b, [](Reader& r) { read_OptionString(r); });
}
std::string read_outcome(const Bytes& b) {
    return failure_of(b, [](Reader& r) { read_TypeGitCommandOutcome(r); });
}
std::string read_sequence(const Bytes& b) {
    return failure_of(b, [](Reader& r) { read_SequenceTypeAskPassRequest(r); });
}

// Lengths, counts and enumeration indexes are signed: 0xFFFFFFFE is the length -2 and is refused
// as out of range, not reported as missing bytes. In the UTF-8 rows the index counts from the
// start of the text, after the length. E2 82 begins a three-byte character, so a following 'b'
// makes 2 invalid bytes, while the end of the text makes the sequence incomplete. ED A0 would
// begin a surrogate, so only the first byte counts as invalid.
INSTANTIATE_TEST_SUITE_P(
    Values, CoreReaderFailure,
    testing::Values(FailureRow{"BooleanByteTwo", {2}, read_bool, "unexpected byte for Boolean"},
                    FailureRow{"OptionTagTwo", {2}, read_option, "unexpected tag byte for Option"},
                    FailureRow{"EnumerationIndexZero",
                               {0, 0, 0, 0},
                               read_outcome,
                               "Invalid GitCommandOutcome enum value: 0"},
                    FailureRow{"NegativeEnumerationIndex",
                               {0xFF, 0xFF, 0xFF, 0xFF},
                               read_outcome,
                               "Invalid GitCommandOutcome enum value: -1"},
                    FailureRow{"EnumerationInThreeBytes",
                               {0, 0, 0},
                               read_outcome,
                               "not enough bytes remaining in buffer (3 < 4)"},
                    FailureRow{"StringPastTheEnd",
                               {0, 0, 0, 5, 'a', 'b'},
                               read_string,
                               "not enough bytes remaining in buffer (2 < 5)"},
                    FailureRow{"DataPastTheEnd",
                               {0, 0, 0, 5, 'a', 'b'},
                               read_data,
                               "not enough bytes remaining in buffer (0 < 1)"},
                    FailureRow{"NegativeLength",
                               {0xFF, 0xFF, 0xFF, 0xFE},
                               read_string,
                               "out of range integral type conversion attempted"},
                    FailureRow{"NegativeCount",
                               {0x80, 0, 0, 0},
                               read_sequence,
                               "out of range integral type conversion attempted"},
                    FailureRow{"InvalidUtf8",
                               {0, 0, 0, 3, 'a', 0xFF, 'b'},
                               read_string,
                               "invalid utf-8 sequence of 1 bytes from index 1"},
                    FailureRow{"InvalidThirdByte",
                               {0, 0, 0, 4, 'a', 0xE2, 0x82, 'b'},
                               read_string,
                               "invalid utf-8 sequence of 2 bytes from index 1"},
                    FailureRow{"IncompleteUtf8",
                               {0, 0, 0, 3, 'a', 0xE2, 0x82},
                               read_string,
                               "incomplete utf-8 byte sequence from index 1"},
                    FailureRow{"Surrogate",
                               {0, 0, 0, 3, 0xED, 0xA0, 0x80},
                               read_string,
                               "invalid utf-8 sequence of 1 bytes from index 0"}),
    [](const testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

// A result of tens of megabytes grows its block several times, by twofold and then larger
// steps; every value written before and across each move reads back.
TEST(CoreWriter, KeepsEveryValueOfAResultGrownPastSeveralMegabytes) {
    const std::string large(3 << 20, 'x');
    // Each round writes 17 fixed bytes plus a text of 0 to 6 characters, about 8 MB over all
    // rounds; the four large strings bring the total to roughly 20 MB.
    const auto write = [&](Writer& writer) {
        for (std::uint32_t round = 0; round < 400000; ++round) {
            writer.write_uint8(static_cast<std::uint8_t>(round));
            writer.write_uint32(round);
            // The round number fills both halves, so round 1 gives 0x0000000100000001 and damage
            // to either half is noticed.
            writer.write_uint64(std::uint64_t{round} << 32 | round);
            writer.write_string(std::string(round % 7, static_cast<char>('a' + round % 26)));
            // True for rounds 99999, 199999, 299999 and 399999, which puts single 3 MiB writes
            // between long runs of small ones. The reading loop must use the same condition to
            // stay in step.
            if (round % 100000 == 99999) {
                writer.write_string(large);
            }
        }
    };
    const Bytes bytes = written(write);
    Reader reader(bytes.data(), bytes.size());
    for (std::uint32_t round = 0; round < 400000; ++round) {
        // The encoding carries no type markers, so one wrong read would shift all later ones.
        // ASSERT stops at the first mismatch instead of reporting every round after it.
        ASSERT_EQ(reader.read_uint8(), static_cast<std::uint8_t>(round));
        ASSERT_EQ(reader.read_uint32(), round);
        ASSERT_EQ(reader.read_uint64(), std::uint64_t{round} << 32 | round);
        ASSERT_EQ(reader.read_string(),
                  std::string(round % 7, static_cast<char>('a' + round % 26)));
        if (round % 100000 == 99999) {
            ASSERT_EQ(reader.read_string(), large);
        }
    }
    // Nothing left over shows that the writer added no stray bytes and that finish() reported the
    // exact length.
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(CoreReader, ReadsTheFourteenByteRecordOfTheExample) {
    // Four length bytes and 'a', eight bytes for the integer 2, and one for the Boolean make 14.
    const Bytes bytes = {0, 0, 0, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 2, 0};
    Reader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.read_string(), "a");
    EXPECT_EQ(reader.read_uint64(), 2u);
    EXPECT_FALSE(reader.read_bool());
    EXPECT_EQ(reader.remaining(), 0u);
}

// The text holds one character each of one, two, three and four bytes: 'a', U+00E9, U+20AC and
// U+1F600. An empty result from utf8_error means no error was found.
TEST(CoreReader, AcceptsEveryValidUtf8Form) {
    EXPECT_EQ(utf8_error("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), "");
}

}  // namespace
}  // namespace corvane::core::interface
