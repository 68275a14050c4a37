// `git config --null --list` as the program guard reads it (with scopes and origins), to switch
// off every filter driver the repository's own configuration defines, and as the status cache
// reads it (with origins).
#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "changes/status_index_cache.h"
#include "fuzz/fuzz.h"
#include "git/program_guard.h"
#include "support/temp_repo.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace program_guard = core::program_guard;

void make_corpus(const CorpusWriter& corpus) {
    test::TempRepo r;
    r.git({"config", "filter.own.clean", "own-clean %f"});
    r.git({"config", "filter.own.smudge", "own-smudge"});
    r.git({"config", "filter.lfs.clean", "git-lfs clean -- %f"});
    r.git({"config", "filter.lfs.process", "git-lfs filter-process"});
    r.git({"config", "filter.lfs.required", "true"});
    // A driver's name may itself hold dots and an equals sign. It lies between the first and the
    // last dot of the key, so the driver here is "dotted.name.with=sign".
    r.git({"config", "filter.dotted.name.with=sign.process", "run"});
    r.git({"config", "core.preloadIndex", "false"});
    // This value has a line end of its own, so only the first newline of an entry ends the key.
    r.git({"config", "alias.multi", "!echo one\necho two"});
    // `bare` has no value, and git lists such a key without a newline after it. The include path
    // is relative to the folder of the configuration file that names it, hence the `../` below.
    r.write("included.config", "[filter \"included\"]\n\tclean = included\n[core]\n\tbare\n");
    r.git({"config", "include.path", "../included.config"});
    r.git({"config", "includeIf.onbranch:main.path", "~/missing.config"});
    r.git({"config", "--global", "filter.own.process", "user-process"});
    corpus.add("scopes", r.git({"config", "--null", "--list", "--show-scope", "--show-origin"}));
    corpus.add("origins", r.git({"config", "--null", "--list", "--show-origin"}));
    // The user's configuration is not part of this repository, so the setting has to go again, and
    // only after both listings have been taken with it.
    r.git({"config", "--global", "--unset", "filter.own.process"});
}

// Both members are views into the listing and hold only as long as its bytes do.
struct Listed {
    std::string_view scope;
    std::string_view key;
};

// The listing's entries, read apart from the guard: scope, origin and "key\nvalue", each ended
// by a NUL.
std::vector<Listed> entries_of(std::string_view listing) {
    std::vector<std::string_view> pieces = split_at(listing, '\0');
    std::vector<Listed> entries;
    // Three pieces make one entry and an unfinished group at the end is dropped: of seven pieces,
    // entries start at 0 and 3 and the seventh is left out.
    for (std::size_t index = 0; index + 2 < pieces.size(); index += 3) {
        // For a key without a value `find` gives `npos`, and `substr` then takes the whole piece
        // as the key.
        entries.push_back(
            {pieces[index], pieces[index + 2].substr(0, pieces[index + 2].find('\n'))});
    }
    return entries;
}

// The repository's own settings only: the machine's and the user's are not the project's to
// keep.
void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    corpus.add("scopes", test::git(repository, {"config", "--null", "--list", "--local",
                                                "--show-scope", "--show-origin"}));
    corpus.add("origins",
               test::git(repository, {"config", "--null", "--list", "--local", "--show-origin"}));
}

