#include "repository/sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "repository/bootstrap.h"
#include "repository/commit.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using sync::SyncOperationStatus;
using sync::SyncProgressState;

void feed(SyncProgressState& state, std::string_view chunk) {
    sync::append_progress_output(state, chunk, &sync::parse_progress_percent);
}

SyncProgressState running_state(std::uint64_t id = 1) {
    SyncProgressState state;
    sync::start_progress(state, id, sync::SyncOperationKind::fetch);
    return state;
}

TEST(SyncProgress, RecordedProgressLines) {
    struct Row {
        const char* name;
        std::string line;
        std::optional<std::string> phase;
        std::optional<std::uint8_t> percent;
    };
    const std::vector<Row> rows = {
        {"receiving", "Receiving objects:  45% (450/1000), 1.20 MiB | 2.00 MiB/s",
         "Receiving objects", 45},
        {"remote prefix", "remote: Counting objects: 100% (10/10)", "Counting objects", 100},
        {"remote prefix twice", "remote:remote: Compressing objects:  50% (1/2)",
         "Compressing objects", 50},
        {"blank between remote prefixes", "remote: remote: Compressing objects:  50% (1/2)",
         "remote: Compressing objects", 50},
        {"percent only", "50%", std::nullopt, std::nullopt},
        {"over one hundred", "Compressing objects: 101%", std::nullopt, std::nullopt},
        {"leading zeros", "Compressing objects: 007%", "Compressing objects", 7},
        {"blank before the sign", "rate 5 % then 10%", std::nullopt, std::nullopt},
        {"no percent", "From /tmp/origin", std::nullopt, std::nullopt},
        {"several colons", "Resolving deltas::: 3% (1/30)", "Resolving deltas", 3},
        {"invalid utf-8 kept", "Objets re\xE7us: 12% (1/8)", "Objets re\xEF\xBF\xBDus", 12},
        {"unicode blanks", "\xC2\xA0Writing objects:\xE3\x80\x80 9%", "Writing objects", 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = sync::parse_progress_text(row.line);
        EXPECT_EQ(parsed ? std::optional(parsed->phase) : std::nullopt, row.phase);
        EXPECT_EQ(parsed ? std::optional(parsed->percent) : std::nullopt, row.percent);
    }
}

TEST(SyncProgress, LineWithoutPercentKeepsEarlierPhase) {
    SyncProgressState state = running_state();
    feed(state, "Receiving objects:  45% (450/1000)\rFrom /tmp/origin\n");
    EXPECT_EQ(state.phase, "Receiving objects");
    EXPECT_EQ(state.percent, 45);
    EXPECT_TRUE(state.pending_line.empty());
}

TEST(SyncProgress, CarriageReturnUpdatesSplitAcrossChunks) {
    SyncProgressState state = running_state();
    feed(state, "Receiving objects:  1");
    EXPECT_EQ(state.percent, std::nullopt);
    feed(state, "0% (1/10)\rReceiving obj");
    EXPECT_EQ(state.phase, "Receiving objects");
    EXPECT_EQ(state.percent, 10);
    feed(state, "ects:  20% (2/10)\r\n");
    EXPECT_EQ(state.percent, 20);
    EXPECT_TRUE(state.pending_line.empty());
}

TEST(SyncProgress, LineEndsAndPendingLimit) {
    SyncProgressState state = running_state();
    feed(state, "a\r\nb");
    EXPECT_EQ(state.pending_line, "b");

    const std::string long_line = "Receiving objects: 30%" + std::string(5000 - 22, 'x');
    state = running_state();
    feed(state, long_line);
    EXPECT_TRUE(state.pending_line.empty());
    EXPECT_EQ(state.percent, 30);

    state = running_state();
    feed(state, long_line.substr(0, 3000));
    EXPECT_EQ(state.pending_line.size(), 3000u);
    feed(state, long_line.substr(3000));
    EXPECT_TRUE(state.pending_line.empty());
    EXPECT_EQ(state.percent, 30);

    state = running_state();
    feed(state, std::string(4096, 'y'));
    EXPECT_EQ(state.pending_line.size(), 4096u);
}

TEST(SyncProgress, FinishRules) {
    struct Row {
        const char* name;
        bool cancel_requested;
        bool succeeded;
        SyncOperationStatus status;
        std::optional<std::uint8_t> percent;
    };
    const std::vector<Row> rows = {
        {"succeeded", false, true, SyncOperationStatus::succeeded, 100},
        {"failed", false, false, SyncOperationStatus::failed, 40},
        {"cancelled", true, false, SyncOperationStatus::cancelled, 40},
        {"late cancel of a finished run", true, true, SyncOperationStatus::succeeded, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncProgressState state = running_state(7);
        feed(state, "Counting objects: 40% (2/5)\rCounting objects: 41%");
        state.cancel_requested = row.cancel_requested;
        sync::finish_progress(state, 6, row.succeeded);
        EXPECT_EQ(state.status, SyncOperationStatus::running);
        sync::finish_progress(state, 7, row.succeeded);
        EXPECT_EQ(state.status, row.status);
        // The last, unfinished line is read when the run finishes.
        const std::optional<std::uint8_t> percent = row.percent == 40 ? 41 : row.percent;
        EXPECT_EQ(state.percent, percent);
        EXPECT_EQ(state.phase, "Counting objects");
    }
}

TEST(SyncProgress, SnapshotIsMaskedAndBounded) {
    SyncProgressState state = running_state(3);
    state.command = "git --no-pager fetch origin";
    feed(state, "fatal: could not read from https://alice:hunter2@example.com/r.git\n");
    const sync::SyncProgress masked = sync::progress_snapshot(state);
    EXPECT_EQ(masked.output, "fatal: could not read from https://***@example.com/r.git\n");
    EXPECT_EQ(masked.operation_id, 3u);
    EXPECT_EQ(masked.kind, sync::SyncOperationKind::fetch);
    EXPECT_EQ(masked.status, SyncOperationStatus::running);
    EXPECT_EQ(masked.command, "git --no-pager fetch origin");

    state = running_state(4);
    feed(state, std::string(20000, 'z'));
    const sync::SyncProgress bounded = sync::progress_snapshot(state);
    EXPECT_EQ(bounded.output_bytes, 20000u);
    EXPECT_EQ(bounded.output,
              std::string(8192, 'z') + "\n... 3616 bytes omitted ...\n" + std::string(8192, 'z'));
}

TEST(SyncProgress, NewRecordsReportIdle) {
    const sync::SyncProgress sync_snapshot = sync::progress_snapshot(SyncProgressState{});
    EXPECT_EQ(sync_snapshot, sync::SyncProgress{});
    const bootstrap::CloneProgress clone_snapshot =
        bootstrap::progress_snapshot(bootstrap::CloneProgressState{});
    EXPECT_EQ(clone_snapshot, bootstrap::CloneProgress{});
    const commit::CommitProgress commit_snapshot =
        commit::progress_snapshot(commit::CommitProgressState{});
    EXPECT_EQ(commit_snapshot, commit::CommitProgress{});
}

// Feeds git's real progress output in small, uneven chunks, as pipes deliver it.
template <class State, class Handler>
void feed_in_chunks(State& state, const std::string& output, Handler handler) {
    std::size_t offset = 0;
    std::size_t size = 1;
    while (offset < output.size()) {
        const std::size_t length = std::min(size, output.size() - offset);
        sync::append_progress_output(state, std::string_view(output).substr(offset, length),
                                     handler);
        offset += length;
        size = size % 37 + 5;
    }
}

class RealProgressOutput : public testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 40; ++i) {
            m_work.write("file" + std::to_string(i) + ".txt",
                         std::string(2000 + i * 50, static_cast<char>('a' + i % 26)));
        }
        m_work.commit_all("many files");
        m_work.git({"clone", "--bare", m_work.path().string(), (m_dir / "origin.git").string()});
    }

    std::string origin_url() const { return "file://" + (m_dir / "origin.git").string(); }

    test::TempRepo m_work;
    test::TempDir m_dir;
};

