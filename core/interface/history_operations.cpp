/*
 * Carries the history, diff, reflog and state calls on an open repository from the interface to
 * the core session. Each function takes the core object from `self.repository()`, turns record
 * arguments into core ones with `to_core`, and brings the answer back through `converted` or
 * `from_core`. The two file history calls differ: they wrap the core's session in a new interface
 * object owned by the caller. Operations that can be cancelled by number take that number as
 * `operation_id`.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/objects.h"
#include "interface/records_from_core_history.h"

namespace corvane::core::interface::operations::repository_session {

// `page_size` and `restart` go to the core unchanged. There is no position argument, so where the
// next page starts is not something the caller can state here.
std::expected<HistoryPage, GitError> history_page(RepositorySession& self, std::uint32_t page_size,
                                                  bool restart) {
    return converted(self.repository().history_page(page_size, restart));
}

std::expected<HistoryPage, GitError> history_page_filtered(RepositorySession& self,
                                                           std::uint32_t page_size, bool restart,
                                                           HistoryQuery query) {
    return converted(self.repository().history_page_filtered(page_size, restart, to_core(query)));
}

// Takes no operation number, unlike `cancel_state_read`, so it addresses the history read of the
// session as a whole. The core's answer is returned as it is.
bool cancel_history(RepositorySession& self) {
    return self.repository().cancel_history();
}

// `oid` is a parameter held by value and passed on without a move; it lives until this call
// returns.
std::expected<CommitDetail, GitError> commit_detail(RepositorySession& self, std::string oid) {
    return converted(self.repository().commit_detail(oid));
}

std::expected<DiffDocument, GitError> commit_file_diff(RepositorySession& self, std::string oid,
                                                       std::string path, std::uint64_t max_bytes) {
    return converted(self.repository().commit_file_diff(oid, path, max_bytes));
}

std::expected<DiffDocument, GitError> commit_file_diff_with_options(RepositorySession& self,
                                                                    std::string oid,
                                                                    std::string path,
                                                                    std::uint64_t max_bytes,
                                                                    DiffOptions options) {
    return converted(
        self.repository().commit_file_diff_with_options(oid, path, max_bytes, to_core(options)));
}

// The same arguments as `commit_file_diff_with_options`, preceded by the operation number the
// caller chose or was given for this read.
std::expected<DiffDocument, GitError> commit_file_diff_operation(RepositorySession& self,
                                                                 std::uint64_t operation_id,
                                                                 std::string oid, std::string path,
                                                                 std::uint64_t max_bytes,
                                                                 DiffOptions options) {
    return converted(self.repository().commit_file_diff_operation(operation_id, oid, path,
                                                                  max_bytes, to_core(options)));
}

std::expected<BinaryDiff, GitError> commit_binary_diff(RepositorySession& self, std::string oid,
                                                       std::string path, std::uint64_t max_bytes) {
    return converted(self.repository().commit_binary_diff(oid, path, max_bytes));
}

std::expected<std::unique_ptr<FileInspectionSession>, GitError> file_history(
    RepositorySession& self, std::string path, std::optional<std::string> revision,
    bool directory) {
    // The view points into the parameter `revision`, which dies when this function returns, so the
    // core may read it during the call but must not keep it. The path is moved because it is not
    // used again. A missing revision stays `std::nullopt`.
    auto session = self.repository().file_history(
        std::move(path), revision ? std::optional<std::string_view>(*revision) : std::nullopt,
        directory);
    // The error is mapped by hand because the value is not turned into a record: it is moved into
    // a new object below.
    if (!session) {
        return std::unexpected(git_error_from(session.error()));
    }
    return std::make_unique<FileInspectionSession>(std::move(*session));
}

// Takes neither a revision nor a directory flag; otherwise the result is handled as in
// `file_history`, with an error mapped and a session moved into a new object.
std::expected<std::unique_ptr<FileInspectionSession>, GitError> file_history_for_blame(
    RepositorySession& self, std::string path) {
    auto session = self.repository().file_history_for_blame(std::move(path));
    if (!session) {
        return std::unexpected(git_error_from(session.error()));
    }
    return std::make_unique<FileInspectionSession>(std::move(*session));
}

std::expected<std::vector<ReflogEntry>, GitError> reflog_entries(RepositorySession& self,
                                                                 std::uint32_t limit,
                                                                 bool all_references) {
    return converted(self.repository().reflog_entries(limit, all_references));
}

std::expected<ReflogState, GitError> reflog_state(RepositorySession& self, std::uint32_t limit) {
    return converted(self.repository().reflog_state(limit));
}

// Has no error path: the core returns the info directly, and just the record is converted.
RepositoryInfo info(RepositorySession& self) {
    return from_core(self.repository().info());
}

// The status and the operation state come from a single core call, so the caller gets both in one
// record.
std::expected<RepositoryState, GitError> state(RepositorySession& self) {
    return converted(self.repository().status_and_operation_state());
}

// Starts a numbered read: the returned number is passed to `state_read` to get the result, or to
// `cancel_state_read` to stop that read.
std::uint64_t begin_state_read(RepositorySession& self) {
    return self.repository().begin_state_read();
}

std::expected<RepositoryState, GitError> state_read(RepositorySession& self,
                                                    std::uint64_t operation_id) {
    return converted(self.repository().state_read(operation_id));
}

bool cancel_state_read(RepositorySession& self, std::uint64_t operation_id) {
    return self.repository().cancel_state_read(operation_id);
}

// Has three outcomes: an error, a success without a value, and a success with a state. An empty
// optional is therefore not a failure.
std::expected<std::optional<OperationState>, GitError> operation_state(RepositorySession& self) {
    return converted(self.repository().operation_state());
}

}  // namespace corvane::core::interface::operations::repository_session