// The guard's pairs are checked by position: the hooks folder at 0, four pairs for each driver,
// then the pairs for other programs, and six fixed pairs at the end. With two drivers, the driver
// pairs are 1 to 8, the others start at 9, and there are at least 15 in all.
bool read(std::string_view bytes) {
    const std::vector<std::string> drivers = program_guard::repository_drivers(bytes);
    const core::command::EnvironmentPairs guard = program_guard::guard_configuration(bytes);
    require(!guard.empty() && guard.front().first == "core.hooksPath" &&
                guard.front().second == program_guard::NO_HOOKS_FOLDER,
            "a guard that leaves the repository's hooks on");
    // Last, whatever the listing says: no signature shown, no signature program, no command as
    // a remote's URL.
    constexpr std::string_view fixed_keys[] = {"log.showSignature",   "gpg.program",
                                               "gpg.openpgp.program", "gpg.x509.program",
                                               "gpg.ssh.program",     "protocol.ext.allow"};
    constexpr std::size_t pins = std::size(fixed_keys);
    // The loops below index the guard by these sizes, so this has to hold before they run.
    require(guard.size() >= 1 + 4 * drivers.size() + pins,
            "a driver the guard does not switch off");
    for (std::size_t index = 0; index < drivers.size(); ++index) {
        for (std::size_t key = 0; key < 4; ++key) {
            // The dot after the name matters: without it a pair of a driver "own2" would pass for
            // one of "own".
            require(guard[1 + 4 * index + key].first.starts_with("filter." + drivers[index] + "."),
                    "a guard pair of another driver");
        }
    }
    std::vector<std::string_view> diff_programs;
    // Adding `pins` to the index, rather than taking it from the size, ends the walk just before
    // the fixed pairs with no unsigned subtraction.
    for (std::size_t index = 1 + 4 * drivers.size(); index + pins < guard.size(); ++index) {
        const std::string_view key = guard[index].first;
        const bool diff_program =
            key.starts_with("diff.") && (key.ends_with(".textconv") || key.ends_with(".command"));
        // A protocol pair passes only with the value "never", so one that would allow a protocol
        // fails the next check.
        const bool transport = (key.starts_with("credential.") && key.ends_with(".helper")) ||
                               (key.starts_with("protocol.") && key.ends_with(".allow") &&
                                guard[index].second == "never");
        require(diff_program || transport || key.starts_with("alias.") || key == "core.askpass" ||
                    key == "core.alternaterefscommand",
                "a guard pair of no program of the repository's");
        if (diff_program) {
            diff_programs.push_back(key);
        }
    }
    // The place counts as well as the presence: where a setting with one value is given more than
    // once, git takes the last, so these pairs override earlier ones of the same key.
    for (std::size_t index = 0; index < pins; ++index) {
        require(guard[guard.size() - pins + index].first == fixed_keys[index],
                "a guard that leaves signatures or commands as URLs on");
    }
    // Only when the listing is whole records, a driver the repository's own scopes name is
    // never left out.
    if (split_at(bytes, '\0').size() % 3 == 0) {
        for (const Listed& entry : entries_of(bytes)) {
            // Any scope other than these two counts as the repository's, including text that a
            // changed input puts in its place.
            const bool trusted = entry.scope == "system" || entry.scope == "global";
            // The first and the last dot must differ for the key to name a driver:
            // "diff.own.textconv" does, "diff.textconv" does not.
            const bool diff_program =
                entry.key.starts_with("diff.") &&
                (entry.key.ends_with(".textconv") || entry.key.ends_with(".command")) &&
                entry.key.find('.') != entry.key.rfind('.');
            if (!trusted && diff_program) {
                require(std::ranges::find(diff_programs, entry.key) != diff_programs.end(),
                        "a diff driver program of the repository's configuration stays on");
            }
            if (trusted || !entry.key.starts_with("filter.") ||
                entry.key.starts_with("filter.lfs.")) {
                continue;
            }
            const std::size_t dot = entry.key.rfind('.');
            // "filter." takes seven characters, with its dot at 6. "filter.clean" has its last dot
            // at 6 and "filter..clean" at 7, so neither names a driver. In "filter.own.clean" it
            // is at 10, and the three characters from 7 on give "own".
            if (dot <= 7) {
                continue;
            }
            const std::string_view driver = entry.key.substr(7, dot - 7);
            require(std::ranges::find(drivers, driver) != drivers.end(),
                    "a filter driver of the repository's configuration stays on");
        }
    }
    const core::command::EnvironmentPairs environment = program_guard::as_environment(guard);
    // The first variable carries the number of pairs, and each pair takes two more, one for its
    // key and one for its value: 15 pairs make 31 variables.
    require(environment.size() == 1 + 2 * guard.size() &&
                environment.front().second == std::to_string(guard.size()),
            "an environment that does not carry every guard pair");
    // The answers are not looked at: these three only have to get through whatever bytes they are
    // given.
    core::status_index_cache::config_uses_sha256(bytes);
    core::status_index_cache::config_uses_reftable(bytes);
    core::status_index_cache::config_preloads_index(bytes);
    // True here means that a driver was found, not just that the bytes could be read.
    return !drivers.empty();
}

const TargetRegistration registration({
    .name = "config_listing",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = ".=\"~:"sv,
});

}  // namespace
}  // namespace corvane::fuzz
