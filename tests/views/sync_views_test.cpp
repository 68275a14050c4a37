#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "app_support/in_each_language.h"
#include "app_support/layout_check.h"
#include "bindings/app_generated.h"
#include "shell/repository_toolbar.h"
#include "store/document_writer.h"
#include "support/http_git_server.h"
#include "support/ssh_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/commands/git_operation_progress_view.h"
#include "views/commands/operation_status_line.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_sidebar_view.h"
#include "views/status_views_testing.h"
#include "views/sync/ask_pass_prompt_view.h"
#include "views/sync/sync_operation_view.h"
#include "views/sync/sync_progress_panel.h"
#include "windows/repository_tab_workspace.h"

namespace corvane::views {
namespace {

using bindings::AskPassPromptKind;
using bindings::SyncOperationKind;
using bindings::SyncOperationStatus;
using bindings::SyncProgress;
using test::TempRepo;
using text::LocalizedText;
using namespace views::testing;
using namespace std::chrono_literals;

constexpr const char* httpUser = "alice";
constexpr const char* httpPassword = "Qx7-unguessable-Pw";

client::GitClient::Options helperOptions() {
    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    return options;
}

using test::qpath;

SyncOperationView* shownSyncDialog(shell::MainWindowContent& content) {
    return qobject_cast<SyncOperationView*>(content.syncPanel()->sheet());
}

AskPassPromptView* shownPrompt(shell::MainWindowContent& content) {
    SyncOperationView* dialog = shownSyncDialog(content);
    return dialog ? dialog->prompts()->shownPrompt() : nullptr;
}

bool finished(const store::RepositoryStore& store) {
    return settled(store) && !store.isSyncInProgress() && store.syncProgress() &&
           store.syncProgress()->status != SyncOperationStatus::running;
}

// Clicks the toolbar's button of the operation and waits for the dialog's options.
SyncOperationView& openDialog(shell::MainWindowContent& content, store::RepositoryStore& store,
                              SyncOperationKind kind) {
    const shell::RepositoryToolbar::Control control =
        kind == SyncOperationKind::fetch  ? shell::RepositoryToolbar::Control::fetch
        : kind == SyncOperationKind::pull ? shell::RepositoryToolbar::Control::pull
                                          : shell::RepositoryToolbar::Control::push;
    EXPECT_TRUE(test::waitFor([&] { return content.toolbar()->button(control)->isEnabled(); }));
    QTest::mouseClick(content.toolbar()->button(control), Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] {
        return shownSyncDialog(content) != nullptr && !store.isLoadingSyncConfiguration() &&
               store.syncConfiguration().has_value();
    }));
    return *shownSyncDialog(content);
}

// Presses the dialog's start button (Return, its default) and waits for the run's end.
void runDialog(SyncOperationView& dialog, store::RepositoryStore& store) {
    ASSERT_TRUE(test::waitFor([&] { return dialog.startButton()->isEnabled(); }));
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
}

// Escape, typed where the focus is, closes a dialog whose run has ended.
void closeDialog(shell::MainWindowContent& content) {
    SyncOperationView* dialog = shownSyncDialog(content);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->closeButton()->isVisible());
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && dialog->isAncestorOf(focus) ? focus : dialog,
                    Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !content.syncPanel()->showsSheet(); }));
}

// A clone's state that plain git and the dialog must agree on: its branch's tree and history
// shape, and where its remote-tracking branches point.
std::string stateOf(const std::filesystem::path& repo) {
    return test::git(repo, {"rev-parse", "HEAD^{tree}"}) +
           test::git(repo, {"rev-list", "--count", "--merges", "HEAD"}) +
           test::git(repo, {"log", "--format=%s", "--topo-order", "HEAD"}) +
           test::git(repo, {"for-each-ref", "--format=%(refname) %(objectname)", "refs/remotes"});
}

// A copy of the clone, on which plain git does what the dialog did.
std::unique_ptr<test::TempDir> scratchCopy(const TempRepo& repo) {
    auto copy = std::make_unique<test::TempDir>("corvane-scratch");
    std::filesystem::copy(repo.path(), copy->path() / "clone",
                          std::filesystem::copy_options::recursive);
    return copy;
}

// Neither the tab's command log as shown nor its unmasked form holds `secret`.
void expectNotInCommandLog(store::RepositoryStore& store, const std::string& secret) {
    for (const bool sensitive : {false, true}) {
        const std::vector<bindings::GitCommandLogEntry> entries =
            test::await(store.gitClient().commandLog(sensitive, store.repositoryInfo()->rootPath))
                .second;
        ASSERT_FALSE(entries.empty());
        for (const bindings::GitCommandLogEntry& entry : entries) {
            EXPECT_EQ(entry.displayCommand.find(secret), std::string::npos);
            EXPECT_EQ(entry.stdout_.find(secret), std::string::npos);
            EXPECT_EQ(entry.stderr_.find(secret), std::string::npos);
        }
    }
}

// No file below the folders holds `secret`: settings, documents, logs, the repository's own.
void expectNotInFiles(const QStringList& folders, const std::string& secret) {
    store::DocumentWriter::shared().flush();
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.size() > 8 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) {
                continue;
            }
            EXPECT_FALSE(file.readAll().contains(QByteArray::fromStdString(secret)))
                << file.fileName().toStdString();
        }
    }
}

