/*
 * Checks that two codecs agree on the same bytes: the core's own writer and reader, and the
 * converters the application uses. Each block of the test pairs a record value with hex written by
 * hand, and expect_bytes sends the pair through core write, application read and rewrite, then
 * core read. Both sides are measured against the literal bytes and not against each other, so a
 * mistake shared by both codecs still fails. The blocks share no state, and a trace text names the
 * one that failed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/app_generated.h"
#include "interface/core_generated.h"

// Nested records in exact bytes, written down by hand: what the core writes, what the
// application reads and writes back, and what the core reads from them.
namespace corvane::core::interface {
namespace {

namespace app = corvane::bindings;

// Spaces are dropped before the digits are paired, so the expected text can be grouped by field:
// "00000003 01" gives the five bytes 00 00 00 03 01.
std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (const char character : text) {
        if (character == ' ') {
            continue;
        }
        digits.push_back(character);
        if (digits.size() == 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    // A digit left over means the text has an odd count. The test is then marked as failed, but
    // the complete pairs are still returned.
    EXPECT_TRUE(digits.empty()) << text;
    return bytes;
}

template <class Converter, class Value>
void expect_bytes(const Value& value, std::string_view expected_hex,
                  void (*write)(Writer&, const Value&), Value (*read)(Reader&)) {
    const std::vector<std::uint8_t> expected = hex(expected_hex);

    Writer writer;
    write(writer, value);
    const CoreBuffer buffer = writer.finish();
    // The bytes are copied out first, because the buffer must not be read once it has been freed
    // on the next lines.
    const std::vector<std::uint8_t> written(buffer.data, buffer.data + buffer.len);
    CoreCallStatus status{};
    corvane_ffi_core_buffer_free(buffer, &status);
    EXPECT_EQ(written, expected);

    // The application starts from the expected bytes, not from what the core just wrote, so a
    // fault in the core's writer doesn't spread into this check.
    app::CoreBufferReader app_reader(expected.data(), static_cast<std::int64_t>(expected.size()));
    const auto app_value = Converter::read(app_reader);
    // The offset must reach the end exactly; a converter that skipped a trailing field would stop
    // short of it.
    EXPECT_EQ(app_reader.offset(), static_cast<std::int64_t>(expected.size()));
    std::vector<std::uint8_t> rewritten;
    Converter::write(app_value, rewritten);
    EXPECT_EQ(rewritten, expected);

    // The core reads the same literal bytes, which closes the circle back to the value the caller
    // passed in.
    Reader reader(expected.data(), expected.size());
    EXPECT_EQ(read(reader), value);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(RecordBytes, NestedRecordsInExactBytes) {
    {
        SCOPED_TRACE("DiffOptions: three context lines, whitespace ignored");
        expect_bytes<app::FfiConverterTypeDiffOptions>(
            DiffOptions{3, true}, "00000003 01", &write_TypeDiffOptions, &read_TypeDiffOptions);
    }
    {
        SCOPED_TRACE("PushOptions: every flag set after the three texts, then the lease");
        // A text is its byte length in four bytes followed by its bytes, so "o" is 00000001 6f.
        // The absent lease is a lone 00.
        PushOptions options{"o", "m", "r", true, true, true, std::nullopt};
        expect_bytes<app::FfiConverterTypePushOptions>(
            options, "00000001 6f 00000001 6d 00000001 72 01 01 01 00", &write_TypePushOptions,
            &read_TypePushOptions);
        // A present optional is 01 followed by the value: here 01, the length 00000002, then 6162.
        options.expected_remote_oid = "ab";
        expect_bytes<app::FfiConverterTypePushOptions>(
            options, "00000001 6f 00000001 6d 00000001 72 01 01 01 01 00000002 6162",
            &write_TypePushOptions, &read_TypePushOptions);
    }
    {
        SCOPED_TRACE("SyncProgress: a push at 57 percent, then nothing known yet");
        // Enumeration cases count from 1 on the wire, so Push is 00000003 and Running 00000002.
        // The percentage is a single byte after its presence byte: 57 is 39 in hex.
        SyncProgress progress{
            1, SyncOperationKind::Push, SyncOperationStatus::Running, "", "", 57, "", 0};
        expect_bytes<app::FfiConverterTypeSyncProgress>(
            progress,
            "0000000000000001 01 00000003 00000002 00000000 00000000 01 39 00000000 "
            "0000000000000000",
            &write_TypeSyncProgress, &read_TypeSyncProgress);
        // Clearing both optionals leaves one 00 for each, so the fields behind them move forward
        // by four bytes and then one more.
        progress.kind = std::nullopt;
        progress.percent = std::nullopt;
        progress.status = SyncOperationStatus::Idle;
        expect_bytes<app::FfiConverterTypeSyncProgress>(
            progress, "0000000000000001 00 00000001 00000000 00000000 00 00000000 0000000000000000",
            &write_TypeSyncProgress, &read_TypeSyncProgress);
    }
    {
        SCOPED_TRACE("GitCommandLogEntry: no exit code, then exit code 1");
        GitCommandLogEntry entry{2,  "", "", 0, 0, std::nullopt, GitCommandOutcome::Cancelled,
                                 "", "", 0,  9};
        expect_bytes<app::FfiConverterTypeGitCommandLogEntry>(
            entry,
            "0000000000000002 00000000 00000000 0000000000000000 0000000000000000 00 00000003 "
            "00000000 00000000 0000000000000000 0000000000000009",
            &write_TypeGitCommandLogEntry, &read_TypeGitCommandLogEntry);
        // The exit code now takes 01 and four bytes where a single 00 stood, and the outcome
        // follows it directly.
        entry.exit_code = 1;
        entry.outcome = GitCommandOutcome::Failed;
        expect_bytes<app::FfiConverterTypeGitCommandLogEntry>(
            entry,
            "0000000000000002 00000000 00000000 0000000000000000 0000000000000000 01 00000001 "
            "00000002 00000000 00000000 0000000000000000 0000000000000009",
            &write_TypeGitCommandLogEntry, &read_TypeGitCommandLogEntry);
    }
    {
        SCOPED_TRACE("HistoryQuery: the path filter's fields right after its presence byte");
        // The -1 is a present value and becomes 01 ffffffffffffffff, unlike the absent field
        // before it. The closing list is a count of one and then the text "m".
        const HistoryQuery query{
            "",           HistorySearchField::All,
            std::nullopt, HistoryPathFilter{"a", HistoryPathMatch::Glob, true, false},
            "r",          std::nullopt,
            -1,           false,
            {"m"}};
        expect_bytes<app::FfiConverterTypeHistoryQuery>(
            query,
            "00000000 00000001 00 01 00000001 61 00000004 01 00 01 00000001 72 00 "
            "01 ffffffffffffffff 00 00000001 00000001 6d",
            &write_TypeHistoryQuery, &read_TypeHistoryQuery);
    }
    {
        SCOPED_TRACE("RepositoryState: a snapshot with one raw path and a stopped git am");
        // The raw path is the one byte ff, which is not valid UTF-8, while the display text holds
        // the three bytes of the replacement character. Lengths count bytes, hence 1 and 3.
        const FileChange change{
            "\xFF", "\xEF\xBF\xBD",           std::nullopt, std::nullopt, "M",
            ".",    FileChangeKind::Ordinary, true,         false,        false};
        RepositoryState state{
            StatusSnapshot{"b", std::nullopt, std::nullopt, 0, 0, {change}, false},
            OperationState{
                OperationKind::Am, {}, std::nullopt, std::nullopt, 1, 2, true, true, true}};
        // Both halves of this block begin with the same snapshot, so only the bytes of the
        // operation state differ between them.
        const std::string snapshot =
            "00000001 62 00 00 00000000 00000000 00000001 "
            "00000001 ff 00000003 efbfbd 00 00 00000001 4d 00000001 2e 00000001 01 00 00 00 "
            "00 ";
        expect_bytes<app::FfiConverterTypeRepositoryState>(
            state, snapshot + "01 00000006 00000000 00 00 01 00000001 01 00000002 01 01 01",
            &write_TypeRepositoryState, &read_TypeRepositoryState);
        // Without an operation in progress, everything after the snapshot shrinks to one 00.
        state.operation_state = std::nullopt;
        expect_bytes<app::FfiConverterTypeRepositoryState>(
            state, snapshot + "00", &write_TypeRepositoryState, &read_TypeRepositoryState);
    }
    {
        SCOPED_TRACE("CloneOptions: branch and depth absent between the path and the flag");
        expect_bytes<app::FfiConverterTypeCloneOptions>(
            CloneOptions{"u", "/d", std::nullopt, std::nullopt, true},
            "00000001 75 00000002 2f64 00 00 01", &write_TypeCloneOptions, &read_TypeCloneOptions);
    }
}

}  // namespace
}  // namespace corvane::core::interface
