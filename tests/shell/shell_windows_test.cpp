#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QColor>
#include "app_support/app_testing.h"
#include "client/core_calls.h"
#include "client/git_client.h"
#include "client/git_discovery.h"
#include "core/scoped_variable.h"
#include "shell/command_log_window_controller.h"
#include "shell/help_view.h"
#include "shell/main_window_content.h"
#include "shell/repository_toolbar.h"
#include "shell/repository_welcome_view.h"
#include "shell/status_area.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/commands/command_log_view.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/window_placement.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

namespace corvane::shell {
namespace {

using bindings::GitCommandLogEntry;
using bindings::StatusSnapshot;
using test::TempRepo;

void expectScreenshot(QWidget& widget, const std::string& name) {
    const auto path = test::saveScreenshot(widget, name);
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string())))) << name;
}

std::vector<QString> texts(const QWidget& root, const char* objectName) {
    std::vector<QString> found;
    for (const QLabel* label : root.findChildren<QLabel*>(QString::fromLatin1(objectName))) {
        found.push_back(label->text());
    }
    return found;
}

TEST(WindowPlacement, CentresOverTheOwnerAndStaysOnItsScreen) {
    struct Case {
        const char* name;
        QRect owner;
        QSize size;
        std::optional<QRect> area;
        QPoint origin;
    };
    const QRect screen(0, 0, 1920, 1080);
    const std::vector<Case> cases = {
        {"centred", QRect(100, 100, 1200, 800), QSize(900, 620), screen, QPoint(250, 190)},
        {"owner near the right edge", QRect(1500, 100, 400, 300), QSize(900, 620), screen,
         QPoint(1020, 0)},
        {"window larger than the screen", QRect(0, 0, 400, 300), QSize(2000, 1200), screen,
         QPoint(0, 0)},
        {"owner without a screen", QRect(-500, -500, 100, 100), QSize(100, 100), std::nullopt,
         QPoint(-500, -500)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(views::originOver(row.owner, row.size, row.area), row.origin);
    }
}

TEST(HelpWindow, OpensOnceOverItsWindowWithTheChannelsTexts) {
    QWidget owner;
    owner.setGeometry(200, 150, 1000, 700);
    owner.show();
    HelpWindow* help = HelpWindow::showOver(&owner);
    QCoreApplication::processEvents();
    EXPECT_EQ(HelpWindow::showOver(&owner), help) << "one Help window";
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Corvane Help"));
    EXPECT_EQ(help->frameGeometry().topLeft(),
              views::originOver(owner.frameGeometry(), help->frameGeometry().size(),
                                owner.screen()->availableGeometry()));
    EXPECT_GE(help->findChild<HelpView*>()->minimumWidth(), 480);

    EXPECT_EQ(texts(*help, "help.version"),
              std::vector<QString>{QStringLiteral("Version " CORVANE_EXPECTED_VERSION)})
        << "the version the build declares";
    const std::vector<QString> titles = texts(*help, "help.title");
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles[3], QStringLiteral("Worktrees / Undo / Redo"));
    EXPECT_EQ(titles[4], QStringLiteral("Direct Git Integration"));
    for (const QLabel* body : help->findChildren<QLabel*>(QStringLiteral("help.body"))) {
        EXPECT_TRUE(body->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    for (const QLabel* title : help->findChildren<QLabel*>(QStringLiteral("help.title"))) {
        EXPECT_FALSE(title->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    HelpView store(text::DistributionChannel::appStore);
    EXPECT_EQ(texts(store, "help.title")[4], QStringLiteral("Sandbox and Git"));

    QPointer<HelpWindow> open(help);
    owner.close();
    EXPECT_TRUE(test::waitFor([&] { return open.isNull(); })) << "it closes with its window";
}

// A repository window over a repository whose remote URL carries a password, with the tab's
// own commands in its log.
struct LoggedRepository {
    TempRepo repo;
    QPointer<windows::RepositoryWindow> window;

    LoggedRepository() {
        repo.commit_file("README", "hello\n", "Initial commit");
        repo.git({"remote", "add", "origin", "https://alice:s3cret-token@example.com/r.git"});
        window = new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
        window->show();
        store::RepositoryStore& shown = window->store();
        EXPECT_TRUE(test::waitFor([&] {
            return shown.snapshot() != nullptr && !shown.isOpening() &&
                   !shown.diagnosticsActivity();
        }));
        shown.loadRemotes();
        EXPECT_TRUE(test::waitFor([&] { return !shown.remotes().empty(); }));
    }
    ~LoggedRepository() {
        if (window) {
            window->close();
            test::waitFor([&] { return window.isNull(); });
        }
    }
    store::RepositoryStore& store() { return window->store(); }
};

TEST(CommandLogWindow, ShowsTheRedactedTranscriptAndClosesWithItsWindow) {
    LoggedRepository logged;
    store::RepositoryStore& log = logged.store();
    windows::RepositoryWindow& owner = *logged.window;
    CommandLogWindowController controller;
    controller.setOwnerWindow(&owner);
    log.assignIsCommandLogPresented(true);
    log.reloadCommandLogIfPresented();
    controller.show(log);
    ASSERT_TRUE(controller.window());
    ASSERT_TRUE(test::waitFor([&] { return !log.isLoadingCommandLog(); }));
    CommandLogWindow* window = controller.window();
    EXPECT_TRUE(window->windowTitle().endsWith(
        QString::fromStdString(logged.repo.path().filename().string())))
        << "the folder name, a trailing slash ignored";
    EXPECT_EQ(window->frameGeometry().topLeft(),
              views::originOver(owner.frameGeometry(), window->frameGeometry().size(),
                                owner.screen()->availableGeometry()));

    const std::vector<GitCommandLogEntry> entries = log.commandLogEntries();
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(window->view()->list()->loadedRowCount(), entries.size());
    bool namesRemote = false;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const QModelIndex index =
            window->view()->list()->table()->model()->index(static_cast<int>(row), 0);
        window->view()->list()->table()->selectionModel()->select(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const QString transcript = window->view()->detailTexts().join(QLatin1Char('\n'));
        EXPECT_TRUE(transcript.contains(QString::fromStdString(entries[row].displayCommand)));
        EXPECT_FALSE(transcript.contains(QStringLiteral("s3cret-token")))
            << transcript.toStdString();
        namesRemote = namesRemote || transcript.contains(QStringLiteral("example.com"));
    }
    EXPECT_TRUE(namesRemote) << "the remote's URL is shown, its secret masked";
    expectScreenshot(*window, "shell_command_log");

    controller.show(log);
    EXPECT_EQ(controller.window(), window) << "a second show reuses the window";

    QPointer<windows::RepositoryWindow> repositoryWindow = logged.window;
    owner.close();
    ASSERT_TRUE(test::waitFor([&] { return repositoryWindow.isNull(); }));
    EXPECT_FALSE(controller.window()) << "it closed with its repository window";
}

TEST(CommandLogWindow, AnotherStoreReplacesTheWindowAndCloseWithoutWindowEndsThePresentation) {
    LoggedRepository firstRepository;
    LoggedRepository secondRepository;
    store::RepositoryStore& first = firstRepository.store();
    store::RepositoryStore& second = secondRepository.store();
    CommandLogWindowController controller;
    first.assignIsCommandLogPresented(true);
    first.reloadCommandLogIfPresented();
    controller.show(first);
    ASSERT_TRUE(test::waitFor([&] { return !first.isLoadingCommandLog(); }));
    const std::int64_t generation = first.commandLogGeneration();
    controller.show(second);
    EXPECT_FALSE(first.isCommandLogPresented());
    EXPECT_EQ(first.commandLogGeneration(), generation + 1);
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(&controller.window()->store(), &second);

    controller.window()->close();
    EXPECT_FALSE(controller.window()) << "the user closed it";
    controller.close();
    second.assignIsCommandLogPresented(true);
    controller.show(second);
    second.reloadCommandLogIfPresented();
    const std::int64_t running = second.commandLogGeneration();
    controller.window()->close();
    EXPECT_EQ(second.commandLogGeneration(), running + 1) << "a running load is dropped";
    EXPECT_FALSE(second.isLoadingCommandLog());
    EXPECT_FALSE(second.isCommandLogPresented());
}

// A notice tells of something else than the repository: a clean repository's dot stays green
// while one is shown, and turns red only for a failure of the repository itself.
TEST(StatusArea, ANoticeLeavesTheDotAsTheRepositoryIs) {
    TempRepo repo;
    repo.commit_file("README", "hello\n", "Initial commit");
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
    window->show();
    store::RepositoryStore& store = window->store();
    MainWindowContent& content = window->content();
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.isRefreshInFlight() &&
               !store.diagnosticsActivity();
    }));
    const QColor green = content.statusArea()->dotColor();
    {
        // No terminal can start: none is configured, and none is on the search path.
        test::TempDir empty("corvane-no-terminal");
        const test::ScopedVariable terminal("TERMINAL", nullptr);
        const test::ScopedVariable path("PATH", empty.path().c_str());
        QToolButton* button = content.toolbar()->button(RepositoryToolbar::Control::terminal);
        ASSERT_TRUE(test::waitFor([&] { return button->isEnabled(); }));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(test::waitFor([&] { return store.presentedError().has_value(); }));
    EXPECT_EQ(store.presentedErrorTitle(),
              std::optional(text::LocalizedText::terminalStartFailedTitle()));
    QCoreApplication::processEvents();
    EXPECT_EQ(content.statusArea()->dotColor(), green) << "a notice is no repository failure";
    store.dismissPresentedError();

    // The repository fails to refresh: its index is no index.
    std::filesystem::resize_file(repo.path() / ".git" / "index", 3);
    QTest::mouseClick(content.toolbar()->button(RepositoryToolbar::Control::refresh),
                      Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return store.presentedError().has_value(); }));
    EXPECT_FALSE(store.presentedErrorTitle().has_value());
    EXPECT_TRUE(test::waitFor([&] { return content.statusArea()->dotColor() != green; }))
        << "a failure of the repository is red";
    window->closeNow();
}