TEST(GitOperationProgressView, StatusLineAndTranscriptFollowTheRecord) {
    GitOperationProgressView view;
    view.resize(480, 300);
    view.show();
    struct Row {
        const char* name;
        SyncProgress progress;
        QString label;
        bool bar;
        bool determinate;
        QString valueText;
        std::optional<QString> transcript;
    };
    const auto record = [](SyncOperationStatus status, std::string command, std::string phase,
                           std::optional<std::uint8_t> percent, std::string output) {
        SyncProgress progress;
        progress.status = status;
        progress.command = std::move(command);
        progress.phase = std::move(phase);
        progress.percent = percent;
        progress.output = std::move(output);
        return progress;
    };
    const std::vector<Row> rows = {
        {"zero percent is a determinate bar",
         record(SyncOperationStatus::running, "git fetch", "Receiving objects", 0, ""),
         QStringLiteral("Receiving objects"), true, true, QStringLiteral("0%"),
         QStringLiteral("$ git fetch")},
        {"no percent is indeterminate, an empty phase says Running",
         record(SyncOperationStatus::running, "", "", std::nullopt, "remote: Counting"),
         LocalizedText::syncRunning(),
         true,
         false,
         {},
         QStringLiteral("remote: Counting")},
        {"a percentage", record(SyncOperationStatus::running, "git push", "Writing", 42, "out"),
         QStringLiteral("Writing"), true, true, QStringLiteral("42%"),
         QStringLiteral("$ git push\n\nout")},
        {"succeeded",
         record(SyncOperationStatus::succeeded, "git fetch", "", 100, "done"),
         LocalizedText::syncSucceeded(),
         false,
         false,
         {},
         QStringLiteral("$ git fetch\n\ndone")},
        {"failed",
         record(SyncOperationStatus::failed, "", "", std::nullopt, ""),
         LocalizedText::syncFailed(),
         false,
         false,
         {},
         std::nullopt},
        {"cancelled",
         record(SyncOperationStatus::cancelled, "git pull", "", std::nullopt, ""),
         LocalizedText::syncCancelled(),
         false,
         false,
         {},
         QStringLiteral("$ git pull")},
        {"idle",
         record(SyncOperationStatus::idle, "", "", std::nullopt, ""),
         LocalizedText::syncRunning(),
         false,
         false,
         {},
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.setProgress(row.progress);
        OperationStatusLine& line = *view.statusLine();
        EXPECT_EQ(line.label()->text(), row.label);
        EXPECT_EQ(line.bar()->isVisible(), row.bar);
        if (row.bar) {
            EXPECT_EQ(line.bar()->maximum() > 0, row.determinate);
            if (row.determinate) {
                EXPECT_EQ(line.bar()->value(), row.progress.percent.value());
                EXPECT_EQ(line.bar()->text(), row.valueText);
            }
        }
        EXPECT_EQ(view.transcript()->isVisible(), row.transcript.has_value());
        if (row.transcript) {
            EXPECT_EQ(view.transcript()->toPlainText(), *row.transcript);
        }
    }
    // The status colours: green, red and orange labels differ from the running one.
    view.setProgress(record(SyncOperationStatus::failed, "", "", std::nullopt, ""));
    const QColor failed = view.statusLine()->label()->palette().color(QPalette::WindowText);
    view.setProgress(record(SyncOperationStatus::succeeded, "", "", std::nullopt, ""));
    EXPECT_NE(view.statusLine()->label()->palette().color(QPalette::WindowText), failed);

    // A one-line transcript gets the box's least height, a long one its most, and scrolls.
    view.setProgress(record(SyncOperationStatus::running, "git fetch", "", std::nullopt, ""));
    view.adjustSize();
    EXPECT_GE(view.transcript()->height(), 80);
    std::string lines;
    for (int index = 0; index < 200; ++index) {
        lines += "line " + std::to_string(index) + "\n";
    }
    view.setProgress(record(SyncOperationStatus::running, "git fetch", "", std::nullopt, lines));
    view.adjustSize();
    EXPECT_LE(view.transcript()->height(), 140);
    EXPECT_GT(view.transcript()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.transcript()->verticalScrollBar()->value(),
              view.transcript()->verticalScrollBar()->maximum())
        << "new output keeps the last line in view";
    // The same output again leaves the user's scroll position alone.
    view.transcript()->verticalScrollBar()->setValue(0);
    view.setProgress(record(SyncOperationStatus::running, "git fetch", "", std::nullopt, lines));
    EXPECT_EQ(view.transcript()->verticalScrollBar()->value(), 0);
}

// Fetch, pull (fast-forward only, merge, rebase), push, push of a new branch with its upstream,
// a rejected push and a push with a lease, each from the dialog of the real window against a
// bare remote, each leaving the clone as plain git leaves a copy of it. So in each interface
// language, a process of its own each.
TEST(SyncOperationView, EachOperationLeavesTheCloneAsPlainGitDoes) {
    test::runInEachLanguage("SyncOperationViewChild.EachOperationLeavesTheCloneAsPlainGitDoes");
}

TEST(SyncOperationViewChild, EachOperationLeavesTheCloneAsPlainGitDoes) {
    if (test::childLanguage().isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by SyncOperationView";
    }
    TempRepo origin(TempRepo::Options{.bare = true});
    {
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        seed.git({"push", "--quiet", origin.path().string(), "main"});
    }
    TempRepo local = TempRepo::clone("file://" + origin.path().string());
    const auto advance = [&](const std::string& file) {
        TempRepo other = TempRepo::clone(origin.path().string());
        const std::string oid = other.commit_file(file, file + "\n", "remote " + file);
        other.git({"push", "--quiet", "origin", "main"});
        return oid;
    };
    windows::RepositoryWindow window(helperOptions(), qpath(local.path()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    shell::MainWindowContent& content = window.content();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // Within a phase of one run, the percentage that the panel shows never goes back.
    std::vector<std::string> regressions;
    std::optional<SyncProgress> previous;
    QObject::connect(
        &store, &store::RepositoryStore::changed, &window, [&](store::StoreProperty property) {
            if (property != store::StoreProperty::syncProgress || !store.syncProgress()) {
                return;
            }
            const SyncProgress& now = *store.syncProgress();
            if (previous && previous->operationId == now.operationId &&
                previous->phase == now.phase && previous->percent && now.percent &&
                *now.percent < *previous->percent) {
                regressions.push_back(now.phase);
            }
            previous = now;
        });
    const auto refresh = [&] {
        store.requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
        ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
        store.loadBranches();
        ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.isLoadingBranches(); }));
    };

    // Fetch.
    advance("fetched.txt");
    {
        auto scratch = scratchCopy(local);
        test::git(scratch->path() / "clone", {"fetch", "--quiet", "origin"});
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::fetch);
        EXPECT_EQ(dialog.titleLabel()->text(),
                  LocalizedText::syncOperationTitle(SyncOperationKind::fetch));
        EXPECT_TRUE(dialog.form()->isVisible());
        EXPECT_EQ(dialog.remotePicker()->currentText(), QStringLiteral("origin"));
        EXPECT_EQ(dialog.formUrl()->text(), QStringLiteral("file://") + qpath(origin.path()));
        test::saveScreenshot(window, test::screenshotName("sync_dialog_fetch"));
        // Fetching from every remote leaves no remote to pick, and back.
        QTest::mouseClick(dialog.allRemotesBox(), Qt::LeftButton, {},
                          QPoint(8, dialog.allRemotesBox()->height() / 2));
        EXPECT_TRUE(store.syncFetchAllRemotes());
        EXPECT_FALSE(dialog.remotePicker()->isEnabled());
        EXPECT_TRUE(dialog.formUrl()->isVisible());
        QTest::mouseClick(dialog.allRemotesBox(), Qt::LeftButton, {},
                          QPoint(8, dialog.allRemotesBox()->height() / 2));
        EXPECT_TRUE(dialog.remotePicker()->isEnabled());
        runDialog(dialog, store);
        EXPECT_TRUE(dialog.runView()->isVisible());
        EXPECT_FALSE(dialog.form()->isVisible());
        EXPECT_EQ(dialog.progressPanel()->statusLine()->label()->text(),
                  LocalizedText::syncSucceeded());
        const QString transcript = dialog.progressPanel()->output()->toPlainText();
        EXPECT_TRUE(transcript.startsWith(u"$ ")) << transcript.toStdString();
        EXPECT_TRUE(transcript.contains(u"objects"))
            << "git's phases: " << transcript.toStdString();
        EXPECT_FALSE(dialog.startButton()->isVisible()) << "a finished run is not repeated";
        EXPECT_EQ(stateOf(local.path()), stateOf(scratch->path() / "clone"));
        closeDialog(content);
    }

    struct PullCase {
        const char* name;
        bindings::PullStrategy strategy;
        bool localWork;
        std::vector<std::string> plain;
    };
    const std::vector<PullCase> pulls = {
        {"fast-forward only",
         bindings::PullStrategy::fastForwardOnly,
         false,
         {"pull", "--quiet", "--ff-only", "origin", "main"}},
        {"merge",
         bindings::PullStrategy::merge,
         true,
         {"pull", "--quiet", "--no-rebase", "origin", "main"}},
        {"rebase",
         bindings::PullStrategy::rebase,
         true,
         {"pull", "--quiet", "--rebase", "origin", "main"}},
    };
    for (const PullCase& pull : pulls) {
        SCOPED_TRACE(pull.name);
        if (pull.localWork) {
            local.commit_file(std::string(pull.name) + ".local", "l\n", "local work");
        }
        advance(std::string(pull.name) + ".remote");
        refresh();
        auto scratch = scratchCopy(local);
        test::git(scratch->path() / "clone", pull.plain);
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::pull);
        EXPECT_EQ(dialog.branchField()->text(), QStringLiteral("main"));
        EXPECT_TRUE(test::waitFor([&] {
            return QApplication::focusWidget() == dialog.branchField();
        })) << "the keyboard is in the options once they have loaded";
        QTest::mouseClick(dialog.strategyButton(pull.strategy), Qt::LeftButton);
        EXPECT_EQ(store.syncPullStrategy(), pull.strategy);
        if (pull.strategy == bindings::PullStrategy::merge) {
            test::saveScreenshot(window, test::screenshotName("sync_dialog_pull"));
        }
        runDialog(dialog, store);
        EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::succeeded)
            << store.syncOperationError().value_or(QString()).toStdString();
        EXPECT_EQ(stateOf(local.path()), stateOf(scratch->path() / "clone"));
        if (pull.strategy == bindings::PullStrategy::fastForwardOnly) {
            // Once started, a fast-forward-only pull shows itself as a fast-forward.
            EXPECT_EQ(dialog.titleLabel()->text(), LocalizedText::fastForwardTitle());
            EXPECT_EQ(
                dialog.summaryTexts(),
                (QStringList{LocalizedText::branchName(), QStringLiteral("main"),
                             LocalizedText::fastForwardUpstream(), QStringLiteral("origin/main")}));
            EXPECT_TRUE(dialog.resultMessage()->isVisible());
        }
        closeDialog(content);
    }

    // Push.
    local.commit_file("pushed.txt", "p\n", "pushed");
    refresh();
    {
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::push);
        EXPECT_EQ(dialog.branchField()->text(), QStringLiteral("main"));
        EXPECT_FALSE(dialog.forceWarning()->isVisible());
        // No submodules here: the paragraph about their commits is not shown, and the form
        // shows whole at each width of the window.
        for (const int width : test::windowWidths) {
            SCOPED_TRACE(width);
            window.resize(width, 800);
            ASSERT_TRUE(test::waitFor([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                return window.width() == width;
            }));
            test::settleLayouts(window);
            EXPECT_FALSE(dialog.submoduleNote()->isVisible());
            const std::vector<std::string> faults = test::layoutFaults(dialog);
            EXPECT_TRUE(faults.empty()) << test::faultLines(faults);
            test::saveScreenshot(window, test::screenshotName("sync_dialog_push", width));
        }
        window.resize(1200, 800);
        runDialog(dialog, store);
        EXPECT_EQ(origin.rev_parse("refs/heads/main"), local.head());
        const QStringList summary = dialog.summaryTexts();
        EXPECT_TRUE(summary.contains(LocalizedText::syncDestinationBranch()));
        closeDialog(content);
    }

    // Push of a new branch, setting its upstream.
    local.git({"switch", "--quiet", "--create", "topic"});
    local.commit_file("topic.txt", "t\n", "topic");
    refresh();
    {
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::push);
        EXPECT_EQ(dialog.branchField()->text(), QStringLiteral("topic"));
        EXPECT_TRUE(dialog.setUpstreamBox()->isChecked());
        runDialog(dialog, store);
        EXPECT_EQ(origin.rev_parse("refs/heads/topic"), local.head());
        EXPECT_EQ(local.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}), "origin/topic\n");
        closeDialog(content);
    }
    local.git({"switch", "--quiet", "main"});

    // With a submodule declared, the push form says how git checks its commits.
    local.write(".gitmodules", "[submodule \"lib\"]\n\tpath = lib\n\turl = ../lib.git\n");
    refresh();
    {
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::push);
        EXPECT_TRUE(dialog.submoduleNote()->isVisible());
        closeDialog(content);
    }
    std::filesystem::remove(local.path() / ".gitmodules");
    refresh();

    // A push that is no fast-forward is refused with git's reason; nothing is lost.
    const std::string theirs = advance("theirs.txt");
    local.commit_file("mine.txt", "m\n", "mine");
    local.write("uncommitted.txt", "work in progress\n");
    refresh();
    const std::string mine = local.head();
    {
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::push);
        runDialog(dialog, store);
        EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::failed);
        EXPECT_EQ(dialog.progressPanel()->statusLine()->label()->text(),
                  LocalizedText::syncFailed());
        ASSERT_TRUE(dialog.errorLabel()->isVisible());
        EXPECT_TRUE(dialog.errorLabel()->text().contains(u"rejected"))
            << dialog.errorLabel()->text().toStdString();
        EXPECT_TRUE(dialog.startButton()->isVisible()) << "a failed run can be retried";
        EXPECT_EQ(origin.rev_parse("refs/heads/main"), theirs);
        EXPECT_EQ(local.head(), mine);
        EXPECT_EQ(local.read("uncommitted.txt"), "work in progress\n");
        test::saveScreenshot(window, test::screenshotName("sync_dialog_push_rejected"));
        closeDialog(content);
    }

    // With a lease: the commit that was fetched but never taken in is not overwritten; once
    // the branch has held it, the push replaces it.
    {
        SyncOperationView& fetching = openDialog(content, store, SyncOperationKind::fetch);
        runDialog(fetching, store);
        closeDialog(content);
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::push);
        QTest::mouseClick(dialog.forceWithLeaseBox(), Qt::LeftButton, {},
                          QPoint(8, dialog.forceWithLeaseBox()->height() / 2));
        EXPECT_TRUE(store.syncForceWithLease());
        EXPECT_TRUE(dialog.forceWarning()->isVisible());
        test::saveScreenshot(window, test::screenshotName("sync_dialog_push_force"));
        runDialog(dialog, store);
        EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::failed);
        EXPECT_EQ(origin.rev_parse("refs/heads/main"), theirs);
        closeDialog(content);

        local.git({"reset", "--quiet", "--keep", "origin/main"});
        local.git({"reset", "--quiet", "--keep", mine});
        refresh();
        SyncOperationView& again = openDialog(content, store, SyncOperationKind::push);
        QTest::mouseClick(again.forceWithLeaseBox(), Qt::LeftButton, {},
                          QPoint(8, again.forceWithLeaseBox()->height() / 2));
        runDialog(again, store);
        EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::succeeded)
            << store.syncOperationError().value_or(QString()).toStdString();
        EXPECT_EQ(origin.rev_parse("refs/heads/main"), mine);
        EXPECT_EQ(local.read("uncommitted.txt"), "work in progress\n");
        closeDialog(content);
    }
    EXPECT_TRUE(regressions.empty());
    window.closeNow();
}

