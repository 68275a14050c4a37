#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "views/kit/confirmation_dialog.h"

class QPushButton;

namespace corvane::views {

class DeletionConfirmationView;

// The dialogs and sheets a repository tab shows before its store does something that cannot be
// taken back, or to report a failure. Each is built from the values the store published and the
// store operations as callbacks; the dismissal is what closing writes back to the store.

// Git's file-system monitor daemon does not exist on every platform; where it does not, no
// dialog offers to restart it.
bool fsmonitorRestartSupported();

struct ErrorAlertInput {
    std::optional<QString> presentedError;
    bool canRepairGitIndex = false;
    bool canRestartFsmonitor = false;
    bool fsmonitorRestartSupported = views::fsmonitorRestartSupported();
    // Absent: git's error, under "Git Error".
    std::optional<QString> title = std::nullopt;
};
struct ErrorAlertActions {
    std::function<void()> confirmIndexRepair;
    std::function<void()> restartFsmonitor;
    std::function<void()> dismissPresentedError;
};
ConfirmationContent errorAlert(const ErrorAlertInput& input, ErrorAlertActions actions);

// Tells which settings files and documents were set aside; no failure of the repository.
ConfirmationContent setAsideFilesNotice(const QString& message, std::function<void()> dismiss);

// Asked when a window would close while git writes: closing then would cut the write off. The
// window closes once the write has ended, or stays open.
ConfirmationContent closeWhenFinishedDialog(std::function<void()> closeWhenFinished);

// Shown while the application that was told to end waits for git to finish.
ConfirmationContent quitWhenFinishedNotice();

ConfirmationContent indexRepairDialog(std::function<void()> repairIndex,
                                      std::function<void()> dismiss);
ConfirmationContent fsmonitorRestartDialog(std::function<void()> restartFsmonitor,
                                           std::function<void()> dismiss);
ConfirmationContent operationAbortDialog(std::function<void()> abortOperation,
                                         std::function<void()> dismiss);
// `askedAgain`: the files changed while the question was open, and it is asked again about
// them as they are now; the message says so.
ConfirmationContent discardDialog(std::int64_t trackedCount, std::int64_t untrackedCount,
                                  std::function<void()> discardTracked,
                                  std::function<void()> deleteUntracked,
                                  std::function<void()> dismiss, bool askedAgain = false);

struct BranchSwitchActions {
    std::function<void(bool force)> confirmBranchSwitch;
    std::function<void()> confirmStashAndSwitch;
    std::function<void()> confirmAutoStashSwitch;
    std::function<void()> dismiss;
};
ConfirmationContent branchSwitchDialog(const QString& branchName, BranchSwitchActions actions);

enum class BranchIntegrationKind { mergeIntoCurrent, rebaseOnto };
ConfirmationContent branchIntegrationDialog(BranchIntegrationKind kind, const QString& displayName,
                                            std::function<void()> confirmBranchIntegration,
                                            std::function<void()> dismiss);

ConfirmationContent tagCheckoutDialog(const QString& tagName,
                                      std::function<void(bool force)> confirmTagCheckout,
                                      std::function<void()> dismiss);

// A deletion sheet: the layout with Cancel (Escape) and the destructive button, which answers
// Return and is disabled while a mutation runs. Cancel has the focus when it opens.
struct DeletionSheet {
    DeletionConfirmationView* view = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
    // Confirm buttons are disabled while a mutation runs.
    void setMutationRunning(bool running) const;
};

DeletionSheet remoteDeletionSheet(const QString& remoteName, bool isMutating,
                                  std::function<void()> confirmRemoteDeletion,
                                  std::function<void()> dismiss);

enum class StashConfirmationAction { pop, drop };
DeletionSheet stashActionSheet(StashConfirmationAction action, const QString& reference,
                               bool isMutating, std::function<void()> confirmStashAction,
                               std::function<void()> dismiss);

}  // namespace corvane::views