StatusSnapshot snapshot(bool changed, bool degraded, bool upstream) {
    StatusSnapshot status;
    status.branchName = "main";
    if (upstream) {
        status.upstream = "origin/main";
        status.ahead = 2;
        status.behind = 0;
    }
    if (changed) {
        status.files.push_back(bindings::FileChange{});
    }
    status.isFsmonitorDegraded = degraded;
    return status;
}

TEST(StatusArea, ShowsEachStateOfTheTab) {
    struct Case {
        const char* name;
        StatusAreaState state;
        StatusColor color;
        bool spinner;
        bool group;
        bool aheadBehind;
        bool warning;
    };
    const std::vector<Case> cases = {
        {"no repository",
         {QStringLiteral("Ready"), std::nullopt},
         StatusColor::green,
         false,
         false,
         false,
         false},
        {"clean with upstream",
         {QStringLiteral("Loaded"), snapshot(false, false, true)},
         StatusColor::green,
         false,
         true,
         true,
         false},
        {"changes, no upstream",
         {QStringLiteral("Loaded"), snapshot(true, false, false)},
         StatusColor::orange,
         false,
         true,
         false,
         false},
        {"degraded monitor",
         {QStringLiteral("Loaded"), snapshot(true, true, true)},
         StatusColor::yellow,
         false,
         true,
         true,
         true},
        {"degraded in a sandbox",
         {QStringLiteral("Loaded"), snapshot(true, true, true), false, false, false, false, true},
         StatusColor::yellow,
         false,
         true,
         true,
         false},
        {"error on a clean tree",
         {QStringLiteral("Failed"), snapshot(false, false, true), true},
         StatusColor::red,
         false,
         true,
         true,
         false},
        {"refreshing",
         {QStringLiteral("Refreshing"), snapshot(false, false, true), false, false, true},
         StatusColor::green,
         true,
         true,
         true,
         false},
        {"mutation shown by the chip",
         {QStringLiteral("Committing"), snapshot(true, false, true), false, true, true, true},
         StatusColor::orange,
         false,
         true,
         true,
         false},
    };
    int restarts = 0;
    int logs = 0;
    StatusArea area({[&] { ++restarts; }, [&] { ++logs; }});
    area.resize(900, 27);
    area.show();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        area.setState(row.state);
        QCoreApplication::processEvents();
        EXPECT_EQ(statusColor(row.state), row.color);
        EXPECT_EQ(area.showsSpinner(), row.spinner);
        EXPECT_EQ(area.messageLabel()->text(), row.state.statusMessage);
        EXPECT_EQ(area.snapshotGroup()->isVisible(), row.group);
        if (row.group) {
            EXPECT_EQ(area.branchLabel()->text(), QStringLiteral("main"));
            EXPECT_EQ(area.aheadBehindLabel()->isVisible(), row.aheadBehind);
            EXPECT_EQ(area.fsmonitorWarning()->isVisible(), row.warning);
        }
        std::string name = std::string("shell_status_") + row.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), ',', '_');
        expectScreenshot(area, name);
    }
    area.setState({QStringLiteral("Loaded"), snapshot(false, false, true)});
    EXPECT_EQ(area.aheadBehindLabel()->text(), QString::fromUtf8("↑2 ↓0"));
    area.commandLogButton()->click();
    EXPECT_EQ(logs, 1);
    StatusArea withoutLog({});
    withoutLog.setState({QStringLiteral("Loaded"), snapshot(false, false, true)});
    EXPECT_TRUE(withoutLog.commandLogButton()->isHidden()) << "no button that does nothing";

    StatusAreaState degraded{QStringLiteral("Loaded"), snapshot(true, true, true)};
    degraded.fsmonitorRestartSupported = true;
    degraded.isMutating = true;
    area.setState(degraded);
    EXPECT_FALSE(area.fsmonitorWarning()->isEnabled()) << "disabled while a mutation runs";
    degraded.isMutating = false;
    area.setState(degraded);
    area.fsmonitorWarning()->click();
    EXPECT_EQ(restarts, 1);
    degraded.fsmonitorRestartSupported = false;
    area.setState(degraded);
    area.fsmonitorWarning()->click();
    EXPECT_EQ(restarts, 1) << "nothing offers a restart where the daemon cannot run";
}

