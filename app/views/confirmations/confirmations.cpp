/*
 * Builds the contents of the application's confirmations and notices without showing them. Most
 * builders return a plain description, with title, message, buttons and a dismissal callback, for
 * the caller to present; the deletions of a remote and the stash actions return a ready widget
 * with its buttons instead. The work itself arrives as callbacks, so nothing here touches a
 * repository. Buttons are listed in the order they are added, with cancel last wherever there is
 * one.
 */
#include "views/confirmations/confirmations.h"

#include <QPushButton>

#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/confirmations/deletion_confirmation_view.h"

namespace corvane::views {

using text::LocalizedText;

namespace {

// The action is empty by default. Dialogs using that default carry their dismissal in onDismiss,
// while errorAlert gives the same callback to both.
ConfirmationButton cancelButton(std::function<void()> action = {}) {
    return ConfirmationButton{LocalizedText::actionCancel(), ConfirmationButtonRole::cancel,
                              std::move(action), false};
}

// Shared by the remote and stash sheets. The view is created without a parent, so the caller has
// to give it an owner. Both callbacks must be set: calling an empty std::function throws when the
// button is clicked.
DeletionSheet deletionSheet(const QString& title, const QString& target, const QString& warning,
                            const QString& confirmText, bool isMutating,
                            std::function<void()> confirm, std::function<void()> dismiss) {
    auto* cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()));
    auto* destroy = new QPushButton(LocalizedText::forAction(confirmText));
    for (QPushButton* button : {cancel, destroy}) {
        // The sheet answers Return and Escape itself, whichever button has the focus.
        button->setAutoDefault(false);
    }
    // Each handler keeps its own copy of the callback, which therefore outlives this call. The
    // button is also the connection's context, so the handler goes away with it.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [dismiss] { dismiss(); });
    QObject::connect(destroy, &QPushButton::clicked, destroy, [confirm] { confirm(); });
    // The null argument is the place where the branch sheet passes its extra content; these sheets
    // have a warning only.
    auto* view = new DeletionConfirmationView(title, target, warning, nullptr, {cancel, destroy});
    view->setKeyButtons(destroy, cancel);
    DeletionSheet sheet{view, cancel, destroy};
    // The initial state goes through the same method that the caller uses for later changes.
    sheet.setMutationRunning(isMutating);
    return sheet;
}

}  // namespace

