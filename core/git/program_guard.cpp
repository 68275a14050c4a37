#include "git/program_guard.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "base/beside.h"
#include "base/bounded_read.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "changes/status_index.h"
#include "git/command_log.h"

namespace corvane::core::program_guard {
namespace {

namespace fs = std::filesystem;

// A configuration file larger than this is read again by git on every read instead of kept.
constexpr std::uint64_t kept_file_limit = 1 << 20;

constexpr std::string_view driver_keys[] = {"clean", "smudge", "process", "required"};

// Whether git reads a boolean value as false: "false", "no", "off" in any case, an empty value
// and zero. Anything else is true, or a value git refuses, which fails the read anyway.
bool is_false(std::string_view value) {
    const std::string lowered = text::to_lower(value);
    if (lowered.empty() || lowered == "false" || lowered == "no" || lowered == "off") {
        return true;
    }
    const std::size_t digits = lowered.find_first_not_of('0', lowered[0] == '-' ? 1 : 0);
    return digits == std::string::npos && lowered != "-";
}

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

// "diff.<driver>.textconv" and "diff.<driver>.command": the programs a diff driver runs.
bool diff_driver_program(std::string_view key) {
    return key.starts_with("diff.") && (key.ends_with(".textconv") || key.ends_with(".command")) &&
           key.find('.') != key.rfind('.');
}

// A key whose program, where the repository's own files set it, gives way to what the user's own
// files say of it, or to none: the programs of diff drivers and the external diff program, which
// every read of a patch turns off itself but no read may depend on; aliases, which git expands for
// a command it does not know (as "lfs" is where git-lfs is not installed); the askpass program from
// which git asks the credentials of a download; and the command that lists the references of the
// repository's alternates for one (without it git reads none of them).
bool replaced_program(std::string_view key) {
    return diff_driver_program(key) || key == "diff.external" || key.starts_with("alias.") ||
           key == "core.askpass" || key == "core.alternaterefscommand";
}

// "credential.helper" and "credential.<url>.helper": the helpers git asks for the credentials
// of a download, which add up rather than replace one another.
bool credential_helper(std::string_view key) {
    return key.starts_with("credential.") && key.ends_with(".helper");
}

// The transport that starts the program a key names to reach a remote, for the downloads a read
// in a partial clone makes of every object it misses: the upload program of a remote on this
// machine, the SSH command and the proxy of git's own protocol. Git takes the first upload
// program it reads, and each of the others may be one the user's own files do not replace, so
// where the repository's own files name one, its transport is refused instead, and a read that
// needs it fails.
std::optional<std::string_view> transport_of_program(std::string_view key) {
    if (key.starts_with("remote.") && key.ends_with(".uploadpack") &&
        key.size() >= std::string_view("remote..uploadpack").size()) {
        return "file";
    }
    if (key == "core.sshcommand") {
        return "ssh";
    }
    if (key == "core.gitproxy") {
        return "git";
    }
    return std::nullopt;
}

// What an automatic run pins whatever any configuration says: no signature is checked, so no
// signature program of anyone's runs, and listings parse as they were read; no download runs the
// command that a remote's URL names, as the "ext" transport would.
constexpr std::pair<std::string_view, std::string_view> fixed_pins[] = {
    {"log.showSignature", "false"}, {"gpg.program", ""},     {"gpg.openpgp.program", ""},
    {"gpg.x509.program", ""},       {"gpg.ssh.program", ""}, {"protocol.ext.allow", "never"},
};

// The driver through which git starts git-lfs, and the prefix of the keys under which git-lfs
// finds the programs of its extensions, which it runs on every file it converts.
constexpr std::string_view lfs_driver = "lfs";
constexpr std::string_view lfs_extension_prefix = "lfs.extension.";

struct Drivers {
    std::set<std::string, std::less<>> repository;
    // Drivers of `repository` that stay off whatever the user's own files say of them: the
    // user's git-lfs runs the extensions that the repository's own files name.
    std::set<std::string, std::less<>> switched_off;
    // The replaced_program keys that the repository's own files set.
    std::set<std::string, std::less<>> replaced;
    // Whether the repository's own files name a credential helper.
    bool credential_helper = false;
    // The credential helpers of the user's own files, in git's order.
    command::EnvironmentPairs trusted_helpers;
    // The transports of the programs that the repository's own files name to reach a remote.
    std::set<std::string, std::less<>> refused_transports;
    // The last value of each driver and replaced_program key in the trusted scopes, as git
    // takes it.
    std::map<std::string, std::optional<std::string>, std::less<>> trusted;
};

Drivers scan_drivers(std::string_view listing) {
    Drivers drivers;
    for_each_entry(listing, [&](const Listed& entry) {
        const bool trusted = trusted_scope(entry.scope);
        if (entry.key.starts_with(lfs_extension_prefix)) {
            if (!trusted) {
                drivers.repository.emplace(lfs_driver);
                drivers.switched_off.emplace(lfs_driver);
            }
            return;
        }
        if (const auto transport = transport_of_program(entry.key)) {
            if (!trusted) {
                drivers.refused_transports.emplace(*transport);
            }
            return;
        }
        if (credential_helper(entry.key)) {
            if (trusted) {
                drivers.trusted_helpers.emplace_back(entry.key, entry.value.value_or(""));
            } else {
                drivers.credential_helper = true;
            }
            return;
        }
        if (replaced_program(entry.key)) {
            if (trusted) {
                drivers.trusted[std::string(entry.key)] =
                    entry.value ? std::optional<std::string>(*entry.value) : std::nullopt;
            } else {
                drivers.replaced.emplace(entry.key);
            }
            return;
        }
        const std::optional<std::string_view> driver = filter_driver(entry.key);
        if (!driver) {
            return;
        }
        if (trusted) {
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

// Status enters nested submodules without a bound of its own; a deeper nesting than this is
// refused rather than read unguarded.
constexpr std::uint32_t nested_depth_limit = 16;

// A file whose content can change what git reads is compared by content; an index, or a
// checkout's ".git", only says which submodules git enters, and is compared by its status.
enum class Compared { by_content, by_status };

// What stat says of a file, or nothing when it does not exist.
std::optional<std::string> status_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    std::string state;
    for (const auto value :
         {static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_mode), static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec),
          static_cast<std::int64_t>(info.st_ctim.tv_sec),
          static_cast<std::int64_t>(info.st_ctim.tv_nsec)}) {
        state += std::to_string(value);
        state.push_back(' ');
    }
    return state;
}

Result<std::optional<std::string>> current_state(const fs::path& path, Compared compared) {
    if (compared == Compared::by_status) {
        return status_of(path);
    }
    return read_kept(path);
}

// The paths of the submodule commits in an "ls-files --stage -z" listing, each once.
std::vector<std::string> gitlink_paths(std::string_view listing) {
    std::vector<std::string> paths;
    while (!listing.empty()) {
        const std::size_t end = listing.find('\0');
        const std::string_view record = listing.substr(0, end);
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        const std::size_t tab = record.find('\t');
        if (record.starts_with("160000 ") && tab != std::string_view::npos &&
            (paths.empty() || paths.back() != record.substr(tab + 1))) {
            paths.emplace_back(record.substr(tab + 1));
        }
    }
    return paths;
}

// The git directory of a checkout as git finds it from "<checkout>/.git": that folder, or the
// one a "gitdir:" file names; nothing when git would not take the checkout for a repository.
std::optional<fs::path> checkout_git_dir(const fs::path& checkout) {
    struct stat info {};
    // Git never enters a submodule through a symbolic link.
    if (::lstat(checkout.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    const fs::path dot_git = checkout / ".git";
    if (::stat(dot_git.c_str(), &info) != 0) {
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        return dot_git;
    }
    auto content = read_kept(dot_git);
    if (!S_ISREG(info.st_mode) || !content || !*content || !(*content)->starts_with("gitdir: ")) {
        return std::nullopt;
    }
    std::string_view target = std::string_view(**content).substr(8);
    while (target.ends_with('\n') || target.ends_with('\r')) {
        target.remove_suffix(1);
    }
    return checkout / fs::path(target);
}

// An index larger than this is listed by git rather than read here.
constexpr std::uint64_t read_index_limit = std::uint64_t{1} << 30;

// The paths of the submodule commits in the index file `index`, each once, read from the file
// itself when its layout is one of the plain ones git reads by the lengths its entries record
// (versions 2 and 3, no split or sparse index); nothing when it is not, or cannot be read, and
// git lists it instead. On a large tree git's listing of every entry, and reading it back, held
// each first status for tens of milliseconds before it could start, and so did reading the whole
// file into memory to walk it.
std::optional<std::vector<std::string>> gitlinks_in_index_file(const fs::path& index) {
    const unique_fd::UniqueFd fd(::open(index.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    return status_index::gitlink_paths(fd.get(), read_index_limit);
}

using Watch = std::function<void(const fs::path&, Compared)>;

// Git ran and refused, rather than the run being stopped, timed out or never started.
bool refused_by_git(const GitCoreError& error) {
    return !error.is<GitCoreError::CommandCancelled>() &&
           !error.is<GitCoreError::CommandTimedOut>() && !error.is<GitCoreError::Io>();
}

// Adds the configuration listing of every submodule checkout that git's status enters from the
// repository in `folder` (whose index lists the submodules), nested ones included. Each runs
// with GIT_DIR set, as git runs the status of a submodule, so that no discovery or ownership
// rule makes the listing see another repository than git would. `watch` learns every file
// whose change could change those listings. `index` is the file git reads as the index in
// `folder`, where it is known for certain.
Result<void> add_submodule_listings(const command::GitCommandRunner& runner, const fs::path& folder,
                                    const command::EnvironmentPairs& location,
                                    const std::shared_ptr<status_request::StatusRequest>& request,
                                    std::uint32_t depth, std::vector<std::string>& listings,
                                    const Watch& watch,
                                    const std::optional<fs::path>& index = std::nullopt) {
    std::optional<std::vector<std::string>> gitlinks =
        index ? gitlinks_in_index_file(*index) : std::nullopt;
    if (!gitlinks) {
        auto staged = runner.list_staged_entries(folder, request, location);
        if (!staged) {
            // No index git can read there (a folder outside any repository, as for "diff
            // --no-index", or a damaged index): the read's own git reads none either, and
            // enters no submodule.
            if (refused_by_git(staged.error())) {
                return {};
            }
            return std::unexpected(std::move(staged.error()));
        }
        gitlinks = gitlink_paths(staged->stdout_bytes);
    }
    for (const std::string& path : *gitlinks) {
        const fs::path checkout = folder / fs::path(path);
        watch(checkout / ".git", Compared::by_status);
        const std::optional<fs::path> git_dir = checkout_git_dir(checkout);
        if (!git_dir) {
            continue;
        }
        if (depth >= nested_depth_limit) {
            return std::unexpected(GitCoreError::InvalidOperation{
                "Submodules are nested too deeply to be read safely"});
        }
        const command::EnvironmentPairs nested{{"GIT_DIR", ".git"}};
        auto listing = runner.list_config_scopes(checkout, request, nested);
        if (!listing) {
            // A checkout that git cannot read as a repository makes git's status fail there too.
            if (refused_by_git(listing.error())) {
                continue;
            }
            return std::unexpected(std::move(listing.error()));
        }
        for (const char* file : {"config", "config.worktree", "commondir", "HEAD"}) {
            watch(*git_dir / file, Compared::by_content);
        }
        watch(*git_dir / "index", Compared::by_status);
        for_each_entry(listing->stdout_bytes, [&](const Listed& entry) {
            if (entry.origin.starts_with("file:")) {
                watch(checkout / fs::path(entry.origin.substr(5)), Compared::by_content);
            }
            if (auto target = include_target(entry, checkout)) {
                watch(*target, Compared::by_content);
            }
        });
        listings.push_back(std::move(listing->stdout_bytes));
        auto added =
            add_submodule_listings(runner, checkout, nested, request, depth + 1, listings, watch);
        if (!added) {
            return added;
        }
    }
    return {};
}

}  // namespace

bool reads_configuration(const std::vector<std::string>& arguments) {
    return command::subcommand_name(arguments) == "config";
}

bool fetches_missing_objects(std::string_view listing) {
    bool fetches = false;
    for_each_entry(listing, [&](const Listed& entry) {
        if (entry.key == "extensions.partialclone") {
            fetches = true;
            return;
        }
        // "remote.<name>.promisor", whatever the name holds.
        if (entry.key.starts_with("remote.") && entry.key.ends_with(".promisor") &&
            entry.key.size() >= std::string_view("remote..promisor").size()) {
            fetches = fetches || !entry.value || !is_false(*entry.value);
        }
    });
    return fetches;
}

std::vector<std::string> repository_drivers(std::string_view listing) {
    const Drivers drivers = scan_drivers(listing);
    return {drivers.repository.begin(), drivers.repository.end()};
}

command::EnvironmentPairs guard_configuration(std::string_view listing,
                                              const std::vector<std::string>& submodule_listings) {
    Drivers drivers = scan_drivers(listing);
    // The user's own files are the same for every repository; only the drivers differ.
    for (const std::string& nested : submodule_listings) {
        Drivers inner = scan_drivers(nested);
        drivers.repository.merge(inner.repository);
        drivers.switched_off.merge(inner.switched_off);
        drivers.replaced.merge(inner.replaced);
        drivers.credential_helper = drivers.credential_helper || inner.credential_helper;
        drivers.refused_transports.merge(inner.refused_transports);
    }
    command::EnvironmentPairs configuration{{"core.hooksPath", std::string(NO_HOOKS_FOLDER)}};
    for (const std::string& driver : drivers.repository) {
        const bool switched_off = drivers.switched_off.contains(driver);
        for (const std::string_view key : driver_keys) {
            std::string name = "filter." + driver + "." + std::string(key);
            std::string value = key == "required" ? "false" : "";
            if (const auto found = drivers.trusted.find(name);
                !switched_off && found != drivers.trusted.end()) {
                value = found->second.value_or("true");
            }
            configuration.emplace_back(std::move(name), std::move(value));
        }
    }
    // A repository's diff driver keeps its name and attributes, but its programs give way to
    // what the user's own files say of them, or to none; so do its aliases, where an empty one
    // makes git refuse the command as one it does not know, and its askpass program.
    for (const std::string& key : drivers.replaced) {
        const auto found = drivers.trusted.find(key);
        configuration.emplace_back(
            key, found != drivers.trusted.end() ? found->second.value_or("") : std::string());
    }
    // An empty helper empties git's list of them; the user's own follow again, in their order.
    if (drivers.credential_helper) {
        configuration.emplace_back("credential.helper", "");
        configuration.insert(configuration.end(), drivers.trusted_helpers.begin(),
                             drivers.trusted_helpers.end());
    }
    for (const std::string& transport : drivers.refused_transports) {
        configuration.emplace_back("protocol." + transport + ".allow", "never");
    }
    for (const auto& [key, value] : fixed_pins) {
        configuration.emplace_back(key, value);
    }
    return configuration;
}

command::EnvironmentPairs tool_configuration(std::string_view listing, bool diff_tool) {
    const auto chooses_tool = [diff_tool](std::string_view key) {
        if (key.starts_with("difftool.") || key.starts_with("mergetool.") || key == "diff.tool" ||
            key == "diff.guitool" || key == "merge.tool" || key == "merge.guitool") {
            return true;
        }
        // "diff.<driver>.command"
        return diff_tool && key.starts_with("diff.") && key.ends_with(".command") &&
               key.find('.') != key.rfind('.');
    };
    std::set<std::string, std::less<>> repository;
    std::map<std::string, std::optional<std::string>, std::less<>> trusted;
    for_each_entry(listing, [&](const Listed& entry) {
        if (!chooses_tool(entry.key)) {
            return;
        }
        if (trusted_scope(entry.scope)) {
            trusted[std::string(entry.key)] =
                entry.value ? std::optional<std::string>(*entry.value) : std::nullopt;
        } else {
            repository.emplace(entry.key);
        }
    });
    command::EnvironmentPairs configuration;
    for (const std::string& key : repository) {
        std::string value =
            key.starts_with("diff.") && key.ends_with(".command") ? "git-difftool--helper" : "";
        if (const auto found = trusted.find(key); found != trusted.end()) {
            value = found->second.value_or("true");
        }
        configuration.emplace_back(key, std::move(value));
    }
    return configuration;
}

ChosenTool chosen_tool(std::string_view listing, bool diff_tool,
                       const std::vector<std::string>& arguments) {
    // What the user's own files say, the last of them winning as in git.
    std::map<std::string, std::string, std::less<>> trusted;
    for_each_entry(listing, [&](const Listed& entry) {
        if (trusted_scope(entry.scope)) {
            trusted[std::string(entry.key)] = std::string(entry.value.value_or("true"));
        }
    });
    const auto value = [&trusted](const std::string& key) -> std::optional<std::string> {
        const auto found = trusted.find(key);
        if (found == trusted.end() || found->second.empty()) {
            return std::nullopt;
        }
        return found->second;
    };
    ChosenTool chosen;
    bool gui = false;
    const auto option = [&arguments](std::size_t& index, std::string_view name,
                                     std::string_view shortName) -> std::optional<std::string> {
        const std::string& word = arguments[index];
        const std::string joined = std::string(name) + "=";
        if (word.starts_with(joined)) {
            return word.substr(joined.size());
        }
        if ((word == name || (!shortName.empty() && word == shortName)) &&
            index + 1 < arguments.size()) {
            return arguments[++index];
        }
        return std::nullopt;
    };
    // The first word is the subcommand; the options end at "--".
    for (std::size_t index = 1; index < arguments.size() && arguments[index] != "--"; ++index) {
        if (auto tool = option(index, "--tool", "-t")) {
            chosen.name = std::move(tool);
        } else if (auto command = diff_tool ? option(index, "--extcmd", "-x") : std::nullopt) {
            chosen.command = std::move(command);
        } else if (arguments[index] == "--gui" || arguments[index] == "-g") {
            gui = true;
        } else if (arguments[index] == "--no-gui") {
            gui = false;
        }
    }
    if (chosen.command) {
        // git's difftool runs the command instead of any tool.
        chosen.name.reset();
        return chosen;
    }
    if (!chosen.name) {
        std::vector<std::string> keys;
        if (gui) {
            keys = diff_tool ? std::vector<std::string>{"diff.guitool", "merge.guitool"}
                             : std::vector<std::string>{"merge.guitool"};
        }
        for (const char* key : diff_tool ? std::vector<const char*>{"diff.tool", "merge.tool"}
                                         : std::vector<const char*>{"merge.tool"}) {
            keys.emplace_back(key);
        }
        for (const std::string& key : keys) {
            if ((chosen.name = value(key))) {
                break;
            }
        }
    }
    if (!chosen.name) {
        return chosen;
    }
    std::vector<std::string> sections;
    if (diff_tool) {
        sections.emplace_back("difftool.");
    }
    sections.emplace_back("mergetool.");
    for (const char* key : {".cmd", ".path"}) {
        for (const std::string& section : sections) {
            if ((chosen.command = value(section + *chosen.name + key))) {
                return chosen;
            }
        }
    }
    return chosen;
}

command::EnvironmentPairs as_environment(const command::EnvironmentPairs& configuration) {
    command::EnvironmentPairs environment{
        {"GIT_CONFIG_COUNT", std::to_string(configuration.size())}};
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

ProgramGuard::~ProgramGuard() {
    const std::lock_guard lock(m_confirming_mutex);
    if (m_confirming_request) {
        m_confirming_request->cancel();
    }
}

Result<command::EnvironmentPairs> ProgramGuard::configuration(
    const command::GitCommandRunner& runner, const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request,
    const std::optional<std::string>& index_file) {
    auto kept = settled_guard(runner, working_directory, request, index_file);
    if (!kept) {
        return std::unexpected(std::move(kept.error()));
    }
    return std::move(kept->configuration);
}

Result<command::GuardedRead> ProgramGuard::guarded_read(
    const command::GitCommandRunner& runner, const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request,
    const std::optional<std::string>& index_file) {
    auto taken = guard(runner, working_directory, request, index_file);
    if (!taken) {
        return std::unexpected(std::move(taken.error()));
    }
    return command::GuardedRead{std::move(taken->guard.configuration),
                                taken->guard.fetches_missing_objects, std::move(taken->confirming)};
}

Result<std::vector<std::string>> ProgramGuard::drivers(
    const command::GitCommandRunner& runner, const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request) {
    auto kept = settled_guard(runner, working_directory, request, std::nullopt);
    if (!kept) {
        return std::unexpected(std::move(kept.error()));
    }
    return std::move(kept->drivers);
}

// What runs under these pairs is not a run of the runner's, which would wait itself.
Result<ProgramGuard::Guard> ProgramGuard::settled_guard(
    const command::GitCommandRunner& runner, const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request,
    const std::optional<std::string>& index_file) {
    auto taken = guard(runner, working_directory, request, index_file);
    if (!taken) {
        return std::unexpected(std::move(taken.error()));
    }
    if (taken->confirming.valid()) {
        taken->confirming.wait();
    }
    return std::move(taken->guard);
}

std::optional<ProgramGuard::Taken> ProgramGuard::reusable(
    const std::shared_ptr<status_request::StatusRequest>& request) {
    const auto unchanged = [](const Fingerprint& fingerprint) {
        return std::ranges::all_of(fingerprint, [](const Watched& file) {
            auto state = current_state(file.path,
                                       file.by_status ? Compared::by_status : Compared::by_content);
            return state && *state == file.state;
        });
    };
    if (m_kept) {
        if (unchanged(m_kept->fingerprint)) {
            return Taken{m_kept->guard, {}};
        }
        m_kept.reset();
    }
    // The read's own later runs take what its own listing gave, as the read itself did.
    if (request && m_pending && m_pending->made && m_pending->request.lock() == request &&
        unchanged(m_pending->made->fingerprint)) {
        return Taken{m_pending->made->guard, m_pending->ended};
    }
    return std::nullopt;
}

void ProgramGuard::settle(const std::shared_ptr<Confirmation>& confirmation) {
    if (!confirmation->made || !confirmation->agrees) {
        return;
    }
    if (*confirmation->agrees) {
        m_kept = std::move(*confirmation->made);
    }
    if (m_pending == confirmation) {
        m_pending.reset();
    }
}

void ProgramGuard::start_confirming(const command::GitCommandRunner& runner,
                                    const fs::path& working_directory, std::string listing,
                                    std::shared_ptr<Confirmation> confirmation) {
    // The listing is a run for the guard itself; the copy holds no guard, so that the last
    // owner of this one is never the thread that the guard's end waits for.
    command::GitCommandRunner unguarded = runner;
    unguarded.guard_repository_programs(nullptr);
    // A request of its own: the read's request stops the read's current child, and the second
    // listing may outlast the read.
    auto request =
        std::make_shared<status_request::StatusRequest>(runner.quick_timeout(), "git config");
    const std::lock_guard lock(m_confirming_mutex);
    if (m_confirming.joinable()) {
        m_confirming.join();
    }
    m_confirming_request = request;
    m_confirming = beside::start([this, unguarded = std::move(unguarded), working_directory,
                                  listing = std::move(listing), request,
                                  confirmation = std::move(confirmation)] {
        auto again = unguarded.list_config_scopes(working_directory, request);
        {
            const std::lock_guard state(m_mutex);
            confirmation->agrees = again && again->stdout_bytes == listing;
            settle(confirmation);
        }
        confirmation->ending.set_value();
    });
}

void ProgramGuard::wait_for_confirming() {
    const std::lock_guard lock(m_confirming_mutex);
    if (m_confirming.joinable()) {
        m_confirming.join();
    }
}

Result<ProgramGuard::Taken> ProgramGuard::guard(
    const command::GitCommandRunner& runner, const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request,
    const std::optional<std::string>& index_file) {
    const bool keepable = working_directory == m_root;
    if (keepable) {
        {
            const std::lock_guard lock(m_mutex);
            if (auto found = reusable(request)) {
                return std::move(*found);
            }
        }
        // A second listing under way may keep the pairs this read needs.
        wait_for_confirming();
        const std::lock_guard lock(m_mutex);
        if (auto found = reusable(request)) {
            return std::move(*found);
        }
    }
    Fingerprint fingerprint;
    bool keep = keepable;
    const Watch watch = [&](const fs::path& path, Compared compared) {
        if (!keep || std::ranges::any_of(fingerprint,
                                         [&](const Watched& file) { return file.path == path; })) {
            return;
        }
        auto state = current_state(path, compared);
        if (!state) {
            keep = false;
            return;
        }
        fingerprint.push_back({path, compared == Compared::by_status, std::move(*state)});
    };
    // These are read before git lists the configuration, so that a change in between makes the
    // kept pairs look stale rather than current.
    if (keepable) {
        for (const char* file : {"config", "config.worktree", "HEAD"}) {
            watch((std::string_view(file) == "config" ? m_common_dir : m_git_dir) / file,
                  Compared::by_content);
        }
        watch(m_git_dir / "index", Compared::by_status);
    }
    auto listing = runner.list_config_scopes(working_directory, request);
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    // The entries of a SHA-1 index only are laid out as the status fast path reads them.
    bool sha1 = true;
    for_each_entry(listing->stdout_bytes, [&](const Listed& entry) {
        if (entry.origin.starts_with("file:")) {
            watch(working_directory / fs::path(entry.origin.substr(5)), Compared::by_content);
        }
        if (auto target = include_target(entry, working_directory)) {
            watch(*target, Compared::by_content);
        }
        if (entry.key == "extensions.objectformat" &&
            (!entry.value || text::to_lower(*entry.value) != "sha1")) {
            sha1 = false;
        }
    });
    std::vector<std::string> submodule_listings;
    // A private copy of the index (or a rebuilt one) names the submodules of the real one, whose
    // changes the kept pairs follow.
    command::EnvironmentPairs location;
    if (index_file) {
        location.emplace_back("GIT_INDEX_FILE", *index_file);
    }
    // The session's own root reads the index of its git directory, or the one named.
    std::optional<fs::path> index;
    if (keepable && sha1) {
        index = index_file ? working_directory / fs::path(*index_file) : m_git_dir / "index";
    }
    // A file that changed while it was read may have been listed as it was before: the pairs
    // are kept only when a second listing, made after every listed file was read for the
    // fingerprint, agrees with the first. It starts while the submodules are read, and this
    // read does not wait for it.
    std::shared_ptr<Confirmation> confirmation;
    if (keepable && keep) {
        confirmation = std::make_shared<Confirmation>();
        confirmation->request = request;
        {
            const std::lock_guard lock(m_mutex);
            m_pending = confirmation;
        }
        start_confirming(runner, working_directory, listing->stdout_bytes, confirmation);
    }
    // What the second listing found is kept only with the pairs of this read, once they are in.
    const auto conclude = [&](std::optional<Kept> made) {
        if (!confirmation) {
            return;
        }
        const std::lock_guard lock(m_mutex);
        if (made) {
            confirmation->made = std::move(made);
            settle(confirmation);
        } else if (m_pending == confirmation) {
            m_pending.reset();
        }
    };
    if (auto added = add_submodule_listings(runner, working_directory, location, request, 0,
                                            submodule_listings, watch, index);
        !added) {
        conclude(std::nullopt);
        // A failed read leaves no git behind it either.
        if (confirmation) {
            confirmation->ended.wait();
        }
        return std::unexpected(std::move(added.error()));
    }
    Guard made{guard_configuration(listing->stdout_bytes, submodule_listings),
               repository_drivers(listing->stdout_bytes),
               fetches_missing_objects(listing->stdout_bytes) ||
                   std::ranges::any_of(submodule_listings, [](const std::string& nested) {
                       return fetches_missing_objects(nested);
                   })};
    conclude(keep ? std::optional<Kept>(Kept{std::move(fingerprint), made}) : std::nullopt);
    return Taken{std::move(made), confirmation ? confirmation->ended : std::shared_future<void>()};
}

}  // namespace corvane::core::program_guard