// Fast Forward from a branch row's menu opens the dialog already running, in its fast-forward
// form, and moves the branch that is not checked out to its upstream as fetched from the
// remote, as plain git does; the branch checked out stays where it was.
TEST(SyncOperationView, FastForwardFromABranchMenuRunsAtOnce) {
    TempRepo origin(TempRepo::Options{.bare = true});
    {
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        seed.git({"push", "--quiet", origin.path().string(), "main", "main:side"});
    }
    TempRepo local = TempRepo::clone("file://" + origin.path().string());
    local.git({"branch", "--track", "side", "origin/side"});
    std::string advanced;
    {
        TempRepo other = TempRepo::clone(origin.path().string());
        other.git({"switch", "--quiet", "side"});
        advanced = other.commit_file("s.txt", "s\n", "remote side");
        other.git({"push", "--quiet", "origin", "side"});
    }
    const std::string head = local.head();
    windows::RepositoryWindow window(helperOptions(), qpath(local.path()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    shell::MainWindowContent& content = window.content();
    RepositorySidebarView& sidebar = *content.sidebar();
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isLoadingBranches() && sidebar.isCurrent() &&
               sidebar.appliedSnapshots() > 0;
    }));
    sidebar.scene().setExpanded(RepositorySidebarSection::branches, true);
    ASSERT_TRUE(test::waitFor([&] { return sidebar.isCurrent(); }));
    std::optional<int> row;
    for (int index = 0; index < sidebar.model().count(); ++index) {
        if (RepositorySidebarTableModel::identifier(sidebar.model().row(index)) ==
            QStringLiteral("sidebar.branch.refs/heads/side")) {
            row = index;
        }
    }
    ASSERT_TRUE(row);
    std::unique_ptr<QMenu> menu = sidebar.contextMenu(*row);
    ASSERT_NE(menu, nullptr);
    QAction* fastForward = menu->findChild<QAction*>(QStringLiteral("branch.fastForward"));
    ASSERT_NE(fastForward, nullptr);
    ASSERT_TRUE(fastForward->isEnabled());
    fastForward->trigger();

    ASSERT_TRUE(test::waitFor([&] { return shownSyncDialog(content) != nullptr; }));
    SyncOperationView& dialog = *shownSyncDialog(content);
    EXPECT_FALSE(dialog.form()->isVisible()) << "no options: it runs at once";
    EXPECT_TRUE(dialog.runView()->isVisible());
    EXPECT_EQ(dialog.titleLabel()->text(), LocalizedText::fastForwardTitle());
    ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::succeeded)
        << store.syncOperationError().value_or(QString()).toStdString();
    EXPECT_EQ(dialog.summaryTexts(),
              (QStringList{LocalizedText::branchName(), QStringLiteral("side"),
                           LocalizedText::fastForwardUpstream(), QStringLiteral("origin/side")}));
    ASSERT_TRUE(dialog.resultMessage()->isVisible());
    EXPECT_EQ(dialog.resultMessage()->text(),
              LocalizedText::fastForwardCompleted(QStringLiteral("side")));
    EXPECT_FALSE(dialog.startButton()->isVisible());
    test::saveScreenshot(window, "sync_dialog_fast_forward");
    EXPECT_EQ(local.rev_parse("refs/heads/side"), advanced);
    EXPECT_EQ(local.rev_parse("refs/remotes/origin/side"), advanced);
    EXPECT_EQ(local.head(), head);
    EXPECT_EQ(local.git({"branch", "--show-current"}), "main\n");
    closeDialog(content);
    window.closeNow();
}