TEST_F(RealProgressOutput, CloneProgressBecomesPhaseAndPercent) {
    const test::ProcessResult result =
        test::run_process({"git", "clone", "--progress", origin_url(), (m_dir / "to").string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ASSERT_NE(result.err.find('\r'), std::string::npos) << result.err;

    bootstrap::CloneProgressState state;
    state.status = SyncOperationStatus::running;
    feed_in_chunks(state, result.err, &bootstrap::parse_progress_line);
    sync::finish_progress_record(state, 0, true);
    EXPECT_EQ(state.phase, "Resolving deltas") << result.err;
    EXPECT_EQ(state.percent, 100);
    EXPECT_EQ(state.status, SyncOperationStatus::succeeded);
    const bootstrap::CloneProgress snapshot = bootstrap::progress_snapshot(state);
    EXPECT_EQ(snapshot.output_bytes, result.err.size());
    EXPECT_NE(snapshot.output.find("Receiving objects: 100%"), std::string::npos);
}

TEST_F(RealProgressOutput, FetchProgressReportsEachPhase) {
    test::TempRepo clone = test::TempRepo::clone(origin_url());
    m_work.commit_file("more.txt", std::string(100000, 'm'), "more");
    m_work.git({"push", (m_dir / "origin.git").string(), "main"});
    const test::ProcessResult result = clone.git_result({"fetch", "--progress", "origin"});
    ASSERT_EQ(result.exit_code, 0) << result.err;

    SyncProgressState state = running_state(1);
    std::vector<std::string> phases;
    std::size_t offset = 0;
    while (offset < result.err.size()) {
        const std::size_t length = std::min<std::size_t>(7, result.err.size() - offset);
        feed(state, std::string_view(result.err).substr(offset, length));
        offset += length;
        if (!state.phase.empty() && (phases.empty() || phases.back() != state.phase)) {
            phases.push_back(state.phase);
        }
    }
    EXPECT_NE(std::find(phases.begin(), phases.end(), "Counting objects"), phases.end())
        << result.err;
    EXPECT_NE(std::find(phases.begin(), phases.end(), "Compressing objects"), phases.end())
        << result.err;
    EXPECT_EQ(state.percent, 100);
}

}  // namespace
}  // namespace corvane::core
