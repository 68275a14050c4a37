// One-hunk patches as staging and discarding build them from a diff's hunk: the selected lines'
// patch, the anchored patch and the reverse-applied file, and `apply --numstat -z` output.
#include <algorithm>

#include "base/text.h"
#include "changes/diff.h"
#include "changes/patch.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace diff = core::diff;
namespace patch = core::patch;
using InvalidDiff = core::GitCoreError::InvalidDiff;
using EmptyPatch = core::GitCoreError::EmptyPatch;

// Each hunk of the difference between v1 and v3 becomes an input of its own, as the readers below
// take patches of one hunk.
void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    std::vector<std::string> command = diff::pinned_diff_command();
    diff::push_diff_options(command, 3, false);
    // `-M` has to stay the last argument, because the second run below replaces the last one.
    command.insert(command.end(), {"v1", "v3", "-M"});
    const std::string whole = printed(rich, command);
    const auto document = diff::parse_unified_diff(whole, false);
    int index = 0;
    for (const diff::DiffHunk& hunk : document.value().hunks) {
        corpus.add("hunk-" + std::to_string(index++), hunk.patch);
    }
    // Takes the place of `-M`. With `--binary` the patch holds the contents of binary files, which
    // `git apply` needs to accept them.
    command.back() = "--binary";
    const std::string patch_text = printed(rich, command);
    // Written beside the repository and not into it, so the shared worktree gets no untracked
    // file.
    test::write_file(rich.path().parent_path() / "fuzz.patch", patch_text);
    // `--numstat` makes `apply` print counts without applying anything, so the repository stays as
    // it was.
    corpus.add("numstat", printed(rich, {"apply", "--numstat", "-z", "-R",
                                         (rich.path().parent_path() / "fuzz.patch").string()}));
}

// The header's counts of a rebuilt patch are the lines its body has.
void check_counts(std::string_view rebuilt) {
    const auto header = diff::find_patch_hunk_header(rebuilt);
    require(header.has_value(), "a rebuilt patch whose header does not parse");
    std::uint64_t old_count = 0;
    std::uint64_t new_count = 0;
    for (const std::string_view line : split_at(rebuilt.substr(header->body_offset), '\n')) {
        const char marker = line.empty() ? '\n' : line.front();
        old_count += marker == ' ' || marker == '-' ? 1 : 0;
        new_count += marker == ' ' || marker == '+' ? 1 : 0;
    }
    require(
        header->numbers.old_line_count == old_count && header->numbers.new_line_count == new_count,
        "a rebuilt hunk header that does not count its lines");
}

// Finds the header once in the input and uses it as the measure for each patch rebuilt from it, in
// both directions.
bool read_hunk(std::string_view bytes) {
    const auto header = diff::find_patch_hunk_header(bytes);
    if (parsed_or_refused<InvalidDiff>(header) == nullptr) {
        return false;
    }
    // This also shows that the input is not empty, which the remainder by `bytes.size()` below
    // depends on.
    require(header->offset < header->body_offset && header->body_offset <= bytes.size(),
            "a hunk header outside the patch");
    // The lines chosen by the bytes themselves, so that each input chooses the same ones.
    std::vector<std::uint32_t> selected;
    for (std::uint32_t index = 0; index < 64; ++index) {
        // A short input is gone through again from its start until 64 indexes are tried. A first
        // byte of `B`, 66, selects index 0, while `@`, 64, does not. The cast keeps bytes above
        // 127 from making the sum negative.
        if ((static_cast<unsigned char>(bytes[index % bytes.size()]) + index) % 3 == 0) {
            selected.push_back(index);
        }
    }
    for (const bool reverse : {false, true}) {
        const auto rebuilt = diff::build_selected_lines_patch(bytes, selected, reverse);
        // A selection may hold no changed line at all, so an empty patch is an accepted refusal
        // here.
        if (const std::string* patch_text = parsed_or_refused<InvalidDiff, EmptyPatch>(rebuilt)) {
            require(patch_text->starts_with(bytes.substr(0, header->offset)),
                    "a rebuilt patch that lost its file header");
            check_counts(*patch_text);
        }
        const auto anchored = diff::anchor_hunk_start(bytes, reverse);
        const std::string* anchored_text = parsed_or_refused<InvalidDiff>(anchored);
        // Unlike the rebuilding above, anchoring has no accepted refusal once the header has
        // parsed.
        require(anchored_text != nullptr, "a patch whose header parses cannot be anchored");
        const auto again = diff::find_patch_hunk_header(*anchored_text);
        require(again && again->numbers.old_line_count == header->numbers.old_line_count &&
                    again->numbers.new_line_count == header->numbers.new_line_count &&
                    anchored_text->substr(again->body_offset) == bytes.substr(header->body_offset),
                "anchoring changed more than the hunk's start");
    }
    // The result is dropped; the input's first half serves as a file that differs from the whole
    // one.
    patch::keep_untouched_lines(bytes.substr(0, bytes.size() / 2), bytes, bytes);
    return true;
}

bool read_numstat(std::string_view bytes) {
    const auto files = patch::parse_numstat(bytes);
    const auto* parsed = parsed_or_refused<core::GitCoreError::InvalidPatch>(files);
    if (parsed == nullptr) {
        return false;
    }
    for (const patch::PatchFile& file : *parsed) {
        require(!file.path.empty() && core::text::is_valid_utf8(file.display_path),
                "a patched file without a path or with a display path that is not UTF-8");
        // For a binary file git prints `-` in place of both counts, so the flag must be set
        // exactly when neither count is there.
        require(file.is_binary == (!file.additions && !file.deletions),
                "a patched file told binary with a count, or text without both");
    }
    return true;
}

// Hunks and numstat output share this target, and both parsers see every input. Their results are
// stored before they are joined, since `||` on the calls themselves would skip the second after a
// success.
bool read(std::string_view bytes) {
    patch::has_zero_context_hunk(bytes);
    patch::diagnostic_path(bytes);
    const bool hunk = read_hunk(bytes);
    const bool numstat = read_numstat(bytes);
    return hunk || numstat;
}

const TargetRegistration registration({
    .name = "patch_hunks",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "@+- \\,\t"sv,
});

}  // namespace
}  // namespace corvane::fuzz
