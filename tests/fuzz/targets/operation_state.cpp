// The state files git keeps while an operation is in progress, through each reader of them: a
// repository's git directory comes with the repository, so their bytes are anyone's.
#include <algorithm>

#include "base/text.h"
#include "changes/state_files.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace fs = std::filesystem;
namespace state_files = core::state_files;

// Only a name to build and compare paths with. The regression input below spells the same folder
// out, so the two have to change together.
const fs::path git_dir = "/fuzz/repository/.git";
constexpr std::string_view helper_prefix = "corvane-rebase-";

// Adds the regular files directly in the folder, each under the prefix and its own name;
// subfolders are not entered. With the error code given, a folder that cannot be opened yields an
// empty range instead of an exception, so nothing is added.
void add_files(const CorpusWriter& corpus, const fs::path& folder, std::string_view prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            corpus.add(std::string(prefix) + entry.path().filename().string(),
                       test::read_file(entry.path()));
        }
    }
}

// Each operation is left unfinished, its files are copied, and only then is it aborted or reset,
// because git deletes these files when the operation ends.
void make_corpus(const CorpusWriter& corpus) {
    test::TempRepo r;
    r.commit_file("a.txt", "base\n", "Base");
    r.git({"checkout", "--quiet", "-b", "topic"});
    r.commit_file("a.txt", "topic\n", "Topic");
    r.commit_file("b.txt", "b\n", "Second topic commit");
    // `other` points at the commit "Topic", inside the range being rebased, which gives
    // `--update-refs` a branch to move.
    r.git({"branch", "other", "HEAD~1"});
    r.checkout("main");
    // Main and topic now both change the only line of `a.txt`, so replaying "Topic" onto main, or
    // picking it there, conflicts.
    r.commit_file("a.txt", "main\n", "Main");
    r.checkout("topic");
    // An interactive rebase that updates another branch stops at its first conflict.
    r.git_result({"-c", "sequence.editor=true", "rebase", "-i", "--update-refs", "main"});
    add_files(corpus, r / ".git/rebase-merge", "rebase-merge-");
    r.git({"rebase", "--abort"});
    // The apply backend keeps its state in `rebase-apply`, in other files than the interactive
    // one, so the same rebase is run again.
    r.git_result({"rebase", "--apply", "main"});
    add_files(corpus, r / ".git/rebase-apply", "rebase-apply-");
    r.git({"rebase", "--abort"});
    r.checkout("main");
    // Two commits are picked because git keeps a `sequencer` folder only for a pick of more than
    // one; the first, `topic~1`, already conflicts.
    r.git_result({"cherry-pick", "topic~1", "topic"});
    add_files(corpus, r / ".git/sequencer", "sequencer-");
    add_files(corpus, r / ".git", "git-dir-");
    r.git({"cherry-pick", "--abort"});
    // The first revision is the bad one and the second the good one. The `BISECT_` files lie
    // directly in `.git`, beside files such as `HEAD` that are added again under the new prefix.
    r.git({"bisect", "start", "topic", "main"});
    add_files(corpus, r / ".git", "bisect-");
    r.git({"bisect", "reset"});
    corpus.add("reference-log", r.read(".git/logs/refs/heads/main"));
    // Our own interactive rebase marks its helper folder in the git directory.
    corpus.add("helper-marker", (git_dir / "corvane-rebase-4242-0").string());
}

