/*
 * Builds patch text with git diff, checks and applies patches with git apply, and turns git's
 * answers into file lists and diagnostics. A check runs git apply twice, first for the files that
 * a patch touches and then for whether it fits; an application starts with that same check and
 * stops if it refuses. A refusal by git is a report in the check but an error when applying, while
 * other failures of a git run are errors in both. A separate helper puts back the original bytes
 * of lines that a reversed hunk did not change.
 */
#include "changes/patch.h"

#include <cstddef>
#include <utility>

#include "base/text.h"
#include "changes/diff.h"
#include "changes/path_arguments.h"
#include "git/command_stream.h"

namespace corvane::core::patch {
namespace {

// The lines of a file, each with its own line feed (none for an unterminated last line).
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, which must outlive them. No view is empty, so callers can read
    // front() without a test: "a\nb" gives "a\n" and "b", empty text gives no lines, and a final
    // line feed adds no empty line after it.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

}  // namespace

// Takes the diff settings from the caller, where apply_arguments finds missing context by reading
// the patch itself.
void push_apply_options(std::vector<std::string>& arguments, std::uint32_t context_lines,
                        bool ignore_whitespace) {
    // A hunk made without context lines is refused by git apply unless it is told to expect it.
    if (context_lines == 0) {
        arguments.emplace_back("--unidiff-zero");
    }
    // A patch made with whitespace ignored can carry context lines whose spacing differs from the
    // target file, and git apply would not match them without this option.
    if (ignore_whitespace) {
        arguments.emplace_back("--ignore-whitespace");
    }
}

// Walks the hunk over `before` to learn which lines of `written` were kept, then takes those from
// `before` and the rest from `written`. With `before` a, b, c and the hunk lines " a", "-x", "+b",
// " c", the kept list is a, nothing, c, so the result has the old a and c around git's x.
std::optional<std::string> keep_untouched_lines(std::string_view before, std::string_view written,
                                                std::string_view reverse_patch) {
    const auto header = diff::find_patch_hunk_header(reverse_patch);
    if (!header) {
        return std::nullopt;
    }
    const std::vector<std::string_view> old_lines = lines_of(before);
    const std::vector<std::string_view> new_lines = lines_of(written);
    // In reverse, the patch's new side is the file as it was.
    const std::uint64_t count = header->numbers.new_line_count;
    const std::uint64_t start = header->numbers.new_start;
    // A side with no lines names the line before the gap, so "+3,0" starts at index 3, while
    // "+3,2" starts at index 2. A start of 0 with a non-zero count would wrap here, and the next
    // test rejects it before `begin` is used.
    const std::size_t begin = count == 0 ? start : start - 1;
    if (start == 0 && count != 0) {
        return std::nullopt;
    }
    // Compares by subtraction, once `begin` is known to be in range, so that a huge count from the
    // header cannot overflow a sum.
    if (begin > old_lines.size() || count > old_lines.size() - begin) {
        return std::nullopt;
    }
    // Each line of the result: kept from before, or empty where git restored it.
    std::vector<std::optional<std::string_view>> kept(old_lines.begin(), old_lines.begin() + begin);
    std::size_t next = begin;
    // The hunk's body must run to the end of the patch: a second hunk's "@@" line, like any other
    // unknown first character, reaches the default case and gives up.
    for (const std::string_view line : lines_of(reverse_patch.substr(header->body_offset))) {
        switch (line.front()) {
            case ' ':
                if (next == old_lines.size()) {
                    return std::nullopt;
                }
                kept.emplace_back(old_lines[next++]);
                break;
            // A line that the patch had added is present in `before` and gone after the reversal,
            // so it is passed over without a place in the result.
            case '+':
                if (next == old_lines.size()) {
                    return std::nullopt;
                }
                ++next;
                break;
            // A line that the patch had removed was put back by git, so it has a place in the
            // result but no counterpart in `before`.
            case '-':
                kept.emplace_back(std::nullopt);
                break;
            // The marker for a missing line feed describes the line above it and is no line of the
            // file.
            case '\\':
                break;
            default:
                return std::nullopt;
        }
    }
    // The body must use up exactly the lines that the header counted; the rest of a cut-off hunk
    // would otherwise be taken as untouched.
    if (next - begin != count) {
        return std::nullopt;
    }
    kept.insert(kept.end(), old_lines.begin() + next, old_lines.end());
    // The loop below pairs both lists by index, so they must have the same length.
    if (kept.size() != new_lines.size()) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(before.size() + written.size() / 2);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // A line that gained or lost its line feed is git's.
        const bool own = kept[i] && kept[i]->ends_with('\n') == new_lines[i].ends_with('\n');
        result.append(own ? *kept[i] : new_lines[i]);
    }
    return result;
}