// A run is shown while git works; Cancel Operation (or Escape) stops git within a second and
// the dialog stays with the run cancelled.
TEST(SyncOperationView, CancellingARunningFetchStopsGitAtOnce) {
    TempRepo origin(TempRepo::Options{.bare = true});
    {
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        seed.git({"push", "--quiet", origin.path().string(), "main"});
    }
    TempRepo local = TempRepo::clone(origin.path().string());
    test::HeldGit git("fetch");
    client::GitClient::Options options = helperOptions();
    options.gitExecutable = git.path();
    windows::RepositoryWindow window(options, qpath(local.path()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    shell::MainWindowContent& content = window.content();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));

    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel Operation");
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::fetch);
        git.arm();
        QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return git.isHolding() && store.syncProgress(); }));
        EXPECT_TRUE(dialog.runView()->isVisible());
        EXPECT_TRUE(dialog.cancelOperationButton()->isVisible());
        EXPECT_FALSE(dialog.closeButton()->isVisible());
        EXPECT_FALSE(dialog.startButton()->isVisible());
        EXPECT_TRUE(dialog.progressPanel()->statusLine()->bar()->isVisible());
        const QString transcript = dialog.progressPanel()->output()->toPlainText();
        EXPECT_TRUE(transcript.contains(u"fetch") ||
                    transcript.contains(LocalizedText::syncWaitingForOutput()))
            << transcript.toStdString();
        if (!escape) {
            test::saveScreenshot(window, "sync_dialog_running");
        }
        QElapsedTimer clock;
        clock.start();
        if (escape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog.cancelOperationButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
        EXPECT_LT(clock.elapsed(), 1000);
        ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
        EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::cancelled);
        EXPECT_EQ(dialog.progressPanel()->statusLine()->label()->text(),
                  LocalizedText::syncCancelled());
        EXPECT_TRUE(content.syncPanel()->showsSheet()) << "the dialog stays";
        EXPECT_TRUE(dialog.startButton()->isVisible()) << "a cancelled run can be retried";
        closeDialog(content);
    }
    git.release();

    // A password written into the remote's URL is masked wherever the dialog shows the URL.
    local.git({"remote", "set-url", "origin", "https://bob:hunter2@example.invalid/r.git"});
    {
        SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::push);
        EXPECT_FALSE(dialog.formUrl()->text().contains(u"hunter2"));
        EXPECT_EQ(dialog.formUrl()->text(), QStringLiteral("https://***@example.invalid/r.git"));
        closeDialog(content);
    }

    // Without a remote the dialog says so.
    local.git({"remote", "remove", "origin"});
    store.requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    store.presentSyncDialog(SyncOperationKind::pull, std::nullopt, false, false, false);
    ASSERT_TRUE(test::waitFor([&] {
        return shownSyncDialog(content) != nullptr && store.syncConfiguration().has_value();
    }));
    EXPECT_TRUE(shownSyncDialog(content)->noRemotesView()->isVisible());
    EXPECT_FALSE(shownSyncDialog(content)->startButton()->isEnabled());
    closeDialog(content);
    window.closeNow();
}

