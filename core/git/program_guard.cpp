#include "git/program_guard.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

#include "base/bounded_read.h"
#include "base/unique_fd.h"
#include "git/command_log.h"

namespace corvane::core::program_guard {
namespace {

namespace fs = std::filesystem;

// A configuration file larger than this is read again by git on every read instead of kept.
constexpr std::uint64_t kept_file_limit = 1 << 20;

constexpr std::string_view driver_keys[] = {"clean", "smudge", "process", "required"};

struct Listed {
    std::string_view scope;
    std::string_view origin;
    std::string_view key;
    // Absent for a key written without "=", which git reads as true.
    std::optional<std::string_view> value;
};

// Calls `visit` for every entry of a listing made with --null --show-scope --show-origin: the
// scope, the origin and "key\nvalue" (or only "key"), each ended by a NUL.
template <class Visit>
void for_each_entry(std::string_view listing, Visit visit) {
    const auto take = [&listing]() {
        const std::size_t end = listing.find('\0');
        const std::string_view piece = listing.substr(0, end);
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        return piece;
    };
    while (!listing.empty()) {
        Listed entry;
        entry.scope = take();
        entry.origin = take();
        const std::string_view pair = take();
        const std::size_t newline = pair.find('\n');
        entry.key = pair.substr(0, newline);
        if (newline != std::string_view::npos) {
            entry.value = pair.substr(newline + 1);
        }
        visit(entry);
    }
}

bool trusted_scope(std::string_view scope) {
    return scope == "system" || scope == "global";
}

// The driver name of "filter.<name>.<key>" (git lists the section and the key in lower case and
// the name as written), when `key` is one.
std::optional<std::string_view> filter_driver(std::string_view key) {
    if (!key.starts_with("filter.")) {
        return std::nullopt;
    }
    const std::size_t last_dot = key.rfind('.');
    if (last_dot <= 7) {
        return std::nullopt;
    }
    return key.substr(7, last_dot - 7);
}

// One of the values `git lfs install` writes for its driver. A value given as anything else,
// even one git would read the same way, counts as the repository's own.
bool standard_lfs_entry(const Listed& entry) {
    static constexpr std::pair<std::string_view, std::string_view> standard[] = {
        {"filter.lfs.clean", "git-lfs clean -- %f"},
        {"filter.lfs.smudge", "git-lfs smudge -- %f"},
        {"filter.lfs.process", "git-lfs filter-process"},
        {"filter.lfs.required", "true"},
    };
    if (entry.key == "filter.lfs.required" && !entry.value) {
        return true;
    }
    return entry.value && std::ranges::any_of(standard, [&](const auto& pair) {
               return entry.key == pair.first && *entry.value == pair.second;
           });
}

struct Drivers {
    std::set<std::string, std::less<>> repository;
    // The last value of each driver key in the trusted scopes, as git takes it.
    std::map<std::string, std::optional<std::string>, std::less<>> trusted;
};

Drivers scan_drivers(std::string_view listing) {
    Drivers drivers;
    for_each_entry(listing, [&](const Listed& entry) {
        const std::optional<std::string_view> driver = filter_driver(entry.key);
        if (!driver) {
            return;
        }
        if (trusted_scope(entry.scope)) {
            drivers.trusted[std::string(entry.key)] =
                entry.value ? std::optional<std::string>(*entry.value) : std::nullopt;
        } else if (!standard_lfs_entry(entry)) {
            drivers.repository.emplace(*driver);
        }
    });
    return drivers;
}

// The file an include names, resolved as git resolves it: "~/" from HOME, a relative path from
// the folder of the file that holds the include.
std::optional<fs::path> include_target(const Listed& entry, const fs::path& working_directory) {
    const bool include = entry.key == "include.path" ||
                         (entry.key.starts_with("includeif.") && entry.key.ends_with(".path"));
    if (!include || !entry.value || entry.value->empty()) {
        return std::nullopt;
    }
    const std::string_view value = *entry.value;
    if (value.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home == nullptr) {
            return std::nullopt;
        }
        return fs::path(home) / fs::path(value.substr(2));
    }
    if (value.starts_with('/')) {
        return fs::path(value);
    }
    if (!entry.origin.starts_with("file:")) {
        return std::nullopt;
    }
    return (working_directory / fs::path(entry.origin.substr(5))).parent_path() / fs::path(value);
}

// A file's content, nothing when it does not exist, or an error when it cannot be kept.
Result<std::optional<std::string>> read_kept(const fs::path& path) {
    unique_fd::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    auto content = bounded_read::read_up_to(fd.get(), kept_file_limit);
    if (!content) {
        return std::unexpected(content.error());
    }
    if (content->size() > kept_file_limit) {
        return std::unexpected(GitCoreError::io("configuration file too large to keep"));
    }
    return std::optional(std::move(*content));
}

}  // namespace