TEST(RepositoryWelcomeView, ChoosesItsPresentationAndActions) {
    using Presentation = RepositoryWelcomeView::Presentation;
    bindings::GitRuntimeInfo old;
    old.version = "2.20.1";
    old.minimumVersion = "2.36.0";
    old.isCompatible = false;
    bindings::GitRuntimeInfo ready = old;
    ready.version = "2.39.2";
    ready.isCompatible = true;
    struct Case {
        const char* name;
        RepositoryWelcomeView::Input input;
        Presentation presentation;
    };
    const std::vector<Case> cases = {
        {"opening while git is unavailable",
         {client::GitRuntimeState::unavailable(QStringLiteral("not found")), QStringLiteral("git"),
          true, QStringLiteral("/home/user/src/very/long/path/to/project")},
         Presentation::opening},
        {"opening without a path",
         {client::GitRuntimeState::fromInfo(ready), {}, true, {}},
         Presentation::opening},
        {"incompatible", {client::GitRuntimeState::fromInfo(old)}, Presentation::incompatible},
        {"unavailable",
         {client::GitRuntimeState::unavailable(QStringLiteral("No such file or directory")),
          QStringLiteral("/opt/git/bin/git")},
         Presentation::unavailable},
        {"checking", {client::GitRuntimeState::checking()}, Presentation::checking},
        {"ready", {client::GitRuntimeState::fromInfo(ready)}, Presentation::start},
    };
    std::vector<std::string> calls;
    RepositoryWelcomeView view({[&] { calls.push_back("open"); }, [&] { calls.push_back("clone"); },
                                [&] { calls.push_back("initialize"); },
                                [&] { calls.push_back("retry"); },
                                [&] { calls.push_back("guide"); }});
    view.resize(1000, 700);
    view.show();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        view.setInput(row.input);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.presentation(), row.presentation);
        std::string name = std::string("shell_welcome_") + row.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        expectScreenshot(view, name);
    }

    view.setInput(cases[0].input);
    EXPECT_EQ(view.openingName()->text(), QStringLiteral("project"));
    EXPECT_TRUE(view.openingPath()->isVisibleTo(&view));
    view.setInput(cases[1].input);
    EXPECT_FALSE(view.openingPath()->isVisibleTo(&view)) << "only the progress without a path";

    view.setInput(cases[2].input);
    EXPECT_EQ(view.failureDescription()->text(),
              QStringLiteral("Git 2.20.1 is installed. Corvane requires Git 2.36.0 or later."));
    EXPECT_FALSE(view.installationGuideButton()->isVisibleTo(&view)) << "no guide when too old";
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<std::string>{"retry"}) << "Retry is the default action";

    view.setInput(cases[3].input);
    EXPECT_EQ(view.failureDetail()->text(),
              QStringLiteral("Could not run Git at /opt/git/bin/git. No such file or directory"));
    view.installationGuideButton()->click();
    EXPECT_EQ(calls.back(), "guide");
    QCoreApplication::processEvents();
    for (const QLabel* text : {view.failureDescription(), view.failureDetail()}) {
        EXPECT_GE(text->height(), text->heightForWidth(text->width()))
            << "every wrapped line shows: " << text->text().toStdString();
    }

    view.setInput(cases[5].input);
    view.openButton()->click();
    EXPECT_EQ(calls.back(), "open");
}