// A remote behind Basic authentication: the prompts come over the dialog of their own tab
// only, the answers reach git, a wrong one shows git's failure, and the typed password is
// found nowhere afterwards.
TEST(AskPassPromptView, CredentialsOverHttpEndToEnd) {
    test::TempDir performance("corvane-performance");
    const QString performanceLog = qpath(performance.path() / "log.jsonl");
    qputenv("CORVANE_PERFORMANCE_OUTPUT", performanceLog.toUtf8());
    test::TempDir root("corvane-http-root");
    {
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(),
                                (root.path() / "repo.git").string()});
    }
    test::HttpGitServer server(root.path(), httpUser, httpPassword);
    TempRepo local = TempRepo::clone((root.path() / "repo.git").string());
    local.git({"remote", "set-url", "origin", server.url() + "/repo.git"});
    TempRepo other;
    other.commit_file("o.txt", "o\n", "other");

    windows::RepositoryWindow window(helperOptions(), qpath(local.path()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    shell::MainWindowContent& content = window.content();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    windows::RepositoryTabSession* firstTab = window.workspace().activeSession();

    const auto answer = [&](AskPassPromptKind kind, const QString& text) {
        ASSERT_TRUE(test::waitFor([&] {
            return shownPrompt(content) != nullptr && shownPrompt(content)->isVisible() &&
                   shownPrompt(content)->request().request.promptKind == kind;
        }));
        AskPassPromptView& prompt = *shownPrompt(content);
        ASSERT_NE(prompt.answerField(), nullptr);
        QTest::keyClicks(prompt.answerField(), text);
        EXPECT_EQ(store.askPassResponse(), text);
        if (kind == AskPassPromptKind::secret) {
            QAccessibleInterface* accessible =
                QAccessible::queryAccessibleInterface(prompt.answerField());
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Value).contains(text));
        }
        QTest::keyClick(prompt.answerField(), Qt::Key_Return);
    };

    SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::fetch);
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);

    // The user name: a plain field.
    ASSERT_TRUE(test::waitFor([&] { return shownPrompt(content) != nullptr; }));
    {
        AskPassPromptView& prompt = *shownPrompt(content);
        EXPECT_EQ(prompt.request().request.promptKind, AskPassPromptKind::username);
        EXPECT_EQ(prompt.titleLabel()->text(), LocalizedText::askpassUsernameRequired());
        EXPECT_EQ(prompt.answerField()->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(prompt.width(), 520);
        EXPECT_TRUE(prompt.promptText()->toPlainText().startsWith(u"Username for"));
        EXPECT_EQ(dialog.cancelOperationButton()->isVisible(), true);
        test::saveScreenshot(window, "sync_credential_username");
        // The prompt holds the keyboard over the dialog: Tab goes round inside it, and Escape
        // neither answers nor cancels.
        ASSERT_TRUE(
            test::waitFor([&] { return QApplication::focusWidget() == prompt.answerField(); }));
        for (int step = 0; step < 8; ++step) {
            QTest::keyClick(QApplication::focusWidget(),
                            step % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
            ASSERT_TRUE(prompt.isAncestorOf(QApplication::focusWidget())) << "step " << step;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(store.askPassPromptRequest().has_value());
        EXPECT_TRUE(store.isSyncInProgress());
        prompt.answerField()->setFocus();
    }

    // Another tab stays usable while the prompt waits, and the prompt waits for its tab.
    ASSERT_TRUE(
        window.workspace().openRepository(store::RepositoryPath::resolve(qpath(other.path()))));
    ASSERT_TRUE(test::waitFor(
        [&] { return window.workspace().activeSession() != firstTab && settled(window.store()); }));
    EXPECT_FALSE(window.content().syncPanel()->showsSheet());
    EXPECT_FALSE(window.content().sheets()->showsSheet());
    EXPECT_TRUE(
        window.content().toolbar()->button(shell::RepositoryToolbar::Control::fetch)->isEnabled());
    EXPECT_TRUE(store.askPassPromptRequest().has_value()) << "the question stays pending";
    window.workspace().selectTab(firstTab->id());
    ASSERT_TRUE(test::waitFor([&] { return &window.store() == &store; }));

    answer(AskPassPromptKind::username, QString::fromLatin1(httpUser));
    // The password: masked, with no copy or context menu; a wrong one fails the fetch.
    ASSERT_TRUE(test::waitFor([&] {
        return shownPrompt(content) != nullptr &&
               shownPrompt(content)->request().request.promptKind == AskPassPromptKind::secret;
    }));
    {
        AskPassPromptView& prompt = *shownPrompt(content);
        EXPECT_EQ(prompt.titleLabel()->text(), LocalizedText::askpassCredentialRequired());
        EXPECT_EQ(prompt.answerField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(prompt.answerField()->contextMenuPolicy(), Qt::NoContextMenu);
        test::saveScreenshot(window, "sync_credential_secret");
    }
    answer(AskPassPromptKind::secret, QStringLiteral("wrong-password"));
    ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::failed);
    EXPECT_TRUE(dialog.errorLabel()->isVisible());
    EXPECT_FALSE(dialog.errorLabel()->text().isEmpty());
    EXPECT_TRUE(store.askPassResponse().isEmpty());

    // Retried with the right answers: the fetch succeeds.
    const std::string remoteHead =
        test::git(root.path() / "repo.git", {"rev-parse", "refs/heads/main"});
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    answer(AskPassPromptKind::username, QString::fromLatin1(httpUser));
    answer(AskPassPromptKind::secret, QString::fromLatin1(httpPassword));
    ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::succeeded)
        << store.syncOperationError().value_or(QString()).toStdString();
    EXPECT_EQ(local.rev_parse("refs/remotes/origin/main") + "\n", remoteHead);
    EXPECT_EQ(shownPrompt(content), nullptr);
    EXPECT_TRUE(store.askPassResponse().isEmpty());
    closeDialog(content);

    // Cancel on the prompt ends the run cleanly, and no git is left running.
    SyncOperationView& cancelling = openDialog(content, store, SyncOperationKind::fetch);
    QTest::mouseClick(cancelling.startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return shownPrompt(content) != nullptr; }));
    QTest::mouseClick(shownPrompt(content)->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::cancelled);
    EXPECT_EQ(cancelling.progressPanel()->statusLine()->label()->text(),
              LocalizedText::syncCancelled());
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
    closeDialog(content);

    // "Cancel Operation" while git waits for an answer stops git within a second.
    SyncOperationView& stopping = openDialog(content, store, SyncOperationKind::fetch);
    QTest::mouseClick(stopping.startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return shownPrompt(content) != nullptr; }));
    EXPECT_GT(bindings::activeGitProcessCount(), 0);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(stopping.cancelOperationButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return bindings::activeGitProcessCount() == 0; }));
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::cancelled);
    closeDialog(content);

    // The typed password is in no log, setting, document or performance record.
    expectNotInCommandLog(store, httpPassword);
    window.closeNow();
    expectNotInFiles(
        {qEnvironmentVariable("HOME"), qpath(performance.path()), qpath(local.path() / ".git")},
        httpPassword);
}

