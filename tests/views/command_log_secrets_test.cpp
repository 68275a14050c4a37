/*
 * Drives a repository window through its toolbar dialogs and checks what a sync run leaves on
 * screen, in the clipboard and on disk. The first test pushes over HTTP to a loopback server, once
 * with the right password and once with a wrong one, then searches the command log and the
 * exported report for either secret. The second fetches through a script that plays an ssh client
 * refusing the key, with and without the sandbox variable in the environment. Dialogs and runs are
 * asynchronous, so the two helpers poll the store and the sheet between clicks, and the tests read
 * the outcome after a helper returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/open_reads.h"
#include "shell/command_log_window_controller.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "shell/repository_toolbar.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/commands/command_log_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/settings/diagnostics_export_view.h"
#include "views/status_views_testing.h"
#include "views/sync/sync_operation_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

using bindings::SyncOperationStatus;
using store::RepositoryStore;
using test::TempRepo;

constexpr const char* logSecretsUser = "alice";
// The test searches for both passwords as plain substrings, so they must be strings that cannot
// turn up by chance in a command, a path or a message.
constexpr const char* logSecretsPassword = "Pw-in-the-url-93kq";
constexpr const char* logSecretsWrongPassword = "Wrong-pw-in-the-url-57zt";

// Pushes the current branch from the toolbar's dialog and waits until the run has ended.
void pushFromToolbar(windows::RepositoryWindow& window) {
    shell::MainWindowContent& content = window.content();
    RepositoryStore& store = window.store();
    QToolButton* push = content.toolbar()->button(shell::RepositoryToolbar::Control::push);
    // A failed ASSERT leaves this helper only, not the test that called it; the caller goes on
    // with its own checks.
    ASSERT_TRUE(test::waitFor([&] { return push->isEnabled() && testing::settled(store); }));
    QTest::mouseClick(push, Qt::LeftButton);
    SyncOperationView* dialog = nullptr;
    // The sheet appears some time after the click, so each poll looks it up again. The cast gives
    // null for no sheet as well as for a sheet of another type, and the start button counts only
    // once the sync configuration has loaded.
    ASSERT_TRUE(test::waitFor([&] {
        dialog = qobject_cast<SyncOperationView*>(content.syncPanel()->sheet());
        return dialog != nullptr && !store.isLoadingSyncConfiguration() &&
               dialog->startButton()->isEnabled();
    }));
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    // Idle alone is not enough, because a store that has not begun its first run is idle too. The
    // progress value must exist and carry a status other than running.
    ASSERT_TRUE(test::waitFor([&] {
        return testing::settled(store) && !store.isSyncInProgress() && store.syncProgress() &&
               store.syncProgress()->status != SyncOperationStatus::running;
    }));
    ASSERT_TRUE(dialog->closeButton()->isVisible());
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The sheet must be gone before the next call, whose poll for a dialog would otherwise accept
    // this finished one.
    ASSERT_TRUE(test::waitFor([&] { return !content.syncPanel()->showsSheet(); }));
}

std::string fileText(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // so callers wait for it to exist first.
    std::ifstream input(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// A push to a loopback server whose URL holds the password, authorised by an extra header that
// holds it again, and one that fails on a wrong password: neither secret shows in the command
// log, its copies, or the diagnostics report exported from it with sensitive details.
TEST(CommandLogView, PushWithPasswordAndExtraHeaderShowsNeitherSecret) {
    test::TempDir root("corvane-secrets-root");
    {
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        // The push target is bare because git by default refuses a push to the branch that a
        // non-bare repository has checked out. The seed is needed only for this clone and ends
        // with the block.
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(),
                                (root.path() / "repo.git").string()});
    }
    test::HttpGitServer server(root.path(), logSecretsUser, logSecretsPassword);
    // Cloned by path, so no credentials are involved until the remote is pointed at the server
    // below.
    TempRepo local = TempRepo::clone((root.path() / "repo.git").string());
    const std::string host = server.url().substr(std::string("http://").size());
    const std::string header =
        "Authorization: Basic " +
        QByteArray(std::string(logSecretsUser).append(":").append(logSecretsPassword).c_str())
            .toBase64()
            .toStdString();
    // Base64 hides the password from a plain substring search, so the encoded token is searched
    // for as a secret of its own. Base64 has no spaces, so the last space is the one before the
    // token: "Authorization: Basic abc=" gives "abc=".
    const std::string headerToken = header.substr(header.rfind(' ') + 1);
    local.git({"remote", "set-url", "origin",
               "http://" + std::string(logSecretsUser) + ":" + logSecretsPassword + "@" + host +
                   "/repo.git"});
    local.git({"config", "http.extraHeader", header});
    local.commit_file("b.txt", "b\n", "second");

    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    windows::RepositoryWindow window(options, QString::fromStdString(local.path().string()));
    window.resize(1100, 760);
    window.show();
    RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return testing::settled(store); }));

    pushFromToolbar(window);
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::succeeded);
    // Reads the tip from the bare repository itself, so the push is proved by what arrived and not
    // just by the status the store reports.
    EXPECT_EQ(test::git(root.path() / "repo.git", {"log", "-1", "--format=%s", "main"}),
              "second\n");

    // A wrong password in the URL and in the header: git's failure names the server.
    const std::string wrongHeader =
        "Authorization: Basic " +
        QByteArray(std::string(logSecretsUser).append(":").append(logSecretsWrongPassword).c_str())
            .toBase64()
            .toStdString();
    local.git({"remote", "set-url", "origin",
               "http://" + std::string(logSecretsUser) + ":" + logSecretsWrongPassword + "@" +
                   host + "/repo.git"});
    // Setting the key again replaces its single value. Were the right header still sent, the
    // server could accept the push that has to fail.
    local.git({"config", "http.extraHeader", wrongHeader});
    local.commit_file("c.txt", "c\n", "third");
    pushFromToolbar(window);
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::failed);

    // Both passwords and both encoded tokens are looked for everywhere, so a secret from the first
    // push also counts when it shows up after the second.
    const std::vector<std::string> secrets = {logSecretsPassword, logSecretsWrongPassword,
                                              headerToken,
                                              wrongHeader.substr(wrongHeader.rfind(' ') + 1)};
    const auto expectNoSecret = [&](const QString& text, const char* where) {
        for (const std::string& secret : secrets) {
            EXPECT_FALSE(text.contains(QString::fromStdString(secret)))
                << where << ": " << text.toStdString();
        }
    };

    window.menus().action(shell::RepositoryMenus::Command::commandLog)->trigger();
    QPointer<shell::CommandLogWindow> logWindow =
        window.workspace().activeSession()->commandLog().window();
    ASSERT_TRUE(logWindow);
    CommandLogView& view = *logWindow->view();
    // Waits for the log to list both runs. The count must be exactly two: a third entry with this
    // source would let the wait run out.
    ASSERT_TRUE(test::waitFor([&] {
        int pushes = 0;
        for (const bindings::GitCommandLogEntry& entry : store.commandLogEntries()) {
            pushes += entry.source == "push" ? 1 : 0;
        }
        return pushes == 2;
    }));
    bool sawFailedPush = false;
    for (const bindings::GitCommandLogEntry& entry : store.commandLogEntries()) {
        // The detail text and the copy are read for the selected entry, so the selection has to
        // change before either is checked. Entries other than pushes are checked too.
        store.assignSelectedCommandLogID(entry.id);
        expectNoSecret(view.detailTexts().join(u'\n'), "detail");
        view.copyButton()->click();
        expectNoSecret(QApplication::clipboard()->text(), "copy");
        if (entry.source == "push" && entry.outcome == bindings::GitCommandOutcome::failed) {
            sawFailedPush = true;
            EXPECT_TRUE(QString::fromStdString(entry.displayCommand).contains(u"push"));
        }
    }
    // Without this the loop could pass on a log that holds no failed push, the case where git's
    // own error text might repeat the URL.
    EXPECT_TRUE(sawFailedPush);

    const std::filesystem::path bundle = root.path() / "Corvane-Diagnostics.corvanediagnostics";
    // Answers the question for a destination with a fixed path, so the export needs no file
    // chooser.
    store.diagnosticsDestinationPanel = [&] {
        return std::optional(QString::fromStdString(bundle.string()));
    };
    view.exportButton()->click();
    auto* sheet = qobject_cast<DiagnosticsExportView*>(view.exportSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->includeSensitive()->setChecked(true);
    sheet->exportButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(bundle / "report.json"); }));
    const std::string report = fileText(bundle / "report.json");
    EXPECT_NE(report.find("\"push\""), std::string::npos);
    // The positive half of the check: the report does carry details of the push, so the missing
    // secrets are not explained by a report that left everything out.
    EXPECT_NE(report.find(host), std::string::npos) << "sensitive details name the server";
    expectNoSecret(QString::fromStdString(report), "report");
    logWindow->close();
    window.closeNow();
}

}  // namespace
}  // namespace corvane::views

namespace corvane::views {
namespace {

// Fetches from the toolbar's dialog and answers the dialog once the run has failed.
SyncOperationView* failedFetchFromToolbar(windows::RepositoryWindow& window) {
    shell::MainWindowContent& content = window.content();
    RepositoryStore& store = window.store();
    QToolButton* fetch = content.toolbar()->button(shell::RepositoryToolbar::Control::fetch);
    // ASSERT macros need a function returning void, so a timeout is reported as a null dialog and
    // the caller asserts on that.
    if (!test::waitFor([&] { return fetch->isEnabled() && testing::settled(store); })) {
        return nullptr;
    }
    QTest::mouseClick(fetch, Qt::LeftButton);
    SyncOperationView* dialog = nullptr;
    if (!test::waitFor([&] {
            dialog = qobject_cast<SyncOperationView*>(content.syncPanel()->sheet());
            return dialog != nullptr && !store.isLoadingSyncConfiguration() &&
                   dialog->startButton()->isEnabled();
        })) {
        return nullptr;
    }
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    // A fetch that succeeds shows no error text, so it ends in the timeout and a null result. On
    // failure the dialog stays open for the caller to read and close.
    if (!test::waitFor([&] {
            return testing::settled(store) && !store.isSyncInProgress() &&
                   dialog->errorLabel()->isVisibleTo(dialog) &&
                   !dialog->errorLabel()->text().isEmpty();
        })) {
        return nullptr;
    }
    return dialog;
}

// An SSH server that refuses the key: outside a sandbox the dialog shows git's own words and
// offers no folder authorisation; only a sandboxed run rewords it as the sandbox's refusal.
TEST(SyncOperationView, ARefusedSSHKeyIsASandboxProblemOnlyInASandbox) {
    test::TempDir tools("corvane-refused-key");
    const std::filesystem::path ssh = tools.path() / "ssh";
    // Stands in for the ssh client, so no network is used: the message goes to stderr, and 255 is
    // the status ssh itself returns for an error.
    test::write_file(ssh,
                     "#!/bin/sh\necho 'git@example.invalid: Permission denied (publickey).' >&2\n"
                     "exit 255\n");
    // Adds the execute permission, without which git could not start the script.
    std::filesystem::permissions(ssh, std::filesystem::perms::owner_all);
    TempRepo local;
    local.commit_file("a.txt", "a\n", "base");
    local.git({"remote", "add", "origin", "git@example.invalid:team/repo.git"});
    // Makes git run the script for the origin URL in place of the system's ssh; a GIT_SSH_COMMAND
    // in the environment would take precedence.
    local.git({"config", "core.sshCommand", ssh.string()});
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");

    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    windows::RepositoryWindow window(options, QString::fromStdString(local.path().string()));
    window.resize(1100, 760);
    window.show();
    RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return testing::settled(store); }));

    SyncOperationView* dialog = failedFetchFromToolbar(window);
    ASSERT_NE(dialog, nullptr);
    const QString plain = dialog->errorLabel()->text();
    EXPECT_TRUE(plain.contains(QStringLiteral("Permission denied (publickey)")))
        << plain.toStdString();
    EXPECT_FALSE(plain.startsWith(QStringLiteral("Sandbox blocked"))) << plain.toStdString();
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // findChildren also returns hidden buttons, so one with this label is allowed as long as
        // the dialog does not show it.
        EXPECT_FALSE(button->isVisibleTo(dialog) &&
                     button->text() == text::LocalizedText::forAction(
                                           text::LocalizedText::sshAuthorizeDirectory()))
            << "no folder to authorise outside a sandbox";
    }
    test::saveScreenshot(window, "sync_refused_ssh_key");
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !window.content().syncPanel()->showsSheet(); }));

    // Every git that starts reads the environment: it changes only while none runs.
    ASSERT_TRUE(test::openReadsHaveEnded(store));
    ::setenv("APP_SANDBOX_CONTAINER_ID", "test", 1);
    // The null check on this result comes after the variable is removed, so a fetch that fails to
    // reach its error does not end the test with the variable still set.
    dialog = failedFetchFromToolbar(window);
    ASSERT_TRUE(test::openReadsHaveEnded(store));
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    ASSERT_NE(dialog, nullptr);
    const QString sandboxed = dialog->errorLabel()->text();
    EXPECT_TRUE(sandboxed.startsWith(QStringLiteral("Sandbox blocked"))) << sandboxed.toStdString();
    // The rewording adds to git's message and does not replace it, so the refusal of the key stays
    // readable.
    EXPECT_TRUE(sandboxed.contains(QStringLiteral("Permission denied (publickey)")));
    window.closeNow();
}

}  // namespace
}  // namespace corvane::views