// A tab that opens a repository shows only that it opens: the invitation and the library under
// it are made with the first other presentation, once, and shown with the invitation.
TEST(RepositoryWelcomeView, MakesTheLibraryOnlyWhenMoreThanAnOpeningShows) {
    bindings::GitRuntimeInfo ready;
    ready.version = "2.39.2";
    ready.minimumVersion = "2.36.0";
    ready.isCompatible = true;
    int made = 0;
    QPointer<QWidget> library;
    RepositoryWelcomeView view({}, [&]() -> QWidget* {
        ++made;
        library = new QLabel(QStringLiteral("library"));
        return library;
    });
    view.resize(1000, 700);
    view.show();
    const RepositoryWelcomeView::Input opening{client::GitRuntimeState::fromInfo(ready),
                                               QStringLiteral("git"), true,
                                               QStringLiteral("/home/user/src/project")};
    view.setInput(opening);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.presentation(), RepositoryWelcomeView::Presentation::opening);
    EXPECT_EQ(made, 0) << "nothing of the invitation while a repository opens";
    EXPECT_EQ(view.openButton(), nullptr);

    view.setInput({client::GitRuntimeState::checking()});
    EXPECT_EQ(made, 1) << "made with the first other presentation, before git is known";
    view.setInput({client::GitRuntimeState::fromInfo(ready)});
    QCoreApplication::processEvents();
    EXPECT_EQ(view.presentation(), RepositoryWelcomeView::Presentation::start);
    ASSERT_FALSE(library.isNull());
    EXPECT_TRUE(view.isAncestorOf(library));
    EXPECT_TRUE(library->isVisible());
    ASSERT_NE(view.openButton(), nullptr);
    EXPECT_TRUE(view.openButton()->isVisible());

    view.setInput(opening);
    QCoreApplication::processEvents();
    EXPECT_FALSE(library->isVisible());
    view.setInput({client::GitRuntimeState::fromInfo(ready)});
    QCoreApplication::processEvents();
    EXPECT_EQ(made, 1) << "made once";
    EXPECT_TRUE(library->isVisible());
}

