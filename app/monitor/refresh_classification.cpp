/*
 * Decides what a batch of file events asks the application to reload. Each path is first rewritten
 * to the canonical spelling of the watched folders, then matched against the git directory, the
 * common directory and the work tree, and the scopes of all paths are joined. The path functions
 * work on text alone, except those that resolve symbolic links for the mappings. No state is kept
 * between calls, so the folders and mappings come in with the context.
 */
#include "monitor/refresh_classification.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace corvane::monitor {

namespace {

// Together these bound the samples of one batch to 8 paths of 512 characters, however many events
// arrive.
constexpr std::size_t maximumSamples = 8;
constexpr std::size_t maximumSampleLength = 512;

std::string_view trimmedSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The prefix a path below `directory` starts with; "/" has no second slash.
std::string childPrefix(std::string_view directory) {
    std::string prefix(directory);
    if (prefix != "/") {
        prefix += '/';
    }
    return prefix;
}

// The first `count` characters of UTF-8 text; bytes that are not UTF-8 count one each.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // before a lead byte. With a count of 2, "aéb" is cut at its third lead byte, index 3,
        // which leaves "aé" whole in 3 bytes.
        if ((byte & 0xC0) != 0x80 && characters++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

// Resolves symbolic links as far as the path exists; the missing rest is kept as written.
std::string resolvedAsFarAsItExists(const std::string& normalized) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(normalized, error);
    if (error) {
        return normalized;
    }
    return lexicallyNormalized(resolved.string());
}

}  // namespace

// Gives "/a/c" for "/a//b/../c/": empty pieces and "." are dropped, and ".." takes back the piece
// before it. A ".." with nothing before it is ignored, and a relative path comes out as if it
// started at the root.
std::string lexicallyNormalized(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view piece = path.substr(start, end - start);
        if (piece == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
        } else if (!piece.empty() && piece != ".") {
            kept.push_back(piece);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string_view piece : kept) {
        result += '/';
        result += piece;
    }
    return result.empty() ? std::string("/") : result;
}

std::string canonicalPath(std::string_view path) {
    const std::string normalized = lexicallyNormalized(path);
    // realpath allocates its answer with malloc, hence the deleter. It fails for a path that does
    // not exist, which is left to the fallback below.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(normalized.c_str(), nullptr),
                                                     &std::free);
    if (real) {
        return real.get();
    }
    return resolvedAsFarAsItExists(normalized);
}

std::vector<PathMapping> pathMappings(const std::vector<std::string>& givenPaths) {
    std::vector<PathMapping> mappings;
    for (const std::string& given : givenPaths) {
        const std::string destination = canonicalPath(given);
        const std::string normalized = lexicallyNormalized(given);
        // A folder may be reported as it was given, with its links resolved, or both, so each
        // spelling leads to the same destination. A spelling already known keeps its first
        // destination.
        for (const std::string& source :
             {normalized, resolvedAsFarAsItExists(normalized), destination}) {
            const bool known =
                std::any_of(mappings.begin(), mappings.end(),
                            [&](const PathMapping& m) { return m.source == source; });
            if (!known) {
                mappings.push_back({source, destination});
            }
        }
    }
    // mappedEventPath takes the first match, so nested folders must come before those that hold
    // them. If "/link/.git" maps to "/store/git" and "/link" to "/data", then "/link/.git/HEAD"
    // has to become "/store/git/HEAD", not "/data/.git/HEAD".
    std::stable_sort(mappings.begin(), mappings.end(),
                     [](const PathMapping& a, const PathMapping& b) {
                         return a.source.size() > b.source.size();
                     });
    return mappings;
}

bool liesInside(std::string_view path, std::string_view directory, bool includeSelf) {
    if (includeSelf && path == directory) {
        return true;
    }
    // Comparing with the slash included keeps "/repo-old" out of "/repo". The size test excludes
    // the bare prefix, so "/" does not lie inside itself unless `includeSelf` is set.
    return startsWith(path, childPrefix(directory)) && path.size() > childPrefix(directory).size();
}

std::string mappedEventPath(std::string_view path, const std::vector<PathMapping>& mappings) {
    const std::string normalized = lexicallyNormalized(path);
    for (const PathMapping& mapping : mappings) {
        if (normalized == mapping.source) {
            return mapping.destination;
        }
        if (liesInside(normalized, mapping.source)) {
            const std::string rest = normalized.substr(childPrefix(mapping.source).size());
            return childPrefix(mapping.destination) + rest;
        }
    }
    return normalized;
}

// No folder in the answer lies inside another, whatever the input order: "/repo/.git" followed by
// "/repo" leaves only "/repo". Duplicates fall away too, as a folder covers itself.
std::vector<std::string> watchedPaths(const std::vector<std::string>& canonicalPaths) {
    std::vector<std::string> watched;
    for (const std::string& path : canonicalPaths) {
        const bool covered = std::any_of(watched.begin(), watched.end(), [&](const std::string& w) {
            return liesInside(path, w, true);
        });
        if (covered) {
            continue;
        }
        std::erase_if(watched, [&](const std::string& w) { return liesInside(w, path, true); });
        watched.push_back(path);
    }
    return watched;
}

