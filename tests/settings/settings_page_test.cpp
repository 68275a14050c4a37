/*
 * Opens the Settings window from a repository window on a temporary git repository and checks what
 * the page shows and how high it is. Sandbox and screenshot mode are environment variables of the
 * process, so a test sets them before it builds its SettingsFixture. The SSH tests press the
 * page's own buttons and then compare the widgets, the store and the saved defaults, which have to
 * agree. The height rules are checked on plain numbers first, then on a real page in child
 * processes, which get their mode in a variable and answer with exit code and test output.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "settings/background_synced_settings.h"
#include "shell/repository_menus.h"
#include "store/external_tool_settings.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/settings/external_tools_settings_view.h"
#include "windows/repository_window.h"
#include "windows/settings_window.h"

// The settings page as the Settings window shows it: its SSH folder section, present only in a
// sandboxed program, and its height, which its form and the screen decide. A screen of another
// height needs a process of its own: this program runs the "SettingsPageOnScreen" test again on
// an offscreen screen of that height.
namespace corvane::views {
namespace {

using text::LocalizedText;

// Carries the mode to the child process. In an ordinary run it is unset, and Child skips itself on
// the empty value.
constexpr char screenChildVariable[] = "CORVANE_SETTINGS_SCREEN_CHILD";
constexpr char sandboxVariable[] = "APP_SANDBOX_CONTAINER_ID";
constexpr char screenshotText[] =
    "Authorize ~/.ssh once for SSH remotes. Private keys stay on disk.";

// All four conditions have to hold at the same poll: a snapshot that is there while a refresh or a
// mutation still runs does not count as settled.
bool storeSettled(const store::RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight();
}

// A repository window and the Settings window it opens from its menu, as a user opens it.
struct SettingsFixture {
    // Declared before the window, so it is destroyed after it: the folder on disk outlives the
    // window that has it open.
    test::TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> main;
    // Not owned. It is whatever SettingsWindow::shown() returned after the menu action, and page()
    // dereferences it.
    windows::SettingsWindow* window = nullptr;

    // The commit comes first so that the window opens a repository with a history, and the menu
    // action waits until the store has settled. The checks are EXPECT and not ASSERT because a
    // fatal check returns from its function, which a constructor does not allow.
    SettingsFixture() {
        repo.commit_file("README", "hello\n", "Initial commit");
        main = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        main->show();
        EXPECT_TRUE(test::waitFor([&] { return storeSettled(main->store()); }));
        main->menus().action(shell::RepositoryMenus::Command::settings)->trigger();
        window = windows::SettingsWindow::shown();
        EXPECT_NE(window, nullptr);
    }
    ~SettingsFixture() {
        // Asks again for the shown window instead of using the stored pointer, since a test may
        // have closed it by now. The Settings window goes before the repository window that opened
        // it.
        if (windows::SettingsWindow* shown = windows::SettingsWindow::shown()) {
            shown->close();
        }
        main->closeNow();
    }
    ExternalToolsSettingsView& page() { return *window->page(); }
    store::RepositoryStore& store() { return main->store(); }
};

// Makes the process look sandboxed for the life of the object. Declare it ahead of the
// SettingsFixture: the variable is then set when the windows are built and, as locals go in
// reverse order, still set when they close.
class SandboxedProcess {
  public:
    SandboxedProcess() { qputenv(sandboxVariable, "corvane-test"); }
    ~SandboxedProcess() { qunsetenv(sandboxVariable); }
};

// Asks whether the widget would be visible if the page were, so neither a hidden window nor a
// place outside the scrolled view matters. What counts is whether the page itself, or a section
// around the widget, has hidden it.
bool shows(QWidget* widget, const ExternalToolsSettingsView& page) {
    return widget->isVisibleTo(&page);
}

void expectSettingsPicture(QWidget& widget, const std::string& name) {
    const auto path = test::saveScreenshot(widget, name);
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string())))) << name;
}

// Answers the folder question the store asks with `folder`, chosen and accepted with the
// dialog's own button.
void answerFolderQuestionLater(const std::filesystem::path& folder) {
    // Must be started before the click that raises the question. A timer fires from whichever
    // event loop is running, a modal dialog's own included, so it can answer while the click has
    // not yet returned. The application owns it in case no dialog comes.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped before the dialog is touched, so that a further tick cannot answer a second
        // time. It is deleted later, not at once, because this code runs inside the timer's own
        // signal and still uses the captured folder.
        poll->stop();
        poll->deleteLater();
        dialog->selectFile(QString::fromStdString(folder.string()));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // button() returns null for a standard button the box does not have. A file dialog has
        // Open or Save depending on its accept mode, so either is taken.
        QPushButton* accept = buttons->button(QDialogButtonBox::Open) != nullptr
                                  ? buttons->button(QDialogButtonBox::Open)
                                  : buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(accept, nullptr);
        // The label shows that this is the SSH question and not some other file dialog. It is the
        // bare text, while the page's button carries the forAction() form of it.
        EXPECT_EQ(accept->text(), LocalizedText::sshAuthorizeDirectory());
        QTest::mouseClick(accept, Qt::LeftButton);
    });
    poll->start();
}

TEST(SettingsPageHeight, TheScreenBoundsThePageAndTheFormOnlyMakesItTaller) {
    struct Bound {
        std::optional<int> available;
        int maximum;
    };
    // The rows fit a screen height less 160, held between 360 and 560: 700 gives 540 and 600 gives
    // 440, 400 would give 240 and is raised to 360, 1000 would give 840 and is cut to 560. Without
    // a screen the upper limit stands.
    for (const Bound& row :
         std::vector<Bound>{{700, 540}, {400, 360}, {1000, 560}, {600, 440}, {std::nullopt, 560}}) {
        EXPECT_EQ(SettingsPageHeight::maximumFor(row.available), row.maximum)
            << row.available.value_or(-1);
    }
    struct Reports {
        const char* name;
        std::vector<double> heights;
        std::optional<int> height;
        bool scrolls;
    };
    // The largest report counts, and reports up to 1 count as no measurement. So {600, 500} is
    // still 600 and is cut to the bound of 540, {1, 300} is 300, and {0.5, 1} leaves no height at
    // all while the page stays scrollable.
    for (const Reports& row :
         std::vector<Reports>{{"a form that fits", {450}, 450, false},
                              {"a form taller than the bound", {800}, 540, true},
                              {"measurements of nothing", {0.5, 1}, std::nullopt, true},
                              {"a smaller report after a larger one", {600, 500}, 540, true},
                              {"a small form after nothing", {1, 300}, 300, false}}) {
        SCOPED_TRACE(row.name);
        SettingsPageHeight height;
        for (const double reported : row.heights) {
            height.report(reported);
        }
        EXPECT_EQ(height.height(540), row.height);
        EXPECT_EQ(height.scrolls(540), row.scrolls);
    }
    // The bound is applied when the height is asked for, not when it is reported: the same reports
    // that gave 540 above give the full 600 under a bound of 700.
    SettingsPageHeight grown;
    grown.report(600);
    grown.report(500);
    EXPECT_EQ(grown.ideal(), 600);
    EXPECT_EQ(grown.height(700), 600);
    EXPECT_FALSE(grown.scrolls(700));
}

// Outside a sandbox git reads ~/.ssh itself: there is no SSH section, also in screenshot mode.
TEST(SettingsPageSSH, IsAbsentOutsideASandbox) {
    for (const bool screenshot : {false, true}) {
        SCOPED_TRACE(screenshot ? "screenshot mode" : "normal");
        if (screenshot) {
            qputenv("CORVANE_SCREENSHOT_MODE", "1");
        }
        {
            // The inner scope closes both windows before the variable is unset, so the whole life
            // of the page falls in one mode.
            SettingsFixture open;
            EXPECT_FALSE(shows(open.page().sshSection(), open.page()));
            // Looks through the sections by title as well, so the folder access section would also
            // be noticed if it were shown as a group box other than sshSection().
            for (QGroupBox* section : open.page().sections()) {
                EXPECT_FALSE(section->isVisibleTo(&open.page()) &&
                             section->title() == LocalizedText::sshDirectoryAccess());
            }
        }
        qunsetenv("CORVANE_SCREENSHOT_MODE");
    }
}

// Sandboxed, the section explains itself and offers to authorize the folder; once a folder is
// stored it shows the folder and whether access holds, and offers to revoke it.
TEST(SettingsPageSSH, AuthorizesShowsTheFoldersStateAndRevokesWhenSandboxed) {
    const SandboxedProcess sandbox;
    test::TempDir folder("corvane-ssh-folder");
    // A .ssh folder inside the temporary one stands for the user's own, which the test does not
    // touch.
    const std::filesystem::path ssh = folder.path() / ".ssh";
    std::filesystem::create_directory(ssh);
    SettingsFixture open;
    ExternalToolsSettingsView& page = open.page();
    // The settings object the store itself writes to; through it the test sees what is kept for a
    // later start, apart from what the widgets show.
    settings::BackgroundSyncedSettings& defaults = open.store().preferencesDefaults();
    ASSERT_TRUE(shows(page.sshSection(), page));
    EXPECT_EQ(page.sshSection()->title(), LocalizedText::sshDirectoryAccess());
    EXPECT_FALSE(shows(page.updatesSection(), page)) << "a sandboxed program is not updated";
    EXPECT_EQ(page.sshNote()->text(), LocalizedText::sshDirectoryHelp());
    EXPECT_TRUE(shows(page.authorizeSSHButton(), page));
    EXPECT_EQ(page.authorizeSSHButton()->text(),
              LocalizedText::forAction(LocalizedText::sshAuthorizeDirectory()));
    EXPECT_FALSE(shows(page.sshPathRow(), page)) << "no folder is stored";
    EXPECT_FALSE(shows(page.sshStatus(), page));
    EXPECT_FALSE(shows(page.revokeSSHButton(), page)) << "nothing to revoke";
    // The picture holds just the part of the page in view, so the section is scrolled there first.
    page.scrollArea()->ensureWidgetVisible(page.sshSection());
    expectSettingsPicture(*open.window, "settings_ssh_none");

    answerFolderQuestionLater(ssh);
    QTest::mouseClick(page.authorizeSSHButton(), Qt::LeftButton);
    // The store keeps the canonical path. Comparing with the same form lets the test pass where
    // the temporary folder is reached through a symbolic link.
    const QString canonical = QString::fromStdString(std::filesystem::canonical(ssh).string());
    // The revoke button appears once a folder is stored, so it marks the end of the authorization.
    // The checks after it make no sense without that, hence ASSERT.
    ASSERT_TRUE(test::waitFor([&] { return shows(page.revokeSSHButton(), page); }));
    EXPECT_EQ(open.store().sshDirectoryPath(), canonical);
    EXPECT_TRUE(shows(page.sshPathRow(), page));
    EXPECT_EQ(page.sshPath()->text(), canonical);
    EXPECT_TRUE(shows(page.sshStatus(), page));
    EXPECT_EQ(page.sshStatus()->text(), LocalizedText::sshDirectoryAuthorized());
    EXPECT_EQ(page.revokeSSHButton()->text(),
              LocalizedText::forAction(LocalizedText::sshRevokeDirectory()));
    EXPECT_EQ(defaults.value(QStringLiteral("Corvane.sshDirectoryPath")).toString(), canonical);
    page.scrollArea()->ensureWidgetVisible(page.revokeSSHButton());
    expectSettingsPicture(*open.window, "settings_ssh_authorized");

    // The store finds at a later start that the stored folder can no longer be read.
    open.store().assignHasSSHDirectoryAccess(false);
    // Read at once, without waiting: the page has to follow the store within the assignment. Path
    // and access are separate states, so losing access changes the status and leaves the path and
    // the revoke button.
    EXPECT_EQ(page.sshStatus()->text(), LocalizedText::sshDirectoryAccessExpired());
    EXPECT_EQ(page.sshPath()->text(), canonical);
    EXPECT_TRUE(shows(page.revokeSSHButton(), page)) << "a stored folder can be revoked";
    expectSettingsPicture(*open.window, "settings_ssh_expired");

    QTest::mouseClick(page.revokeSSHButton(), Qt::LeftButton);
    EXPECT_FALSE(open.store().sshDirectoryPath().has_value());
    EXPECT_FALSE(open.store().hasSSHDirectoryAccess());
    // Both keys have to go. The next test stores the bookmark alone and gets the folder back from
    // it, so a bookmark left behind would undo the revocation at the next start.
    EXPECT_FALSE(defaults.contains(QStringLiteral("Corvane.sshDirectoryPath")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("Corvane.sshDirectoryBookmark")));
    EXPECT_FALSE(shows(page.sshPathRow(), page));
    EXPECT_FALSE(shows(page.revokeSSHButton(), page));
    EXPECT_TRUE(shows(page.authorizeSSHButton(), page));
}

// A folder stored at an earlier run is shown from the start; screenshot mode shows the fixed
// note in place of the help and no folder.
TEST(SettingsPageSSH, ShowsTheStoredFolderAndInScreenshotModeTheFixedNote) {
    const SandboxedProcess sandbox;
    test::TempDir folder("corvane-ssh-stored");
    const std::filesystem::path ssh = folder.path() / ".ssh";
    std::filesystem::create_directory(ssh);
    const QString canonical = QString::fromStdString(std::filesystem::canonical(ssh).string());
    // Written before any window exists, because the store picks it up while it starts. The
    // bookmark here is the canonical path as UTF-8 bytes, and the path key is not set by this
    // test.
    settings::BackgroundSyncedSettings::standard().setValue(
        QStringLiteral("Corvane.sshDirectoryBookmark"), canonical.toUtf8());
    {
        SettingsFixture open;
        ExternalToolsSettingsView& page = open.page();
        ASSERT_TRUE(test::waitFor([&] { return open.store().hasSSHDirectoryAccess(); }));
        EXPECT_EQ(page.sshPath()->text(), canonical);
        EXPECT_EQ(page.sshStatus()->text(), LocalizedText::sshDirectoryAuthorized());
        EXPECT_TRUE(shows(page.revokeSSHButton(), page));
    }

    // The test does not remove the stored bookmark in between, so the second window starts with a
    // folder to hide, not with an empty setting.
    qputenv("CORVANE_SCREENSHOT_MODE", "1");
    {
        SettingsFixture open;
        ExternalToolsSettingsView& page = open.page();
        QStringList shown;
        for (QGroupBox* section : page.sections()) {
            if (section->isVisibleTo(&page)) {
                shown << section->title();
            }
        }
        // Compares the whole list in order: a section added to, dropped from or moved within the
        // screenshot page fails here.
        EXPECT_EQ(shown,
                  (QStringList{LocalizedText::appearanceSection(), LocalizedText::languageSection(),
                               LocalizedText::gitRuntimeExecutable(),
                               LocalizedText::sshDirectoryAccess()}));
        EXPECT_EQ(page.sshNote()->text(), QLatin1String(screenshotText));
        EXPECT_FALSE(open.store().sshDirectoryPath().has_value())
            << "a screenshot shows no folder of the machine";
        EXPECT_FALSE(shows(page.revokeSSHButton(), page));
        expectSettingsPicture(*open.window, "settings_ssh_screenshot_mode");
    }
    qunsetenv("CORVANE_SCREENSHOT_MODE");
}

// The defaults describe a run that did not end: exitCode means something when finished is true.
struct ScreenRun {
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

// Runs the child test on an offscreen screen `height` pixels high.
ScreenRun runOnScreen(int height, const QString& mode) {
    test::TempDir folder("corvane-settings-screen");
    const std::filesystem::path configuration = folder.path() / "screen.json";
    QFile file(QString::fromStdString(configuration.string()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The height takes the place of %1. With a device pixel ratio of 1 the pixels of the screen
    // are also the units the page is measured in.
    file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280,
        "height": %1, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(height)
                   .toUtf8());
    // Closing writes out the buffered text, which the child reads as it starts.
    file.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(screenChildVariable), mode);
    environment.insert(
        QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("offscreen:configfile=") + QString::fromStdString(configuration.string()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter names Child alone. Without it the child would run the test that starts children,
    // and so on without end.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SettingsPageOnScreen.Child")});
    ScreenRun run;
    // Waits up to four minutes and gives false on a timeout or a failed start. A child still
    // running is killed when the QProcess goes at the end of this function.
    run.finished = child.waitForFinished(240'000);
    run.exitCode = child.exitCode();
    run.output = child.readAll().toStdString();
    return run;
}

// The whole page on a 600-pixel screen is 440 high and scrolls, on a 1000-pixel screen 560;
// the screenshot-mode page, whose form fits, is as high as its form and does not scroll. Each
// sandboxed and not.
TEST(SettingsPageOnScreen, TheScreensHeightBoundsThePage) {
    for (const int height : {600, 1000}) {
        for (const char* mode : {"normal", "sandboxed", "screenshot"}) {
            SCOPED_TRACE(std::to_string(height) + " " + mode);
            const ScreenRun run = runOnScreen(height, QLatin1String(mode));
            // Fatal, so that after one hung child the test does not wait for the remaining ones
            // too.
            ASSERT_TRUE(run.finished) << run.output;
            EXPECT_EQ(run.exitCode, 0) << run.output;
            // A child that skipped its test would also end well.
            EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        }
    }
}

TEST(SettingsPageOnScreen, Child) {
    const QString mode = qEnvironmentVariable(screenChildVariable);
    if (mode.isEmpty()) {
        GTEST_SKIP() << "runs only in the process TheScreensHeightBoundsThePage starts";
    }
    // Both modes must be in the environment before the fixture is built. They are not unset, since
    // the process ends with this test.
    if (mode == u"sandboxed") {
        qputenv(sandboxVariable, "corvane-test");
    }
    if (mode == u"screenshot") {
        qputenv("CORVANE_SCREENSHOT_MODE", "1");
    }
    // Measured on the real screen object, so the bound also proves that the configured height
    // arrived: 600 gives 440 and 1000 gives 560.
    const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    const int maximum = SettingsPageHeight::maximumFor(screenHeight);
    SettingsFixture open;
    ExternalToolsSettingsView& page = open.page();
    QScrollArea& scroll = *page.scrollArea();
    EXPECT_EQ(shows(page.sshSection(), page), mode == u"sandboxed");
    const double ideal = page.pageHeight().ideal();
    const int formHeight = scroll.widget()->sizeHint().height();
    // A height up to 1 counts as no measurement, so this makes sure the form has reported before
    // the numbers are used.
    ASSERT_GT(ideal, 1);
    EXPECT_EQ(scroll.width(), 600);
    if (mode == u"screenshot") {
        EXPECT_LE(ideal, maximum);
        // The form's height may be a fraction and a widget's is whole. Rounding up keeps the last
        // pixels of the form in view now that there is no scroll bar.
        EXPECT_EQ(scroll.height(), std::ceil(ideal));
        EXPECT_EQ(scroll.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "all of it fits";
    } else {
        EXPECT_GT(formHeight, maximum) << "the whole form is taller than any bound";
        EXPECT_EQ(scroll.height(), maximum);
        EXPECT_NE(scroll.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_GT(scroll.verticalScrollBar()->maximum(), 0) << "the rest is reached by scrolling";
        // At the bottom the last section's field must have a visible region, which is clipped to
        // the scrolled view. The position is put back afterwards so that the picture shows the
        // top.
        scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
        EXPECT_TRUE(page.mergeArguments()->visibleRegion().isEmpty() == false)
            << "the last section is reached";
        scroll.verticalScrollBar()->setValue(0);
    }
    EXPECT_EQ(open.window->height(), scroll.height()) << "the window is as high as the page";
    expectSettingsPicture(
        *open.window, "settings_" + mode.toStdString() + "_" + std::to_string(screenHeight) + "px");
    if (mode != u"normal") {
        return;
    }
    // The custom editor's fields make the form taller; once they go, the page keeps its height.
    auto* presets = page.editorPreset();
    const double before = page.pageHeight().ideal();
    presets->setFocus();
    const int custom = presets->findData(QStringLiteral("custom"));
    // Steps with the arrow keys as a user would, so the change goes through the box's own handling
    // and not through a direct call to set the index.
    while (presets->currentIndex() != custom) {
        QTest::keyClick(presets, Qt::Key_Down);
    }
    // The form reports its new height when it is laid out, some time after the key press, so the
    // growth has to be waited for.
    ASSERT_TRUE(test::waitFor([&] { return page.pageHeight().ideal() > before; }));
    const double grown = page.pageHeight().ideal();
    while (presets->currentIndex() != 0) {
        QTest::keyClick(presets, Qt::Key_Up);
    }
    // Delivers the pending layout requests now. Otherwise the height could look unchanged merely
    // because the smaller form had not been laid out yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_FALSE(shows(page.editorExecutable(), page));
    EXPECT_EQ(page.pageHeight().ideal(), grown);
    EXPECT_EQ(scroll.height(), maximum);
}

}  // namespace
}  // namespace corvane::views