// Over ssh with a key that has a passphrase: the unknown host is a confirmation, the passphrase
// a secret. Wrong passphrases end in ssh's refusal, Cancel on the question stops the run, and
// the right one reaches ssh and the fetch succeeds; the passphrase is kept nowhere.
TEST(AskPassPromptView, SshHostAndKeyPassphraseEndToEnd) {
    const std::string passphrase = "Kp9-unguessable-phrase";
    test::SshServer server(passphrase);
    if (!server.unavailable_reason().empty()) {
        GTEST_SKIP() << "no loopback sshd: " << server.unavailable_reason();
    }
    TempRepo origin(TempRepo::Options{.bare = true});
    {
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        seed.git({"push", "--quiet", origin.path().string(), "main"});
    }
    TempRepo local = TempRepo::clone(origin.path().string());
    local.git({"remote", "set-url", "origin", server.url(origin.path())});
    local.git({"config", "core.sshCommand", server.ssh_command("corvane-test-host")});
    {
        TempRepo other = TempRepo::clone(origin.path().string());
        other.commit_file("b.txt", "b\n", "remote b");
        other.git({"push", "--quiet", "origin", "main"});
    }
    const std::string before = local.rev_parse("refs/remotes/origin/main");
    windows::RepositoryWindow window(helperOptions(), qpath(local.path()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    shell::MainWindowContent& content = window.content();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    const auto secretPrompt = [&] {
        return shownPrompt(content) != nullptr && shownPrompt(content)->isVisible() &&
               shownPrompt(content)->request().request.promptKind == AskPassPromptKind::secret;
    };

    SyncOperationView& dialog = openDialog(content, store, SyncOperationKind::fetch);
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return shownPrompt(content) != nullptr; }));
    EXPECT_EQ(shownPrompt(content)->request().request.promptKind, AskPassPromptKind::confirmation);
    QTest::mouseClick(shownPrompt(content)->answerButton(), Qt::LeftButton);

    // Wrong passphrases: ssh asks again with a new question each time, then gives up.
    std::vector<std::string> asked;
    while (!finished(store)) {
        ASSERT_TRUE(test::waitFor([&] {
            return finished(store) ||
                   (secretPrompt() &&
                    std::find(asked.begin(), asked.end(),
                              shownPrompt(content)->request().request.requestId) == asked.end());
        }));
        if (finished(store)) {
            break;
        }
        AskPassPromptView& prompt = *shownPrompt(content);
        ASSERT_LT(asked.size(), 5u) << "ssh gives up after a few attempts";
        asked.push_back(prompt.request().request.requestId);
        EXPECT_TRUE(prompt.promptText()->toPlainText().contains(u"passphrase"));
        EXPECT_EQ(prompt.answerField()->echoMode(), QLineEdit::Password);
        if (asked.size() == 1) {
            test::saveScreenshot(window, "sync_credential_passphrase");
        }
        QTest::keyClicks(prompt.answerField(), QStringLiteral("not-the-phrase"));
        QTest::keyClick(prompt.answerField(), Qt::Key_Return);
    }
    EXPECT_GE(asked.size(), 2u);
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::failed);
    ASSERT_TRUE(dialog.errorLabel()->isVisible());
    EXPECT_FALSE(dialog.errorLabel()->text().isEmpty());
    EXPECT_EQ(local.rev_parse("refs/remotes/origin/main"), before);

    // Cancel on the question ends the run, and nothing of git or ssh is left running.
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor(secretPrompt)) << "the host is known now: only the passphrase";
    QTest::mouseClick(shownPrompt(content)->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::cancelled);
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
    EXPECT_EQ(local.rev_parse("refs/remotes/origin/main"), before);

    // The right one.
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor(secretPrompt));
    AskPassPromptView& prompt = *shownPrompt(content);
    QTest::keyClicks(prompt.answerField(), QString::fromStdString(passphrase));
    QTest::keyClick(prompt.answerField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return finished(store); }));
    EXPECT_EQ(store.syncProgress()->status, SyncOperationStatus::succeeded)
        << store.syncOperationError().value_or(QString()).toStdString();
    EXPECT_EQ(local.rev_parse("refs/remotes/origin/main"), origin.rev_parse("refs/heads/main"));
    EXPECT_TRUE(store.askPassResponse().isEmpty());
    closeDialog(content);
    expectNotInCommandLog(store, passphrase);
    window.closeNow();
    expectNotInFiles({qEnvironmentVariable("HOME"), qpath(local.path() / ".git")}, passphrase);
}