// Holds the two readers against each other: a step number may only come from bytes that also give
// a text, and it must be the number this text spells. The result tells whether there was a text.
bool read_reference_and_step(std::string_view bytes) {
    const std::optional<std::string> text = state_files::reference_text(bytes);
    if (text) {
        require(!text->empty() && core::text::is_valid_utf8(*text) &&
                    core::text::trim_whitespace(*text) == *text &&
                    bytes.find(*text) != std::string_view::npos,
                "a reference that is not the file's trimmed text");
    }
    if (const std::optional<std::uint32_t> step = state_files::step_number(bytes)) {
        require(text.has_value(), "a step number from a file without text");
        std::string_view digits = *text;
        // A plus sign and leading zeros are dropped before comparing, so `+007` becomes `7`. The
        // last digit stays, which turns `000` into `0` and not into an empty text.
        if (digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        while (digits.size() > 1 && digits.front() == '0') {
            digits.remove_prefix(1);
        }
        require(digits == std::to_string(*step), "a step number that the file does not hold");
    }
    return text.has_value();
}

void read_lines(std::string_view bytes) {
    if (const std::optional<std::string> line = state_files::first_line(bytes)) {
        require(line->find('\n') == std::string::npos &&
                    (bytes.starts_with(*line + "\r") || bytes.starts_with(*line)),
                "a first line that does not start the file");
    }
    const std::vector<std::string> lines = state_files::lines(bytes);
    // Splitting at n line feeds gives at most n + 1 lines: `a\nb` has one line feed and two lines.
    // Empty lines are left out, so there may be fewer.
    require(lines.size() <= static_cast<std::size_t>(std::ranges::count(bytes, '\n')) + 1,
            "more lines than line feeds");
    for (const std::string& line : lines) {
        require(!line.empty() && line.find('\n') == std::string::npos &&
                    core::text::trim_whitespace(line) == line,
                "a line that is empty, holds a line feed or is not trimmed");
    }
    // The answer is not checked; the call is here to run the reader over the bytes.
    state_files::todo_has_steps(bytes);
    // `lines.back()` below relies on a commit being found only where there is at least one line.
    if (const std::optional<std::string> commit = state_files::last_step_commit(bytes)) {
        require(commit->size() >= 7 &&
                    commit->find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
                    lines.back().find(*commit) != std::string::npos,
                "a step commit that is not a hexadecimal word of the last line");
    }
    if (const auto move = state_files::newest_logged_move(bytes)) {
        for (const std::string& commit : {move->first, move->second}) {
            require(commit.find_first_of(" \n") == std::string::npos,
                    "a logged commit with a space or line feed");
        }
    }
    for (const state_files::BranchUpdate& update : state_files::branch_updates(bytes)) {
        // A commit of zeros alone is git's null id; an empty one fails this check too.
        require(
            !update.name.empty() && update.new_commit.find_first_not_of('0') != std::string::npos,
            "a branch update without a name or to a null commit");
    }
}

// The last step of "done" goes back to the todo list without a byte lost or added.
void read_reschedule(std::string_view bytes) {
    const std::string_view done = bytes.substr(0, bytes.size() / 2);
    const std::string_view todo = bytes.substr(bytes.size() / 2);
    const state_files::RescheduledStep rescheduled = state_files::reschedule_last_step(done, todo);
    // This has to hold before the sizes are subtracted below, where a shorter result would wrap
    // around.
    require(rescheduled.todo.ends_with(todo), "the todo list lost its steps");
    const std::string_view moved =
        std::string_view(rescheduled.todo).substr(0, rescheduled.todo.size() - todo.size());
    require(moved.ends_with('\n') && std::ranges::count(moved, '\n') == 1,
            "more or less than one line moved");
    // Line feeds at the end of the done list are not counted as steps. From `pick a\npick b\n\n`
    // the moved line is `pick b\n` and `pick a\n` stays; joined without the last line feed they
    // give `pick a\npick b`, which is what is kept here.
    std::string_view kept = done;
    while (kept.ends_with('\n')) {
        kept.remove_suffix(1);
    }
    require(rescheduled.done + std::string(moved.substr(0, moved.size() - 1)) == kept,
            "the done list and the moved step are not the done list");
}

void read_marker(std::string_view bytes) {
    if (const std::optional<fs::path> helper =
            state_files::marked_helper_folder(bytes, git_dir, helper_prefix)) {
        const std::string name = helper->filename().string();
        // Paths compare by their written parts and nothing is looked up on disk, so a parent that
        // reaches the same folder by way of `..` does not count as equal.
        require(helper->parent_path() == git_dir && name.starts_with(helper_prefix) &&
                    name.find('/') == std::string::npos,
                "a helper folder outside the git directory: " + helper->string());
    }
}

// Every reader gets every input, whatever kind of file it came from; only the reference reader
// decides whether it counts as parsed.
bool read(std::string_view bytes) {
    const bool parsed = read_reference_and_step(bytes);
    read_lines(bytes);
    read_reschedule(bytes);
    read_marker(bytes);
    return parsed;
}

// Inputs that once broke a reader: a marker naming the helper folder through another folder of
// the git directory, which a symbolic link there could lead outside, was taken as it was.
const RegressionRow regressions[] = {
    {"a helper folder named through a folder of the git directory",
     "/fuzz/repository/.git/link/../../.git/corvane-rebase-1\n"sv},
};

const TargetRegistration registration({
    .name = "operation_state",
    .make_corpus = make_corpus,
    .read = read,
    .separators = " #/+\x0b\x0c"sv,
    .regressions = regressions,
});

}  // namespace
}  // namespace corvane::fuzz
