// The selection inside the working diff (its hunk and changed lines) and the staging of a hunk
// or of single lines built on it.

#include <algorithm>

#include "store/repository_store.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

std::vector<std::uint32_t> sortedLines(const LineIndexSet& lines) {
    // A std::set is ordered already.
    return {lines.begin(), lines.end()};
}

}  // namespace

// Returns a copy, which callers can carry into a mutation while the shown diff changes. The index
// is signed, so a negative value is refused before the cast could turn it into a huge position.
std::optional<bindings::DiffHunk> RepositoryStore::selectedHunk() const {
    if (!m_selectedHunkIndex || *m_selectedHunkIndex < 0 ||
        *m_selectedHunkIndex >= static_cast<std::int64_t>(diffDocument().hunks.size())) {
        return std::nullopt;
    }
    return diffDocument().hunks[static_cast<std::size_t>(*m_selectedHunkIndex)];
}

bool RepositoryStore::canSelectPreviousHunk() const {
    return m_selectedHunkIndex && *m_selectedHunkIndex > 0;
}

// With three hunks, index 1 gives 2 < 3 and allows a step, while index 2 gives 3 < 3 and does not.
// No selection gives false.
bool RepositoryStore::canSelectNextHunk() const {
    return m_selectedHunkIndex &&
           *m_selectedHunkIndex + 1 < static_cast<std::int64_t>(diffDocument().hunks.size());
}

void RepositoryStore::selectPreviousHunk() {
    if (!canSelectPreviousHunk()) {
        return;
    }
    assignSelectedHunkIndex(*m_selectedHunkIndex - 1);
    // Line indices have meaning only within their hunk. Left in place, they would be paired with
    // the newly selected hunk when lines are staged.
    assignSelectedDiffLineIndices({});
    assignSelectedDiffSources({});
    assignDiffSelectionBlocked(false);
}

void RepositoryStore::selectNextHunk() {
    if (!canSelectNextHunk()) {
        return;
    }
    assignSelectedHunkIndex(*m_selectedHunkIndex + 1);
    assignSelectedDiffLineIndices({});
    assignSelectedDiffSources({});
    assignDiffSelectionBlocked(false);
}

// Turns the source lines reported by the view into a hunk position and a set of changed lines. The
// old line set is cleared first, so every early return after that leaves no lines to act on.
void RepositoryStore::updateDiffLineSelection(const std::vector<DiffSourceLine>& sources) {
    const DiffSourceSet selection(sources.begin(), sources.end());
    // A repeated report changes nothing, with one exception: an empty one still goes through while
    // line indices or the blocked flag remain, so that it clears them.
    if (selection == m_selectedDiffSources &&
        !(selection.empty() && (!m_selectedDiffLineIndices.empty() || m_diffSelectionBlocked))) {
        return;
    }
    assignSelectedDiffSources(selection);
    assignSelectedDiffLineIndices({});
    // Comparing with the first line is enough to find a second hunk. Lines from hunks 0 and 1
    // together block the selection, as an action works on a single hunk.
    const bool spansHunks =
        !selection.empty() &&
        std::any_of(selection.begin(), selection.end(), [&](const DiffSourceLine& source) {
            return source.hunk != selection.begin()->hunk;
        });
    assignDiffSelectionBlocked(spansHunks);
    if (spansHunks || selection.empty()) {
        return;
    }
    const std::uint32_t hunkIndex = selection.begin()->hunk;
    const auto found = std::find_if(
        diffDocument().hunks.begin(), diffDocument().hunks.end(),
        [hunkIndex](const bindings::DiffHunk& hunk) { return hunk.index == hunkIndex; });
    if (found == diffDocument().hunks.end()) {
        return;
    }
    const bool fits =
        std::all_of(selection.begin(), selection.end(), [&](const DiffSourceLine& source) {
            return std::any_of(
                found->lines.begin(), found->lines.end(), [&](const bindings::DiffLine& line) {
                    return line.index == source.index && line.utf16Offset == source.rawOffset;
                });
        });
    if (!fits) {
        // Made on another document: nothing of it is applied.
        assignDiffSelectionBlocked(true);
        return;
    }
    // Stores the position in the hunks vector, not the hunk's own index field, because
    // selectedHunk and the stepping methods count by position.
    assignSelectedHunkIndex(found - diffDocument().hunks.begin());
    LineIndexSet lines;
    for (const bindings::DiffLine& line : found->lines) {
        if ((line.kind == bindings::DiffLineKind::addition ||
             line.kind == bindings::DiffLineKind::deletion) &&
            selection.contains(DiffSourceLine{hunkIndex, line.index, line.utf16Offset})) {
            lines.insert(line.index);
        }
    }
    assignSelectedDiffLineIndices(std::move(lines));
}

// The common gate for staging, unstaging and discarding, for hunks and lines alike. The range
// check has to come before the isPartial test, which indexes the vector directly.
bool RepositoryStore::canStageDiffSelection() const {
    // Asked on every redraw of the diff pane: the hunk is checked, not copied.
    const bool hasHunk =
        m_selectedHunkIndex && *m_selectedHunkIndex >= 0 &&
        *m_selectedHunkIndex < static_cast<std::int64_t>(diffDocument().hunks.size());
    if (!m_selectedItem || !hasHunk || m_isMutating || m_patchDiscardConfirmation ||
        m_isLoadingDiff || m_isDiffLoadingCancelled || m_diffError || m_diffIgnoresWhitespace ||
        m_workspaceSection != WorkspaceSection::fileStatus ||
        m_selectedItem->change->kind != bindings::FileChangeKind::ordinary ||
        // The diff was cut off inside it: there is no whole hunk to apply.
        diffDocument().hunks[static_cast<std::size_t>(*m_selectedHunkIndex)].isPartial) {
        return false;
    }
    return m_selectedItem->statusLetter() == u"M" && m_diffSupportsContentLineWrites;
}

