/*
 * Lists, creates, renames, deletes and re-points git remotes, and gathers the settings that decide
 * how the current branch syncs. The reading methods run git and turn its output into values;
 * remotes is built from remote_names and remote_info. Each editing method takes the write guard
 * first, validates before git changes anything and, except for deletion, returns the remote as
 * read back. Editing an existing remote also needs the fetch and push URLs the caller last saw,
 * and is refused when they no longer match. An accepted exit status other than 0 means that the
 * thing asked for is absent.
 */
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "repository/refs.h"
#include "repository/repository.h"
#include "repository/sync.h"

namespace corvane::core::repository {

namespace {

// Shared by both ways a remote can differ from what the caller saw, gone or with other URLs, so
// the user gets the same advice for either.
GitCoreError remote_changed_error(std::string_view name) {
    return GitCoreError::InvalidSync{"remote " + std::string(name) +
                                     " changed; refresh the remote list and try again"};
}

// The role, "fetch" or "push", only fills in the message. Whitespace inside the URL passes: "../my
// repo" is accepted, while " ../repo" is refused.
Result<void> check_remote_url(std::string_view url, std::string_view role) {
    // Trimming works on decoded text, and the result is compared with that same text rather than
    // with the raw bytes. A URL with bytes that decoding replaces is therefore not refused for
    // that reason.
    const std::string decoded = text::decode_lossy(url);
    if (url.empty() || text::trim_whitespace(decoded) != decoded) {
        return std::unexpected(
            GitCoreError::InvalidSync{"remote " + std::string(role) +
                                      " URL cannot be empty or contain surrounding whitespace"});
    }
    return {};
}

// One configuration value as text; absent when the key is not set or its value is empty.
Result<std::optional<std::string>> read_config(const command::GitCommandRunner& runner,
                                               const std::filesystem::path& root,
                                               std::vector<std::string> arguments) {
    // git config --get ends with status 1 when the key is not set. Accepting it lets the empty
    // output below become an absent value, while other failures stay errors.
    auto output = runner.run(command::Initiator::automatic, root, std::move(arguments),
                             std::nullopt, true, {0, 1});
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    // Lossy decoding can change bytes that are not valid text, so this result suits comparing and
    // showing. A value that is handed back to git as a name must come from read_config_bytes.
    std::string value = text::decode_lossy(text::trim_line_ends(output->stdout_bytes));
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

// One configuration value as git's bytes, for a value that names something to git again (a
// remote); absent when the key is not set or its value is empty.
Result<std::optional<std::string>> read_config_bytes(const command::GitCommandRunner& runner,
                                                     const std::filesystem::path& root,
                                                     const std::string& key) {
    auto output = runner.run(command::Initiator::automatic, root, {"config", "--get", key},
                             std::nullopt, true, {0, 1});
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    const std::string_view value = text::trim_line_ends(output->stdout_bytes);
    if (value.empty()) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

// Tells whether a rebase setting asks for a rebase. It expects a value git has already normalised:
// "yes" or "1" passed in directly gives false, as does "false" or an unknown word. The letters'
// case does not matter, so "Merges" and "M" both count.
bool pull_rebase_enabled(std::string_view value) {
    std::string lowered(value);
    for (char& byte : lowered) {
        // Only ASCII letters are folded, so the result does not depend on the locale and other
        // bytes stay as they are.
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return lowered == "true" || lowered == "merges" || lowered == "m" || lowered == "interactive" ||
           lowered == "i";
}

// Asks git for both URLs and fails if either run fails, as happens when the remote does not exist.
// Without a separate push URL, git answers the --push query with the fetch URL, so push_url is
// then equal to fetch_url rather than empty.
Result<refs::RemoteInfo> Repository::remote_info(std::string_view name) const {
    auto fetch_url =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"remote", "get-url", "--", std::string(name)}, std::nullopt, true, {0});
    if (!fetch_url) {
        return std::unexpected(std::move(fetch_url.error()));
    }
    auto push_url = m_runner.run(command::Initiator::automatic, m_root_path,
                                 {"remote", "get-url", "--push", "--", std::string(name)},
                                 std::nullopt, true, {0});
    if (!push_url) {
        return std::unexpected(std::move(push_url.error()));
    }
    // The URLs as configured: an edit writes them back and names them as the values it expects,
    // so a masked copy would put "***" into the configuration. Whoever shows them masks them.
    return refs::RemoteInfo{std::string(name), text::ShownName(name),
                            std::string(text::trim_line_ends(fetch_url->stdout_bytes)),
                            std::string(text::trim_line_ends(push_url->stdout_bytes))};
}

Result<std::vector<std::string>> Repository::remote_names() const {
    auto listing = m_runner.run(command::Initiator::automatic, m_root_path, {"remote"},
                                std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    // Git's bytes: a name goes back to git as git wrote it. A remote's name holds no white
    // space, so each line is one name.
    std::vector<std::string> names;
    for (const std::string_view line : text::split_lines(listing->stdout_bytes)) {
        if (!line.empty()) {
            names.emplace_back(line);
        }
    }
    return names;
}

// Returns the remotes sorted by lower-cased display name. It costs one git run for the names and
// two for each remote, so three remotes take seven runs. If one remote cannot be read, the whole
// call fails instead of returning a partial list.
Result<std::vector<refs::RemoteInfo>> Repository::remotes() const {
    auto names = remote_names();
    if (!names) {
        return std::unexpected(std::move(names.error()));
    }
    std::vector<std::pair<std::string, refs::RemoteInfo>> keyed;
    for (const std::string& name : *names) {
        auto info = remote_info(name);
        if (!info) {
            return std::unexpected(std::move(info.error()));
        }
        // The sort key is made from the display name before the info is moved into the pair;
        // std::move by itself is only a cast, so both can stand in one call.
        keyed.emplace_back(text::to_lower(info->display_name.text()), std::move(*info));
    }
    // The stable sort keeps git's order for names that differ only in case, such as "Origin" and
    // "origin", so the list does not shuffle between calls.
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, refs::RemoteInfo>::first);
    std::vector<refs::RemoteInfo> result;
    result.reserve(keyed.size());
    for (auto& entry : keyed) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

// Collects the fetch refspecs of all remotes in one run instead of one run per remote. A remote
// with several fetch lines gives several entries. Because of -z, entries end with a NUL byte,
// which a line break inside a value cannot be mistaken for. Status 1 means that no key matched,
// and the parser then gets empty output.
Result<std::vector<refs::FetchMapping>> Repository::fetch_mappings() const {
    auto configuration = m_runner.run(command::Initiator::automatic, m_root_path,
                                      {"config", "-z", "--get-regexp", "^remote\\..*\\.fetch$"},
                                      std::nullopt, true, {0, 1});
    if (!configuration) {
        return std::unexpected(std::move(configuration.error()));
    }
    return refs::parse_fetch_configuration(configuration->stdout_bytes);
}

// Lists the remote branches in two steps: the fetch mappings give the reference patterns to ask
// for, and the same mappings are then used to parse what git lists.
Result<std::vector<refs::RemoteBranchInfo>> Repository::remote_branches() const {
    auto mappings = fetch_mappings();
    if (!mappings) {
        return std::unexpected(std::move(mappings.error()));
    }
    // Only where the refspecs fetch into: a repository's other references may be many more.
    std::vector<std::string> patterns = refs::remote_branch_patterns(*mappings);
    // This early return is needed for a correct result, not just for speed: for-each-ref without a
    // pattern lists every reference in the repository, local branches and tags included.
    if (patterns.empty()) {
        return std::vector<refs::RemoteBranchInfo>();
    }
    std::vector<std::string> arguments{"for-each-ref", std::string(refs::REFERENCE_FORMAT)};
    // The strings are moved out of patterns, which must not be read after this.
    arguments.insert(arguments.end(), std::make_move_iterator(patterns.begin()),
                     std::make_move_iterator(patterns.end()));
    auto listing = m_runner.run(command::Initiator::automatic, m_root_path, std::move(arguments),
                                std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    return refs::parse_remote_branches(listing->stdout_bytes, *mappings);
}

Result<void> Repository::ensure_remote_configured(std::string_view name) const {
    if (auto valid = check_remote_name(name); !valid) {
        return valid;
    }
    // The names alone: reading every remote's URLs would cost two more runs per remote.
    auto configured = remote_names();
    if (!configured) {
        return std::unexpected(std::move(configured.error()));
    }
    // Names are compared byte for byte, so "Origin" does not match a configured "origin".
    if (std::ranges::find(*configured, name) == configured->end()) {
        return std::unexpected(
            GitCoreError::InvalidSync{"remote " + std::string(name) + " is not configured"});
    }
    return {};
}

// Checks that a remote may take this name. A rename passes the remote's present name as
// current_name, so that keeping the name is not refused as a clash with itself; a creation passes
// nullopt, which is equal to no name.
Result<void> Repository::ensure_remote_name_available(
    std::string_view name, std::optional<std::string_view> current_name) const {
    if (auto valid = check_remote_name(name); !valid) {
        return valid;
    }
    if (current_name == name) {
        return {};
    }
    auto configured = remote_names();
    if (!configured) {
        return std::unexpected(std::move(configured.error()));
    }
    if (std::ranges::find(*configured, name) != configured->end()) {
        return std::unexpected(
            GitCoreError::InvalidSync{"remote " + std::string(name) + " is already configured"});
    }
    return {};
}

// Guards an edit against acting on a remote that is no longer the one the user was shown. The
// editing methods call it after taking the write guard and keep that guard while git runs, so the
// check and the change belong to one locked stretch. Both URLs must match exactly, even when the
// edit touches only one of them.
Result<void> Repository::ensure_remote_unchanged(std::string_view name,
                                                 std::string_view expected_fetch_url,
                                                 std::string_view expected_push_url) const {
    if (auto valid = check_remote_name(name); !valid) {
        return valid;
    }
    auto info = remote_info(name);
    if (!info) {
        // A failed git command is taken to mean that the remote was removed or renamed since it
        // was shown, and is reported as a change. Other kinds of error, which say nothing about
        // the remote, are passed on as they are.
        if (info.error().is<GitCoreError::CommandFailed>()) {
            return std::unexpected(remote_changed_error(name));
        }
        return std::unexpected(std::move(info.error()));
    }
    if (info->fetch_url != expected_fetch_url || info->push_url != expected_push_url) {
        return std::unexpected(remote_changed_error(name));
    }
    return {};
}

Result<refs::RemoteInfo> Repository::create_remote(const refs::RemoteCreateOptions& options) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto available = ensure_remote_name_available(options.name, std::nullopt); !available) {
        return std::unexpected(std::move(available.error()));
    }
    if (auto valid = check_remote_url(options.fetch_url, "fetch"); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // The push URL is checked before the remote is added, so a bad one is refused while there is
    // still nothing to undo.
    if (options.push_url) {
        if (auto valid = check_remote_url(*options.push_url, "push"); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }
    // "--" keeps a URL that begins with a dash from being read as an option.
    auto added = m_runner.run(command::Initiator::user_action, m_root_path,
                              {"remote", "add", "--", options.name, options.fetch_url},
                              std::nullopt, false, {0});
    if (!added) {
        return std::unexpected(std::move(added.error()));
    }
    // A push URL equal to the fetch URL is not written, since git pushes to the fetch URL anyway.
    // The remote then has no separate push URL, and a later change of its fetch URL moves both.
    if (options.push_url && *options.push_url != options.fetch_url) {
        auto push_set =
            m_runner.run(command::Initiator::user_action, m_root_path,
                         {"remote", "set-url", "--push", "--", options.name, *options.push_url},
                         std::nullopt, false, {0});
        if (!push_set) {
            // A remote without the push URL the user asked for must not stay behind.
            (void)m_runner.run(command::Initiator::user_action, m_root_path,
                               {"remote", "remove", "--", options.name}, std::nullopt, false, {0});
            // The caller gets the error of the step that failed; the result of the clean-up run is
            // dropped.
            return std::unexpected(std::move(push_set.error()));
        }
    }
    return remote_info(options.name);
}

Result<refs::RemoteInfo> Repository::rename_remote(std::string_view name,
                                                   std::string_view expected_fetch_url,
                                                   std::string_view expected_push_url,
                                                   std::string_view new_name) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unchanged = ensure_remote_unchanged(name, expected_fetch_url, expected_push_url);
        !unchanged) {
        return std::unexpected(std::move(unchanged.error()));
    }
    // Passing the old name lets an unchanged name through to the shortcut below, which returns the
    // remote without asking git to rename it.
    if (auto available = ensure_remote_name_available(new_name, name); !available) {
        return std::unexpected(std::move(available.error()));
    }
    if (new_name == name) {
        return remote_info(name);
    }
    auto renamed =
        m_runner.run(command::Initiator::user_action, m_root_path,
                     {"remote", "rename", "--", std::string(name), std::string(new_name)},
                     std::nullopt, false, {0});
    if (!renamed) {
        return std::unexpected(std::move(renamed.error()));
    }
    // Renaming also moves the remote-tracking references: after origin becomes upstream,
    // refs/remotes/origin/main is refs/remotes/upstream/main. State cached before the rename may
    // still hold the old names, so it is dropped before anything is read again.
    reset_cached_state();
    return remote_info(new_name);
}

Result<void> Repository::delete_remote(std::string_view name, std::string_view expected_fetch_url,
                                       std::string_view expected_push_url) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unchanged = ensure_remote_unchanged(name, expected_fetch_url, expected_push_url);
        !unchanged) {
        return unchanged;
    }
    auto removed =
        m_runner.run(command::Initiator::user_action, m_root_path,
                     {"remote", "remove", "--", std::string(name)}, std::nullopt, false, {0});
    if (!removed) {
        return std::unexpected(std::move(removed.error()));
    }
    // Git removes the remote's tracking references and the branch settings that name it together
    // with the remote, so earlier cached state no longer holds.
    reset_cached_state();
    return {};
}

Result<refs::RemoteInfo> Repository::set_remote_fetch_url(std::string_view name,
                                                          std::string_view expected_fetch_url,
                                                          std::string_view expected_push_url,
                                                          std::string_view new_url) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unchanged = ensure_remote_unchanged(name, expected_fetch_url, expected_push_url);
        !unchanged) {
        return std::unexpected(std::move(unchanged.error()));
    }
    if (auto valid = check_remote_url(new_url, "fetch"); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    auto set = m_runner.run(command::Initiator::user_action, m_root_path,
                            {"remote", "set-url", "--", std::string(name), std::string(new_url)},
                            std::nullopt, false, {0});
    if (!set) {
        return std::unexpected(std::move(set.error()));
    }
    // Read back because more than the fetch URL can differ now: a remote without a separate push
    // URL reports the new URL for both. The next edit must pass these values as its expected URLs,
    // or it is refused as changed.
    return remote_info(name);
}

