/*
 * Builds the submodule list by asking git for the path declarations in ".gitmodules", then for the
 * state, URL and branch of each declared path. The git runs here pass through run_query_command,
 * which checks the query's shared request before and after the run, so a cancellation surfaces as
 * an error at the next step. list() fixes the object id length once and hands it to
 * parse_status_line for each entry. verify_selected_submodule repeats the declaration lookup for a
 * single path and compares its URL with the one stored in the query. Failures travel as unexpected
 * values, and list() alone turns some of them into data, by marking an entry unavailable.
 */
#include "repository/submodule_management.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace corvane::core::repository::submodule_management {

namespace fs = std::filesystem;

namespace {

// These limits are compared with the collected output once a run has ended, so they bound what is
// accepted, not what git may write.
constexpr std::size_t MANAGEMENT_LISTING_LIMIT = 4194304;
constexpr std::size_t VALUE_LIMIT = 65536;
constexpr std::size_t FORMAT_LIMIT = 256;
constexpr std::size_t MANAGEMENT_STATUS_LIMIT = 65536;
constexpr std::size_t PROBE_LIMIT = 256;

// With -z git ends a value with one NUL, so "main\0" becomes "main". Empty output, as from an
// unset key, passes through unchanged.
std::string_view without_trailing_nul(std::string_view bytes) {
    if (bytes.ends_with('\0')) {
        bytes.remove_suffix(1);
    }
    return bytes;
}

bool is_hex_digit(char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
           (byte >= 'A' && byte <= 'F');
}

// Any file that cannot be examined counts as absent.
bool is_regular_file_followed(const fs::path& path) {
    // stat follows symbolic links, so a linked ".gitmodules" counts as present here. list() then
    // meets the link in resolve_checked_worktree_path and reports an error instead of an empty
    // list.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Exit code 1 from "config --get" means the key is unset. It is accepted with empty output, which
// selects the SHA-1 length of 40 hex digits.
Result<std::size_t> read_object_id_length(const SubmoduleQuery& query) {
    auto output = run_query_command(
        query, query.root(), {"config", "--get", "extensions.objectFormat"}, {0, 1}, FORMAT_LIMIT);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    std::string_view format = output->stdout_bytes;
    while (format.ends_with('\n') || format.ends_with('\r')) {
        format.remove_suffix(1);
    }
    if (format.empty() || format == "sha1") {
        return 40;
    }
    if (format == "sha256") {
        return 64;
    }
    return std::unexpected(invalid_operation_error("Unsupported submodule object format"));
}

// Returns the URL bytes undecoded, unlike read_gitmodules_value, so that verify_selected_submodule
// compares exact bytes. An unset URL comes back as an empty string, not as an error.
Result<std::string> read_declared_url(const SubmoduleQuery& query, std::string_view name) {
    auto output = run_query_command(query, query.root(),
                                    {"config", "-z", "--file", ".gitmodules", "--get",
                                     "submodule." + std::string(name) + ".url"},
                                    {0, 1}, VALUE_LIMIT);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return std::string(without_trailing_nul(output->stdout_bytes));
}

// The state "submodule status" reports for one declared path.
Result<SubmoduleStatusRecord> read_entry_state(const SubmoduleQuery& query, const std::string& path,
                                               std::size_t oid_length) {
    // The path is checked before git sees it, so a declaration that runs through a symbolic link
    // or a ".git" component never starts a status run.
    if (auto checked = resolve_checked_worktree_path(query.root(), path); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Only exit code 0 is accepted, so a path git refuses becomes an error that list() can attach
    // to this entry. The "--" keeps a path that begins with a dash from being read as an option.
    auto status = run_query_command(query, query.root(), {"submodule", "status", "--", path}, {0},
                                    MANAGEMENT_STATUS_LIMIT);
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    return parse_status_line(status->stdout_bytes, oid_length);
}

}  // namespace

// The request must not be null, because cancel(), list() and run_query_command dereference it
// without a test.
SubmoduleQuery::SubmoduleQuery(command::GitCommandRunner runner, fs::path root, std::string path,
                               std::string expected_url,
                               std::shared_ptr<status_request::StatusRequest> request, bool is_bare)
    : m_runner(std::move(runner)),
      m_root(std::move(root)),
      m_path(std::move(path)),
      m_expected_url(std::move(expected_url)),
      m_request(std::move(request)),
      m_is_bare(is_bare) {}

void SubmoduleQuery::cancel() const {
    m_request->cancel();
}

Result<command::CommandOutput> run_query_command(const SubmoduleQuery& query,
                                                 const fs::path& directory,
                                                 std::vector<std::string> arguments,
                                                 std::vector<std::int32_t> accepted_exit_codes,
                                                 std::size_t stdout_limit) {
    // Checking first avoids starting a git child for a query that has already been stopped.
    if (auto usable = query.request()->check(); !usable) {
        return std::unexpected(std::move(usable.error()));
    }
    auto output = query.runner().run_status_read(query.request(), directory, std::move(arguments),
                                                 std::move(accepted_exit_codes));
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    // The request may be cancelled while git runs. This second check drops output that arrived
    // after that point, even if the run itself succeeded.
    if (auto usable = query.request()->check(); !usable) {
        return std::unexpected(std::move(usable.error()));
    }
    // Output of exactly the limit passes: with 256, a reply of 256 bytes is kept and one of 257 is
    // refused whole, never cut short.
    if (output->stdout_bytes.size() > stdout_limit) {
        return std::unexpected(invalid_operation_error("Submodule query exceeds its output limit"));
    }
    return output;
}

// Accepts only exit code 0, so other codes arrive as CommandFailed and are sorted afterwards. With
// absent codes {1}, exit 1 gives an empty optional while exit 128 stays an error.
Result<std::optional<command::CommandOutput>> run_probe_command(
    const SubmoduleQuery& query, const fs::path& directory, std::vector<std::string> arguments,
    const std::vector<std::int32_t>& absent_exit_codes) {
    auto output = run_query_command(query, directory, std::move(arguments), {0}, PROBE_LIMIT);
    if (output) {
        return std::optional<command::CommandOutput>(std::move(*output));
    }
    // get_if yields null for other kinds of error, such as a cancellation, and these are passed on
    // unchanged. The exit code is tested too, since a failed command may carry none.
    const auto* failed = output.error().get_if<GitCoreError::CommandFailed>();
    if (failed && failed->exit_code &&
        std::ranges::find(absent_exit_codes, *failed->exit_code) != absent_exit_codes.end()) {
        return std::nullopt;
    }
    return std::unexpected(std::move(output.error()));
}

Result<std::vector<SubmodulePathRecord>> list_gitmodules(const SubmoduleQuery& query,
                                                         const fs::path& directory,
                                                         std::size_t stdout_limit) {
    // Exit code 1 means that no key matched. The output is then empty and parses to an empty list,
    // so a file without submodules is not a failure.
    auto output = run_query_command(
        query, directory,
        {"config", "-z", "--file", ".gitmodules", "--get-regexp", "^submodule\\..*\\.path$"},
        {0, 1}, stdout_limit);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return parse_gitmodules_entries(output->stdout_bytes);
}

Result<std::optional<std::string>> read_gitmodules_value(const SubmoduleQuery& query,
                                                         std::string_view name,
                                                         std::string_view key) {
    auto output = run_query_command(query, query.root(),
                                    {"config", "-z", "--file", ".gitmodules", "--get",
                                     "submodule." + std::string(name) + "." + std::string(key)},
                                    {0, 1}, VALUE_LIMIT);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    // The NUL must go before the emptiness test, otherwise a key set to an empty value would look
    // like a value of one byte.
    const std::string_view value = without_trailing_nul(output->stdout_bytes);
    if (value.empty()) {
        return std::nullopt;
    }
    return text::decode_lossy(value);
}

// Both paths are checked before the configuration is read, so neither the submodule path nor
// ".gitmodules" may involve a symbolic link. The result holds only for the moment of the call.
Result<void> verify_selected_submodule(const SubmoduleQuery& query) {
    if (auto checked = resolve_checked_worktree_path(query.root(), query.path()); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (auto checked = resolve_checked_worktree_path(query.root(), ".gitmodules"); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto entries = list_gitmodules(query, query.root(), MANAGEMENT_LISTING_LIMIT);
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    // Paths are compared byte for byte, and if two names declare the same path the first one
    // listed supplies the URL.
    const auto selected = std::ranges::find(*entries, query.path(), &SubmodulePathRecord::path);
    if (selected == entries->end()) {
        return std::unexpected(invalid_operation_error("The selected submodule no longer exists"));
    }
    auto url = read_declared_url(query, selected->name);
    if (!url) {
        return std::unexpected(std::move(url.error()));
    }
    if (*url != query.expected_url()) {
        return std::unexpected(
            invalid_operation_error("The selected submodule URL changed; refresh and try again"));
    }
    return {};
}

Result<std::vector<SubmoduleInfo>> SubmoduleQuery::list() const {
    if (auto usable = m_request->check(); !usable) {
        return std::unexpected(std::move(usable.error()));
    }
    // A bare repository or a missing ".gitmodules" means there are no submodules, which is an
    // empty success. This test precedes the git runs, so none is started in that case.
    if (m_is_bare || !is_regular_file_followed(m_root / ".gitmodules")) {
        return std::vector<SubmoduleInfo>{};
    }
    if (auto checked = resolve_checked_worktree_path(m_root, ".gitmodules"); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto entries = list_gitmodules(*this, m_root, MANAGEMENT_LISTING_LIMIT);
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    // Read once before the loop, as the length belongs to the repository and not to an entry. An
    // unsupported format therefore fails the whole list.
    auto oid_length = read_object_id_length(*this);
    if (!oid_length) {
        return std::unexpected(std::move(oid_length.error()));
    }
    std::vector<SubmoduleInfo> submodules;
    for (SubmodulePathRecord& entry : *entries) {
        SubmoduleInfo info;
        auto record = read_entry_state(*this, entry.path, *oid_length);
        if (!record) {
            // One entry git cannot read leaves the others listed; only a stopped or spent
            // query ends the list.
            if (record.error().is<GitCoreError::CommandCancelled>() ||
                record.error().is<GitCoreError::CommandTimedOut>()) {
                return std::unexpected(std::move(record.error()));
            }
            // head_oid stays empty for such an entry, but its URL and branch are still read below.
            info.state = SubmoduleState::unavailable;
            info.problem = record.error().message();
        } else {
            info.head_oid = std::move(record->oid);
            info.state = record->state;
        }
        // Unlike a state failure, a failed URL or branch read ends the whole list.
        auto url = read_gitmodules_value(*this, entry.name, "url");
        if (!url) {
            return std::unexpected(std::move(url.error()));
        }
        auto branch = read_gitmodules_value(*this, entry.name, "branch");
        if (!branch) {
            return std::unexpected(std::move(branch.error()));
        }
        // The display fields are derived before entry.name and entry.path are moved out below.
        // Reversing the order would build them from moved-from strings.
        info.display_path = text::display_name(entry.path);
        info.is_lossy_display = !text::is_valid_utf8(entry.path);
        info.display_name = text::ShownName(entry.name);
        info.name = std::move(entry.name);
        info.path = std::move(entry.path);
        info.url = url->value_or("");
        info.branch = std::move(*branch);
        submodules.push_back(std::move(info));
    }
    // Catches a cancellation that came after the last git run, so a stopped query does not return
    // a list as if it had completed.
    if (auto usable = m_request->check(); !usable) {
        return std::unexpected(std::move(usable.error()));
    }
    return submodules;
}

// A record is one state character, the object id, then white space and the path. Leading blank
// lines are skipped and anything after the first record is ignored.
Result<SubmoduleStatusRecord> parse_status_line(std::string_view output, std::size_t oid_length) {
    std::string_view line;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (!line.empty()) {
            break;
        }
    }
    if (line.empty()) {
        return std::unexpected(GitCoreError::InvalidStatus{"submodule status returned no record"});
    }
    // The line is not empty here, so substr(1) is in range. If the state character were missing, a
    // 40-digit id would shrink to 39 and fail the length test below.
    const std::string_view rest = line.substr(1);
    const std::string_view oid = rest.substr(0, rest.find_first_of(" \t\n\f\r"));
    // An expected length other than 40 or 64 is refused even if the id happens to match it.
    if ((oid_length != 40 && oid_length != 64) || oid.size() != oid_length ||
        !std::ranges::all_of(oid, is_hex_digit)) {
        return std::unexpected(
            GitCoreError::InvalidStatus{"submodule status contains an invalid object ID"});
    }
    SubmoduleState state = SubmoduleState::current;
    switch (line.front()) {
        case ' ':
            state = SubmoduleState::current;
            break;
        case '-':
            state = SubmoduleState::uninitialized;
            break;
        case '+':
            state = SubmoduleState::modified;
            break;
        case 'U':
            state = SubmoduleState::conflicted;
            break;
        default:
            return std::unexpected(
                GitCoreError::InvalidStatus{"submodule status contains unknown prefix " +
                                            text::decode_lossy(line.substr(0, 1))});
    }
    return SubmoduleStatusRecord{text::decode_lossy(oid), state};
}

}  // namespace corvane::core::repository::submodule_management