TEST(RepositoryWelcomeView, StacksTheFailureButtonsInANarrowPane) {
    RepositoryWelcomeView view({});
    view.setInput(
        {client::GitRuntimeState::unavailable(QStringLiteral("gone")), QStringLiteral("git")});
    view.resize(900, 500);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.retryButton()->y(), view.installationGuideButton()->y()) << "side by side";
    view.resize(160, 500);
    QCoreApplication::processEvents();
    EXPECT_LT(view.retryButton()->y(), view.installationGuideButton()->y()) << "stacked";
}

TEST(RepositoryWindowShell, HelpOpensOverTheWindowAndTheStatusAreaFollowsTheStore) {
    TempRepo repo;
    repo.commit_file("README", "hello\n", "Initial commit");
    repo.write("README", "changed\n");
    // The window deletes itself when closed.
    QPointer<windows::RepositoryWindow> owned =
        new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
    windows::RepositoryWindow& window = *owned;
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.isRefreshInFlight() &&
               !store.diagnosticsActivity();
    }));
    StatusArea& status = *window.content().statusArea();
    EXPECT_EQ(status.branchLabel()->text(), QStringLiteral("main"));
    EXPECT_EQ(statusColor({QString(), *store.snapshot()}), StatusColor::orange);
    EXPECT_FALSE(status.showsSpinner());
    expectScreenshot(window, "shell_window_status_changes");

    QPointer<HelpWindow> help;
    window.helpAction()->trigger();
    help = HelpWindow::current();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->frameGeometry().topLeft(),
              views::originOver(window.frameGeometry(), help->frameGeometry().size(),
                                window.screen()->availableGeometry()));
    window.close();
    EXPECT_TRUE(test::waitFor([&] { return help.isNull() && owned.isNull(); }))
        << "help closes with its window";
}