// Sets a separate push URL or, when new_url is nullopt, removes it so that pushes go to the fetch
// URL again. Nullopt and an empty string are different requests: the empty string is refused by
// the URL check.
Result<refs::RemoteInfo> Repository::set_remote_push_url(std::string_view name,
                                                         std::string_view expected_fetch_url,
                                                         std::string_view expected_push_url,
                                                         std::optional<std::string_view> new_url) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unchanged = ensure_remote_unchanged(name, expected_fetch_url, expected_push_url);
        !unchanged) {
        return std::unexpected(std::move(unchanged.error()));
    }
    Result<command::CommandOutput> set;
    if (!new_url) {
        // Exit status 5: there was no separate push URL to remove.
        set = m_runner.run(
            command::Initiator::user_action, m_root_path,
            {"config", "--local", "--unset-all", "remote." + std::string(name) + ".pushurl"},
            std::nullopt, false, {0, 5});
    } else {
        if (auto valid = check_remote_url(*new_url, "push"); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        set = m_runner.run(
            command::Initiator::user_action, m_root_path,
            {"remote", "set-url", "--push", "--", std::string(name), std::string(*new_url)},
            std::nullopt, false, {0});
    }
    if (!set) {
        return std::unexpected(std::move(set.error()));
    }
    return remote_info(name);
}

