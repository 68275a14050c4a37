/*
 * Carries out the application's calls on the working tree: status, diffs, staging, discards,
 * ignore rules and patches. Options are converted by to_core, the repository does the work, and
 * converted, done or failed shape the outcome, turning a core error into a GitError. Some edits
 * have two phases: a prepare call returns a preview with a token, or a plan object, and a commit
 * call later takes it back. DiscardPreparation and IgnorePreparation are created before the
 * prepare call, so that a cancel has something to act on while it runs.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/objects.h"
#include "interface/records_from_core.h"
#include "interface/records_from_core_working_tree.h"

namespace corvane::core::interface::operations {

namespace {

// T stands only in the return type and cannot be deduced from the error, so a caller has to name
// it, as in failed<bool>(error).
template <class T>
std::expected<T, GitError> failed(const GitCoreError& error) {
    return std::unexpected(git_error_from(error));
}

// A core result converted to its record, or its failure as a GitError.
template <class T>
auto converted(const Result<T>& result) -> std::expected<decltype(from_core(*result)), GitError> {
    if (!result) {
        return failed<decltype(from_core(*result))>(result.error());
    }
    // A result held in a named variable lands in this overload and stays intact; a temporary goes
    // to the one below.
    return from_core(*result);
}

// The same for a result that is no longer needed: a diff's record takes over its text, patches
// and hunks instead of copying a large diff whole.
template <class T>
auto converted(Result<T>&& result)
    -> std::expected<decltype(from_core(std::move(*result))), GitError> {
    if (!result) {
        return failed<decltype(from_core(std::move(*result)))>(result.error());
    }
    // result has a name and so counts as an lvalue here; without this std::move the value would be
    // offered to from_core as something to copy. For a type whose from_core takes only a const
    // reference, the same line still compiles and binds to that.
    return from_core(std::move(*result));
}

// A Result<void> holds no value to give to from_core, so the converted templates cannot serve it
// and success is an empty expected.
std::expected<void, GitError> done(const Result<void>& result) {
    if (!result) {
        return std::unexpected(git_error_from(result.error()));
    }
    return {};
}

}  // namespace

namespace repository_session {

std::expected<StatusSnapshot, GitError> status(RepositorySession& self) {
    return converted(self.repository().status());
}

bool cancel_status(RepositorySession& self) {
    return self.repository().cancel_status();
}

// staged and untracked are neighbouring flags of one type, so their order has to be kept through
// to the core.
std::expected<DiffDocument, GitError> diff(RepositorySession& self, std::string path, bool staged,
                                           bool untracked, std::uint64_t max_bytes) {
    return converted(self.repository().diff(path, staged, untracked, max_bytes));
}

std::expected<DiffDocument, GitError> diff_with_options(RepositorySession& self, std::string path,
                                                        bool staged, bool untracked,
                                                        std::uint64_t max_bytes,
                                                        DiffOptions options) {
    return converted(
        self.repository().diff_with_options(path, staged, untracked, max_bytes, to_core(options)));
}

// The counterpart of diff_with_options for a diff that can be cancelled by id: begin_diff supplies
// the operation_id, and cancel_diff_operation takes the same one.
std::expected<DiffDocument, GitError> diff_operation(RepositorySession& self,
                                                     std::uint64_t operation_id, std::string path,
                                                     bool staged, bool untracked,
                                                     std::uint64_t max_bytes, DiffOptions options) {
    return converted(self.repository().diff_operation(operation_id, path, staged, untracked,
                                                      max_bytes, to_core(options)));
}

std::expected<std::uint64_t, GitError> begin_diff(RepositorySession& self) {
    return self.repository().begin_diff();
}

// This cancel names no diff, while cancel_diff_operation is aimed at one id; a caller that began
// its diff with an id should use that one.
bool cancel_diff(RepositorySession& self) {
    return self.repository().cancel_diff();
}

bool cancel_diff_operation(RepositorySession& self, std::uint64_t operation_id) {
    return self.repository().cancel_diff_operation(operation_id);
}

std::expected<BinaryDiff, GitError> binary_diff(RepositorySession& self, std::string path,
                                                bool staged, bool untracked,
                                                std::uint64_t max_bytes) {
    return converted(self.repository().binary_diff(path, staged, untracked, max_bytes));
}

std::expected<void, GitError> stage(RepositorySession& self, std::string path) {
    return done(self.repository().stage(path));
}

std::expected<void, GitError> unstage(RepositorySession& self, std::string path) {
    return done(self.repository().unstage(path));
}

// The whole list goes to the core in one call with one result. An empty list is not turned away
// here, nor are duplicates removed.
std::expected<void, GitError> stage_paths(RepositorySession& self, std::vector<std::string> paths) {
    return done(self.repository().stage_paths(paths));
}

std::expected<void, GitError> unstage_paths(RepositorySession& self,
                                            std::vector<std::string> paths) {
    return done(self.repository().unstage_paths(paths));
}

std::expected<void, GitError> apply_hunk(RepositorySession& self, std::string path, bool staged,
                                         bool untracked, std::string patch) {
    return done(self.repository().apply_hunk(path, staged, untracked, patch));
}

std::expected<void, GitError> apply_hunk_with_options(RepositorySession& self, std::string path,
                                                      bool staged, bool untracked,
                                                      std::string patch, DiffOptions options) {
    return done(self.repository().apply_hunk_with_options(path, staged, untracked, patch,
                                                          to_core(options)));
}

// The indices go on in the order given, with their range and any duplicates left for the core to
// judge. They belong to the patch passed beside them, so the two have to come from the same diff.
std::expected<void, GitError> apply_lines(RepositorySession& self, std::string path, bool staged,
                                          bool untracked, std::string patch,
                                          std::vector<std::uint32_t> selected_line_indices) {
    return done(
        self.repository().apply_lines(path, staged, untracked, patch, selected_line_indices));
}

std::expected<void, GitError> apply_lines_with_options(
    RepositorySession& self, std::string path, bool staged, bool untracked, std::string patch,
    std::vector<std::uint32_t> selected_line_indices, DiffOptions options) {
    return done(self.repository().apply_lines_with_options(
        path, staged, untracked, patch, selected_line_indices, to_core(options)));
}

// There is no staged flag here. The flag after the path means untracked, whereas in apply_hunk the
// flag in that place means staged, so a call copied from one to the other needs its flags
// rearranged.
std::expected<void, GitError> discard_hunk(RepositorySession& self, std::string path,
                                           bool untracked, std::string patch) {
    return done(self.repository().discard_hunk(path, untracked, patch));
}

std::expected<void, GitError> discard_hunk_with_options(RepositorySession& self, std::string path,
                                                        bool untracked, std::string patch,
                                                        DiffOptions options) {
    return done(
        self.repository().discard_hunk_with_options(path, untracked, patch, to_core(options)));
}

std::expected<void, GitError> discard_lines(RepositorySession& self, std::string path,
                                            bool untracked, std::string patch,
                                            std::vector<std::uint32_t> selected_line_indices) {
    return done(self.repository().discard_lines(path, untracked, patch, selected_line_indices));
}

std::expected<void, GitError> discard_lines_with_options(
    RepositorySession& self, std::string path, bool untracked, std::string patch,
    std::vector<std::uint32_t> selected_line_indices, DiffOptions options) {
    return done(self.repository().discard_lines_with_options(
        path, untracked, patch, selected_line_indices, to_core(options)));
}

std::expected<void, GitError> discard_tracked(RepositorySession& self,
                                              std::vector<std::string> paths) {
    return done(self.repository().discard_tracked(paths));
}

std::expected<void, GitError> delete_untracked(RepositorySession& self,
                                               std::vector<std::string> paths) {
    return done(self.repository().delete_untracked(paths));
}

// First phase of a hunk or line discard; the preview's token is what the commit or cancel call
// needs later. An absent selection and an empty one both go on unchanged and stay distinct.
std::expected<DiscardPreview, GitError> prepare_discard(
    RepositorySession& self, std::string path, std::string patch,
    std::optional<std::vector<std::uint32_t>> selected_line_indices, DiffOptions options,
    Reference<DiscardPreparation> request) {
    // The core is given the preparation inside the application's own object, the same one that
    // discard_preparation::cancel works on, so a cancel during this call and the preparation meet
    // in one place.
    return converted(self.repository().prepare_discard(
        path, patch, selected_line_indices, to_core(options), request.get().preparation()));
}

std::expected<bool, GitError> commit_prepared_discard(RepositorySession& self,
                                                      std::uint64_t token) {
    Result<bool> warning = self.repository().commit_prepared_discard(token);
    // This asks whether the Result holds an error, not whether the flag is false. A stored false
    // passes the test and is returned below as a success, so a caller has to look at the expected
    // first and at the bool second.
    if (!warning) {
        return failed<bool>(warning.error());
    }
    return *warning;
}

// The other way to end a prepared discard: it takes the same token as the commit and reports
// nothing back.
void cancel_prepared_discard(RepositorySession& self, std::uint64_t token) {
    self.repository().cancel_prepared_discard(token);
}

// First phase of discarding whole files. Instead of a token the application receives a plan
// object, which it owns and later gives to commit_file_discard.
std::expected<std::unique_ptr<FileDiscardPlan>, GitError> prepare_file_discard(
    RepositorySession& self, std::vector<FileDiscardTarget> targets, std::string preview_path,
    bool include_staged, std::uint64_t max_bytes, Reference<DiscardPreparation> request) {
    using Plan = std::unique_ptr<FileDiscardPlan>;
    repository::Repository& repository = self.repository();
    // The request comes from the preparation, so that its cancel reaches the running git.
    auto control = request.get().preparation().begin_request(repository.runner());
    // control is dereferenced further down, so a failed request has to end the call here, before
    // the targets are converted or the repository prepares anything.
    if (!control) {
        return failed<Plan>(control.error());
    }
    std::vector<file_discard::FileDiscardTarget> core_targets;
    // The final size is known, so the vector allocates once: three targets reserve three places
    // and fill them in the caller's order, duplicates included.
    core_targets.reserve(targets.size());
    for (const FileDiscardTarget& target : targets) {
        core_targets.push_back(to_core(target));
    }
    auto plan = repository.prepare_file_discard(core_targets, preview_path, include_staged,
                                                max_bytes, *control);
    if (!plan) {
        return failed<Plan>(plan.error());
    }
    // The handle holds the plan through a shared_ptr, which keeps it alive between this call and
    // the commit.
    return std::make_unique<FileDiscardPlan>(std::move(*plan));
}

// The handle is neither emptied nor released here, so its preview can still be read after the
// commit. Whether the plan has been used is recorded in the plan itself.
std::expected<void, GitError> commit_file_discard(RepositorySession& self,
                                                  Reference<FileDiscardPlan> plan) {
    return done(self.repository().commit_file_discard(plan.get().plan()));
}

std::expected<IgnorePreview, GitError> prepare_ignore(RepositorySession& self,
                                                      std::vector<std::string> paths,
                                                      IgnoreRuleKind kind,
                                                      Reference<IgnorePreparation> request) {
    std::shared_ptr<status_request::StatusRequest> control = self.repository().ignore_preparation();
    // Attaching has to come before prepare_ignore. A cancel that came earlier left m_cancelled
    // true with no request to stop, and attach now cancels control before the core reads under it;
    // one that comes later finds control in m_request. Attached after the call, a cancel during
    // the reading would reach nothing.
    request.get().attach(control);
    return converted(self.repository().prepare_ignore(paths, to_core(kind), control));
}

std::expected<bool, GitError> commit_prepared_ignore(RepositorySession& self, std::uint64_t token) {
    // As with a prepared discard, the bool is a warning within a success: false means committed
    // without one, and only an error in the Result becomes a GitError.
    Result<bool> warning = self.repository().commit_prepared_ignore(token);
    if (!warning) {
        return failed<bool>(warning.error());
    }
    return *warning;
}

void cancel_prepared_ignore(RepositorySession& self, std::uint64_t token) {
    self.repository().cancel_prepared_ignore(token);
}

std::expected<std::string, GitError> generate_patch(RepositorySession& self,
                                                    PatchGenerationOptions options) {
    // Deriving the source from the options can fail in itself, so it is checked before the
    // repository is asked for anything.
    Result<patch::PatchSource> source = patch_source(options);
    if (!source) {
        return failed<std::string>(source.error());
    }
    Result<patch::GeneratedPatch> generated =
        self.repository().generate_patch(*source, options.paths);
    if (!generated) {
        return failed<std::string>(generated.error());
    }
    // Only the text is answered. generated is a local about to end, so the text is moved out,
    // which spares a copy of a large patch.
    return std::move(generated->text);
}

// Takes the same kinds of argument as apply_patch, so a caller can check and apply with one pair.
// Nothing here ties the two calls together, and files may change in between, so a good report does
// not promise that the apply succeeds.
std::expected<PatchCheckReport, GitError> check_patch(RepositorySession& self, std::string patch,
                                                      PatchApplyOptions options) {
    return converted(self.repository().check_patch(patch, to_core(options)));
}

// The id is for check_patch_operation and cancel_patch_check; check_patch runs without one and so
// cannot be named in that cancel.
std::expected<std::uint64_t, GitError> begin_patch_check(RepositorySession& self) {
    return self.repository().begin_patch_check();
}

std::expected<PatchCheckReport, GitError> check_patch_operation(RepositorySession& self,
                                                                std::uint64_t operation_id,
                                                                std::string patch,
                                                                PatchApplyOptions options) {
    return converted(
        self.repository().check_patch_operation(operation_id, patch, to_core(options)));
}

bool cancel_patch_check(RepositorySession& self, std::uint64_t operation_id) {
    return self.repository().cancel_patch_check(operation_id);
}

std::expected<void, GitError> apply_patch(RepositorySession& self, std::string patch,
                                          PatchApplyOptions options) {
    return done(self.repository().apply_patch(patch, to_core(options)));
}

}  // namespace repository_session

namespace discard_preparation {

// The trailing underscore is needed because new is a C++ keyword. The caller owns the object and
// has to create it before the prepare call that takes it.
std::unique_ptr<DiscardPreparation> new_() {
    return std::make_unique<DiscardPreparation>();
}

void cancel(DiscardPreparation& self) {
    self.preparation().cancel();
}

}  // namespace discard_preparation

namespace ignore_preparation {

std::unique_ptr<IgnorePreparation> new_() {
    return std::make_unique<IgnorePreparation>();
}

// A cancel is final for the object: m_cancelled is not set back, so each request attached later is
// cancelled at once. Another attempt needs a new IgnorePreparation.
void cancel(IgnorePreparation& self) {
    self.cancel();
}

}  // namespace ignore_preparation

namespace file_discard_plan {

// The preview is passed on without a move, so the plan keeps it and this can be called again.
DiffDocument diff(FileDiscardPlan& self) {
    return from_core(self.plan().preview);
}

}  // namespace file_discard_plan

}  // namespace corvane::core::interface::operations
