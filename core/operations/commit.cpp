/*
 * Makes commits through git and reads or writes the settings a commit needs. A commit has two
 * steps: begin_commit claims the single progress record and hands out an id, then
 * commit_with_options_progress does the work under that id while commit_progress and cancel_commit
 * may be called from other threads. The record has its own mutex, separate from the write lock, so
 * progress stays readable during a long hook. An id that no longer matches the record is treated
 * as stale and cannot touch a newer commit's state.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/bounded_read.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "git/command_log.h"
#include "git/program_guard.h"
#include "repository/commit.h"
#include "repository/killed_git.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace {

using commit::CommitProgressState;
using sync::SyncOperationStatus;

// Settles the record of a commit that ended without making one.
void finish_unmade(Guarded<CommitProgressState>& progress, std::uint64_t operation_id) {
    std::lock_guard lock(progress.mutex);
    // A commit cancelled before git started frees the record, so a newer one may own it by now. If
    // 3 ends late while 4 is running, the ids differ and 4 is left alone.
    if (progress.value.operation_id == operation_id) {
        // The cancel request is what separates the two outcomes; the error returned to the caller
        // plays no part here.
        progress.value.status = progress.value.cancel_requested ? SyncOperationStatus::cancelled
                                                                : SyncOperationStatus::failed;
    }
}

// Counted in bytes. A file of exactly this size is still accepted, as the checks refuse only
// larger ones.
constexpr std::size_t template_limit = 1048576;

// The template's text, or nothing when the file cannot serve as one. A folder, a FIFO or a
// device named by commit.template must neither hang nor exhaust the session, so only a regular
// file of at most 1 MiB counts; a link to such a file counts too, as it does for git.
std::optional<std::string> read_template_file(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows links, so a link is judged by the file it leads to.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > static_cast<off_t>(template_limit)) {
        return std::nullopt;
    }
    // The file may have been swapped for something else since the stat, so the descriptor is
    // opened without waiting and checked again.
    const unique_fd::UniqueFd file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // This repeats the type check on the opened descriptor, which can no longer change to another
    // file, unlike the path.
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    Result<std::string> content = bounded_read::read_up_to(file.get(), template_limit);
    // Over the limit: it grew after the stat.
    if (!content || content->size() > template_limit) {
        return std::nullopt;
    }
    return std::move(*content);
}

// Covers the C0 controls, DEL and the C1 range. Tab (0x09) and newline (0x0A) count, a space
// (0x20) and é (0xE9) do not.
bool is_control_character(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

// git's refusal names what is wrong in its "error:" or "fatal:" lines; what follows them (the
// whole usage text, for one) is left out.
GitCoreError identity_write_failure(std::string_view key, GitCoreError error) {
    // Errors other than a failed command carry no git output to condense and are returned
    // unchanged.
    const auto* failed = error.get_if<GitCoreError::CommandFailed>();
    if (failed == nullptr) {
        return error;
    }
    std::string reason;
    for (std::string_view line : text::split_lines(failed->message)) {
        for (std::string_view prefix : {"error: ", "fatal: "}) {
            if (line.starts_with(prefix)) {
                // Several reasons are joined with "; ". "error: could not lock config file" is
                // kept as "could not lock config file".
                reason += (reason.empty() ? "" : "; ") + std::string(line.substr(prefix.size()));
            }
        }
    }
    // With no marked line the first line of the message stands in, and a fixed text if there is
    // none at all.
    if (reason.empty()) {
        const std::vector<std::string_view> lines = text::split_lines(failed->message);
        reason = lines.empty() ? "git refused the change" : std::string(lines.front());
    }
    return GitCoreError::InvalidOperation{"Could not save " + std::string(key) +
                                          " in the repository's configuration: " + reason};
}

}  // namespace

// Claims the progress record for a new commit. The test for a running one and the claim happen
// under one lock, so two callers cannot both succeed. An id from here has to be used: the record
// stays running until that commit ends or is cancelled.
Result<std::uint64_t> Repository::begin_commit() {
    std::lock_guard lock(m_commit_progress->mutex);
    CommitProgressState& state = m_commit_progress->value;
    if (state.status == SyncOperationStatus::running) {
        return std::unexpected(GitCoreError::SyncAlreadyRunning{});
    }
    // fetch_add returns the old value, so a counter at 4 gives out 5.
    const std::uint64_t id = m_next_commit_operation_id.fetch_add(1) + 1;
    // Replacing the whole record drops the previous commit's output, command and cancel request.
    state = CommitProgressState{};
    state.operation_id = id;
    state.status = SyncOperationStatus::running;
    return id;
}

// Runs the commit claimed by begin_commit and returns the new commit's hash, shortened to at least
// 12 digits. Once the id is known to be current, every later failure settles the record, except
// when a cancellation has already done so.
Result<std::string> Repository::commit_with_options_progress(std::uint64_t operation_id,
                                                             const commit::CommitOptions& options) {
    // A message of nothing but whitespace counts as empty. The record is settled first, or
    // begin_commit would go on refusing new commits.
    if (text::trim_whitespace(options.message).empty()) {
        finish_unmade(*m_commit_progress, operation_id);
        return std::unexpected(GitCoreError::EmptyCommitMessage{});
    }
    // Reads the shared record without locking, so the caller must hold the progress mutex.
    const auto is_current = [&] {
        const CommitProgressState& state = m_commit_progress->value;
        return state.operation_id == operation_id && state.status == SyncOperationStatus::running;
    };
    {
        // Turns away an old or already cancelled id before waiting for the write lock.
        std::lock_guard lock(m_commit_progress->mutex);
        if (!is_current()) {
            return std::unexpected(GitCoreError::StaleSyncOperation{});
        }
    }

    const RepositoryWriteGuard write = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        finish_unmade(*m_commit_progress, operation_id);
        return std::unexpected(std::move(unlocked.error()));
    }
    std::string input = options.message;
    // Ends the last line of the message, which git reads from standard input. "Fix typo" is sent
    // with one newline added, and a message already ending in one is unchanged.
    if (!input.ends_with('\n')) {
        input.push_back('\n');
    }
    std::vector<std::string> arguments;
    // "--no-verify" alone skips only pre-commit and commit-msg; skipping hooks means all of
    // them, those of the reference update and the index write included.
    if (options.skip_hooks) {
        arguments = {"-c", "core.hooksPath=" + std::string(program_guard::NO_HOOKS_FOLDER)};
    }
    // Reading the message from standard input keeps it out of the argument list and so out of the
    // command shown as progress.
    arguments.insert(arguments.end(), {"commit", "--file=-"});
    if (options.amend) {
        arguments.push_back("--amend");
    }
    if (options.sign_off) {
        arguments.push_back("--signoff");
    }
    if (options.skip_hooks) {
        arguments.push_back("--no-verify");
    }
    {
        std::lock_guard lock(m_commit_progress->mutex);
        // Waiting for the write lock can take long, and a cancellation may have arrived meanwhile;
        // this second check stops the commit before git is started.
        if (!is_current()) {
            return std::unexpected(GitCoreError::StaleSyncOperation{});
        }
        m_commit_progress->value.command =
            command_log::display_command(m_runner.executable().native(), arguments);
    }

    // A stop that reaches git after it wrote the commit (in a post-commit hook, say) must not
    // report the commit as not made; comparing HEAD tells.
    auto head_before = read_head();
    if (!head_before) {
        finish_unmade(*m_commit_progress, operation_id);
        return std::unexpected(std::move(head_before.error()));
    }
    // Taken before git starts, so that the clean-up after a stopped git removes only locks that
    // were not there earlier.
    const std::set<std::filesystem::path> locks_before = lock_files(m_git_dir);
    // The output callback captures this copy of the pointer rather than the repository itself.
    const auto progress = m_commit_progress;
    auto committed = m_runner.run_observed_configured(
        command::Initiator::user_action, m_root_path, std::move(arguments), std::move(input), {0},
        {},
        command::register_running_process(m_commit_cancellation, progress->mutex, progress->value,
                                          operation_id, true),
        [progress](std::string_view chunk) {
            std::lock_guard lock(progress->mutex);
            progress->value.output.push(chunk);
        });
    // The process has ended, so its handle must not be offered to cancel_commit any more.
    m_commit_cancellation.clear(operation_id);
    const auto* stopped =
        committed ? nullptr : committed.error().get_if<GitCoreError::CommandFailed>();
    // A signal number other than zero means git was killed rather than exiting with a status.
    const bool stopped_from_outside = stopped != nullptr && stopped->signal != 0;
    // An ordinary refusal, such as a failing pre-commit hook, skips this block and keeps git's own
    // error.
    if (!committed &&
        (committed.error().is<GitCoreError::CommandCancelled>() || stopped_from_outside)) {
        // Its holder is dead: a lock that appeared while it ran is the stopped git's.
        remove_new_locks(m_git_dir, locks_before);
        auto head_after = read_head();
        // HEAD moved, so the commit exists: the error is replaced with an empty success and the
        // normal path below reports the new hash. For a first commit, HEAD goes from an empty
        // string to an id, which also differs.
        if (head_after && *head_after != *head_before) {
            committed = command::CommandOutput{};
        } else if (stopped_from_outside && head_after) {
            // Said only when HEAD could be read and had not moved; otherwise the outcome is
            // unknown and the error stays as it was.
            committed = std::unexpected(committed.error().with_outcome("No commit was made."));
        }
    }
    if (!committed) {
        finish_unmade(*m_commit_progress, operation_id);
        return std::unexpected(std::move(committed.error()));
    }

    // The running history read keeps going; only the next page starts a new listing.
    drop_history_reader();
    auto head = m_runner.run(command::Initiator::automatic, m_root_path,
                             {"rev-parse", "--short=12", "HEAD"}, std::nullopt, true, {0});
    {
        // Git made the commit, so a cancellation that came too late does not turn it into
        // a cancelled one.
        std::lock_guard lock(m_commit_progress->mutex);
        if (m_commit_progress->value.operation_id == operation_id) {
            m_commit_progress->value.status =
                head ? SyncOperationStatus::succeeded : SyncOperationStatus::failed;
        }
    }
    if (!head) {
        return std::unexpected(std::move(head.error()));
    }
    return std::string(text::trim_whitespace(text::decode_lossy(head->stdout_bytes)));
}

// Returns the full id of HEAD, or an empty string in a repository without commits, where rev-parse
// exits with 1 and prints nothing.
Result<std::string> Repository::read_head() const {
    auto head =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"rev-parse", "--verify", "--quiet", "HEAD"}, std::nullopt, true, {0, 1});
    if (!head) {
        return std::unexpected(std::move(head.error()));
    }
    return std::string(text::trim_line_ends(head->stdout_bytes));
}

Result<std::string> Repository::commit_with_progress(std::uint64_t operation_id,
                                                     const std::string& message) {
    return commit_with_options_progress(operation_id, commit::CommitOptions{.message = message});
}

// Claims and runs the commit in one call, for callers that do not follow progress. It fails if
// another commit is running.
Result<std::string> Repository::commit(const std::string& message) {
    auto id = begin_commit();
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    return commit_with_options_progress(*id, commit::CommitOptions{.message = message});
}

Result<commit::CommitProgress> Repository::commit_progress(std::uint64_t operation_id) const {
    std::lock_guard lock(m_commit_progress->mutex);
    // A finished commit can still be queried until the next begin_commit replaces the record.
    if (m_commit_progress->value.operation_id != operation_id) {
        return std::unexpected(GitCoreError::StaleSyncOperation{});
    }
    return commit::progress_snapshot(m_commit_progress->value);
}

// Returns false when the id is not the running commit. Otherwise it asks the git process to stop
// if there is one, or marks the record cancelled if there is none yet. The two mutexes are taken
// one after the other, not nested.
bool Repository::cancel_commit(std::uint64_t operation_id) {
    {
        std::lock_guard lock(m_commit_progress->mutex);
        CommitProgressState& state = m_commit_progress->value;
        if (state.operation_id != operation_id || state.status != SyncOperationStatus::running) {
            return false;
        }
        // Set before the process is stopped, so that finish_unmade records the end as cancelled
        // and not as failed.
        state.cancel_requested = true;
    }
    std::optional<command::GitCommandCancellation> child;
    {
        std::lock_guard lock(m_commit_cancellation.mutex);
        if (m_commit_cancellation.operation_id == operation_id) {
            child = m_commit_cancellation.cancellation;
        }
    }
    if (child) {
        return child->request_termination(command::TerminationReason::cancelled);
    }
    std::lock_guard lock(m_commit_progress->mutex);
    if (m_commit_progress->value.operation_id == operation_id) {
        // With the status no longer running, a commit still waiting for the write lock fails its
        // next is_current check and returns a stale error.
        m_commit_progress->value.status = SyncOperationStatus::cancelled;
    }
    return true;
}

Result<std::optional<std::filesystem::path>> Repository::commit_template_path() const {
    auto output =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"config", "--path", "--get", "commit.template"}, std::nullopt, true, {0, 1});
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    std::string bytes = std::move(output->stdout_bytes);
    // Removes just the newline git adds, leaving spaces at the end of the path intact.
    if (bytes.ends_with('\n')) {
        bytes.pop_back();
    }
    if (bytes.empty()) {
        return std::nullopt;
    }
    if (bytes.front() == '/') {
        return std::filesystem::path(bytes);
    }
    // A relative setting is taken from the repository root: ".github/message.txt" becomes that
    // file under m_root_path.
    return m_root_path / bytes;
}

Result<void> Repository::read_template_and_head_message(
    commit::CommitConfiguration& configuration) const {
    auto template_path = commit_template_path();
    if (!template_path) {
        return std::unexpected(std::move(template_path.error()));
    }
    if (*template_path) {
        // A template that cannot be read is not an error; the text is simply left unset.
        if (const auto content = read_template_file(**template_path)) {
            configuration.template_text = text::decode_lossy(*content);
        }
    }
    auto head = read_head();
    if (!head) {
        return std::unexpected(std::move(head.error()));
    }
    // Without a commit there is no message to offer for amending, and git log would fail.
    if (head->empty()) {
        return {};
    }
    // Pinned so that log.showSignature and i18n.logOutputEncoding cannot add signature
    // verification text to the message or change its encoding.
    auto message =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"log", "-1", "--no-show-signature", "--encoding=UTF-8", "--format=%B"},
                     std::nullopt, true, {0});
    if (!message) {
        return std::unexpected(std::move(message.error()));
    }
    configuration.head_message =
        std::string(text::trim_line_ends(text::decode_lossy(message->stdout_bytes)));
    return {};
}

// Reads the configured identity, then the template and the last message; one failed read fails the
// whole call.
Result<commit::CommitConfiguration> Repository::commit_configuration() const {
    commit::CommitConfiguration configuration;
    auto name = config_value("user.name");
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    configuration.author_name = std::move(*name);
    auto email = config_value("user.email");
    if (!email) {
        return std::unexpected(std::move(email.error()));
    }
    configuration.author_email = std::move(*email);
    if (auto read = read_template_and_head_message(configuration); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return configuration;
}

// Checks a value meant for the configuration; label starts the message, as in "user.name cannot be
// empty". It does not trim, so callers pass trimmed text.
Result<void> validate_identity_field(std::string_view value, std::string_view label) {
    const auto refuse = [&](std::string_view reason) {
        return std::unexpected(
            GitCoreError::InvalidOperation{std::string(label) + std::string(reason)});
    };
    if (value.empty()) {
        return refuse(" cannot be empty");
    }
    // The limit is in bytes, not characters: 128 letters é, at two bytes each, just fit.
    if (value.size() > 256) {
        return refuse(" is too long");
    }
    for (std::size_t offset = 0; offset < value.size();) {
        const text::DecodedUnit unit = text::decode_one(value.substr(offset));
        // Bytes that do not decode are stepped over, not refused. In "a", tab, "b" the tab at
        // offset 1 is what causes the refusal.
        if (unit.valid && is_control_character(unit.code_point)) {
            return refuse(" contains invalid characters");
        }
        offset += unit.length;
    }
    return {};
}

Result<commit::CommitConfiguration> Repository::set_commit_identity(std::string_view name,
                                                                    std::string_view email) {
    const RepositoryWriteGuard write = lock_for_write();
    const std::string trimmed_name(text::trim_whitespace(name));
    const std::string trimmed_email(text::trim_whitespace(email));
    // All checks on both values come before the first write, so a bad email does not leave a new
    // name saved.
    if (auto valid = validate_identity_field(trimmed_name, "user.name"); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (auto valid = validate_identity_field(trimmed_email, "user.email"); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // Only the presence of the sign is tested, so "a@b" passes.
    if (trimmed_email.find('@') == std::string::npos) {
        return std::unexpected(
            GitCoreError::InvalidOperation{"user.email must look like an email address"});
    }
    for (const auto& [key, value] :
         {std::pair{"user.name", &trimmed_name}, std::pair{"user.email", &trimmed_email}}) {
        // --local limits the change to this repository and leaves the user's global identity
        // alone.
        auto written = m_runner.run(command::Initiator::user_action, m_root_path,
                                    {"config", "--local", key, *value}, std::nullopt, false, {0});
        if (!written) {
            return std::unexpected(identity_write_failure(key, std::move(written.error())));
        }
    }
    // The result carries the trimmed values just written, without reading them back; only the
    // template and last message are read from git.
    commit::CommitConfiguration configuration;
    configuration.author_name = trimmed_name;
    configuration.author_email = trimmed_email;
    if (auto read = read_template_and_head_message(configuration); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return configuration;
}

}  // namespace corvane::core::repository
