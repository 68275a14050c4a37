#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "git/command.h"
#include "git/error.h"

// A repository is untrusted: the reads the application makes by itself must not start a program
// that the repository's own configuration names. Git would start hooks (post-index-change when a
// read refreshes an index copy) and the clean, smudge and process commands of filter drivers
// (whenever it compares a file whose stat data are stale). Reads therefore run with every hook
// looked up in a folder that holds none, and with each filter driver that the repository's own
// configuration defines replaced by what the user's global and system files say of that driver,
// or by an empty command, which makes git take the content as it is. Filters that only the
// user's own files define keep working, and so does git-lfs's own driver where the repository
// configures exactly its standard commands: those start the user's installed git-lfs, not a
// program the repository names, unless the repository names programs of git-lfs's extensions,
// which git-lfs would run. A read in a partial clone downloads what it misses, and the download
// starts none of the programs that the repository's configuration names to reach a remote.
namespace corvane::core::program_guard {

// A hooks folder in which git never finds a hook: "/dev/null/<hook>" cannot exist.
inline constexpr std::string_view NO_HOOKS_FOLDER = "/dev/null";

// Whether a run only reads the configuration: that starts no program of it, and must see its
// values as they are, so it runs without the guard.
bool reads_configuration(const std::vector<std::string>& arguments);

// The filter drivers that the repository's own configuration defines (outside the system and
// global scopes), from the output of `git config --null --list --show-scope --show-origin`, in
// the order of their names; git-lfs's driver only when the repository gives it anything but
// its standard commands, or names programs of git-lfs's extensions.
std::vector<std::string> repository_drivers(std::string_view listing);

// The configuration pairs of a guarded run, from the same listing: core.hooksPath first, then the
// clean, smudge, process and required keys of every driver of repository_drivers, and of every
// driver that the listings of the submodules git's status enters define (git-lfs's switched off
// even where the user's own files define it, when these listings name programs of its extensions);
// then the textconv and command keys of the diff drivers, diff.external, the aliases, core.askPass
// and core.alternateRefsCommand that these listings set outside the user's own files, with the
// user's value or none; where they name a credential helper, an empty one and the user's own after
// it; a refused transport for each other program they name to reach a remote (an upload program, an
// SSH command, a proxy); last log.showSignature=false, empty signature programs (gpg.program and
// those of each signature format) and the "ext" transport refused. Git hands the pairs on to the
// git it runs in a submodule, and to the git that downloads what a read misses.
command::EnvironmentPairs guard_configuration(
    std::string_view listing, const std::vector<std::string>& submodule_listings = {});

// Whether git may fetch objects it misses while it reads the repository whose configuration
// `listing` lists (the same listing): only a partial clone does, one with a promisor remote,
// named by extensions.partialClone or by a remote.<name>.promisor that is not set false.
bool fetches_missing_objects(std::string_view listing);

// The pairs as git's GIT_CONFIG_COUNT, GIT_CONFIG_KEY_<n> and GIT_CONFIG_VALUE_<n> variables,
// which, unlike "-c", keep a key whose driver name holds "=" intact.
command::EnvironmentPairs as_environment(const command::EnvironmentPairs& configuration);

// The pairs under which an external diff or merge tool that git starts ("git difftool",
// "git mergetool") is one of the user's, from the repository's configuration listing: every key
// of the repository's own files that chooses or sets up a tool (diff.tool, merge.tool, their
// gui variants, difftool.* and mergetool.*) takes the value the user's own files give it, or an
// empty one. For a diff tool a repository's diff driver command, which git would run instead of
// the tool, gives way to the helper through which git's difftool runs the tool.
command::EnvironmentPairs tool_configuration(std::string_view listing, bool diff_tool);

// The tool that "git difftool" (diff_tool) or "git mergetool" started with `arguments` runs
// under tool_configuration's pairs, from the same listing: the one named by the arguments'
// --tool, or else by the user's own files (diff.guitool and merge.guitool first with --gui,
// then diff.tool and merge.tool for a diff tool, merge.tool for a merge tool), with the command
// those files give it (difftool.<name>.cmd, then mergetool.<name>.cmd, or the .path of a tool
// git knows). An --extcmd of the arguments is the command. No name and no command: the user's
// files choose no tool, and git runs the first of the tools it knows that it finds.
struct ChosenTool {
    std::optional<std::string> name;
    std::optional<std::string> command;
    bool operator==(const ChosenTool&) const = default;
};
ChosenTool chosen_tool(std::string_view listing, bool diff_tool,
                       const std::vector<std::string>& arguments);

// The guard of one repository session, shared by every copy of its runner. The pairs of the
// session's root are kept while none of the files they were read from changes: every listed
// configuration file, every file an include names (present or not), the repository's own
// configuration files and HEAD (for includes that depend on the branch), and the same of every
// submodule checkout status enters, with the indexes and ".git" entries that say which these
// are. A read in any other folder (a submodule) lists its configuration each time.
//
// The pairs are kept only once a second listing, made after every watched file was read,
// agrees with the first. That listing runs on beside the read that worked the pairs out: the
// read's own runs take the pairs at once, as a read takes those of a listing it made itself,
// while every other read waits for the second listing before it takes any pairs.
class ProgramGuard {
  public:
    ProgramGuard(std::filesystem::path root, std::filesystem::path git_dir,
                 std::filesystem::path common_dir);
    // Stops a second listing under way and waits for it.
    ~ProgramGuard();
    ProgramGuard(const ProgramGuard&) = delete;
    ProgramGuard& operator=(const ProgramGuard&) = delete;

