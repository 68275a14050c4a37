#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/operation_state.h"
#include "changes/state_files.h"
#include "git/error.h"
#include "repository/killed_git.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;

// Shared by the code that names the folder and the code that decides whether a marked folder may
// be removed, so both must use the same value.
constexpr const char* helper_prefix = "corvane-rebase-";

GitCoreError invalid_operation(const char* message) {
    return GitCoreError::InvalidOperation{message};
}

// A final newline adds no empty line: "a\nb\n" has size 4, start moves 0, 2, 4 and the loop ends
// with two lines. A last line without a newline is still kept.
std::vector<std::string> output_lines(std::string_view output) {
    std::vector<std::string> lines;
    const std::string text = text::decode_lossy(output);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Refuses a plan that does not name exactly the listed commits. Order is not compared, since
// reordering commits is a legitimate plan.
Result<void> check_plan(const InteractiveRebaseOptions& options,
                        const std::vector<std::string>& listed) {
    const std::set<std::string> listed_set(listed.begin(), listed.end());
    std::set<std::string> planned;
    for (const InteractiveRebaseItem& item : options.items) {
        planned.insert(item.oid);
    }
    // Comparing the sets alone would miss duplicates: with a and b listed, the plan a, b, a gives
    // equal sets but has three items. Comparing the counts as well catches it.
    if (options.items.size() != listed.size() || planned.size() != options.items.size() ||
        planned != listed_set) {
        return std::unexpected(
            invalid_operation("the rebase commit list is stale; reload history and try again"));
    }
    // Becomes true at the first item that is not dropped. For drop, squash it is still false at
    // the squash, which is refused as there is nothing to fold into; pick, drop, squash passes and
    // folds into the pick.
    bool kept_before = false;
    for (const InteractiveRebaseItem& item : options.items) {
        if (Result<void> valid = history::validate_commit_oid(item.oid); !valid) {
            return valid;
        }
        switch (item.action) {
            case InteractiveRebaseAction::reword: {
                // An absent message is treated like a blank one, so fill_helper never writes an
                // empty message file for a reword.
                const std::string message = item.message.value_or("");
                if (text::trim_whitespace(message).empty() ||
                    message.find('\0') != std::string::npos) {
                    return std::unexpected(
                        invalid_operation("reword requires a non-empty commit message"));
                }
                break;
            }
            case InteractiveRebaseAction::squash:
            case InteractiveRebaseAction::fixup:
                if (!kept_before) {
                    return std::unexpected(
                        invalid_operation("squash and fixup require a preceding commit"));
                }
                break;
            case InteractiveRebaseAction::pick:
            case InteractiveRebaseAction::drop:
                break;
        }
        kept_before = kept_before || item.action != InteractiveRebaseAction::drop;
    }
    return {};
}

Result<void> write_file(const fs::path& path, std::string_view content,
                        std::optional<fs::perms> permissions) {
    {
        // Closing before the test flushes the buffer, so a full disk shows up here as an error as
        // well as a failed open or write.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        file.close();
        if (!file) {
            return std::unexpected(GitCoreError::io("cannot write " + path.string()));
        }
    }
    if (permissions) {
        std::error_code error;
        fs::permissions(path, *permissions, error);
        if (error) {
            return std::unexpected(GitCoreError::io(error));
        }
    }
    return {};
}

// The scripts find their folder through $0, so they work from whatever directory git runs them in.
// CDPATH is emptied because a set one can make cd print a path or go elsewhere, which would spoil
// script_dir.
std::string script(std::string_view last_line) {
    return "#!/bin/sh\nset -eu\nscript_dir=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)\n" +
           std::string(last_line) + "\n";
}

// Fills the helper folder; the marker is written last, once everything it points at exists.
Result<void> fill_helper(const fs::path& helper, const fs::path& git_dir,
                         const fs::path& git_executable, const InteractiveRebaseOptions& options) {
    std::error_code error;
    fs::create_directory(helper / "messages", error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    // The link makes reword.sh amend with the same git executable that runs the rebase, whatever
    // PATH holds.
    fs::create_symlink(git_executable, helper / "git", error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    const fs::perms owner_only = fs::perms::owner_all;
    // The first argument is the name of a file in messages, so the message text itself never
    // passes through a shell command line.
    if (Result<void> written = write_file(helper / "reword.sh",
                                          script("exec \"$script_dir/git\" commit --amend --file "
                                                 "\"$script_dir/messages/$1\""),
                                          owner_only);
        !written) {
        return written;
    }
    if (Result<void> written =
            write_file(helper / "sequence-editor.sh",
                       script("exec /bin/cp \"$script_dir/todo\" \"$1\""), owner_only);
        !written) {
        return written;
    }
    std::string todo;
    std::uint32_t ordinal = 0;
    for (const InteractiveRebaseItem& item : options.items) {
        // Pick and reword both keep this word: a reword is a plain pick followed by an exec line
        // that amends the commit just made. Dropped commits stay in the list as explicit drop
        // lines, so git's optional check for missing commits finds none.
        const char* word = "pick";
        switch (item.action) {
            case InteractiveRebaseAction::squash:
                word = "squash";
                break;
            case InteractiveRebaseAction::fixup:
                word = "fixup";
                break;
            case InteractiveRebaseAction::drop:
                word = "drop";
                break;
            case InteractiveRebaseAction::pick:
            case InteractiveRebaseAction::reword:
                break;
        }
        todo += std::string(word) + " " + item.oid + "\n";
        if (item.action == InteractiveRebaseAction::reword) {
            // Counts rewords, not items: in pick, reword, reword the message files are named 0 and
            // 1.
            const std::string name = std::to_string(ordinal++);
            if (Result<void> written =
                    write_file(helper / "messages" / name, item.message.value_or(""),
                               fs::perms::owner_read | fs::perms::owner_write);
                !written) {
                return written;
            }
            todo += "exec " + rebase_reword_command(helper, name) + "\n";
        }
    }
    if (Result<void> written = write_file(helper / "todo", todo, std::nullopt); !written) {
        return written;
    }
    return write_file(git_dir / rebase_helper_marker, helper.native(), std::nullopt);
}

// The process id and a counter shared by all threads make the name. If corvane-rebase-812-0
// already exists, create_directory returns false without an error and the loop tries
// corvane-rebase-812-1; a real error ends it.
Result<fs::path> create_helper_folder(const fs::path& git_dir) {
    static std::atomic<std::uint64_t> counter{0};
    while (true) {
        const fs::path helper = git_dir / (std::string(helper_prefix) + std::to_string(::getpid()) +
                                           "-" + std::to_string(counter.fetch_add(1)));
        std::error_code error;
        if (fs::create_directory(helper, error)) {
            fs::permissions(helper, fs::perms::owner_all, error);
            if (error) {
                fs::remove_all(helper, error);
                return std::unexpected(GitCoreError::io(error));
            }
            return helper;
        }
        if (error) {
            return std::unexpected(GitCoreError::io(error));
        }
    }
}

}  // namespace

// Does nothing without a marker, so it can be called at any time no rebase needs the folder.
// Failures to remove are not reported.
void cleanup_rebase_helper(const fs::path& git_dir) {
    const fs::path marker = git_dir / rebase_helper_marker;
    std::ifstream file(marker, std::ios::binary);
    if (!file) {
        return;
    }
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    const bool read = !file.bad();
    file.close();
    std::error_code error;
    // Only a helper folder of our own, directly inside this git directory, is ever removed.
    const std::optional<fs::path> helper =
        state_files::marked_helper_folder(content, git_dir, helper_prefix);
    // The folder goes before the marker: if the process ends between the two, the marker is still
    // there for the next cleanup.
    if (read && helper) {
        fs::remove_all(*helper, error);
    }
    fs::remove(marker, error);
}

// A stop on conflicts is returned as an operation state, not as an error. The write lock is held
// from the first check until the final state has been read.
Result<std::optional<OperationState>> Repository::start_interactive_rebase(
    const InteractiveRebaseOptions& options) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    Result<std::optional<OperationState>> before = operation_state();
    if (!before) {
        return std::unexpected(before.error());
    }
    if (*before) {
        return std::unexpected(invalid_operation(
            "finish the current operation before starting an interactive rebase"));
    }
    if (Result<void> checked = check_commit_id(options.base_oid); !checked) {
        return std::unexpected(checked.error());
    }
    if (options.items.empty() || options.items.size() > 500) {
        return std::unexpected(
            invalid_operation("interactive rebase requires between 1 and 500 commits"));
    }
    // With --is-ancestor, git answers through its exit code, and only 0 is accepted as a yes.
    if (!m_runner.run(command::Initiator::automatic, m_root_path,
                      {"merge-base", "--is-ancestor", options.base_oid, "HEAD"}, std::nullopt, true,
                      {0})) {
        return std::unexpected(
            invalid_operation("the selected rebase base is not an ancestor of HEAD"));
    }
    // The range leaves out the base itself, which is the commit the others are replayed onto.
    const std::string range = options.base_oid + "..HEAD";
    Result<command::CommandOutput> listed =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"rev-list", "--reverse", "--topo-order", range}, std::nullopt, true, {0});
    if (!listed) {
        return std::unexpected(listed.error());
    }
    if (Result<void> plan = check_plan(options, output_lines(listed->stdout_bytes)); !plan) {
        return std::unexpected(plan.error());
    }
    // git would flatten a merge into its first-parent line, which is not the history the user
    // planned; refuse before anything is written.
    Result<command::CommandOutput> merges =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"rev-list", "--merges", "--max-count=1", range}, std::nullopt, true, {0});
    if (!merges) {
        return std::unexpected(merges.error());
    }
    if (!merges->stdout_bytes.empty()) {
        return std::unexpected(
            invalid_operation("interactive rebase cannot rewrite merge commits"));
    }
    // No operation is in progress at this point, so a folder left by an earlier rebase is no
    // longer needed. It must go before fill_helper overwrites the marker, the only record of its
    // path.
    cleanup_rebase_helper(m_git_dir);
    Result<fs::path> helper = create_helper_folder(m_git_dir);
    if (!helper) {
        return std::unexpected(helper.error());
    }
    if (Result<void> filled = fill_helper(*helper, m_git_dir, m_runner.executable(), options);
        !filled) {
        std::error_code ignored;
        // The folder is removed directly because filling may have failed before the marker was
        // written, and cleanup_rebase_helper finds nothing without it.
        fs::remove_all(*helper, ignored);
        fs::remove(m_git_dir / rebase_helper_marker, ignored);
        return std::unexpected(filled.error());
    }
    Result<BeforeCommand> before_command = BeforeCommand::take(*this);
    if (!before_command) {
        cleanup_rebase_helper(m_git_dir);
        return std::unexpected(before_command.error());
    }
    // Git passes the sequence editor to a shell, hence the quoting of its path. The other editor
    // does nothing and succeeds, so a squash keeps the combined message git proposes instead of
    // waiting for input.
    Result<command::CommandOutput> ran = m_runner.run_with_environment(
        command::Initiator::user_action, m_root_path, {"rebase", "--interactive", options.base_oid},
        std::nullopt, false, {0},
        {{"GIT_SEQUENCE_EDITOR", text::shell_quoted((*helper / "sequence-editor.sh").native())},
         {"GIT_EDITOR", "/usr/bin/true"}});
    reset_cached_state();
    // A git ended by a signal may still be settled; when it is, the empty output stands in for a
    // successful run and the code below takes the success path.
    if (!ran && ended_by_signal(ran.error()) &&
        settle_killed_rebase(*this, *before_command, true, options.base_oid)) {
        ran = command::CommandOutput{};
    }
    if (ran) {
        cleanup_rebase_helper(m_git_dir);
        return operation_state();
    }
    if (stopped_with_conflicts(ran.error(), OperationKind::rebase)) {
        return operation_state();
    }
    // Other failures, such as a reword whose commit fails, can also leave the rebase in progress.
    // The helper is removed only once the state was read and shows no operation.
    Result<std::optional<OperationState>> after = operation_state();
    if (after && !*after) {
        cleanup_rebase_helper(m_git_dir);
    }
    return std::unexpected(settled_failure(*this, *before_command, ran.error()));
}

}  // namespace corvane::core::repository
