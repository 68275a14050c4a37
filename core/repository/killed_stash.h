#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "repository/killed_git.h"
#include "repository/stash.h"

namespace corvane::core::repository {

// The stash reference and its log as a stash command found them, for settling it when its git
// was killed: git records the entry's move in the log before it moves the reference.
struct StashReference {
    std::optional<std::string> oid;
    // The log's bytes; nothing when there is none.
    std::optional<std::string> log;
    // The temporary indexes ("index.stash.<pid>") a push builds its commits in.
    std::set<std::filesystem::path> temporary_indexes;
    // For a staged-only push, the working files of the staged paths (nothing where there is
    // none): git takes the staged change out of them after it stored the entry, removing each
    // file and writing it anew, so a git stopped half-way leaves files that only these restore.
    std::map<std::string, std::optional<std::string>> staged_files;

    static StashReference read(const Repository& session);
    // The same before a push of `mode`, the staged paths' files read for a staged-only one.
    static Result<StashReference> read(const Repository& session, StashCreateMode mode);
};

// A push, given how it was asked: before the reference moved only its log, locks and temporary
// index are left, and they are put back; once it moved the entry holds everything, and what git
// still had to do (clean the saved untracked files, reset, check the index out again; for a
// staged-only push, take the staged change out of the working files again from the files as
// they were, and reset the index) is done. True when the push finished.
bool settle_killed_stash_push(Repository& session, const BeforeCommand& before,
                              const StashReference& reference, StashCreateMode mode,
                              bool include_untracked);

// An apply of the entry with this commit: what it wrote is put back. True when the state before
// it was read again.
bool settle_killed_stash_apply(Repository& session, const BeforeCommand& before,
                               std::string_view oid);

// A drop of the entry with this commit, given whether the entry is to go in any case (the drop
// that ends a pop whose apply is done). An entry gone from the list is gone; the reference is
// brought back to the newest entry of the log, as git's drop leaves it. True when the entry is
// no longer listed.
bool settle_killed_stash_drop(Repository& session, const BeforeCommand& before,
                              std::string_view oid, bool finish);

}  // namespace corvane::core::repository
