// git clone's progress on its standard error, fed to a clone's progress record in the pieces a
// pipe delivers: the record keeps the phase and percent of the last progress line and the output
// it shows, redacted.
#include <algorithm>

#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "git/command_log.h"
#include "repository/bootstrap.h"
#include "repository/sync.h"
#include "support/temp_dir.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace bootstrap = core::bootstrap;
namespace sync = core::sync;

// What git clone printed on its standard error for a clone of `source` over file://, which
// packs the objects as a remote does.
std::string clone_progress(const test::TempRepo& source, std::vector<std::string> options) {
    const test::TempDir folder("corvane-fuzz-clone");
    std::vector<std::string> arguments = {"-c", "protocol.file.allow=always", "clone",
                                          "--progress"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(),
                     {"file://" + source.path().string(), (folder / "clone").string()});
    return test::git_result(folder.path(), arguments).err;
}

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("clone", clone_progress(rich, {}));
    corpus.add("bare", clone_progress(rich, {"--bare"}));
    corpus.add("shallow", clone_progress(rich, {"--depth=1", "--no-checkout"}));
    corpus.add("with-submodules", clone_progress(rich, {"--recurse-submodules"}));
    corpus.add("no-such-branch", clone_progress(rich, {"--branch=no-such-branch"}));
}

void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    const test::TempDir folder("corvane-fuzz-clone");
    for (const auto& [name, options] :
         std::initializer_list<std::pair<std::string, std::vector<std::string>>>{
             {"bare", {"--bare"}}, {"shallow", {"--depth=3", "--no-checkout"}}}) {
        std::vector<std::string> arguments = {"clone", "--progress"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(
            arguments.end(),
            {"file://" + std::filesystem::absolute(repository).string(), (folder / name).string()});
        corpus.add(name, test::git_result(folder.path(), arguments).err);
    }
}

// The record after the bytes arrived in pieces of `piece` bytes (all at once for 0).
bootstrap::CloneProgressState fed(std::string_view bytes, std::size_t piece) {
    bootstrap::CloneProgressState state;
    while (true) {
        const std::string_view chunk = piece == 0 ? bytes : bytes.substr(0, piece);
        sync::append_progress_output(state, chunk, &bootstrap::parse_progress_line);
        require(state.pending_line.size() <= sync::PENDING_LINE_LIMIT,
                "a pending line past its limit");
        require(!state.percent || *state.percent <= 100, "a percent past 100");
        bytes.remove_prefix(chunk.size());
        if (bytes.empty()) {
            return state;
        }
    }
}

bool read(std::string_view bytes) {
    bootstrap::CloneProgressState whole = fed(bytes, 0);
    const bool long_line = std::ranges::any_of(split_at(bytes, '\n'), [](std::string_view line) {
        return std::ranges::any_of(split_at(line, '\r'), [](std::string_view segment) {
            return segment.size() > sync::PENDING_LINE_LIMIT;
        });
    });
    for (const std::size_t piece : {std::size_t{5}, std::size_t{4096}}) {
        const bootstrap::CloneProgressState pieces = fed(bytes, piece);
        // A line past the limit is read where a piece ends, which the pieces decide.
        if (!long_line) {
            require(pieces.phase == whole.phase && pieces.percent == whole.percent,
                    "the pieces the bytes arrived in changed the progress");
        }
    }
    const bool parsed = whole.percent.has_value();
    sync::finish_progress_record(whole, whole.operation_id, false);
    const bootstrap::CloneProgress progress = bootstrap::progress_snapshot(whole);
    require(core::text::is_valid_utf8(progress.phase), "a phase that is not UTF-8");
    require(core::text::is_valid_utf8(progress.output), "shown output that is not UTF-8");
    require(progress.output_bytes == bytes.size(), "the output's size is not what arrived");
    require(progress.status == sync::SyncOperationStatus::failed, "a failed clone not failed");
    return parsed;
}

const TargetRegistration registration({
    .name = "clone_progress",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = "\r%:(/),"sv,
    .bounded_inputs = 3000,
});

}  // namespace
}  // namespace corvane::fuzz