// A linked work tree has its daemon files below "worktrees/" and its own name, so these two pieces
// are taken off first: "worktrees/topic/fsmonitor--daemon/x" is tested as "fsmonitor--daemon/x".
// The third piece is the whole remainder, slashes included; without one the path is no daemon
// path.
bool isMonitorDaemonPath(std::string_view relative) {
    if (startsWith(relative, "worktrees/")) {
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        while (start < relative.size() && pieces.size() < 3) {
            if (pieces.size() == 2) {
                pieces.push_back(relative.substr(start));
                break;
            }
            std::size_t end = relative.find('/', start);
            if (end == std::string_view::npos) {
                end = relative.size();
            }
            if (end > start) {
                pieces.push_back(relative.substr(start, end - start));
            }
            start = end + 1;
        }
        if (pieces.size() != 3 || pieces[2].empty()) {
            return false;
        }
        relative = pieces[2];
    }
    return relative == "fsmonitor--daemon.ipc" || relative == "fsmonitor--daemon.ipc.lock" ||
           relative == "fsmonitor--daemon" || startsWith(relative, "fsmonitor--daemon/");
}

// `path` must lie inside `base`, as the base is cut off by its length alone. The tests that answer
// none come first, since the last line asks for the working tree for whatever is not recognized,
// the directory itself included.
RepositoryRefreshScope gitDirectoryScope(std::string_view path, std::string_view base,
                                         bool suppressGitIndex) {
    const std::string_view relative =
        trimmedSlashes(path.substr(std::min(base.size(), path.size())));
    // HEAD and the references are not covered, so a commit made during suppression still asks for
    // a reload.
    if (suppressGitIndex && (relative == "index" || startsWith(relative, "objects/"))) {
        return RepositoryRefreshScope::none();
    }
    if (isMonitorDaemonPath(relative)) {
        return RepositoryRefreshScope::none();
    }
    // Also a submodule's, in its folder below "modules": a read of its status may take it.
    for (const std::string_view lock :
         {std::string_view("index.lock"), std::string_view("index.lock.info")}) {
        // The character before the lock's name must be a slash: "modules/lib/index.lock" has 22
        // characters and the lock 10, so index 11 is tested. "modules/lib/myindex.lock" has a "y"
        // there and is not ignored.
        if (relative == lock || (startsWith(relative, "modules/") && relative.ends_with(lock) &&
                                 relative[relative.size() - lock.size() - 1] == '/')) {
            return RepositoryRefreshScope::none();
        }
    }
    if (relative == "HEAD" || relative == "packed-refs" || startsWith(relative, "refs/") ||
        startsWith(relative, "logs/")) {
        return RepositoryRefreshScope::all();
    }
    if (relative == "config" || relative == "config.worktree") {
        return RepositoryRefreshScope::workingTree() | RepositoryRefreshScope::references();
    }
    return RepositoryRefreshScope::workingTree();
}

ClassifiedBatch classifyBatch(const ReceivedEvents& events, const ClassificationContext& context,
                              bool suppressGitIndex, bool statusReadActive,
                              std::uint64_t receivedAtMilliseconds) {
    RepositoryRefreshScope scope;
    for (std::size_t i = 0; i < events.paths.size(); ++i) {
        // One such flag settles the batch, as nothing can be added to a whole refresh. Flags are
        // looked up only where they exist, so a shorter flag list is accepted.
        if (i < events.flags.size() && (events.flags[i] & event_flag::wholeRefresh) != 0) {
            scope = RepositoryRefreshScope::all();
            break;
        }
        const std::string mapped = mappedEventPath(events.paths[i], context.mappings);
        // The order matters because the folders can nest. In a linked work tree,
        // "/repo/.git/worktrees/topic/HEAD" is "HEAD" against its git directory and asks for
        // everything, but against the common directory it would ask only for the working tree. The
        // root comes last, as it usually holds the git directory; a path outside all three adds
        // nothing.
        if (liesInside(mapped, context.gitDirectory, true)) {
            scope |= gitDirectoryScope(mapped, context.gitDirectory, suppressGitIndex);
        } else if (liesInside(mapped, context.commonDirectory, true)) {
            scope |= gitDirectoryScope(mapped, context.commonDirectory, suppressGitIndex);
        } else if (liesInside(mapped, context.rootPath, true)) {
            scope |= RepositoryRefreshScope::workingTree();
        }
    }

    RepositoryMonitorDiagnostics::EventBatch batch;
    batch.receivedAtMilliseconds = receivedAtMilliseconds;
    batch.eventCount = static_cast<std::int64_t>(events.paths.size());
    batch.scope = scope.rawValue;
    batch.statusReadActive = statusReadActive;
    batch.suppressGitIndexChanges = suppressGitIndex;
    const std::size_t samples = std::min(events.paths.size(), maximumSamples);
    // Made even for an empty batch, whose sample list is then empty instead of absent.
    batch.samplePaths.emplace();
    batch.samplesTruncated = events.paths.size() > maximumSamples;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::string& path = events.paths[i];
        // Samples keep the path as it was received, not as it was mapped. The truncation mark is
        // set by a ninth path or by any sample cut short.
        const std::string_view sample = firstCharacters(path, maximumSampleLength);
        batch.samplePaths->emplace_back(sample);
        batch.samplesTruncated = batch.samplesTruncated || sample.size() < path.size();
        if (i < events.flags.size()) {
            batch.sampleFlags.push_back(events.flags[i]);
        }
    }
    return {scope, std::move(batch)};
}

}  // namespace corvane::monitor