bool reads_configuration(const std::vector<std::string>& arguments) {
    return command::subcommand_name(arguments) == "config";
}

std::vector<std::string> repository_drivers(std::string_view listing) {
    const Drivers drivers = scan_drivers(listing);
    return {drivers.repository.begin(), drivers.repository.end()};
}

command::EnvironmentPairs guard_configuration(std::string_view listing) {
    const Drivers drivers = scan_drivers(listing);
    command::EnvironmentPairs configuration{{"core.hooksPath", std::string(NO_HOOKS_FOLDER)}};
    for (const std::string& driver : drivers.repository) {
        for (const std::string_view key : driver_keys) {
            std::string name = "filter." + driver + "." + std::string(key);
            std::string value = key == "required" ? "false" : "";
            if (const auto found = drivers.trusted.find(name); found != drivers.trusted.end()) {
                value = found->second.value_or("true");
            }
            configuration.emplace_back(std::move(name), std::move(value));
        }
    }
    return configuration;
}

command::EnvironmentPairs as_environment(const command::EnvironmentPairs& configuration) {
    command::EnvironmentPairs environment{{"GIT_CONFIG_COUNT", std::to_string(configuration.size())}};
    for (std::size_t index = 0; index < configuration.size(); ++index) {
        environment.emplace_back("GIT_CONFIG_KEY_" + std::to_string(index),
                                 configuration[index].first);
        environment.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(index),
                                 configuration[index].second);
    }
    return environment;
}

ProgramGuard::ProgramGuard(fs::path root, fs::path git_dir, fs::path common_dir)
    : m_root(std::move(root)), m_git_dir(std::move(git_dir)), m_common_dir(std::move(common_dir)) {}

Result<command::EnvironmentPairs> ProgramGuard::environment(
    const command::GitCommandRunner& runner, const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request) {
    auto kept = guard(runner, working_directory, request);
    if (!kept) {
        return std::unexpected(std::move(kept.error()));
    }
    return std::move(kept->environment);
}

Result<std::vector<std::string>> ProgramGuard::drivers(
    const command::GitCommandRunner& runner, const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request) {
    auto kept = guard(runner, working_directory, request);
    if (!kept) {
        return std::unexpected(std::move(kept.error()));
    }
    return std::move(kept->drivers);
}

Result<ProgramGuard::Guard> ProgramGuard::guard(
    const command::GitCommandRunner& runner, const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request) {
    const bool keepable = working_directory == m_root;
    if (keepable) {
        std::lock_guard lock(m_mutex);
        if (m_kept) {
            const bool unchanged = std::ranges::all_of(m_kept->fingerprint, [](const auto& file) {
                auto content = read_kept(file.first);
                return content && *content == file.second;
            });
            if (unchanged) {
                return m_kept->guard;
            }
            m_kept.reset();
        }
    }
    // These are read before git lists the configuration, so that a change in between makes the
    // kept pairs look stale rather than current.
    std::vector<fs::path> paths{m_common_dir / "config", m_git_dir / "config.worktree",
                                m_git_dir / "HEAD"};
    Fingerprint fingerprint;
    bool keep = keepable;
    const auto note = [&](const fs::path& path) {
        if (!keep || std::ranges::any_of(fingerprint,
                                         [&](const auto& file) { return file.first == path; })) {
            return;
        }
        auto content = read_kept(path);
        if (!content) {
            keep = false;
            return;
        }
        fingerprint.emplace_back(path, std::move(*content));
    };
    if (keepable) {
        std::ranges::for_each(paths, note);
    }
    auto listing = runner.list_config_scopes(working_directory, request);
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    Guard made{as_environment(guard_configuration(listing->stdout_bytes)),
               repository_drivers(listing->stdout_bytes)};
    if (!keepable) {
        return made;
    }
    for_each_entry(listing->stdout_bytes, [&](const Listed& entry) {
        if (entry.origin.starts_with("file:")) {
            note(working_directory / fs::path(entry.origin.substr(5)));
        }
        if (auto target = include_target(entry, working_directory)) {
            note(*target);
        }
    });
    // A file that changed while it was read may have been listed as it was before: the pairs
    // are kept only when a second listing agrees with the first.
    if (keep) {
        auto again = runner.list_config_scopes(working_directory, request);
        keep = again && again->stdout_bytes == listing->stdout_bytes;
    }
    if (keep) {
        std::lock_guard lock(m_mutex);
        m_kept = Kept{std::move(fingerprint), made};
    }
    return made;
}

}  // namespace corvane::core::program_guard