namespace {

// Git's own refusal of a patch: it exited by itself with a status other than 0.
std::optional<std::string> git_refusal(const Result<command::CommandOutput>& run) {
    // Callers must ask this before they treat a failed run as an error. A run that ended without
    // an exit code gives nothing here and stays an error.
    if (run) {
        return std::nullopt;
    }
    const auto* failed = run.error().get_if<GitCoreError::CommandFailed>();
    if (failed == nullptr || !failed->exit_code) {
        return std::nullopt;
    }
    return failed->message;
}

}  // namespace

// Walks each hunk by the line counts in its header, so the counts decide where the hunk ends. A
// hunk "@@ -5,1 +5,1 @@" with only "-a" and "+b" gives true, and so does one that adds a whole new
// file, "@@ -0,0 +1,2 @@".
bool has_zero_context_hunk(std::string_view patch) {
    const std::vector<std::string_view> lines = lines_of(patch);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        if (!line.starts_with("@@ -")) {
            continue;
        }
        std::string_view header = line;
        // Takes off a CRLF ending as well, so the parser gets the bare header.
        while (header.ends_with('\n') || header.ends_with('\r')) {
            header.remove_suffix(1);
        }
        const Result<diff::HunkHeader> numbers = diff::parse_hunk_header(header);
        // Text that only looks like a hunk header is passed over, not reported.
        if (!numbers) {
            continue;
        }
        std::uint64_t old_left = numbers->old_line_count;
        std::uint64_t new_left = numbers->new_line_count;
        bool context = false;
        // The marker for a missing line feed uses up neither count, so it can stand between the
        // removed and the added lines.
        while ((old_left > 0 || new_left > 0) && index + 1 < lines.size()) {
            const std::string_view body = lines[++index];
            const char kind = body.empty() ? '\n' : body.front();
            if (kind == '-' && old_left > 0) {
                --old_left;
            } else if (kind == '+' && new_left > 0) {
                --new_left;
            } else if ((kind == ' ' || kind == '\n' || kind == '\r') && old_left > 0 &&
                       new_left > 0) {
                // An empty line counts as a context line whose leading space was dropped, which is
                // how git writes it under diff.suppressBlankEmpty. Context uses up one line of
                // each side.
                context = true;
                --old_left;
                --new_left;
            } else if (kind != '\\') {
                break;
            }
        }
        if (!context) {
            return true;
        }
    }
    return false;
}

// "--check" makes git apply test the patch without writing. For the same patch and options the two
// lists differ in nothing else, which apply_patch relies on.
std::vector<std::string> apply_arguments(const PatchApplyOptions& options, bool check,
                                         std::string_view patch) {
    std::vector<std::string> arguments{"apply", "--binary"};
    if (has_zero_context_hunk(patch)) {
        arguments.emplace_back("--unidiff-zero");
    }
    if (check) {
        arguments.emplace_back("--check");
    }
    if (options.target == PatchApplyTarget::index) {
        arguments.emplace_back("--cached");
    }
    if (options.reverse) {
        arguments.emplace_back("--reverse");
    }
    if (options.three_way) {
        arguments.emplace_back("--3way");
    }
    return arguments;
}

// A successful result can hold no count: git writes "-" in place of a number for a binary file,
// which has no lines to count.
Result<std::optional<std::uint64_t>> parse_numstat_count(std::string_view count) {
    if (count == "-") {
        return std::nullopt;
    }
    // Bytes that are not valid UTF-8 never reach parse_u64 and count as malformed.
    const std::optional<std::uint64_t> value =
        text::is_valid_utf8(count) ? text::parse_u64(count) : std::nullopt;
    if (!value) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidPatch{"Patch numstat count is malformed"});
    }
    return *value;
}

