/*
 * Builds the interface's texts from catalog keys and the values of the moment. A method picks a
 * TextId, by a count, an enum value or the distribution channel where the wording depends on one,
 * and lookup asks Qt's installed translators for it, falling back to the key's English text. Where
 * values belong in the text, filled hands the looked-up pattern to formatText, so translation
 * comes before filling. The code keeps no state of its own, but its answers depend on the
 * installed translators: a text fetched before they are installed is English and does not change
 * afterwards.
 */
#include "text/localized_text.h"

#include <QtGlobal>

#include <array>
#include <vector>

#include "text/byte_count.h"
#include "text/catalog_keys.h"
#include "text/text_format.h"

namespace corvane::text {
namespace {

using bindings::ConflictEditorAvailability;
using bindings::ConflictKind;
using bindings::HistoryPathMatch;
using bindings::HistorySearchField;
using bindings::InteractiveRebaseAction;
using bindings::OperationKind;
using bindings::SyncOperationKind;

// The pattern is looked up first and filled second, because the catalog knows the pattern and not
// the finished sentence. Callers pass the values in braces, each becoming one TextArgument, and
// their order in the braces is the order formatText receives. The values themselves are not looked
// up here; a value that needs translating must be translated by the caller.
QString filled(TextId id, const std::vector<TextArgument>& values) {
    return formatText(LocalizedText::lookup(id), values);
}

// English says a count of exactly 1 in a form of its own.
template <class Count>
QString counted(TextId one, TextId many, Count count) {
    // Zero and negative counts take the `many` form, as 2 does. The count is handed over in both
    // forms, so the `one` text may show the number or leave it out. Count is a template parameter
    // so that signed and unsigned counts are compared and passed on without a conversion.
    return filled(count == 1 ? one : many, {count});
}

// The direct text comes first in the arguments. A channel other than `direct` gets the second
// text, so a new channel would read like the App Store until it has a branch here.
QString byChannel(DistributionChannel channel, TextId direct, TextId appStore) {
    return LocalizedText::lookup(channel == DistributionChannel::direct ? direct : appStore);
}

// Picks the key of a sync operation's text.
QString bySyncKind(SyncOperationKind kind, TextId fetch, TextId pull, TextId push) {
    // The keys are given in the order fetch, pull, push. They share one type, so a swapped pair
    // compiles and shows the wrong text.
    switch (kind) {
        case SyncOperationKind::fetch:
            return LocalizedText::lookup(fetch);
        case SyncOperationKind::pull:
            return LocalizedText::lookup(pull);
        case SyncOperationKind::push:
            return LocalizedText::lookup(push);
    }
    // Reached only when the value is none of the enumerators. The switch has no default, which
    // lets a compiler warn when an enumerator is added without a case.
    return LocalizedText::lookup(fetch);
}

// The explanation of an error code whose key is the code itself.
template <std::size_t N>
std::optional<QString> explanation(const std::array<TextId, N>& codes, const QString& code) {
    // The comparison is exact and case-sensitive, over the given ids only and not the whole
    // catalog. A code outside the list gives nullopt, which leaves the caller to choose what to
    // show for it.
    for (const TextId id : codes) {
        if (code == QLatin1String(textKey(id).key)) {
            return LocalizedText::lookup(id);
        }
    }
    return std::nullopt;
}

// Gives the tool's name already in the interface language, ready to be put into a status text as a
// value.
QString externalToolName(ExternalToolKind kind) {
    switch (kind) {
        case ExternalToolKind::editor:
            return LocalizedText::externalEditor();
        case ExternalToolKind::diff:
            return LocalizedText::externalDiffTool();
        case ExternalToolKind::merge:
            return LocalizedText::externalMergeTool();
    }
    // A value outside the enumerators is named as an editor.
    return LocalizedText::externalEditor();
}

}  // namespace

// Goes from the id to its catalog entry, then shares the fallback of the overload below. Code that
// already holds an entry, as the core's message search does, calls that overload directly.
QString LocalizedText::lookup(TextId id) {
    return lookup(textKey(id));
}

QString LocalizedText::lookup(const TextKey& key) {
    // Without a translation qtTrId answers the id itself.
    const QString translated = qtTrId(key.key);
    // Both signs of a missing translation lead to the English text: an empty answer, and the id
    // coming back unchanged. Without the second test the user would see the bare key. The English
    // text is stored as UTF-8 bytes, hence the cast to char before decoding.
    if (translated.isEmpty() || translated == QLatin1String(key.key)) {
        return QString::fromUtf8(reinterpret_cast<const char*>(key.english));
    }
    return translated;
}

// Qt reads a single '&' in an action's text as the mark of the shortcut letter and a doubled one
// as a plain ampersand. "Fetch & Pull" therefore becomes "Fetch && Pull". Apply it once, and only
// to text for a place that reads '&' this way; elsewhere both signs would show.
QString LocalizedText::forAction(const QString& text) {
    QString escaped = text;
    // replace changes the copy in place, so the caller's string stays as it was.
    return escaped.replace(u'&', QStringLiteral("&&"));
}

// Three wordings: none selected, exactly one, and the rest with the number filled in. The first
// two are fixed texts that receive no count, so a placeholder in them would stay unfilled.
QString LocalizedText::actionStageSelectedFiles(std::int64_t count) {
    if (count == 0) {
        return actionStageSelectedFilesNone();
    }
    if (count == 1) {
        return actionStageSelectedFile();
    }
    return filled(TextId::actionStageSelectedFiles, {count});
}

// Splits the count as actionStageSelectedFiles does, so the two labels change their wording at the
// same selections.
QString LocalizedText::actionUnstageSelectedFiles(std::int64_t count) {
    if (count == 0) {
        return actionUnstageSelectedFilesNone();
    }
    if (count == 1) {
        return actionUnstageSelectedFile();
    }
    return filled(TextId::actionUnstageSelectedFiles, {count});
}

// The text for one is looked up without being filled, unlike in counted, so it has to name the
// single item in words. A count of 0 goes to the other text and is shown as a number.
QString LocalizedText::diffDiscardPreviewConfirmCount(std::int64_t count) {
    if (count == 1) {
        return lookup(TextId::diffDiscardPreviewConfirmOne);
    }
    return filled(TextId::diffDiscardPreviewConfirmMany, {count});
}

// One text serves all counts, so its wording has to suit 1 as well as 0 or 20. The shown count is
// passed before the total.
QString LocalizedText::changesFilteredCount(std::int64_t shown, std::int64_t total) {
    return filled(TextId::changesFilteredCount, {shown, total});
}

QString LocalizedText::commandLogMetadata(const QString& source, const QString& duration,
                                          std::optional<std::int32_t> exitCode) {
    // The test is whether a code exists, not whether it is zero: an exit code of 0 is shown as
    // "0", and only a missing one as "-". The number is turned into text here so that both cases
    // give the same kind of value.
    const QString exit = exitCode ? QString::number(*exitCode) : QStringLiteral("-");
    return filled(TextId::commandLogMetadata, {source, duration, exit});
}

QString LocalizedText::commandLogOutputSize(std::uint64_t standardOutputBytes,
                                            std::uint64_t standardErrorBytes) {
    // Each size is worded on its own, so the two may stand in different units: 0 and 1500000 bytes
    // read as "0 bytes" and "1.5 MB" in English. The standard output comes first.
    return filled(TextId::commandLogOutputSize,
                  {byteCountText(standardOutputBytes), byteCountText(standardErrorBytes)});
}

QString LocalizedText::diffContextLinesCount(std::uint32_t lines) {
    // The setting's own label is the first value, so the text with the count follows the label
    // when its translation changes.
    return filled(TextId::diffContextLinesCount, {diffContextLines(), lines});
}

QString LocalizedText::terminalStartFailed(const QString& program) {
    return filled(TextId::terminalStartFailed, {program});
}

QString LocalizedText::lineHistoryRange(const QString& path, std::uint32_t start,
                                        std::uint32_t end) {
    // The range is passed on as it stands: start and end are neither compared nor swapped, and a
    // range of one line names the same number twice.
    return filled(TextId::lineHistoryRange, {path, start, end});
}

QString LocalizedText::diffDiscardPreviewSummary(std::int64_t addedLines,
                                                 std::int64_t deletedLines) {
    // Each of the two counts has a form for one and a form for the rest, which makes four texts.
    // With 1 added and 0 deleted lines the "AddedOne" text is taken, since 0 uses the plural form.
    // Both numbers are passed to whichever text is chosen.
    const TextId id = addedLines == 1
                          ? (deletedLines == 1 ? TextId::diffDiscardPreviewSummaryBothOne
                                               : TextId::diffDiscardPreviewSummaryAddedOne)
                          : (deletedLines == 1 ? TextId::diffDiscardPreviewSummaryDeletedOne
                                               : TextId::diffDiscardPreviewSummary);
    return filled(id, {addedLines, deletedLines});
}

// The position is shown as given, with nothing added, so the caller decides whether the first hunk
// counts as 1.
QString LocalizedText::diffHunkPosition(std::int64_t position, std::int64_t count) {
    return filled(TextId::diffHunkPosition, {position, count});
}

QString LocalizedText::discardMessage(std::int64_t trackedFiles, std::int64_t untrackedFiles) {
    // A kind of file that is not there is not named.
    if (untrackedFiles == 0) {
        // This check comes first, so when both counts are 0 the text about tracked files is used,
        // in its plural form with the number 0.
        return counted(TextId::discardMessageTrackedOnlyOne, TextId::discardMessageTrackedOnly,
                       trackedFiles);
    }
    if (trackedFiles == 0) {
        return counted(TextId::discardMessageUntrackedOnlyOne, TextId::discardMessageUntrackedOnly,
                       untrackedFiles);
    }
    // Both counts are different from 0 here. Each picks its own singular or plural: 1 tracked and
    // 3 untracked files take discardMessageTrackedOne, 3 and 1 take discardMessageUntrackedOne.
    const TextId id = trackedFiles == 1 ? (untrackedFiles == 1 ? TextId::discardMessageBothOne
                                                               : TextId::discardMessageTrackedOne)
                                        : (untrackedFiles == 1 ? TextId::discardMessageUntrackedOne
                                                               : TextId::discardMessage);
    return filled(id, {trackedFiles, untrackedFiles});
}

// Only the number of selected files chooses the form. The untracked number is filled in as well
// but does not change the wording, so the text must read well with 0, 1 or more of them.
QString LocalizedText::fileDiscardSelection(std::int64_t selected, std::int64_t untracked) {
    return filled(selected == 1 ? TextId::fileDiscardSelectionOne : TextId::fileDiscardSelection,
                  {selected, untracked});
}

// Both numbers go in unchanged; nothing here limits the step to the total.
QString LocalizedText::operationStep(std::uint32_t step, std::uint32_t total) {
    return filled(TextId::operationStep, {step, total});
}

// Zeros are shown like other numbers. A caller that wants no text for a branch level with its
// upstream has to leave out the call.
QString LocalizedText::sidebarAheadBehind(std::uint32_t ahead, std::uint32_t behind) {
    return filled(TextId::sidebarAheadBehind, {ahead, behind});
}

QString LocalizedText::relativeDate(RelativeDateUnit unit, std::int64_t amount) {
    // Zero has no direction and is answered before the unit is looked at, so 0 seconds and 0 years
    // give the same word.
    if (amount == 0) {
        return lookup(TextId::relativeDateNow);
    }
    // One unit before or after now, and more, in the past and in the future; the days, weeks,
    // months and years name the single step ("yesterday", "next month").
    struct Words {
        TextId pastOne;
        TextId past;
        TextId futureOne;
        TextId future;
    };
    // The rows follow the order of RelativeDateUnit: second, minute, hour, day, week, month, year.
    // The unit's number is the row's index, so reordering the enum or adding to it means changing
    // this table and its size too.
    static constexpr std::array<Words, 7> words{{
        {TextId::relativeDateSecondsAgoOne, TextId::relativeDateSecondsAgo,
         TextId::relativeDateInSecondsOne, TextId::relativeDateInSeconds},
        {TextId::relativeDateMinutesAgoOne, TextId::relativeDateMinutesAgo,
         TextId::relativeDateInMinutesOne, TextId::relativeDateInMinutes},
        {TextId::relativeDateHoursAgoOne, TextId::relativeDateHoursAgo,
         TextId::relativeDateInHoursOne, TextId::relativeDateInHours},
        {TextId::relativeDateYesterday, TextId::relativeDateDaysAgo, TextId::relativeDateTomorrow,
         TextId::relativeDateInDays},
        {TextId::relativeDateLastWeek, TextId::relativeDateWeeksAgo, TextId::relativeDateNextWeek,
         TextId::relativeDateInWeeks},
        {TextId::relativeDateLastMonth, TextId::relativeDateMonthsAgo,
         TextId::relativeDateNextMonth, TextId::relativeDateInMonths},
        {TextId::relativeDateLastYear, TextId::relativeDateYearsAgo, TextId::relativeDateNextYear,
         TextId::relativeDateInYears},
    }};
    const Words& unitWords = words[static_cast<std::size_t>(unit)];
    // The sign picks the direction and is then dropped, because the words already carry it. For
    // days, -1 gives the text for yesterday, -3 gives relativeDateDaysAgo with 3, and 1 gives the
    // text for tomorrow.
    if (amount < 0) {
        return counted(unitWords.pastOne, unitWords.past, -amount);
    }
    return counted(unitWords.futureOne, unitWords.future, amount);
}

// The count is unsigned and goes through counted as it is. Zero would be worded in the plural, as
// there is no separate text for nothing to publish.
QString LocalizedText::submoduleUnpublished(std::uint64_t count) {
    return counted(TextId::submoduleUnpublishedOne, TextId::submoduleUnpublished, count);
}

// The unstaged number comes first. Both have the same type, so a swap at the call is not caught by
// the compiler.
QString LocalizedText::statusChangeSummary(std::int64_t unstaged, std::int64_t staged) {
    return filled(TextId::statusChangeSummary, {unstaged, staged});
}

// Takes the same two numbers as sidebarAheadBehind but has a key of its own, so the status text
// can be shortened without touching the sidebar.
QString LocalizedText::statusCompactAheadBehind(std::uint32_t ahead, std::uint32_t behind) {
    return filled(TextId::statusCompactAheadBehind, {ahead, behind});
}

// Gives the bare name of the operation. The texts about continuing, skipping and aborting put this
// name into their own patterns, so a changed translation here shows up in all of them.
QString LocalizedText::operationName(OperationKind kind) {
    switch (kind) {
        case OperationKind::merge:
            return lookup(TextId::operationMerge);
        case OperationKind::rebase:
            return lookup(TextId::operationRebase);
        case OperationKind::cherryPick:
            return lookup(TextId::operationCherryPick);
        case OperationKind::revert:
            return lookup(TextId::operationRevert);
        case OperationKind::bisect:
            return lookup(TextId::operationBisect);
        case OperationKind::am:
            return lookup(TextId::operationAm);
    }
    // A value outside the enumerators is named as a merge, so the callers have a word to fill in.
    return lookup(TextId::operationMerge);
}

// "Us" and "them" have separate keys for adding and for deleting, so the two sides of a conflict
// must not be exchanged when a case is edited.
QString LocalizedText::conflictKindName(ConflictKind kind) {
    switch (kind) {
        case ConflictKind::bothDeleted:
            return lookup(TextId::conflictBothDeleted);
        case ConflictKind::addedByUs:
            return lookup(TextId::conflictAddedByUs);
        case ConflictKind::deletedByUs:
            return lookup(TextId::conflictDeletedByUs);
        case ConflictKind::addedByThem:
            return lookup(TextId::conflictAddedByThem);
        case ConflictKind::deletedByThem:
            return lookup(TextId::conflictDeletedByThem);
        case ConflictKind::bothAdded:
            return lookup(TextId::conflictBothAdded);
        case ConflictKind::bothModified:
            return lookup(TextId::conflictBothModified);
    }
    // An unlisted kind is described as modified on both sides.
    return lookup(TextId::conflictBothModified);
}

// An empty answer means there is nothing to explain: the editor can be used. The other cases each
// give their reason.
QString LocalizedText::conflictEditorReason(ConflictEditorAvailability availability) {
    switch (availability) {
        case ConflictEditorAvailability::available:
            return {};
        case ConflictEditorAvailability::unsupportedConflictKind:
            return lookup(TextId::conflictEditorReasonKind);
        case ConflictEditorAvailability::unsupportedFileType:
            return lookup(TextId::conflictEditorReasonFileType);
        case ConflictEditorAvailability::missingWorkingFile:
            return lookup(TextId::conflictEditorReasonMissing);
        case ConflictEditorAvailability::tooLarge:
            return lookup(TextId::conflictEditorReasonTooLarge);
        case ConflictEditorAvailability::binary:
            return lookup(TextId::conflictEditorReasonBinary);
        case ConflictEditorAvailability::invalidUtf8:
            return lookup(TextId::conflictEditorReasonEncoding);
    }
    // A value outside the enumerators also gives the empty text, which cannot be told from
    // `available`. A new kind of refusal therefore needs a case above before it can be explained.
    return {};
}

QString LocalizedText::rebaseActionName(InteractiveRebaseAction action) {
    switch (action) {
        case InteractiveRebaseAction::pick:
            return lookup(TextId::rebasePick);
        case InteractiveRebaseAction::reword:
            return lookup(TextId::rebaseReword);
        case InteractiveRebaseAction::squash:
            return lookup(TextId::rebaseSquash);
        case InteractiveRebaseAction::fixup:
            return lookup(TextId::rebaseFixup);
        case InteractiveRebaseAction::drop:
            return lookup(TextId::rebaseDrop);
    }
    // An unlisted action is shown as pick.
    return lookup(TextId::rebasePick);
}

// The placeholder follows the chosen search field. The key for `message` is named after the title,
// so look for it under that name in the catalog.
QString LocalizedText::historyCommitSearchPlaceholder(HistorySearchField field) {
    switch (field) {
        case HistorySearchField::all:
            return lookup(TextId::historyCommitSearchAllPlaceholder);
        case HistorySearchField::message:
            return lookup(TextId::historyCommitSearchTitlePlaceholder);
        case HistorySearchField::author:
            return lookup(TextId::historyCommitSearchAuthorPlaceholder);
        case HistorySearchField::hash:
            return lookup(TextId::historyCommitSearchHashPlaceholder);
    }
    return lookup(TextId::historyCommitSearchAllPlaceholder);
}

// Names the way of matching; historyPathMatchPlaceholder gives the hint for the same choice. A new
// way of matching needs a case in both.
QString LocalizedText::historyPathMatchName(HistoryPathMatch match) {
    switch (match) {
        case HistoryPathMatch::exact:
            return lookup(TextId::historyPathExact);
        case HistoryPathMatch::contains:
            return lookup(TextId::historyPathContains);
        case HistoryPathMatch::filename:
            return lookup(TextId::historyPathFilename);
        case HistoryPathMatch::glob:
            return lookup(TextId::historyPathGlob);
    }
    return lookup(TextId::historyPathExact);
}

// Exact matching uses the general placeholder of the path filter instead of a key of its own, so
// changing that text changes this case and the fallback below with it.
QString LocalizedText::historyPathMatchPlaceholder(HistoryPathMatch match) {
    switch (match) {
        case HistoryPathMatch::exact:
            return historyPathFilterPlaceholder();
        case HistoryPathMatch::contains:
            return lookup(TextId::historyPathContainsPlaceholder);
        case HistoryPathMatch::filename:
            return lookup(TextId::historyPathFilenamePlaceholder);
        case HistoryPathMatch::glob:
            return lookup(TextId::historyPathGlobPlaceholder);
    }
    return historyPathFilterPlaceholder();
}

// This and the four methods after it cover one sync from its title to its end: progress, then
// completed, failed or cancelled. Each hands bySyncKind its three keys in the order fetch, pull,
// push.
QString LocalizedText::syncOperationTitle(SyncOperationKind kind) {
    return bySyncKind(kind, TextId::syncFetchTitle, TextId::syncPullTitle, TextId::syncPushTitle);
}

QString LocalizedText::syncOperationProgress(SyncOperationKind kind) {
    return bySyncKind(kind, TextId::statusFetching, TextId::statusPulling, TextId::statusPushing);
}

QString LocalizedText::syncOperationCompleted(SyncOperationKind kind) {
    return bySyncKind(kind, TextId::statusFetchCompleted, TextId::statusPullCompleted,
                      TextId::statusPushCompleted);
}

// Says only which operation failed. The cause is not an argument, so a caller that knows it has to
// show it separately.
QString LocalizedText::syncOperationFailed(SyncOperationKind kind) {
    return bySyncKind(kind, TextId::statusFetchFailed, TextId::statusPullFailed,
                      TextId::statusPushFailed);
}

QString LocalizedText::syncOperationCancelled(SyncOperationKind kind) {
    return bySyncKind(kind, TextId::statusFetchCancelled, TextId::statusPullCancelled,
                      TextId::statusPushCancelled);
}

// The codes are catalog keys, so a code and its explanation are tied by spelling alone: renaming
// one of these keys without the code it stands for makes the answer nullopt. A new code has to be
// added to the list as well as to the catalog. The array's size is deduced from the list.
std::optional<QString> LocalizedText::historyPathErrorMessage(const QString& code) {
    static constexpr std::array codes{
        TextId::historyPathErrorInputLimit,    TextId::historyPathErrorTermLimit,
        TextId::historyPathErrorCountLimit,    TextId::historyPathErrorInvalidPath,
        TextId::historyPathErrorQuotes,        TextId::historyPathErrorEmpty,
        TextId::historyPathErrorFilename,      TextId::historyPathErrorGlob,
        TextId::historyPathErrorFollowOptions, TextId::historyPathErrorFollowFile,
        TextId::historyPathErrorConflicting};
    return explanation(codes, code);
}

// Only refusals are listed. The texts for a fast-forward that completed or had nothing to do are
// in the catalog too, but their keys give nullopt here, so a success cannot be explained as an
// error.
std::optional<QString> LocalizedText::fastForwardErrorMessage(const QString& code) {
    static constexpr std::array codes{TextId::fastForwardNoUpstream, TextId::fastForwardChanged,
                                      TextId::fastForwardNotAncestor, TextId::fastForwardInProgress,
                                      TextId::fastForwardInvalidUpstream};
    return explanation(codes, code);
}

// The help texts come in two sets, and the channel picks between them text by text. A caller
// should pass the same channel to each help method, or the page mixes both sets.
QString LocalizedText::helpIntro(DistributionChannel channel) {
    return byChannel(channel, TextId::helpDirectIntro, TextId::helpIntro);
}

QString LocalizedText::helpOpenBody(DistributionChannel channel) {
    return byChannel(channel, TextId::helpDirectOpenBody, TextId::helpOpenBody);
}

// The direct channel gets a title about Git in place of the one about the sandbox. Title and body
// change together, so helpSandboxBody needs the same channel.
QString LocalizedText::helpSandboxTitle(DistributionChannel channel) {
    return byChannel(channel, TextId::helpDirectGitTitle, TextId::helpSandboxTitle);
}

QString LocalizedText::helpSandboxBody(DistributionChannel channel) {
    return byChannel(channel, TextId::helpDirectGitBody, TextId::helpSandboxBody);
}

QString LocalizedText::helpUpdatesBody(DistributionChannel channel) {
    return byChannel(channel, TextId::helpDirectUpdatesBody, TextId::helpUpdatesBody);
}

// Only the description differs by channel. gitRuntimeUnavailableDetail adds the path and the
// reason and is the same for both.
QString LocalizedText::gitRuntimeUnavailableDescription(DistributionChannel channel) {
    return byChannel(channel, TextId::gitRuntimeDirectUnavailableDescription,
                     TextId::gitRuntimeUnavailableDescription);
}

// The tool's name is translated before it goes into the pattern, which makes two lookups for one
// text. A translation of the pattern has to work with each of the three names.
QString LocalizedText::statusLaunchingExternalTool(ExternalToolKind kind) {
    return filled(TextId::statusLaunchingExternalTool, {externalToolName(kind)});
}

QString LocalizedText::statusLaunchedExternalTool(ExternalToolKind kind) {
    return filled(TextId::statusLaunchedExternalTool, {externalToolName(kind)});
}

// The four cases are what is known of Git's own choice: name and command, name alone, command
// alone, or neither. The test is for presence, so an empty string that is set still counts as
// known and is filled in as an empty value.
QString LocalizedText::externalToolGitsChoice(const std::optional<QString>& name,
                                              const std::optional<QString>& command) {
    if (name && command) {
        return filled(TextId::externalToolGitsToolCommand, {*name, *command});
    }
    if (name) {
        return filled(TextId::externalToolGitsTool, {*name});
    }
    if (command) {
        return filled(TextId::externalToolGitsCommand, {*command});
    }
    return lookup(TextId::externalToolGitsToolUnset);
}

QString LocalizedText::externalToolNoneInstalled(ExternalToolKind kind) {
    return lookup(kind == ExternalToolKind::diff ? TextId::externalToolNoDiffTool
                                                 : TextId::externalToolNoMergeTool);
}

// The files are joined into one value, so the pattern needs a single place for them: two files
// read "a.orig, b.orig", one file stands without a comma. An empty list would leave that place
// empty.
QString LocalizedText::externalToolBackupsLeft(const QStringList& files) {
    return filled(TextId::externalToolBackupsLeft, {files.join(QStringLiteral(", "))});
}

// The two facts are looked up as texts of their own and put into one frame. Two texts for the
// merge state, two for the upstream and the frame cover the four combinations; each part must
// therefore read well with either form of the other.
QString LocalizedText::branchDeleteWarning(const QString& branch, bool merged, bool hasUpstream) {
    const QString mergedText = lookup(merged ? TextId::branchMerged : TextId::branchUnmerged);
    const QString upstreamText =
        lookup(hasUpstream ? TextId::branchHasUpstream : TextId::branchNoUpstream);
    return filled(TextId::branchDeleteWarning, {branch, mergedText, upstreamText});
}

// Only `redo` has the redo text; another action is worded as an undo. The id is cut to its first 8
// characters, so "0123456789abcdef" is shown as "01234567", and a shorter id is shown whole.
QString LocalizedText::reflogActionWarning(ReflogAction action, const QString& objectId) {
    const TextId id =
        action == ReflogAction::redo ? TextId::reflogRedoWarning : TextId::reflogUndoWarning;
    return filled(id, {objectId.left(8)});
}

QString LocalizedText::reflogUnavailable(ReflogAction action, bindings::UndoRefusal refusal) {
    using bindings::UndoRefusal;
    // This first value stays only when the refusal is none of the cases below, so the text has a
    // reason in it even then.
    TextId reason = TextId::reflogRefusalNothingToRedo;
    switch (refusal) {
        case UndoRefusal::operationInProgress:
            reason = TextId::reflogRefusalOperationInProgress;
            break;
        case UndoRefusal::untrackedFiles:
            reason = TextId::reflogRefusalUntrackedFiles;
            break;
        case UndoRefusal::localChanges:
            reason = TextId::reflogRefusalLocalChanges;
            break;
        case UndoRefusal::noEarlierPosition:
            reason = TextId::reflogRefusalNoEarlierPosition;
            break;
        case UndoRefusal::switchedBranches:
            reason = TextId::reflogRefusalSwitchedBranches;
            break;
        case UndoRefusal::notABranchMove:
            reason = TextId::reflogRefusalNotABranchMove;
            break;
        case UndoRefusal::nothingToRedo:
            reason = TextId::reflogRefusalNothingToRedo;
            break;
        case UndoRefusal::movedSinceUndo:
            reason = TextId::reflogRefusalMovedSinceUndo;
            break;
        case UndoRefusal::otherBranch:
            reason = TextId::reflogRefusalOtherBranch;
            break;
    }
    // The frame depends on the action and the reason on the refusal, chosen apart from each other.
    // A reason is thus written once and has to fit into both frames.
    const TextId id = action == ReflogAction::redo ? TextId::reflogRedoUnavailable
                                                   : TextId::reflogUndoUnavailable;
    return filled(id, {lookup(reason)});
}

// The installed version comes first and the required one second. Both are plain strings, so only
// their order tells them apart.
QString LocalizedText::gitRuntimeIncompatibleDescription(const QString& installed,
                                                         const QString& required) {
    return filled(TextId::gitRuntimeIncompatibleDescription, {installed, required});
}

// The original path goes first, then the path the file was moved to.
QString LocalizedText::settingsFileSetAside(const QString& path, const QString& asidePath) {
    return filled(TextId::settingsFileSetAside, {path, asidePath});
}

QString LocalizedText::diagnosticsExportExists(const QString& path) {
    return filled(TextId::diagnosticsExportExists, {path});
}

QString LocalizedText::diagnosticsExportInsideReport(const QString& path) {
    return filled(TextId::diagnosticsExportInsideReport, {path});
}

QString LocalizedText::diagnosticsExportMissingFolder(const QString& path) {
    return filled(TextId::diagnosticsExportMissingFolder, {path});
}

// The reason is filled in as the caller gives it, with no lookup, so it appears in whatever
// language it arrives in.
QString LocalizedText::diagnosticsExportWriteFailed(const QString& path, const QString& reason) {
    return filled(TextId::diagnosticsExportWriteFailed, {path, reason});
}

QString LocalizedText::diagnosticsReplaceReport(const QString& path) {
    return filled(TextId::diagnosticsReplaceReport, {path});
}

// Zero has a fixed text. From 1 on counted is used, so here the text for one receives the number
// too, unlike those for staging and unstaging files.
QString LocalizedText::actionDiscardSelectedFiles(std::int64_t count) {
    if (count == 0) {
        return actionDiscardSelectedFilesNone();
    }
    return counted(TextId::actionDiscardSelectedFilesOne, TextId::actionDiscardSelectedFiles,
                   count);
}

// Lines have no text of their own for an empty selection: 0 takes the plural form with the number
// 0. The same holds for the stage and unstage labels below.
QString LocalizedText::actionDiscardSelectedLines(std::int64_t count) {
    return counted(TextId::actionDiscardSelectedLinesOne, TextId::actionDiscardSelectedLines,
                   count);
}

QString LocalizedText::actionStageSelectedLines(std::int64_t count) {
    return counted(TextId::actionStageSelectedLinesOne, TextId::actionStageSelectedLines, count);
}

QString LocalizedText::actionUnstageSelectedLines(std::int64_t count) {
    return counted(TextId::actionUnstageSelectedLinesOne, TextId::actionUnstageSelectedLines,
                   count);
}

// There is no form for one here, so the catalog text must suit 1 as well as larger numbers.
QString LocalizedText::changesStagedCount(std::int64_t count) {
    return filled(TextId::changesStagedCount, {count});
}

QString LocalizedText::cloneDepth(std::int64_t depth) {
    return filled(TextId::cloneDepth, {depth});
}

QString LocalizedText::commandLogCount(std::int64_t count) {
    return counted(TextId::commandLogCountOne, TextId::commandLogCount, count);
}

// Reports the length alone. No limit is checked here, so marking a subject as too long is left to
// the caller.
QString LocalizedText::commitSubjectLength(std::int64_t length) {
    return filled(TextId::commitSubjectLength, {length});
}

QString LocalizedText::conflictCount(std::int64_t count) {
    return counted(TextId::conflictCountOne, TextId::conflictCount, count);
}

QString LocalizedText::diffSelectedLines(std::int64_t count) {
    return counted(TextId::diffSelectedLinesOne, TextId::diffSelectedLines, count);
}

// Tracked and untracked files have separate actions with separate counts; discardMessage is where
// both numbers meet in one sentence.
QString LocalizedText::discardTrackedAction(std::int64_t count) {
    return counted(TextId::discardTrackedActionOne, TextId::discardTrackedAction, count);
}

QString LocalizedText::discardUntrackedAction(std::int64_t count) {
    return counted(TextId::discardUntrackedActionOne, TextId::discardUntrackedAction, count);
}

QString LocalizedText::historyChangedFiles(std::int64_t count) {
    return counted(TextId::historyChangedFilesOne, TextId::historyChangedFiles, count);
}

// The number is that of the hidden commits, without the merge itself unless the caller counts it
// in.
QString LocalizedText::historyExpandMerge(std::int64_t hiddenCommits) {
    return counted(TextId::historyExpandMergeOne, TextId::historyExpandMerge, hiddenCommits);
}

QString LocalizedText::historyLoadedCommits(std::int64_t count) {
    return counted(TextId::historyLoadedCommitsOne, TextId::historyLoadedCommits, count);
}

QString LocalizedText::patchAffectedFiles(std::int64_t count) {
    return counted(TextId::patchAffectedFilesOne, TextId::patchAffectedFiles, count);
}

// The finished form of the text; statusDeletingUntracked is the one for the time the work is
// running. Both split at exactly 1, so the same count keeps its singular or plural from start to
// end.
QString LocalizedText::statusDeletedUntracked(std::int64_t count) {
    return counted(TextId::statusDeletedUntrackedOne, TextId::statusDeletedUntracked, count);
}

QString LocalizedText::statusDeletingUntracked(std::int64_t count) {
    return counted(TextId::statusDeletingUntrackedOne, TextId::statusDeletingUntracked, count);
}

// The counterpart for tracked files, which are discarded and not deleted. Its keys are separate
// from those of statusDeletedUntracked, so the wording can keep the two apart.
QString LocalizedText::statusDiscardedTracked(std::int64_t count) {
    return counted(TextId::statusDiscardedTrackedOne, TextId::statusDiscardedTracked, count);
}

QString LocalizedText::statusDiscardingTracked(std::int64_t count) {
    return counted(TextId::statusDiscardingTrackedOne, TextId::statusDiscardingTracked, count);
}

QString LocalizedText::statusLoadedReflog(std::int64_t count) {
    return counted(TextId::statusLoadedReflogOne, TextId::statusLoadedReflog, count);
}

QString LocalizedText::statusLoadedSubmodules(std::int64_t count) {
    return counted(TextId::statusLoadedSubmodulesOne, TextId::statusLoadedSubmodules, count);
}

QString LocalizedText::statusLoadedWorktrees(std::int64_t count) {
    return counted(TextId::statusLoadedWorktreesOne, TextId::statusLoadedWorktrees, count);
}

// From here on staging and unstaging each have a running and a finished text, for files and for
// lines. Mixing up two neighbouring keys compiles, so check the tense and the noun of both ids
// when editing one.
QString LocalizedText::statusStagedFiles(std::int64_t count) {
    return counted(TextId::statusStagedFilesOne, TextId::statusStagedFiles, count);
}

QString LocalizedText::statusStagedLines(std::int64_t count) {
    return counted(TextId::statusStagedLinesOne, TextId::statusStagedLines, count);
}

QString LocalizedText::statusStagingFiles(std::int64_t count) {
    return counted(TextId::statusStagingFilesOne, TextId::statusStagingFiles, count);
}

QString LocalizedText::statusStagingLines(std::int64_t count) {
    return counted(TextId::statusStagingLinesOne, TextId::statusStagingLines, count);
}

QString LocalizedText::statusUnstagedFiles(std::int64_t count) {
    return counted(TextId::statusUnstagedFilesOne, TextId::statusUnstagedFiles, count);
}

QString LocalizedText::statusUnstagedLines(std::int64_t count) {
    return counted(TextId::statusUnstagedLinesOne, TextId::statusUnstagedLines, count);
}

QString LocalizedText::statusUnstagingFiles(std::int64_t count) {
    return counted(TextId::statusUnstagingFilesOne, TextId::statusUnstagingFiles, count);
}

QString LocalizedText::statusUnstagingLines(std::int64_t count) {
    return counted(TextId::statusUnstagingLinesOne, TextId::statusUnstagingLines, count);
}

// The path is handed over as received, neither shortened nor quoted here. The same goes for the
// paths in the status texts that follow.
QString LocalizedText::patchFileDoesNotApply(const QString& path) {
    return filled(TextId::patchFileDoesNotApply, {path});
}

// Names the single file, where statusStagingFiles gives only a number. The caller decides which of
// the two fits.
QString LocalizedText::statusStagingFile(const QString& path) {
    return filled(TextId::statusStagingFile, {path});
}

QString LocalizedText::statusStagedFile(const QString& path) {
    return filled(TextId::statusStagedFile, {path});
}

QString LocalizedText::statusUnstagingFile(const QString& path) {
    return filled(TextId::statusUnstagingFile, {path});
}

QString LocalizedText::statusUnstagedFile(const QString& path) {
    return filled(TextId::statusUnstagedFile, {path});
}

// Names the file that holds the hunk; which hunk it was is not part of the text.
QString LocalizedText::statusStagedHunk(const QString& path) {
    return filled(TextId::statusStagedHunk, {path});
}

QString LocalizedText::statusUnstagedHunk(const QString& path) {
    return filled(TextId::statusUnstagedHunk, {path});
}

QString LocalizedText::statusResolvingConflict(const QString& path) {
    return filled(TextId::statusResolvingConflict, {path});
}

QString LocalizedText::statusResolvedConflict(const QString& path) {
    return filled(TextId::statusResolvedConflict, {path});
}

// The commit is shown as passed. Nothing is cut off here, unlike in reflogActionWarning, so a
// caller that wants a short id must shorten it first.
QString LocalizedText::statusCreatedCommit(const QString& commit) {
    return filled(TextId::statusCreatedCommit, {commit});
}

QString LocalizedText::statusCherryPicking(const QString& commit) {
    return filled(TextId::statusCherryPicking, {commit});
}

QString LocalizedText::statusCherryPicked(const QString& commit) {
    return filled(TextId::statusCherryPicked, {commit});
}

QString LocalizedText::statusRevertingCommit(const QString& commit) {
    return filled(TextId::statusRevertingCommit, {commit});
}

QString LocalizedText::statusRevertedCommit(const QString& commit) {
    return filled(TextId::statusRevertedCommit, {commit});
}

QString LocalizedText::statusResettingTo(const QString& commit) {
    return filled(TextId::statusResettingTo, {commit});
}

QString LocalizedText::statusResetTo(const QString& commit) {
    return filled(TextId::statusResetTo, {commit});
}

QString LocalizedText::statusCreatingBranch(const QString& branch) {
    return filled(TextId::statusCreatingBranch, {branch});
}

QString LocalizedText::statusCreatedBranch(const QString& branch) {
    return filled(TextId::statusCreatedBranch, {branch});
}

// While the rename runs one name is given; statusRenamedBranch then takes both the old and the new
// one.
QString LocalizedText::statusRenamingBranch(const QString& branch) {
    return filled(TextId::statusRenamingBranch, {branch});
}

QString LocalizedText::statusDeletingBranch(const QString& branch) {
    return filled(TextId::statusDeletingBranch, {branch});
}

QString LocalizedText::statusDeletedBranch(const QString& branch) {
    return filled(TextId::statusDeletedBranch, {branch});
}

// Takes the remote branch as one string, so a remote's name appears only if the caller has put it
// in.
QString LocalizedText::statusDeletingRemoteBranch(const QString& remoteBranch) {
    return filled(TextId::statusDeletingRemoteBranch, {remoteBranch});
}

QString LocalizedText::statusSwitchingBranch(const QString& branch) {
    return filled(TextId::statusSwitchingBranch, {branch});
}

QString LocalizedText::statusSwitchedBranch(const QString& branch) {
    return filled(TextId::statusSwitchedBranch, {branch});
}

// Stashing and switching share one text instead of being joined from two, which lets a translation
// order the words as its grammar needs.
QString LocalizedText::statusStashingAndSwitching(const QString& branch) {
    return filled(TextId::statusStashingAndSwitching, {branch});
}

QString LocalizedText::statusStashedAndSwitched(const QString& branch) {
    return filled(TextId::statusStashedAndSwitched, {branch});
}

// Has keys of its own, apart from statusStashingAndSwitching, because here the stash is applied
// again after the switch.
QString LocalizedText::statusAutoStashingSwitchingReapplying(const QString& branch) {
    return filled(TextId::statusAutoStashingSwitchingReapplying, {branch});
}

QString LocalizedText::statusAutoStashSwitchedReapplied(const QString& branch) {
    return filled(TextId::statusAutoStashSwitchedReapplied, {branch});
}

// The value is called a revision, not a branch, and is shown as given, so a name or an id can
// stand here.
QString LocalizedText::statusMergingBranch(const QString& revision) {
    return filled(TextId::statusMergingBranch, {revision});
}

QString LocalizedText::statusMergedBranch(const QString& revision) {
    return filled(TextId::statusMergedBranch, {revision});
}

QString LocalizedText::statusRebasingOnto(const QString& revision) {
    return filled(TextId::statusRebasingOnto, {revision});
}

QString LocalizedText::statusRebasedOnto(const QString& revision) {
    return filled(TextId::statusRebasedOnto, {revision});
}

QString LocalizedText::fastForwardCompleted(const QString& branch) {
    return filled(TextId::fastForwardCompleted, {branch});
}

// Separate from fastForwardCompleted, so that a run that moved nothing is not reported as a
// completed one.
QString LocalizedText::fastForwardAlreadyUpToDate(const QString& branch) {
    return filled(TextId::fastForwardAlreadyUpToDate, {branch});
}

QString LocalizedText::statusRemoteSelected(const QString& remote) {
    return filled(TextId::statusRemoteSelected, {remote});
}

QString LocalizedText::statusCreatingRemote(const QString& remote) {
    return filled(TextId::statusCreatingRemote, {remote});
}

QString LocalizedText::statusCreatedRemote(const QString& remote) {
    return filled(TextId::statusCreatedRemote, {remote});
}

QString LocalizedText::statusUpdatingRemote(const QString& remote) {
    return filled(TextId::statusUpdatingRemote, {remote});
}

QString LocalizedText::statusUpdatedRemote(const QString& remote) {
    return filled(TextId::statusUpdatedRemote, {remote});
}

QString LocalizedText::updateAvailable(const QString& version) {
    return filled(TextId::updateAvailable, {version});
}

// The reason goes in untranslated. If it comes from the core, the caller has to send it through
// coreTextForUser first.
QString LocalizedText::updateFeedUnreadable(const QString& reason) {
    return filled(TextId::updateFeedUnreadable, {reason});
}

QString LocalizedText::statusDeletingRemote(const QString& remote) {
    return filled(TextId::statusDeletingRemote, {remote});
}

QString LocalizedText::statusDeletedRemote(const QString& remote) {
    return filled(TextId::statusDeletedRemote, {remote});
}

QString LocalizedText::statusTagSelected(const QString& tag) {
    return filled(TextId::statusTagSelected, {tag});
}

QString LocalizedText::statusCreatingTag(const QString& tag) {
    return filled(TextId::statusCreatingTag, {tag});
}

QString LocalizedText::statusCreatedTag(const QString& tag) {
    return filled(TextId::statusCreatedTag, {tag});
}

QString LocalizedText::statusCheckingOutTag(const QString& tag) {
    return filled(TextId::statusCheckingOutTag, {tag});
}

QString LocalizedText::statusCheckedOutTag(const QString& tag) {
    return filled(TextId::statusCheckedOutTag, {tag});
}

QString LocalizedText::statusDeletingTag(const QString& tag) {
    return filled(TextId::statusDeletingTag, {tag});
}

// For a tag deleted in one place; statusDeletedTagAndRemote names the remote as well.
QString LocalizedText::statusDeletedTag(const QString& tag) {
    return filled(TextId::statusDeletedTag, {tag});
}

QString LocalizedText::statusStashSelected(const QString& stash) {
    return filled(TextId::statusStashSelected, {stash});
}

QString LocalizedText::statusApplyingStash(const QString& stash) {
    return filled(TextId::statusApplyingStash, {stash});
}

QString LocalizedText::statusAppliedStash(const QString& stash) {
    return filled(TextId::statusAppliedStash, {stash});
}

QString LocalizedText::statusPoppingStash(const QString& stash) {
    return filled(TextId::statusPoppingStash, {stash});
}

QString LocalizedText::statusPoppedStash(const QString& stash) {
    return filled(TextId::statusPoppedStash, {stash});
}

QString LocalizedText::statusDroppingStash(const QString& stash) {
    return filled(TextId::statusDroppingStash, {stash});
}

QString LocalizedText::statusDroppedStash(const QString& stash) {
    return filled(TextId::statusDroppedStash, {stash});
}

// Names the new branch, not the stash it comes from, so the stash cannot be told from this text or
// from the finished one below.
QString LocalizedText::statusCreatingBranchFromStash(const QString& branch) {
    return filled(TextId::statusCreatingBranchFromStash, {branch});
}

QString LocalizedText::statusCreatedBranchFromStash(const QString& branch) {
    return filled(TextId::statusCreatedBranchFromStash, {branch});
}

// Expects a file name; a full path passed here would be shown in full.
QString LocalizedText::statusPatchSaved(const QString& fileName) {
    return filled(TextId::statusPatchSaved, {fileName});
}

QString LocalizedText::sshSandboxAccessError(const QString& message) {
    return filled(TextId::sshSandboxAccessError, {message});
}

QString LocalizedText::branchSwitchWarning(const QString& branch) {
    return filled(TextId::branchSwitchWarning, {branch});
}

QString LocalizedText::branchMergeIntoCurrentWarning(const QString& revision) {
    return filled(TextId::branchMergeIntoCurrentWarning, {revision});
}

QString LocalizedText::branchRebaseOntoWarning(const QString& revision) {
    return filled(TextId::branchRebaseOntoWarning, {revision});
}

// An '&' in the branch name is not doubled here. If the text goes on a control that reads '&' as a
// shortcut mark, pass the finished text through forAction, or "a&b" loses its ampersand.
QString LocalizedText::branchDeleteRemoteOption(const QString& remoteBranch) {
    return filled(TextId::branchDeleteRemoteOption, {remoteBranch});
}

QString LocalizedText::branchNameExists(const QString& branch) {
    return filled(TextId::branchNameExists, {branch});
}

// Warns about the local tag alone. When the tag is to go from a remote as well,
// tagDeleteRemoteWarning takes the remote's name too.
QString LocalizedText::tagDeleteWarning(const QString& tag) {
    return filled(TextId::tagDeleteWarning, {tag});
}

QString LocalizedText::tagCheckoutWarning(const QString& tag) {
    return filled(TextId::tagCheckoutWarning, {tag});
}

QString LocalizedText::remoteDeleteWarning(const QString& remote) {
    return filled(TextId::remoteDeleteWarning, {remote});
}

QString LocalizedText::stashPopWarning(const QString& stash) {
    return filled(TextId::stashPopWarning, {stash});
}

QString LocalizedText::stashDropWarning(const QString& stash) {
    return filled(TextId::stashDropWarning, {stash});
}

QString LocalizedText::worktreeRemoveWarning(const QString& path) {
    return filled(TextId::worktreeRemoveWarning, {path});
}

QString LocalizedText::libraryDeleteWorkspaceWarning(const QString& workspace) {
    return filled(TextId::libraryDeleteWorkspaceWarning, {workspace});
}

QString LocalizedText::changeRenamedFrom(const QString& path) {
    return filled(TextId::changeRenamedFrom, {path});
}

QString LocalizedText::commandPaletteOpenRepository(const QString& folderName) {
    return filled(TextId::commandPaletteOpenRepository, {folderName});
}

QString LocalizedText::launchUsage(const QString& program) {
    return filled(TextId::launchUsage, {program});
}

// The program's name is the first value in each of the launch texts, the option or argument in
// question the second.
QString LocalizedText::launchUnknownOption(const QString& program, const QString& option) {
    return filled(TextId::launchUnknownOption, {program, option});
}

QString LocalizedText::launchMissingValue(const QString& program, const QString& option) {
    return filled(TextId::launchMissingValue, {program, option});
}

QString LocalizedText::launchExtraArgument(const QString& program, const QString& argument) {
    return filled(TextId::launchExtraArgument, {program, argument});
}

QString LocalizedText::helpVersion(const QString& version) {
    return filled(TextId::helpVersion, {version});
}

QString LocalizedText::diffAccessibility(const QString& path) {
    return filled(TextId::diffAccessibility, {path});
}

// The size arrives as finished text, so its unit and rounding are settled by the caller, for
// example with byteCountText. Use diffTruncatedOf when the size of the whole is known too.
QString LocalizedText::diffTruncated(const QString& size) {
    return filled(TextId::diffTruncated, {size});
}

QString LocalizedText::diffTruncatedOf(const QString& size, const QString& wholeSize) {
    return filled(TextId::diffTruncatedOf, {size, wholeSize});
}

QString LocalizedText::diffConflictedDescription(const QString& path) {
    return filled(TextId::diffConflictedDescription, {path});
}

QString LocalizedText::diffLimitReached(const QString& size) {
    return filled(TextId::diffLimitReached, {size});
}

// The old size comes first, the new one second. For a file that exists on one side only, the
// caller has to supply text for the other.
QString LocalizedText::diffBinarySizes(const QString& oldSize, const QString& newSize) {
    return filled(TextId::diffBinarySizes, {oldSize, newSize});
}

QString LocalizedText::externalNotInstalled(const QString& editorName) {
    return filled(TextId::externalNotInstalled, {editorName});
}

// The code is passed as a number and not as text, so how it is written is left to TextArgument and
// formatText.
QString LocalizedText::gitRuntimeSignatureInvalid(std::int32_t statusCode) {
    return filled(TextId::gitRuntimeSignatureInvalid, {statusCode});
}

QString LocalizedText::statusRenamedBranch(const QString& oldName, const QString& newName) {
    return filled(TextId::statusRenamedBranch, {oldName, newName});
}

// The local branch comes first and the remote branch second; for a local deletion alone there is
// statusDeletedBranch.
QString LocalizedText::statusDeletedBranchAndRemote(const QString& branch,
                                                    const QString& remoteBranch) {
    return filled(TextId::statusDeletedBranchAndRemote, {branch, remoteBranch});
}

QString LocalizedText::statusDeletedTagAndRemote(const QString& tag, const QString& remote) {
    return filled(TextId::statusDeletedTagAndRemote, {tag, remote});
}

QString LocalizedText::statusPushingTag(const QString& tag, const QString& remote) {
    return filled(TextId::statusPushingTag, {tag, remote});
}

QString LocalizedText::statusPushedTag(const QString& tag, const QString& remote) {
    return filled(TextId::statusPushedTag, {tag, remote});
}

// The remote is named so that the user sees the deletion reaches beyond this repository.
QString LocalizedText::tagDeleteRemoteWarning(const QString& tag, const QString& remote) {
    return filled(TextId::tagDeleteRemoteWarning, {tag, remote});
}

QString LocalizedText::commitAuthorIdentity(const QString& name, const QString& email) {
    return filled(TextId::commitAuthorIdentity, {name, email});
}

// The id is not shortened here; the caller passes the short form.
QString LocalizedText::rebaseBase(const QString& shortId, const QString& subject) {
    return filled(TextId::rebaseBase, {shortId, subject});
}

QString LocalizedText::gitRuntimeUnavailableDetail(const QString& path, const QString& reason) {
    return filled(TextId::gitRuntimeUnavailableDetail, {path, reason});
}

// operationName translates the operation before it is filled in, as in the methods below. Its
// fallback applies here too, so an unlisted kind is spoken of as a merge.
QString LocalizedText::operationRequiresAttention(bindings::OperationKind kind) {
    return filled(TextId::operationRequiresAttention, {operationName(kind)});
}

// Continuing, skipping and aborting each have a running text and a finished one. The operation's
// name is the same in both, so a translation must use a wording in which that one form of the name
// fits each time.
QString LocalizedText::statusContinuingOperation(bindings::OperationKind kind) {
    return filled(TextId::statusContinuingOperation, {operationName(kind)});
}

QString LocalizedText::statusContinuedOperation(bindings::OperationKind kind) {
    return filled(TextId::statusContinuedOperation, {operationName(kind)});
}

QString LocalizedText::statusSkippingOperation(bindings::OperationKind kind) {
    return filled(TextId::statusSkippingOperation, {operationName(kind)});
}

QString LocalizedText::statusSkippedOperation(bindings::OperationKind kind) {
    return filled(TextId::statusSkippedOperation, {operationName(kind)});
}

QString LocalizedText::statusAbortingOperation(bindings::OperationKind kind) {
    return filled(TextId::statusAbortingOperation, {operationName(kind)});
}

QString LocalizedText::statusAbortedOperation(bindings::OperationKind kind) {
    return filled(TextId::statusAbortedOperation, {operationName(kind)});
}

}  // namespace corvane::text