// A confirmation (ssh's unknown host) has Cancel, Deny and Allow, no field; Escape does not
// dismiss it, and Cancel clears the question.
TEST(AskPassPromptView, ConfirmationOffersCancelDenyAndAllow) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    windows::RepositoryWindow window({}, qpath(repo.path()));
    window.resize(1100, 760);
    window.show();
    store::RepositoryStore& store = window.store();
    // The tab's lists are read and shown before the picture.
    const RepositorySidebarView& sidebar = *window.content().sidebar();
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isLoadingBranches() && sidebar.isCurrent() &&
               sidebar.appliedSnapshots() > 0;
    }));
    // A panel over the tab, as the sync dialog is, for the prompt to cover.
    auto* sheet = new QWidget;
    sheet->setFixedSize(620, 520);
    window.content().sheets()->present(sheet);
    auto& presenter = *new AskPassPromptPresenter(store, *sheet);
    std::string question =
        "The authenticity of host 'example.com (192.0.2.7)' can't be established.\n";
    for (int index = 0; index < 12; ++index) {
        question += "ED25519 key fingerprint is SHA256:0Tz1pWbJ8lKx3vV0uJk2pCq9gYd5mXe7nR4.\n";
    }
    question += "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
    store.assignAskPassPromptRequest(store::AskPassPromptRequest{
        store::AskPassOperation::sync, 7,
        bindings::AskPassRequest{std::string(64, 'a'), AskPassPromptKind::confirmation, question}});
    ASSERT_NE(presenter.shownPrompt(), nullptr);
    AskPassPromptView& prompt = *presenter.shownPrompt();
    EXPECT_EQ(prompt.titleLabel()->text(), LocalizedText::askpassConfirmationRequired());
    EXPECT_EQ(prompt.answerField(), nullptr);
    ASSERT_NE(prompt.denyButton(), nullptr);
    EXPECT_EQ(prompt.answerButton()->text(),
              LocalizedText::forAction(LocalizedText::actionAllow()));
    EXPECT_TRUE(prompt.answerButton()->isDefault());
    EXPECT_LE(prompt.promptText()->height(), 120);
    EXPECT_GT(prompt.promptText()->verticalScrollBar()->maximum(), 0) << "the long text scrolls";
    EXPECT_EQ(prompt.width(), 520);
    test::saveScreenshot(window, "sync_credential_confirmation");
    QTest::keyClick(&prompt, Qt::Key_Escape);
    EXPECT_TRUE(store.askPassPromptRequest().has_value()) << "Escape does not dismiss it";
    QTest::mouseClick(prompt.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(store.askPassPromptRequest().has_value());
    EXPECT_TRUE(test::waitFor([&] { return presenter.shownPrompt() == nullptr; }));
    window.closeNow();
}

}  // namespace
}  // namespace corvane::views