Result<std::vector<PatchFile>> parse_numstat(std::string_view output) {
    const auto malformed = [](const char* detail) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidPatch{detail});
    };
    std::vector<PatchFile> files;
    // With "-z" each record ends in a NUL and its path is not quoted. "3\t1\tsrc/a.cpp" has its
    // tabs at 1 and 3, giving 3 additions, 1 deletion and the path from index 4 on. Only the first
    // two tabs split the record, so a path may contain tabs itself.
    for (std::size_t offset = 0; offset < output.size();) {
        std::size_t end = output.find('\0', offset);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        const std::string_view record = output.substr(offset, end - offset);
        // Steps over the NUL; a last record without one puts the offset past the end, which ends
        // the loop.
        offset = end + 1;
        if (record.empty()) {
            continue;
        }
        const std::size_t first = record.find('\t');
        if (first == std::string_view::npos || first + 1 == record.size()) {
            return malformed("Patch numstat is malformed");
        }
        const std::size_t second = record.find('\t', first + 1);
        if (second == std::string_view::npos) {
            return malformed("Patch numstat is malformed");
        }
        Result<std::optional<std::uint64_t>> additions =
            parse_numstat_count(record.substr(0, first));
        if (!additions) {
            return std::unexpected(additions.error());
        }
        Result<std::optional<std::uint64_t>> deletions =
            parse_numstat_count(record.substr(first + 1, second - first - 1));
        if (!deletions) {
            return std::unexpected(deletions.error());
        }
        const std::string_view path = record.substr(second + 1);
        if (path.empty()) {
            return malformed("Patch numstat path is empty");
        }
        // A file counts as binary when git gave neither number. Zeros are present values, so a
        // text file with no changed lines is not binary.
        files.push_back({std::string(path), text::display_name(path), *additions, *deletions,
                         !*additions && !*deletions});
    }
    return files;
}

// Expects the message without its "error: " prefix, as failed_check_report passes it. Both
// "src/a.cpp: patch does not apply" and "patch failed: src/a.cpp:12" give "src/a.cpp".
std::optional<std::string> diagnostic_path(std::string_view message) {
    constexpr std::string_view does_not_apply = ": patch does not apply";
    constexpr std::string_view failed = "patch failed: ";
    if (message.ends_with(does_not_apply)) {
        return std::string(message.substr(0, message.size() - does_not_apply.size()));
    }
    if (!message.starts_with(failed)) {
        return std::nullopt;
    }
    const std::string_view rest = message.substr(failed.size());
    // The last colon is the one before the line number, so a path with colons of its own stays
    // whole. Without a number after it no path is given.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || !text::parse_u64(rest.substr(colon + 1))) {
        return std::nullopt;
    }
    return std::string(rest.substr(0, colon));
}