    // The configuration pairs of a read in `working_directory`, which reads the index
    // `index_file` when one is given (the submodules it names are those git's status enters).
    Result<command::EnvironmentPairs> configuration(
        const command::GitCommandRunner& runner, const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request,
        const std::optional<std::string>& index_file = std::nullopt);
    // The same, and whether git may fetch missing objects in the read: in the repository, or in
    // a submodule that git's status enters.
    Result<command::GuardedRead> guarded_read(
        const command::GitCommandRunner& runner, const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request,
        const std::optional<std::string>& index_file = std::nullopt);
    // The drivers the guard switches off for a read in `working_directory`.
    Result<std::vector<std::string>> drivers(
        const command::GitCommandRunner& runner, const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request);

  private:
    struct Watched {
        std::filesystem::path path;
        // Compared by what stat says of it rather than by its content.
        bool by_status = false;
        std::optional<std::string> state;
    };
    using Fingerprint = std::vector<Watched>;
    struct Guard {
        command::EnvironmentPairs configuration;
        std::vector<std::string> drivers;
        bool fetches_missing_objects = true;
    };
    struct Kept {
        Fingerprint fingerprint;
        Guard guard;
    };
    // The pairs one read worked out, while the second listing that may keep them runs.
    struct Confirmation {
        std::weak_ptr<status_request::StatusRequest> request;
        // Once the read has its pairs.
        std::optional<Kept> made;
        // Once the second listing ended: whether it agrees with the first.
        std::optional<bool> agrees;
        std::promise<void> ending;
        std::shared_future<void> ended = ending.get_future().share();
    };
    // Pairs, and the end of the second listing that may keep them while it runs.
    struct Taken {
        Guard guard;
        std::shared_future<void> confirming;
    };

    Result<Taken> guard(const command::GitCommandRunner& runner,
                        const std::filesystem::path& working_directory,
                        const std::shared_ptr<status_request::StatusRequest>& request,
                        const std::optional<std::string>& index_file);
    // The same, once no second listing of them runs any more.
    Result<Guard> settled_guard(const command::GitCommandRunner& runner,
                                const std::filesystem::path& working_directory,
                                const std::shared_ptr<status_request::StatusRequest>& request,
                                const std::optional<std::string>& index_file);
    // The kept pairs, or those of the read `request` worked out itself, while no watched file
    // changed; with m_mutex held.
    std::optional<Taken> reusable(const std::shared_ptr<status_request::StatusRequest>& request);
    // Keeps the pairs once both halves of the confirmation are in; with m_mutex held.
    void settle(const std::shared_ptr<Confirmation>& confirmation);
    // Starts the second listing of `listing`'s read beside it, once the one before has ended.
    void start_confirming(const command::GitCommandRunner& runner,
                          const std::filesystem::path& working_directory, std::string listing,
                          std::shared_ptr<Confirmation> confirmation);
    void wait_for_confirming();

    std::filesystem::path m_root;
    std::filesystem::path m_git_dir;
    std::filesystem::path m_common_dir;
    std::mutex m_mutex;
    std::optional<Kept> m_kept;
    std::shared_ptr<Confirmation> m_pending;
    // Taken before m_mutex, never while it is held.
    std::mutex m_confirming_mutex;
    std::shared_ptr<status_request::StatusRequest> m_confirming_request;
    // Last: it ends before the state it reaches goes.
    std::jthread m_confirming;
};

}  // namespace corvane::core::program_guard