// Decided when the program is built: true on macOS, false elsewhere. errorAlert does not call this
// but takes the answer in its input, so both outcomes can be had on one platform.
bool fsmonitorRestartSupported() {
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

// Offers the remedies that fit the error. With both available the buttons are repair, restart and
// cancel; with one, that one and cancel; with neither, a single OK. A missing title or error text
// falls back to a general one, and git's own text is passed through visibleGitText before it is
// shown.
ConfirmationContent errorAlert(const ErrorAlertInput& input, ErrorAlertActions actions) {
    ConfirmationContent content;
    content.title = input.title.value_or(LocalizedText::errorGit());
    content.message = input.presentedError ? text::visibleGitText(*input.presentedError)
                                           : LocalizedText::errorUnknown();
    // The error must allow a restart and the platform must support it. If the error allows it on
    // an unsupported platform and the index needs no repair, the alert has just its OK button.
    const bool offersRestart = input.canRestartFsmonitor && input.fsmonitorRestartSupported;
    if (input.canRepairGitIndex) {
        // Opens the repair confirmation; nothing is repaired from here.
        content.buttons.push_back({LocalizedText::actionRepairGitIndex(),
                                   ConfirmationButtonRole::none, actions.confirmIndexRepair,
                                   false});
    }
    if (offersRestart) {
        content.buttons.push_back({LocalizedText::actionRestartFsmonitor(),
                                   ConfirmationButtonRole::none, actions.restartFsmonitor, true});
    }
    // Cancel makes sense only beside something to decline; otherwise the same dismissal is
    // labelled OK.
    if (input.canRepairGitIndex || offersRestart) {
        content.buttons.push_back(cancelButton(actions.dismissPresentedError));
    } else {
        content.buttons.push_back({LocalizedText::actionOk(), ConfirmationButtonRole::none,
                                   actions.dismissPresentedError, false});
    }
    // The callbacks are copied, not moved, because the dismissal is needed here as well as in the
    // last button.
    content.onDismiss = actions.dismissPresentedError;
    return content;
}

ConfirmationContent setAsideFilesNotice(const QString& message, std::function<void()> dismiss) {
    ConfirmationContent content;
    content.title = LocalizedText::settingsFileSetAsideTitle();
    content.message = message;
    // The button takes a copy before the callback is moved into onDismiss. Moving it first would
    // leave the button without a dependable action.
    content.buttons.push_back(
        {LocalizedText::actionOk(), ConfirmationButtonRole::none, dismiss, false});
    content.onDismiss = std::move(dismiss);
    return content;
}

// Neither the cancel button nor onDismiss has a callback, so declining changes nothing and the
// first button is the one way to start the delayed close.
ConfirmationContent closeWhenFinishedDialog(std::function<void()> closeWhenFinished) {
    ConfirmationContent content;
    content.title = LocalizedText::repositoryTabGitRunning();
    content.message = LocalizedText::repositoryTabBusy();
    content.buttons.push_back({LocalizedText::repositoryTabCloseWhenFinished(),
                               ConfirmationButtonRole::none, std::move(closeWhenFinished), false});
    content.buttons.push_back(cancelButton({}));
    return content;
}

// A message alone: it has no buttons and no dismissal callback, so whoever presents it must not
// count on either.
ConfirmationContent quitWhenFinishedNotice() {
    ConfirmationContent content;
    content.title = LocalizedText::repositoryTabGitRunning();
    content.message = LocalizedText::repositoryQuitWhenFinished();
    return content;
}

// The second step after the repair button of errorAlert: this button carries the callback for the
// repair itself. Cancel has no action of its own, so the dismissal has to come through onDismiss.
ConfirmationContent indexRepairDialog(std::function<void()> repairIndex,
                                      std::function<void()> dismiss) {
    return ConfirmationContent{LocalizedText::dialogRepairGitIndexTitle(),
                               LocalizedText::dialogRepairGitIndexWarning(),
                               {{LocalizedText::actionRepairGitIndex(),
                                 ConfirmationButtonRole::none, std::move(repairIndex), true},
                                cancelButton()},
                               std::move(dismiss)};
}

// Has the same shape as the repair dialog. Its confirming button has no special role, unlike the
// one that aborts an operation.
ConfirmationContent fsmonitorRestartDialog(std::function<void()> restartFsmonitor,
                                           std::function<void()> dismiss) {
    return ConfirmationContent{LocalizedText::dialogRestartFsmonitorTitle(),
                               LocalizedText::dialogRestartFsmonitorWarning(),
                               {{LocalizedText::actionRestartFsmonitor(),
                                 ConfirmationButtonRole::none, std::move(restartFsmonitor), true},
                                cancelButton()},
                               std::move(dismiss)};
}

// The confirming button has the destructive role, which marks it apart from the repair and restart
// dialogs.
ConfirmationContent operationAbortDialog(std::function<void()> abortOperation,
                                         std::function<void()> dismiss) {
    return ConfirmationContent{
        LocalizedText::operationAbortTitle(),
        LocalizedText::operationAbortWarning(),
        {{LocalizedText::operationAbort(), ConfirmationButtonRole::destructive,
          std::move(abortOperation), true},
         cancelButton()},
        std::move(dismiss)};
}

// Tracked and untracked files get separate buttons, so one group can be discarded without the
// other. With 3 tracked and 0 untracked files the buttons are discard tracked and cancel; with 2
// and 4 both discards are offered; with none, cancel alone. The message receives both counts in
// each case.
ConfirmationContent discardDialog(std::int64_t trackedCount, std::int64_t untrackedCount,
                                  std::function<void()> discardTracked,
                                  std::function<void()> deleteUntracked,
                                  std::function<void()> dismiss, bool askedAgain) {
    ConfirmationContent content;
    content.title = LocalizedText::discardTitle();
    content.message = LocalizedText::discardMessage(trackedCount, untrackedCount);
    // When the question is asked again, a separate paragraph says that the repository has changed;
    // it is appended, so the counts still come first.
    if (askedAgain) {
        content.message += QStringLiteral("\n\n") + LocalizedText::confirmationRepositoryChanged();
    }
    if (trackedCount > 0) {
        content.buttons.push_back({LocalizedText::discardTrackedAction(trackedCount),
                                   ConfirmationButtonRole::destructive, std::move(discardTracked),
                                   true});
    }
    if (untrackedCount > 0) {
        content.buttons.push_back({LocalizedText::discardUntrackedAction(untrackedCount),
                                   ConfirmationButtonRole::destructive, std::move(deleteUntracked),
                                   true});
    }
    content.buttons.push_back(cancelButton());
    content.onDismiss = std::move(dismiss);
    return content;
}

// Offers four ways to switch, from the plain one to the forced one, before cancel. The plain and
// forced buttons share one callback and differ in its argument: false for plain, true for forced.
// Only the forced one has the destructive role.
ConfirmationContent branchSwitchDialog(const QString& branchName, BranchSwitchActions actions) {
    // A local copy that both lambdas can capture by value, so that they stay valid after the
    // actions are gone.
    auto confirm = actions.confirmBranchSwitch;
    return ConfirmationContent{
        LocalizedText::branchSwitch(),
        LocalizedText::branchSwitchWarning(branchName),
        {{LocalizedText::branchSwitch(), ConfirmationButtonRole::none,
          [confirm] { confirm(false); }, true},
         {LocalizedText::branchStashAndSwitch(), ConfirmationButtonRole::none,
          actions.confirmStashAndSwitch, true},
         {LocalizedText::branchAutoStashAndReapply(), ConfirmationButtonRole::none,
          actions.confirmAutoStashSwitch, true},
         {LocalizedText::branchForceSwitch(), ConfirmationButtonRole::destructive,
          [confirm] { confirm(true); }, true},
         cancelButton()},
        actions.dismiss};
}

// Title, warning and button text are chosen together from the kind, so they cannot disagree. Any
// kind other than rebaseOnto is worded as a merge; the callback is not told the kind, so it must
// already match.
ConfirmationContent branchIntegrationDialog(BranchIntegrationKind kind, const QString& displayName,
                                            std::function<void()> confirmBranchIntegration,
                                            std::function<void()> dismiss) {
    const bool rebase = kind == BranchIntegrationKind::rebaseOnto;
    return ConfirmationContent{
        rebase ? LocalizedText::branchRebaseCurrentOnto() : LocalizedText::branchMergeIntoCurrent(),
        rebase ? LocalizedText::branchRebaseOntoWarning(displayName)
               : LocalizedText::branchMergeIntoCurrentWarning(displayName),
        {{rebase ? LocalizedText::syncRebase() : LocalizedText::syncMerge(),
          ConfirmationButtonRole::none, std::move(confirmBranchIntegration), true},
         cancelButton()},
        std::move(dismiss)};
}

ConfirmationContent tagCheckoutDialog(const QString& tagName,
                                      std::function<void(bool force)> confirmTagCheckout,
                                      std::function<void()> dismiss) {
    // Moved into a local first, then copied into each lambda. Moving the parameter straight into
    // one of them would leave nothing dependable for the other.
    auto confirm = std::move(confirmTagCheckout);
    return ConfirmationContent{
        LocalizedText::tagCheckout(),
        LocalizedText::tagCheckoutWarning(tagName),
        {{LocalizedText::tagCheckout(), ConfirmationButtonRole::none, [confirm] { confirm(false); },
          true},
         {LocalizedText::tagForceCheckout(), ConfirmationButtonRole::destructive,
          [confirm] { confirm(true); }, true},
         cancelButton()},
        std::move(dismiss)};
}

// Only the confirming button is disabled, so the sheet can still be cancelled while another change
// runs. The method can be const because it changes the button pointed to, not the struct.
void DeletionSheet::setMutationRunning(bool running) const {
    confirm->setEnabled(!running);
}

// The same text serves as the title and the confirming button, so the button names the action
// rather than giving a bare yes.
DeletionSheet remoteDeletionSheet(const QString& remoteName, bool isMutating,
                                  std::function<void()> confirmRemoteDeletion,
                                  std::function<void()> dismiss) {
    return deletionSheet(LocalizedText::remoteDelete(), remoteName,
                         LocalizedText::remoteDeleteWarning(remoteName),
                         LocalizedText::remoteDelete(), isMutating,
                         std::move(confirmRemoteDeletion), std::move(dismiss));
}

// Any action other than drop is worded as a pop. The wording alone depends on it: the callback
// receives no argument and must already stand for the same action.
DeletionSheet stashActionSheet(StashConfirmationAction action, const QString& reference,
                               bool isMutating, std::function<void()> confirmStashAction,
                               std::function<void()> dismiss) {
    const bool drop = action == StashConfirmationAction::drop;
    const QString title = drop ? LocalizedText::stashDrop() : LocalizedText::stashPop();
    return deletionSheet(title, reference,
                         drop ? LocalizedText::stashDropWarning(reference)
                              : LocalizedText::stashPopWarning(reference),
                         title, isMutating, std::move(confirmStashAction), std::move(dismiss));
}

}  // namespace corvane::views