// Where no git runs, the welcome of a window offers the guide to installing git, and its button
// hands the guide's address to the desktop.
TEST(RepositoryWindowShell, TheInstallationGuideButtonOpensTheGuide) {
    test::TempDir folder("corvane-no-git");
    client::GitClient::Options options;
    options.gitExecutable = (folder.path() / "git").string();
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow(options, std::nullopt);
    window->show();
    RepositoryWelcomeView* welcome = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        welcome = window->content().findChild<RepositoryWelcomeView*>();
        return welcome != nullptr &&
               welcome->presentation() == RepositoryWelcomeView::Presentation::unavailable;
    }));
    ASSERT_TRUE(welcome->installationGuideButton()->isVisible());
    ASSERT_TRUE(welcome->installationGuideButton()->isEnabled());
    // Stands in for the desktop: a URL handed to it is noted as its source.
    QTextBrowser opened;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "setSource");
    welcome->installationGuideButton()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(opened.source().toString(), client::gitInstallationGuideURL().toString());
    window->closeNow();
}

}  // namespace
}  // namespace corvane::shell

namespace corvane::shell {
namespace {

TEST(RepositoryWindowShell, TheBarsCommandLogOpensOverItsWindowAndClosesWithIt) {
    TempRepo repo;
    repo.commit_file("README", "hello\n", "Initial commit");
    QPointer<windows::RepositoryWindow> owned =
        new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
    windows::RepositoryWindow& window = *owned;
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.diagnosticsActivity();
    }));
    windows::RepositoryTabSession* tab = window.workspace().activeSession();
    ASSERT_NE(tab, nullptr);
    QToolButton* log = window.content().toolbar()->button(RepositoryToolbar::Control::log);
    ASSERT_TRUE(log->isEnabled());
    QTest::mouseClick(log, Qt::LeftButton);
    QPointer<CommandLogWindow> logWindow = tab->commandLog().window();
    ASSERT_TRUE(logWindow);
    EXPECT_TRUE(logWindow->isVisible());
    EXPECT_TRUE(store.isCommandLogPresented());
    EXPECT_EQ(logWindow->frameGeometry().topLeft(),
              views::originOver(window.frameGeometry(), logWindow->frameGeometry().size(),
                                window.screen()->availableGeometry()));
    ASSERT_TRUE(test::waitFor([&] { return logWindow->view()->list()->loadedRowCount() > 0; }))
        << "the tab's own git commands";

    // The status area's button shows the same window again, not a second one.
    window.content().statusArea()->commandLogButton()->click();
    EXPECT_EQ(tab->commandLog().window(), logWindow.data());

    window.close();
    EXPECT_TRUE(test::waitFor([&] { return logWindow.isNull() && owned.isNull(); }))
        << "the command log closes with its window";
}

}  // namespace
}  // namespace corvane::shell
