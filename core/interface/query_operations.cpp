/*
 * Connects the interface's query and session objects to their core values. Calls that can fail go
 * through `converted` or `passed`, which map an error with `git_error_from` and either convert the
 * value or hand it on. New objects are made by wrapping a shared core value, so work flows from a
 * repository or bootstrapper to a session and from there to a query. Cancelling goes straight to
 * the core value of the object it is called on.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/objects.h"
#include "interface/records_from_core.h"

namespace corvane::core::interface::operations {

namespace {

// A core result as the interface's: each value through `convert`, each error through
// `git_error_from`.
template <class Value, class Convert>
auto converted(Result<Value> result, Convert convert)
    -> std::expected<decltype(convert(std::move(*result))), GitError> {
    // Checked first, because `convert` may run on a success only; an error never reaches it, and
    // no interface object is created for it.
    if (!result) {
        return std::unexpected(git_error_from(result.error()));
    }
    // The value is moved out, which lets `convert` take over a shared pointer or a vector without
    // copying. The return type is derived from this same expression.
    return convert(std::move(*result));
}

// For values that are the same type on both sides, such as a byte count or a list of strings: the
// conversion hands the value back unchanged and only the error is mapped.
template <class Value>
std::expected<Value, GitError> passed(Result<Value> result) {
    return converted(std::move(result), [](Value value) { return value; });
}

template <class Record>
auto records(const std::vector<Record>& values) {
    // `values.front()` stands inside `decltype` and is never evaluated, so an empty vector is fine
    // and gives an empty result.
    std::vector<decltype(from_core(values.front()))> out;
    out.reserve(values.size());
    for (const auto& value : values) {
        out.push_back(from_core(value));
    }
    return out;
}

// Wraps a shared core value into a new interface object of the given type.
template <class Object>
auto wrapped() {
    // The lambda is generic, so one template serves every core type; the shared pointer is moved
    // into the object, which then holds that reference.
    return [](auto core) { return std::make_unique<Object>(std::move(core)); };
}

// `from_core` has many overloads, and an overloaded name cannot be passed as an argument. This
// lambda can, and the overload is chosen when the value's type is known.
constexpr auto record = [](const auto& value) { return from_core(value); };

}  // namespace

namespace repository_session {

// The core may refuse the commit, so the session is created only after a successful result;
// `wrapped` supplies that step.
std::expected<std::unique_ptr<CommitTreeSession>, GitError> commit_tree(RepositorySession& self,
                                                                        std::string oid) {
    return converted(self.repository().commit_tree(oid), wrapped<CommitTreeSession>());
}

// Creating the query has no error path, so the core value is wrapped directly; errors come from
// the calls made on the query later.
std::unique_ptr<RevisionReadingQuery> revision_reading_query(RepositorySession& self) {
    return std::make_unique<RevisionReadingQuery>(self.repository().revision_reading_query());
}

std::unique_ptr<RepositoryFileQuery> file_query(RepositorySession& self) {
    return std::make_unique<RepositoryFileQuery>(self.repository().file_query());
}

std::unique_ptr<FilePreviewQuery> file_preview_query(RepositorySession& self) {
    return std::make_unique<FilePreviewQuery>(self.repository().file_preview_query());
}

}  // namespace repository_session

namespace repository_bootstrapper {

std::expected<std::unique_ptr<CloneBranchQuery>, GitError> prepare_clone_branches(
    RepositoryBootstrapper& self, std::string source_url) {
    return converted(self.bootstrapper().prepare_clone_branches(source_url),
                     wrapped<CloneBranchQuery>());
}

}  // namespace repository_bootstrapper

namespace commit_tree_session {

std::string oid(CommitTreeSession& self) {
    return self.core().oid();
}

std::vector<std::string> parents(CommitTreeSession& self) {
    return self.core().parents();
}

// Each call makes a new interface object with its own handle, to be released separately from the
// session.
std::unique_ptr<CommitTreeQuery> query(CommitTreeSession& self) {
    return std::make_unique<CommitTreeQuery>(self.core().query());
}

}  // namespace commit_tree_session

namespace commit_tree_query {

// `offset` and `page_size` are passed on unchecked; any limit on them is the core's to apply.
std::expected<CommitTreePage, GitError> directory_page(CommitTreeQuery& self, std::string path,
                                                       std::uint32_t offset,
                                                       std::uint32_t page_size) {
    return converted(self.core().directory_page(path, offset, page_size), record);
}

std::expected<DiffDocument, GitError> parent_diff(CommitTreeQuery& self, std::string path,
                                                  std::uint32_t parent_index,
                                                  std::uint64_t max_bytes) {
    return converted(self.core().parent_diff(path, parent_index, max_bytes), record);
}

std::expected<CommitTreePreview, GitError> preview(CommitTreeQuery& self, std::string path,
                                                   std::uint64_t max_bytes) {
    return converted(self.core().preview(path, max_bytes), record);
}

// Returns nothing, so the caller does not learn here whether a read was running.
void cancel(CommitTreeQuery& self) {
    self.core().cancel();
}

}  // namespace commit_tree_query

namespace revision_reading_query {

std::expected<std::unique_ptr<RevisionComparison>, GitError> compare(RevisionReadingQuery& self,
                                                                     std::string base,
                                                                     std::string target) {
    return converted(self.core().compare(base, target), wrapped<RevisionComparison>());
}

// `path` is moved into the core call because it is not needed afterwards; `revision`, `start` and
// `end` are passed as they are.
std::expected<std::unique_ptr<LineHistorySession>, GitError> line_history(
    RevisionReadingQuery& self, std::string revision, std::string path, std::uint32_t start,
    std::uint32_t end) {
    return converted(self.core().line_history(revision, std::move(path), start, end),
                     wrapped<LineHistorySession>());
}

void cancel(RevisionReadingQuery& self) {
    self.core().cancel();
}

}  // namespace revision_reading_query

namespace revision_comparison {

std::string base_oid(RevisionComparison& self) {
    return self.core().base_oid();
}

std::string target_oid(RevisionComparison& self) {
    return self.core().target_oid();
}

// Converts the whole list on every call, so a caller that needs it repeatedly does better to keep
// the result.
std::vector<RevisionComparisonFile> files(RevisionComparison& self) {
    return records(self.core().files());
}

bool renames_skipped(RevisionComparison& self) {
    return self.core().renames_skipped();
}

std::unique_ptr<RevisionComparisonQuery> query(RevisionComparison& self) {
    return std::make_unique<RevisionComparisonQuery>(self.core().query());
}

}  // namespace revision_comparison

namespace revision_comparison_query {

std::expected<DiffDocument, GitError> diff(RevisionComparisonQuery& self, std::uint32_t index,
                                           std::uint64_t max_bytes) {
    return converted(self.core().diff(index, max_bytes), record);
}

// Takes the same `index` and `max_bytes` as `diff` but returns a `BinaryDiff` record.
std::expected<BinaryDiff, GitError> blobs(RevisionComparisonQuery& self, std::uint32_t index,
                                          std::uint64_t max_bytes) {
    return converted(self.core().blobs(index, max_bytes), record);
}

void cancel(RevisionComparisonQuery& self) {
    self.core().cancel();
}

}  // namespace revision_comparison_query

namespace line_history_session {

std::string oid(LineHistorySession& self) {
    return self.core().oid();
}

std::unique_ptr<LineHistoryQuery> query(LineHistorySession& self) {
    return std::make_unique<LineHistoryQuery>(self.core().query());
}

}  // namespace line_history_session

namespace line_history_query {

// Pages are addressed by `offset`, so the caller states the position itself, unlike `history_page`
// on a repository.
std::expected<LineHistoryPage, GitError> page(LineHistoryQuery& self, std::uint32_t offset,
                                              std::uint32_t page_size) {
    return converted(self.core().page(offset, page_size), record);
}

void cancel(LineHistoryQuery& self) {
    self.core().cancel();
}

}  // namespace line_history_query

namespace repository_file_query {

std::expected<RepositoryFileSearchResult, GitError> search(RepositoryFileQuery& self,
                                                           std::string query) {
    return converted(self.core().search(query), record);
}

void cancel(RepositoryFileQuery& self) {
    self.core().cancel();
}

}  // namespace repository_file_query

namespace file_preview_query {

// A success may still hold no metadata, so the result has three cases: an error, an empty optional
// and a record. Callers must test both layers before reading.
std::expected<std::optional<FilePreviewMetadata>, GitError> metadata(FilePreviewQuery& self,
                                                                     std::string revision,
                                                                     std::string path,
                                                                     bool working) {
    return converted(self.core().metadata(revision, path, working),
                     [](const std::optional<file_preview::FilePreviewMetadata>& found) {
                         // The optional is converted by hand: `from_core` runs on the value
                         // inside, and an empty one stays empty without being dereferenced.
                         return found ? std::optional(from_core(*found)) : std::nullopt;
                     });
}

// The trailing underscore is needed because `export` is a C++ keyword. The number from the core is
// returned unchanged through `passed`.
std::expected<std::uint64_t, GitError> export_(FilePreviewQuery& self, std::string destination) {
    return passed(self.core().export_to(std::filesystem::path(std::move(destination))));
}

void cancel(FilePreviewQuery& self) {
    self.core().cancel();
}

}  // namespace file_preview_query

namespace archive_preview_query {

// Named with an underscore because `new` is a keyword. The core value is built here from the path
// rather than obtained from a session, and there is no error result; `list` and `extract` report
// failures.
std::unique_ptr<ArchivePreviewQuery> new_(std::string path) {
    return std::make_unique<ArchivePreviewQuery>(
        std::make_shared<archive_preview::ArchivePreviewQuery>(std::move(path)));
}

// `records` is a template and cannot be passed by name, so a lambda calls it on the whole vector.
std::expected<std::vector<ArchiveEntry>, GitError> list(ArchivePreviewQuery& self) {
    return converted(self.core().list(), [](const auto& entries) { return records(entries); });
}

std::expected<std::uint64_t, GitError> extract(ArchivePreviewQuery& self, std::string destination) {
    return passed(self.core().extract(std::filesystem::path(std::move(destination))));
}

void cancel(ArchivePreviewQuery& self) {
    self.core().cancel();
}

}  // namespace archive_preview_query

namespace submodule_query {

std::expected<std::vector<SubmoduleInfo>, GitError> list(SubmoduleQuery& self) {
    return converted(self.core().list(),
                     [](const auto& submodules) { return records(submodules); });
}

// The scope is an interface type and goes through `to_core` first; the details come back through
// `record`.
std::expected<SubmoduleDetails, GitError> details(SubmoduleQuery& self,
                                                  SubmoduleComparisonScope scope,
                                                  std::uint32_t limit) {
    return converted(self.core().details(to_core(scope), limit), record);
}

void cancel(SubmoduleQuery& self) {
    self.core().cancel();
}

}  // namespace submodule_query

namespace clone_branch_query {

// Strings need no conversion, so the list goes through `passed` and only an error is mapped.
std::expected<std::vector<std::string>, GitError> load(CloneBranchQuery& self) {
    return passed(self.core().load());
}

// Unlike the other cancel operations here, this one returns the core's answer to the caller.
bool cancel(CloneBranchQuery& self) {
    return self.core().cancel();
}

}  // namespace clone_branch_query

}  // namespace corvane::core::interface::operations