// Discarding needs everything staging needs, and an unstaged item besides.
bool RepositoryStore::canDiscardDiffSelection() const {
    return canStageDiffSelection() && m_selectedItem->area == ChangeArea::unstaged;
}

bool RepositoryStore::hasActionableLineSelection() const {
    return canStageDiffSelection() && !m_selectedDiffLineIndices.empty() && !m_diffSelectionBlocked;
}

// The area of the selected item decides the direction: a staged item has its lines unstaged, an
// unstaged one has them staged.
void RepositoryStore::stageOrUnstageSelectedLines() {
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    if (!m_selectedItem || !hunk || !hasActionableLineSelection()) {
        return;
    }
    // The item, lines and options are copied before the mutation begins, so it works on what was
    // selected at that moment even if the selection moves on.
    const ChangeListItem item = *m_selectedItem;
    std::vector<std::uint32_t> lines = sortedLines(m_selectedDiffLineIndices);
    // Counted before the vector is moved into the lambda, since the status text needs the number.
    const auto count = static_cast<std::int64_t>(lines.size());
    const bool staged = item.area == ChangeArea::staged;
    const bindings::DiffOptions options = diffOptions();
    const std::int64_t generation =
        beginMutation(staged ? LocalizedText::statusUnstagingLines(count)
                             : LocalizedText::statusStagingLines(count));
    runStatusMutation(
        generation,
        [this, lines = std::move(lines), hunk = *hunk, item, options] {
            return applyLineStagingOperation(lines, hunk, item, options);
        },
        true);
}

// A plain function that returns a task, not a coroutine. Its parameters end when it returns, so
// the hunk, lines and item are moved on into the calls that make the task.
QCoro::Task<RepositoryStore::StatusMutationOutcome> RepositoryStore::applyLineStagingOperation(
    std::vector<std::uint32_t> lines, bindings::DiffHunk hunk, ChangeListItem item,
    bindings::DiffOptions options) {
    // The count and the text are worked out before lines and item are moved from. For 3 lines of a
    // staged item, the text is the unstaged one with count 3.
    const auto count = static_cast<std::int64_t>(lines.size());
    const QString text = item.area == ChangeArea::staged ? LocalizedText::statusUnstagedLines(count)
                                                         : LocalizedText::statusStagedLines(count);
    QCoro::Task<client::StatusMutationResult> editing =
        m_client->applyLineSelection(item, std::move(hunk), std::move(lines), options);
    return withStatusOutcome(std::move(editing), {std::move(item)}, text);
}

void RepositoryStore::stageOrUnstageSelectedHunk() {
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    if (!m_selectedItem || !hunk || !canStageDiffSelection()) {
        return;
    }
    const ChangeListItem item = *m_selectedItem;
    const bindings::DiffOptions options = diffOptions();
    const std::int64_t generation =
        beginMutation(item.area == ChangeArea::staged ? LocalizedText::statusUnstagingSelectedHunk()
                                                      : LocalizedText::statusStagingSelectedHunk());
    runStatusMutation(
        generation,
        [this, hunk = *hunk, item, options] {
            return applyHunkStagingOperation(hunk, item, options);
        },
        true);
}

// The counterpart of applyLineStagingOperation for a whole hunk: it passes no line list, and its
// text names the file's path instead of a count.
QCoro::Task<RepositoryStore::StatusMutationOutcome> RepositoryStore::applyHunkStagingOperation(
    bindings::DiffHunk hunk, ChangeListItem item, bindings::DiffOptions options) {
    const QString path = QString::fromStdString(item.change->displayPath);
    const QString text = item.area == ChangeArea::staged ? LocalizedText::statusUnstagedHunk(path)
                                                         : LocalizedText::statusStagedHunk(path);
    QCoro::Task<client::StatusMutationResult> editing =
        m_client->applyHunkSelection(item, std::move(hunk), options);
    return withStatusOutcome(std::move(editing), {std::move(item)}, text);
}

// Starts no mutation itself: it hands copies of the item, hunk and lines to presentPatchDiscard.
void RepositoryStore::requestDiscardSelectedLines() {
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    if (!m_selectedItem || m_selectedItem->area != ChangeArea::unstaged || !hunk ||
        !canDiscardDiffSelection() || !hasActionableLineSelection()) {
        return;
    }
    presentPatchDiscard(*m_selectedItem, *hunk, sortedLines(m_selectedDiffLineIndices));
}

void RepositoryStore::requestDiscardSelectedHunk() {
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    if (!m_selectedItem || m_selectedItem->area != ChangeArea::unstaged || !hunk ||
        !canDiscardDiffSelection()) {
        return;
    }
    // No line list stands for the whole hunk, unlike the sorted lines passed for a line selection.
    presentPatchDiscard(*m_selectedItem, *hunk, std::nullopt);
}

bool RepositoryStore::isWorkingDiffFocused() const {
    // The diff view reports its selection only while it holds the focus.
    return !m_selectedDiffSources.empty() || m_diffSelectionBlocked;
}

// One command with two targets: the selected files, or the selected lines while the diff is
// focused.
void RepositoryStore::discardSelection() {
    if (m_patchDiscardConfirmation) {
        return;
    }
    if (!isWorkingDiffFocused()) {
        requestDiscardConfirmation(selectedChangeItems());
        return;
    }
    // There is no fallback to the files here. A selection that spans hunks or holds only context
    // lines does nothing, so a command meant for a few lines never reaches whole files.
    if (canDiscardDiffSelection() && hasActionableLineSelection()) {
        requestDiscardSelectedLines();
    }
}

}  // namespace corvane::store
