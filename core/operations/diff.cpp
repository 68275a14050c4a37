/*
 * Builds the parsed diff of one path by running git under an operation id that another thread can
 * cancel. An id becomes live in begin_diff, leads to one shared request object, is carried through
 * the git runs and is removed when build_file_diff ends, with a result or an error. The table
 * behind m_diff_operations.mutex holds live ids, their requests, cancellations that came early and
 * the diff now running git. m_diff_execution is a separate lock, held while git's output is read,
 * so the table stays free for cancel calls. An id serves one build: after that it is refused as
 * not active.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "changes/diff.h"
#include "changes/path_arguments.h"
#include "git/command.h"
#include "git/command_stream.h"
#include "git/error.h"
#include "git/status_request.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

constexpr const char* diff_label = "git diff";
// 100 * 1024 * 1024 bytes. The refusal text in run_diff_commands spells the number out, so the two
// must change together.
constexpr std::uint64_t max_diff_bytes = 104857600;
// The refusal text in build_file_diff repeats this number.
constexpr std::uint32_t max_context_lines = 100;
// Pause between tries for m_diff_execution, so a waiting diff looks at its request about every 10
// ms.
constexpr auto diff_lock_retry = std::chrono::milliseconds(10);

// An std::unexpected converts to a Result of whatever value type the caller returns, so one helper
// serves them all.
std::unexpected<GitCoreError> invalid_diff(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidDiff{std::move(detail)});
}

std::unexpected<GitCoreError> diff_cancelled() {
    return std::unexpected<GitCoreError>(GitCoreError::CommandCancelled{diff_label});
}

// Git's diff output is parsed and handed back to git apply, so nothing the user configured
// may change its shape: prefixes, colour, external drivers, empty context lines.
std::vector<std::string> file_diff_arguments(std::string_view path, bool staged, bool untracked,
                                             const diff::DiffOptions& options) {
    std::vector<std::string> arguments = diff::pinned_diff_command();
    diff::push_diff_options(arguments, options.context_lines, options.ignore_whitespace);
    // When both flags are set, staged wins and the index side is compared.
    if (untracked && !staged) {
        // Compared with /dev/null, the whole file shows as added. With --no-index git exits with 1
        // when the two sides differ, so the caller has to accept that code as well as 0.
        arguments.insert(arguments.end(), {"--no-index", "--", "/dev/null", std::string(path)});
    } else {
        if (staged) {
            arguments.emplace_back("--cached");
        }
        arguments.insert(arguments.end(), {"--", std::string(path)});
    }
    return arguments;
}

}  // namespace

// The id is live before the caller gets it, so cancel_diff_operation can already reach a diff that
// has not started. fetch_add returns the old value: a counter at 4 hands out 5.
std::uint64_t Repository::begin_diff() {
    const std::uint64_t id = m_next_diff_operation_id.fetch_add(1) + 1;
    std::lock_guard lock(m_diff_operations.mutex);
    m_diff_operations.value.live.insert(id);
    return id;
}

Result<diff::DiffDocument> Repository::diff(std::string_view path, bool staged, bool untracked,
                                            std::uint64_t max_bytes) {
    return diff_with_options(path, staged, untracked, max_bytes, diff::DiffOptions{});
}

// The fresh id is not given to the caller, so such a diff can be stopped through cancel_diff, once
// it is the current one, but not by id.
Result<diff::DiffDocument> Repository::diff_with_options(std::string_view path, bool staged,
                                                         bool untracked, std::uint64_t max_bytes,
                                                         const diff::DiffOptions& options) {
    return build_file_diff(begin_diff(), path, staged, untracked, max_bytes, options);
}

// Takes an id from begin_diff and uses it up, even when the options are refused. A second call
// with the same id fails as not active.
Result<diff::DiffDocument> Repository::diff_operation(std::uint64_t operation_id,
                                                      std::string_view path, bool staged,
                                                      bool untracked, std::uint64_t max_bytes,
                                                      const diff::DiffOptions& options) {
    return build_file_diff(operation_id, path, staged, untracked, max_bytes, options);
}

// Runs the diff, then asks whether a filter driver converts the path, and retires the id last.
// Both steps use the id's one request, so a cancellation or timeout covers them together.
Result<diff::DiffDocument> Repository::build_file_diff(std::uint64_t operation_id,
                                                       std::string_view path, bool staged,
                                                       bool untracked, std::uint64_t max_bytes,
                                                       const diff::DiffOptions& options) {
    // The early returns leave this lambda and not the method, so each of them still reaches
    // finish_diff_operation below.
    Result<diff::DiffDocument> document = [&]() -> Result<diff::DiffDocument> {
        if (options.context_lines > max_context_lines) {
            return invalid_diff("diff context lines must be between 0 and 100");
        }
        if (!untracked || staged) {
            return run_diff_commands(operation_id,
                                     {file_diff_arguments(path, staged, untracked, options)}, {0},
                                     max_bytes);
        }
        // A --no-index diff reads plain file system paths and is not limited to the repository, so
        // the path is checked before git sees it.
        if (Result<void> checked = check_inside_working_tree(m_root_path, path); !checked) {
            return std::unexpected(checked.error());
        }
        std::vector<std::string> arguments = file_diff_arguments(path, staged, untracked, options);
        Result<diff::DiffDocument> found =
            run_diff_commands(operation_id, {arguments}, {0, 1}, max_bytes);
        if (!found || found->loaded_bytes > 0) {
            return found;
        }
        // Against /dev/null every readable path differs: no output at all means git could not
        // read the path and said why on standard error. Run it again for that short reason.
        Result<std::shared_ptr<status_request::StatusRequest>> request =
            diff_operation_request(operation_id);
        if (!request) {
            return std::unexpected(request.error());
        }
        // Here just exit code 0 is accepted, so the failure that passed as "differs" the first
        // time now comes back as an error with git's own message. If git succeeds after all, the
        // empty document found before is returned.
        Result<command::CommandOutput> again =
            m_runner.run_requested(command::Initiator::automatic, *request, m_root_path,
                                   std::move(arguments), std::nullopt, true, {0});
        if (!again) {
            return std::unexpected(again.error());
        }
        return found;
    }();
    // A diff is handed out with its filter flag known or not at all: when the question fails, the
    // error replaces a document that was already parsed.
    if (document) {
        Result<std::shared_ptr<status_request::StatusRequest>> request =
            diff_operation_request(operation_id);
        Result<bool> filtered = request ? converted_by_repository_filter(path, *request)
                                        : Result<bool>(std::unexpected(request.error()));
        if (filtered) {
            document->repository_filter = *filtered;
        } else {
            document = std::unexpected(std::move(filtered.error()));
        }
    }
    // Has to come after the filter check, because diff_operation_request refuses an id that is no
    // longer live.
    finish_diff_operation(operation_id);
    return document;
}

GitCoreError Repository::repository_filter_refusal() {
    return GitCoreError::InvalidPath{
        "Hunks and lines of this file cannot be staged or discarded because the repository's "
        "own filter converts it. Stage or discard the whole file."};
}

// True when the path's filter attribute names one of the drivers that m_program_guard reports for
// this repository.
Result<bool> Repository::converted_by_repository_filter(
    std::string_view path, const std::shared_ptr<status_request::StatusRequest>& request) {
    Result<std::vector<std::string>> drivers =
        m_program_guard->drivers(m_runner, m_root_path, request);
    if (!drivers) {
        return std::unexpected(std::move(drivers.error()));
    }
    // With no drivers nothing could match, so the git run is saved.
    if (drivers->empty()) {
        return false;
    }
    // Reading an attribute starts no program.
    Result<command::CommandOutput> attribute = m_runner.run_requested(
        command::Initiator::automatic, request, m_root_path,
        {"check-attr", "-z", "filter", "--", std::string(path)}, std::nullopt, true, {0});
    if (!attribute) {
        return std::unexpected(std::move(attribute.error()));
    }
    // "<path>\0filter\0<value>\0"; the value is "unspecified", "unset", "set" or a driver name.
    std::string_view output = attribute->stdout_bytes;
    // The closing NUL goes first, or the search from the end would find it instead of the one
    // before the value. For "a.txt\0filter\0lfs\0" the last NUL left is at index 12, and the value
    // "lfs" starts at 13.
    if (output.ends_with('\0')) {
        output.remove_suffix(1);
    }
    const std::size_t value_start = output.rfind('\0');
    if (value_start == std::string_view::npos) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidDiff{"check-attr printed no filter value"});
    }
    const std::string_view driver = output.substr(value_start + 1);
    // A word such as "unspecified" matches only if a driver in the list bears that very name.
    return std::ranges::find(*drivers, driver) != drivers->end();
}

// Returns the one request of an id, made at the first call and shared by later ones. Fails when
// the id is not live, or when the request is already cancelled or out of time.
Result<std::shared_ptr<status_request::StatusRequest>> Repository::diff_operation_request(
    std::uint64_t operation_id) {
    std::shared_ptr<status_request::StatusRequest> request;
    {
        std::lock_guard lock(m_diff_operations.mutex);
        DiffOperations& table = m_diff_operations.value;
        if (!table.live.contains(operation_id)) {
            return invalid_diff("diff operation is not active");
        }
        // operator[] adds an empty slot for a new id, and the null pointer marks that the request
        // must still be made. The liveness test above keeps finished ids from getting a slot
        // again.
        std::shared_ptr<status_request::StatusRequest>& slot = table.requests[operation_id];
        if (!slot) {
            // A diff of a large file or a slow filter may need long; only silence means stuck.
            slot = m_runner.long_read_request(diff_label);
        }
        request = slot;
        // A cancellation may have come before there was a request to cancel. The mark it left is
        // carried over to the request here.
        if (table.cancelled.contains(operation_id)) {
            request->cancel();
        }
    }
    if (Result<void> checked = request->check(); !checked) {
        return std::unexpected(checked.error());
    }
    return request;
}

// Drops all traces of the id under one lock, so no other thread sees it half removed.
void Repository::finish_diff_operation(std::uint64_t operation_id) {
    std::lock_guard lock(m_diff_operations.mutex);
    DiffOperations& table = m_diff_operations.value;
    table.requests.erase(operation_id);
    table.live.erase(operation_id);
    table.cancelled.erase(operation_id);
    // Another diff may have become current since this one released m_diff_execution, so the entry
    // is cleared just for its own id.
    if (table.current && table.current->first == operation_id) {
        table.current.reset();
    }
}

// Feeds the output of the commands, in order, into one parser under one byte limit, and stops at
// the first failure or when the limit is reached.
Result<diff::DiffDocument> Repository::run_diff_commands(
    std::uint64_t operation_id, const std::vector<std::vector<std::string>>& commands,
    const std::vector<std::int32_t>& accepted_exit_codes, std::uint64_t max_bytes) {
    if (max_bytes == 0 || max_bytes > max_diff_bytes) {
        return invalid_diff("diff byte limit must be between 1 and 104857600");
    }
    Result<std::shared_ptr<status_request::StatusRequest>> request =
        diff_operation_request(operation_id);
    if (!request) {
        return std::unexpected(request.error());
    }
    // One diff per session runs git at a time; a waiting diff can still be cancelled or time out.
    std::unique_lock execution(m_diff_execution, std::defer_lock);
    for (;;) {
        if (Result<void> checked = (*request)->check(); !checked) {
            return std::unexpected(checked.error());
        }
        if (execution.try_lock()) {
            break;
        }
        std::this_thread::sleep_for(diff_lock_retry);
    }
    {
        std::lock_guard lock(m_diff_operations.mutex);
        DiffOperations& table = m_diff_operations.value;
        // The wait may have been long, so the id is tested again under the table's lock before it
        // is published as current.
        if (!table.live.contains(operation_id)) {
            return invalid_diff("diff operation is not active");
        }
        if (table.cancelled.erase(operation_id) > 0) {
            (*request)->cancel();
            return diff_cancelled();
        }
        table.current = std::make_pair(operation_id, *request);
    }

    // Exits below call this while m_diff_execution is still held, so the next diff cannot have put
    // itself there yet. A new early return needs the call too.
    const auto clear_current = [&] {
        std::lock_guard lock(m_diff_operations.mutex);
        DiffOperations& table = m_diff_operations.value;
        if (table.current && table.current->first == operation_id) {
            table.current.reset();
        }
    };
    // Each piece of git's output is parsed as it comes, while git writes the rest.
    diff::UnifiedDiffParser parser;
    // The output and its text grow to megabytes while git writes; moved at each doubling,
    // they would be copied into pages faulted in anew, on the thread git waits for.
    parser.reserve(static_cast<std::size_t>(max_bytes));
    const auto take = [&](std::string_view piece) { parser.feed(piece); };
    bool truncated = false;
    std::optional<std::uint64_t> whole_bytes;
    for (const std::vector<std::string>& arguments : commands) {
        // With the limit used up to the byte, a further command is not started and the document
        // counts as truncated.
        if (parser.size() == max_bytes) {
            truncated = true;
            break;
        }
        Result<command::GitCommandStream> stream =
            m_runner.stream_with_permit(command::Initiator::automatic, m_root_path, arguments,
                                        accepted_exit_codes, *request, true);
        if (!stream) {
            clear_current();
            return std::unexpected(stream.error());
        }
        // Each command gets what the earlier ones left: with a limit of 1000 and 400 bytes parsed,
        // it may add 600.
        Result<command::StreamPrefix> prefix =
            stream->read_prefix_counting(max_bytes - parser.size(), take);
        if (!prefix) {
            clear_current();
            return std::unexpected(prefix.error());
        }
        if (prefix->truncated) {
            truncated = true;
            // The rest is counted, not kept, so that the pane can say how large the whole
            // diff is; git has computed it already and only prints it.
            Result<std::uint64_t> rest = stream->count_rest();
            if (!rest) {
                clear_current();
                return std::unexpected(rest.error());
            }
            // With 1000 bytes kept and 250 counted, the whole is 1250. Later commands are not run,
            // so their output is not in the sum.
            whole_bytes = parser.size() + *rest;
            break;
        }
    }
    // Read before finish, which consumes the parser.
    const std::uint64_t output_size = parser.size();
    Result<diff::DiffDocument> document = std::move(parser).finish(truncated);
    if (document) {
        document->whole_bytes = whole_bytes.value_or(output_size);
    }
    clear_current();
    return document;
}

// False means the id is not live. True without a request means the cancellation is noted and takes
// effect when the diff starts; otherwise the answer is the request's own.
bool Repository::cancel_diff_operation(std::uint64_t operation_id) {
    std::shared_ptr<status_request::StatusRequest> request;
    {
        std::lock_guard lock(m_diff_operations.mutex);
        DiffOperations& table = m_diff_operations.value;
        if (!table.live.contains(operation_id)) {
            return false;
        }
        table.cancelled.insert(operation_id);
        const auto found = table.requests.find(operation_id);
        if (found == table.requests.end()) {
            return true;
        }
        request = found->second;
    }
    // Called without the table's lock. The shared pointer keeps the request alive even if the diff
    // finishes and erases its entry meanwhile.
    return request->cancel();
}

// Stops the diff that is running git now and leaves those still waiting for their turn alone.
// False when none is running.
bool Repository::cancel_diff() {
    std::shared_ptr<status_request::StatusRequest> request;
    {
        std::lock_guard lock(m_diff_operations.mutex);
        if (!m_diff_operations.value.current) {
            return false;
        }
        request = m_diff_operations.value.current->second;
    }
    return request->cancel();
}

}  // namespace corvane::core::repository