// Each line of standard error that is not blank becomes one diagnostic, in git's order, so one
// refused file can appear in several.
PatchCheckReport failed_check_report(std::uint64_t patch_size, std::vector<PatchFile> files,
                                     std::string_view standard_error) {
    PatchCheckReport report{false, std::move(files), {}, patch_size};
    for (std::string_view line : lines_of(standard_error)) {
        while (line.ends_with('\n') || line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // `message` is a view into `decoded`, so the decoded string must live until the diagnostic
        // has copied it.
        const std::string decoded = text::decode_lossy(line);
        std::string_view message = text::trim_whitespace(decoded);
        if (message.empty()) {
            continue;
        }
        if (message.starts_with("error: ")) {
            message.remove_prefix(7);
        }
        report.diagnostics.push_back({diagnostic_path(message), std::string(message)});
    }
    // A refusal has at least one diagnostic even when git said nothing, so apply_patch has a text
    // for its error.
    if (report.diagnostics.empty()) {
        report.diagnostics.push_back({std::nullopt, "Patch cannot be applied"});
    }
    return report;
}

Result<std::string> read_capped_output(const command::GitCommandRunner& runner,
                                       const std::filesystem::path& working_directory,
                                       std::vector<std::string> arguments,
                                       std::vector<std::int32_t> accepted_exit_codes,
                                       std::uint64_t limit) {
    Result<command::GitCommandStream> stream =
        runner.stream(command::Initiator::automatic, working_directory, std::move(arguments),
                      std::move(accepted_exit_codes));
    if (!stream) {
        return std::unexpected(stream.error());
    }
    Result<command::StreamPrefix> prefix = stream->read_prefix(limit);
    if (!prefix) {
        return std::unexpected(prefix.error());
    }
    // Output past the limit is an error and not a shortened text, because a cut patch or path list
    // could be taken for a complete one. The error names PATCH_LIMIT whatever `limit` was, as a
    // caller may pass only the part that is left.
    if (prefix->truncated) {
        return std::unexpected<GitCoreError>(GitCoreError::PatchTooLarge{PATCH_LIMIT});
    }
    return std::move(prefix->bytes);
}

Result<GeneratedPatch> build_patch_text(const command::GitCommandRunner& runner,
                                        const std::filesystem::path& working_directory,
                                        const PatchSource& source,
                                        const std::vector<std::string>& paths) {
    // Every path is checked before git runs, so one bad path refuses the whole request.
    for (const std::string& path : paths) {
        if (Result<void> inside = repository::check_inside_working_tree(working_directory, path);
            !inside) {
            return std::unexpected(inside.error());
        }
    }
    // Fixed prefixes and no configured diff drivers: the patch must apply to the same files.
    const std::vector<std::string> common{"--binary",        "--full-index",   "--find-renames",
                                          "--no-ext-diff",   "--no-textconv",  "--no-color",
                                          "--src-prefix=a/", "--dst-prefix=b/"};
    // "-c" is an option of git itself and must stand before the subcommand. This setting keeps the
    // leading space on empty context lines whatever the user configured.
    std::vector<std::string> arguments{"-c", "diff.suppressBlankEmpty=false"};
    switch (source.kind) {
        case PatchSourceKind::working_tree:
        case PatchSourceKind::index:
        case PatchSourceKind::commit_range:
            // Plain git diff compares the working tree with the index; "--cached", added below,
            // compares the index with HEAD instead, and a range names its two commits after the
            // options.
            arguments.emplace_back("diff");
            arguments.insert(arguments.end(), common.begin(), common.end());
            break;
        // diff-tree prints nothing for a commit without parents unless "--root" is given, and
        // without "--no-commit-id" it would put the commit id ahead of the patch.
        case PatchSourceKind::commit:
            // A merge commit's change is the one its merge brought to the first parent.
            arguments.insert(arguments.end(), {"diff-tree", "--root", "--no-commit-id", "-r", "-p",
                                               "--diff-merges=first-parent"});
            arguments.insert(arguments.end(), common.begin(), common.end());
            arguments.push_back(source.commit_oid);
            break;
    }
    if (source.kind == PatchSourceKind::index) {
        arguments.emplace_back("--cached");
    } else if (source.kind == PatchSourceKind::commit_range) {
        arguments.push_back(source.base_oid);
        arguments.push_back(source.head_oid);
    }
    // Everything after "--" is a path, so a file named like an option or a revision is not taken
    // for one.
    arguments.emplace_back("--");
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    Result<std::string> patch =
        read_capped_output(runner, working_directory, std::move(arguments), {0}, PATCH_LIMIT);
    if (!patch) {
        return std::unexpected(patch.error());
    }
    std::vector<PatchDiagnostic> skipped;
    // git diff leaves untracked files out, so they are listed and compared one by one, and their
    // diffs follow the tracked changes. The listing honours the ignore rules and has a byte limit
    // of its own, apart from the patch's.
    if (source.kind == PatchSourceKind::working_tree && source.include_untracked) {
        std::vector<std::string> listing{"ls-files", "--others", "--exclude-standard", "-z", "--"};
        listing.insert(listing.end(), paths.begin(), paths.end());
        Result<std::string> untracked =
            read_capped_output(runner, working_directory, std::move(listing), {0}, 16777216);
        if (!untracked) {
            return std::unexpected(untracked.error());
        }
        for (std::size_t offset = 0; offset < untracked->size();) {
            std::size_t end = untracked->find('\0', offset);
            if (end == std::string::npos) {
                end = untracked->size();
            }
            const std::string file = untracked->substr(offset, end - offset);
            offset = end + 1;
            if (file.empty()) {
                continue;
            }
            // git lists a repository inside the working tree as its folder, "name/", and does
            // not look into it.
            if (file.ends_with('/')) {
                const std::string name = text::decode_lossy(file.substr(0, file.size() - 1));
                skipped.push_back({name, "Skipped the nested repository " + name +
                                             "; export its changes from that repository"});
                continue;
            }
            // A patch that is exactly full has no bytes left for another file. Otherwise the next
            // diff gets what remains: after 104857000 bytes, a limit of 600.
            if (patch->size() == PATCH_LIMIT) {
                return std::unexpected<GitCoreError>(GitCoreError::PatchTooLarge{PATCH_LIMIT});
            }
            std::vector<std::string> added{"-c", "diff.suppressBlankEmpty=false", "diff"};
            added.insert(added.end(), common.begin(), common.end());
            added.insert(added.end(), {"--no-index", "--", "/dev/null", file});
            // "--no-index" makes git exit with 1 when the two files differ, which is the expected
            // outcome here, so 1 is accepted beside 0.
            Result<std::string> diff = read_capped_output(
                runner, working_directory, std::move(added), {0, 1}, PATCH_LIMIT - patch->size());
            if (!diff) {
                return std::unexpected(diff.error());
            }
            // A new file always differs from /dev/null; no output means git could not read it.
            if (diff->empty()) {
                return std::unexpected<GitCoreError>(GitCoreError::InvalidPatch{
                    "Git could not read the untracked file " + text::decode_lossy(file)});
            }
            patch->append(*diff);
        }
    }
    // Tested after the untracked files are added, as they may be the only changes. Skipped
    // repositories alone do not make a patch.
    if (patch->empty()) {
        return std::unexpected<GitCoreError>(GitCoreError::EmptyPatch{});
    }
    return GeneratedPatch{std::move(*patch), std::move(skipped)};
}

// Lists the files first, so that a patch that can be read but does not fit is still reported with
// its files. One that git refuses to list gives a report without them.
Result<PatchCheckReport> check_patch(
    const command::GitCommandRunner& runner, const std::filesystem::path& working_directory,
    std::string_view patch, const PatchApplyOptions& options,
    const std::shared_ptr<status_request::StatusRequest>& request) {
    if (patch.size() > PATCH_LIMIT) {
        return std::unexpected<GitCoreError>(GitCoreError::PatchTooLarge{PATCH_LIMIT});
    }
    if (patch.empty()) {
        return PatchCheckReport{false, {}, {{std::nullopt, "Patch is empty"}}, 0};
    }
    // The request is checked ahead of each git run, so one that fails its check starts no further
    // run.
    if (Result<void> live = request->check(); !live) {
        return std::unexpected(live.error());
    }
    std::vector<std::string> numstat{"apply", "--numstat", "-z"};
    // The listing must read the patch in the same direction as the check, or additions and
    // deletions would be swapped.
    if (options.reverse) {
        numstat.emplace_back("--reverse");
    }
    Result<command::CommandOutput> listed =
        runner.run_requested(command::Initiator::automatic, request, working_directory,
                             std::move(numstat), std::string(patch), true, {0});
    // A refusal is also a failed result, so it must be picked out before the test below, which
    // would return it as an error.
    if (const std::optional<std::string> refusal = git_refusal(listed)) {
        return failed_check_report(patch.size(), {}, *refusal);
    }
    if (!listed) {
        return std::unexpected(listed.error());
    }
    Result<std::vector<PatchFile>> files = parse_numstat(listed->stdout_bytes);
    if (!files) {
        return std::unexpected(files.error());
    }
    if (Result<void> live = request->check(); !live) {
        return std::unexpected(live.error());
    }
    Result<command::CommandOutput> checked =
        runner.run_requested(command::Initiator::automatic, request, working_directory,
                             apply_arguments(options, true, patch), std::string(patch), true, {0});
    if (const std::optional<std::string> refusal = git_refusal(checked)) {
        return failed_check_report(patch.size(), std::move(*files), *refusal);
    }
    if (!checked) {
        return std::unexpected(checked.error());
    }
    return PatchCheckReport{true, std::move(*files), {}, patch.size()};
}

Result<void> apply_patch(const command::GitCommandRunner& runner,
                         const std::filesystem::path& working_directory, std::string_view patch,
                         const PatchApplyOptions& options) {
    // One request covers both git runs of the check. The application below is a run of its own as
    // a user action and is not given this request.
    Result<PatchCheckReport> report = check_patch(runner, working_directory, patch, options,
                                                  runner.budgeted_request("git patch check"));
    if (!report) {
        return std::unexpected(report.error());
    }
    // Nothing has been written at this point. The messages are joined with line feeds into the
    // text of one error.
    if (!report->can_apply) {
        std::string message;
        for (const PatchDiagnostic& diagnostic : report->diagnostics) {
            if (!message.empty()) {
                message.push_back('\n');
            }
            message.append(diagnostic.message);
        }
        return std::unexpected<GitCoreError>(GitCoreError::PatchCheckFailed{std::move(message)});
    }
    // The same arguments as the check: the user's apply.whitespace rule decided whether and
    // where the patch applies, so it must decide the real application too.
    Result<command::CommandOutput> applied =
        runner.run(command::Initiator::user_action, working_directory,
                   apply_arguments(options, false, patch), std::string(patch), false, {0});
    // A passed check does not guarantee this run, since the files can change in between, so its
    // failure is returned as well.
    if (!applied) {
        return std::unexpected(applied.error());
    }
    return {};
}

}  // namespace corvane::core::patch
