#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Readers of the state files that git keeps in the git directory while an operation is in
// progress (rebase-merge/*, rebase-apply/*, MERGE_HEAD, sequencer/*, BISECT_START, a reference's
// log and lock) and of the marker file of our own interactive rebase helper, over the bytes a
// file holds. A repository's git directory comes with the repository, so any bytes are possible.
namespace corvane::core::state_files {

// A reference file ("head-name", "onto"): the UTF-8 text without surrounding ASCII white space,
// the only white space git keeps out of a name; nothing when it is not UTF-8 or holds only
// white space.
std::optional<std::string> reference_text(std::string_view bytes);

// A step file ("msgnum", "end", "next", "last"): an unsigned 32-bit decimal number, one
// leading "+" allowed, surrounded by white space or not.
std::optional<std::uint32_t> step_number(std::string_view bytes);

// The first line, without a carriage return before its line feed; nothing for an empty file.
std::optional<std::string> first_line(std::string_view bytes);

// The lines that hold more than ASCII white space, each without surrounding ASCII white space:
// a name on a line may end in other white space.
std::vector<std::string> lines(std::string_view bytes);

// Whether a rebase's todo list still holds a step; comments are not steps.
bool todo_has_steps(std::string_view todo);

// The abbreviated or full commit id on the last line of a rebase's "done" file: the first word
// of seven or more hexadecimal digits.
std::optional<std::string> last_step_commit(std::string_view done);

// The "done" and todo files after the last line of "done" went back to the front of the todo
// list, as git does with a step it could not carry out.
struct RescheduledStep {
    std::string done;
    std::string todo;
};
RescheduledStep reschedule_last_step(std::string_view done, std::string_view todo);

// The old and the new commit of the newest entry of a reference's log.
std::optional<std::pair<std::string, std::string>> newest_logged_move(std::string_view log);

// The branches a rebase was to move at its end ("update-refs": name, old and new commit, one
// per line), without those whose new commit is all zeros.
struct BranchUpdate {
    std::string name;
    std::string old_commit;
    std::string new_commit;
    bool operator==(const BranchUpdate&) const = default;
};
std::vector<BranchUpdate> branch_updates(std::string_view records);

// The helper folder that the marker of our interactive rebase names, when its name starts with
// `prefix` and the marker names it directly inside `git_dir`: the folder of that name in
// `git_dir`, never a path through another folder of the marker's, which a symbolic link could
// lead elsewhere.
std::optional<std::filesystem::path> marked_helper_folder(std::string_view marker,
                                                          const std::filesystem::path& git_dir,
                                                          std::string_view prefix);

}  // namespace corvane::core::state_files