// Gives the value as decoded text. A key that is missing and a key with an empty value both come
// back as nullopt, so the caller cannot tell them apart.
Result<std::optional<std::string>> Repository::config_value(std::string_view key) const {
    return read_config(m_runner, m_root_path, {"config", "--get", std::string(key)});
}

// Gathers the current branch, the remotes, the branch's upstream and the pull strategy. Settings
// that are absent leave their fields empty or fall back to a default, but a git run that fails
// ends the whole call, so no half-filled configuration is returned.
Result<sync::SyncConfiguration> Repository::sync_configuration() const {
    // The branch HEAD names, read without a whole status run; "HEAD" when it is detached.
    auto head = m_runner.run(command::Initiator::automatic, m_root_path,
                             {"symbolic-ref", "--quiet", "HEAD"}, std::nullopt, true, {0, 1});
    if (!head) {
        return std::unexpected(std::move(head.error()));
    }
    // This is a view into head's output, so head must stay alive and unmoved until the name is
    // copied into current_branch.
    std::string_view head_ref = text::trim_line_ends(head->stdout_bytes);
    // Only the leading part goes and later slashes stay: "refs/heads/feature/x" becomes
    // "feature/x". A detached HEAD makes symbolic-ref end with status 1 and print nothing, which
    // leaves the view empty.
    if (head_ref.starts_with("refs/heads/")) {
        head_ref.remove_prefix(std::string_view("refs/heads/").size());
    }
    sync::SyncConfiguration configuration;
    configuration.current_branch = head_ref.empty() ? "HEAD" : std::string(head_ref);
    auto configured = remotes();
    if (!configured) {
        return std::unexpected(std::move(configured.error()));
    }
    configuration.remotes = std::move(*configured);

    // The key names the branch by git's bytes.
    const std::string branch_key = "branch." + configuration.current_branch;
    auto upstream_remote = read_config_bytes(m_runner, m_root_path, branch_key + ".remote");
    if (!upstream_remote) {
        return std::unexpected(std::move(upstream_remote.error()));
    }
    configuration.upstream_remote = std::move(*upstream_remote);
    auto upstream_branch = read_config_bytes(m_runner, m_root_path, branch_key + ".merge");
    if (!upstream_branch) {
        return std::unexpected(std::move(upstream_branch.error()));
    }
    // The arrow goes through the Result, so value() is that of the optional inside it; the test
    // before it makes sure there is one. The setting holds a full reference name, so
    // "refs/heads/main" becomes "main", while a reference outside refs/heads/ is kept whole.
    if (*upstream_branch && upstream_branch->value().starts_with("refs/heads/")) {
        upstream_branch->value().erase(0, std::string_view("refs/heads/").size());
    }
    configuration.upstream_branch = std::move(*upstream_branch);

    // Read as git reads them: a key without a value means true, an empty value false, and the
    // spellings of true (yes, on, 1) are normalised.
    auto read_rebase = [&](const std::string& key) {
        return read_config(m_runner, m_root_path, {"config", "--type=bool-or-str", "--get", key});
    };
    auto rebase = read_rebase(branch_key + ".rebase");
    if (!rebase) {
        return std::unexpected(std::move(rebase.error()));
    }
    auto pull_rebase = read_rebase("pull.rebase");
    if (!pull_rebase) {
        return std::unexpected(std::move(pull_rebase.error()));
    }
    // The branch's own setting wins over pull.rebase. An explicit "false" is a value like any
    // other, so with branch.main.rebase=false and pull.rebase=true the branch still merges;
    // testing for a true value here would lose that.
    if (!*rebase) {
        *rebase = std::move(*pull_rebase);
    }
    auto fast_forward = config_value("pull.ff");
    if (!fast_forward) {
        return std::unexpected(std::move(fast_forward.error()));
    }

    // Tested first, so pull.ff=only decides even when a rebase is configured too. An absent value
    // does not equal "only" and falls through to the rebase test, and merge is left when neither
    // applies.
    if (*fast_forward == "only") {
        configuration.default_pull_strategy = sync::PullStrategy::fast_forward_only;
    } else if (*rebase && pull_rebase_enabled(**rebase)) {
        configuration.default_pull_strategy = sync::PullStrategy::rebase;
    } else {
        configuration.default_pull_strategy = sync::PullStrategy::merge;
    }
    // A missing .gitmodules sets this error code, which is the ordinary case and simply gives
    // false. symlink_status does not follow links, so a symbolic link of that name does not count
    // as a regular file.
    std::error_code ignored;
    configuration.has_submodules = std::filesystem::is_regular_file(
        std::filesystem::symlink_status(m_root_path / ".gitmodules", ignored));
    return configuration;
}

}  // namespace corvane::core::repository
