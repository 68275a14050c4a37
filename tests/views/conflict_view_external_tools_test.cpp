#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/status_texts.h"
#include "settings/background_synced_settings.h"
#include "shell/operation_progress_chip.h"
#include "store/external_tool_settings.h"
#include "support/lines.h"
#include "support/proc_scan.h"
#include "support/temp_repo.h"
#include "views/conflicts/conflict_view.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_sidebar_view.h"
#include "views/settings/external_tool_launch_view.h"
#include "views/status_views_testing.h"
#include "windows/settings_window.h"

namespace corvane::views {
namespace {

using test::TempRepo;
using text::LocalizedText;
using namespace views::testing;
namespace fs = std::filesystem;

// Every file named is left conflicted by one merge: both branches change it differently.
void makeConflicts(const TempRepo& repo, const std::vector<std::string>& paths) {
    std::string current = repo.git({"symbolic-ref", "--short", "HEAD"});
    current.pop_back();
    for (const std::string& path : paths) {
        repo.commit_file(path, "base\n", "base");
    }
    repo.git({"checkout", "--quiet", "-b", "theirs"});
    for (const std::string& path : paths) {
        repo.commit_file(path, "theirs\n", "theirs");
    }
    repo.checkout(current);
    for (const std::string& path : paths) {
        repo.commit_file(path, "ours\n", "ours");
    }
    ASSERT_FALSE(repo.merge("theirs"));
}

// The tool settings are the test program's own: each test puts back what it found.
class ToolSettings {
  public:
    explicit ToolSettings(settings::BackgroundSyncedSettings& settings) : m_settings(settings) {}
    ~ToolSettings() {
        for (const char* key :
             {store::externalEditorPresetKey, store::externalEditorExecutableKey,
              store::externalEditorArgumentsKey, store::externalMergeExecutableKey,
              store::externalMergeArgumentsKey}) {
            m_settings.remove(QLatin1String(key));
        }
    }
    void set(const char* key, const QString& value) { m_settings.setValue(key, value); }

  private:
    settings::BackgroundSyncedSettings& m_settings;
};

// A stand-in tool: records the words it was started with, one per line, then runs `body` with
// the repository as "$1" and the file as "$3" (arguments "{repository}", "--", "{file}").
fs::path writeTool(const test::TempDir& dir, const std::string& body) {
    const fs::path script = dir / "tool.sh";
    test::write_file(script,
                     "#!/bin/sh\nfor word in \"$0\" \"$@\"; do printf '%s\\n' \"$word\"; "
                     "done > '" +
                         (dir / "argv").string() + ".part'\nmv '" + (dir / "argv").string() +
                         ".part' '" + (dir / "argv").string() + "'\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

struct ConflictWindow {
    explicit ConflictWindow(const TempRepo& repo)
        : window({}, QString::fromStdString(repo.path().string())) {
        window.resize(1200, 800);
        window.show();
    }
    bool open() {
        if (!test::waitFor([&] { return settled(store()) && store().operationState(); })) {
            return false;
        }
        QTest::mouseClick(window.content().operationBanner()->viewConflictsButton(),
                          Qt::LeftButton);
        return test::waitFor([&] { return conflicts().isVisible(); });
    }
    store::RepositoryStore& store() { return window.store(); }
    ConflictView& conflicts() { return *window.content().conflictView(); }
    // The tab's lists are read and the sidebar shows them, as a picture should.
    bool listsShown() {
        const RepositorySidebarView& sidebar = *window.content().sidebar();
        return !store().isLoadingBranches() && !store().isRefreshInFlight() &&
               sidebar.isCurrent() && sidebar.appliedSnapshots() > 0;
    }
    int rowOf(const std::string& displayPath) {
        const std::vector<bindings::ConflictFile>& files = store().operationState()->conflicts;
        for (std::size_t row = 0; row < files.size(); ++row) {
            if (files[row].displayPath == displayPath) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }
    // Chooses an entry of the row's context menu, as a right click would.
    bool choose(const std::string& displayPath, const QString& title) {
        std::unique_ptr<QMenu> menu = conflicts().fileList()->menuForRow(rowOf(displayPath));
        for (QAction* action : menu ? menu->actions() : QList<QAction*>{}) {
            if (action->text() == title) {
                action->trigger();
                return true;
            }
        }
        return false;
    }
    windows::RepositoryWindow window;
};

std::vector<QString> actionTitles(const QMenu& menu, bool enabledOnly) {
    std::vector<QString> titles;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && (!enabledOnly || action->isEnabled())) {
            titles.push_back(action->text());
        }
    }
    return titles;
}

TEST(ConflictViewExternalTools, EveryRowOffersTheEditorAndTheMergeToolAfterTheBuiltInEditor) {
    TempRepo repo;
    makeConflicts(repo, {"a.txt", "b.txt"});
    ConflictWindow tab(repo);
    ASSERT_TRUE(tab.open());
    const std::vector<QString> expected{
        LocalizedText::conflictEditorEdit(),   LocalizedText::externalOpenEditor(),
        LocalizedText::externalOpenMerge(),    LocalizedText::conflictAcceptOurs(),
        LocalizedText::conflictAcceptTheirs(), LocalizedText::conflictAcceptBoth(),
        LocalizedText::conflictMarkResolved()};
    EXPECT_EQ(expected[1], QStringLiteral("Open in External Editor"));
    EXPECT_EQ(expected[2], QStringLiteral("Open External Merge Tool"));
    for (int row = 0; row < 2; ++row) {
        std::unique_ptr<QMenu> context = tab.conflicts().fileList()->menuForRow(row);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(actionTitles(*context, true), expected);
        std::unique_ptr<QMenu> pullDown = tab.conflicts().fileList()->actionsMenuForRow(row);
        ASSERT_NE(pullDown, nullptr);
        const std::vector<QString> titles = actionTitles(*pullDown, false);
        ASSERT_GE(titles.size(), expected.size());
        EXPECT_EQ(
            std::vector<QString>(titles.end() - static_cast<long>(expected.size()), titles.end()),
            expected);
    }
}

// The request names the row's own file, with the tool the settings name now; nothing runs
// before the launch is confirmed, and a file that the desktop would run is never handed to it.
TEST(ConflictViewExternalTools, TheRowsToolRequestNamesItsFileAndTheConfiguredTool) {
    TempRepo repo;
    makeConflicts(repo, {"docs/notes.txt", "start.desktop"});
    test::TempDir dir("corvane-tool");
    const fs::path tool = writeTool(dir, "exit 0");
    ConflictWindow tab(repo);
    ToolSettings tools(tab.store().preferencesDefaults());
    tools.set(store::externalMergeExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalMergeArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    ASSERT_TRUE(tab.open());
    const std::string root = tab.store().repositoryInfo()->rootPath;

    struct Case {
        const char* file;
        const char* preset;              // of the editor; none for the merge tool
        std::vector<std::string> words;  // none: no request
    };
    const Case cases[] = {
        {"docs/notes.txt", nullptr, {tool.string(), root, "--", root + "/docs/notes.txt"}},
        {"start.desktop", nullptr, {tool.string(), root, "--", root + "/start.desktop"}},
        // The system editor is the desktop's plain-text editor, none being set up here: a
        // launcher is opened as text like any other file, never handed to its own handler.
        {"docs/notes.txt", "system", {"", root + "/docs/notes.txt"}},
        {"start.desktop", "system", {"", root + "/start.desktop"}},
        {"docs/notes.txt", "custom", {"", root + "/docs/notes.txt"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.file) + " " + (each.preset ? each.preset : "merge"));
        tab.store().assignExternalToolLaunchRequest(std::nullopt);
        if (each.preset) {
            tools.set(store::externalEditorPresetKey, QString::fromLatin1(each.preset));
        }
        ASSERT_TRUE(tab.choose(each.file, each.preset ? LocalizedText::externalOpenEditor()
                                                      : LocalizedText::externalOpenMerge()));
        const std::optional<client::ExternalToolLaunchRequest>& request =
            tab.store().externalToolLaunchRequest();
        if (each.words.empty()) {
            EXPECT_FALSE(request.has_value());
            continue;
        }
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->kind, each.preset ? QStringLiteral("editor") : QStringLiteral("merge"));
        EXPECT_EQ(std::string(request->path.begin(), request->path.end()), each.file);
        EXPECT_EQ(request->displayPath.toStdString(), each.file);
        EXPECT_EQ(request->repositoryPath.toStdString(), root);
        EXPECT_FALSE(request->line.has_value());
        EXPECT_EQ(store::RepositoryStore::externalToolCommandLine(*request), each.words);
    }
    EXPECT_FALSE(fs::exists(dir / "argv"));
    EXPECT_FALSE(tab.store().isMutating());
}

// The merge tool gets the file as one plain word, however it is named, resolves it and stages
// it as git's own mergetool does; the page then shows every conflict resolved.
TEST(ConflictViewExternalTools, AConfirmedMergeToolResolvesTheFileAndThePageFollows) {
    TempRepo repo;
    const std::string name = "it's a $(touch pwned); `touch pwned` file.txt";
    makeConflicts(repo, {name});
    test::TempDir dir("corvane-tool");
    const fs::path tool =
        writeTool(dir, "printf 'resolved by the tool\\n' > \"$3\" && git -C \"$1\" add -- \"$3\"");
    ConflictWindow tab(repo);
    ToolSettings tools(tab.store().preferencesDefaults());
    tools.set(store::externalMergeExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalMergeArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    const std::string root = store.repositoryInfo()->rootPath;

    ASSERT_TRUE(tab.choose(name, LocalizedText::externalOpenMerge()));
    ASSERT_TRUE(store.externalToolLaunchRequest().has_value());
    // The launch confirmation's Launch.
    store.confirmExternalToolLaunch();
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.operationState() &&
               store.operationState()->conflicts.empty();
    }));
    EXPECT_EQ(test::lines_of(test::read_file(dir / "argv")),
              (std::vector<std::string>{tool.string(), root, "--", root + "/" + name}));
    EXPECT_EQ(repo.read(name), "resolved by the tool\n");
    EXPECT_FALSE(fs::exists(repo.path() / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::statusLaunchedExternalTool(text::ExternalToolKind::merge));
    EXPECT_EQ(tab.conflicts().contentState(), 1);
    EXPECT_TRUE(tab.window.content().operationBanner()->continueButton()->isEnabled());
    test::saveScreenshot(tab.window, "conflicts_after_merge_tool");
}

// While the tool is open the list waits and no second tool is asked for, but the tab's reads go
// on; what the tool leaves behind is shown once it exits.
TEST(ConflictViewExternalTools, WhileTheToolIsOpenTheListWaitsAndReadsGoOn) {
    TempRepo repo;
    makeConflicts(repo, {"a.txt", "b.txt"});
    test::TempDir dir("corvane-tool");
    const fs::path release = dir / "release";
    const fs::path tool =
        writeTool(dir, "printf 'half done\\n' > \"$3\"\nuntil [ -e '" + release.string() +
                           "' ]; do sleep 0.02; done\nprintf 'a resolved\\n' > \"$3\"\n"
                           "git -C \"$1\" add -- \"$3\"");
    ConflictWindow tab(repo);
    ToolSettings tools(tab.store().preferencesDefaults());
    tools.set(store::externalMergeExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalMergeArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    tools.set(store::externalEditorPresetKey, QStringLiteral("custom"));
    tools.set(store::externalEditorExecutableKey, QString::fromStdString(tool.string()));
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();

    ASSERT_TRUE(tab.choose("a.txt", LocalizedText::externalOpenMerge()));
    store.confirmExternalToolLaunch();
    ASSERT_TRUE(test::waitFor([&] { return fs::exists(dir / "argv"); }));
    EXPECT_TRUE(store.isMutating());
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::statusLaunchingExternalTool(text::ExternalToolKind::merge));
    EXPECT_FALSE(tab.conflicts().fileList()->actionsButtonEnabled(0));
    std::unique_ptr<QMenu> waiting = tab.conflicts().fileList()->menuForRow(tab.rowOf("b.txt"));
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(actionTitles(*waiting, true).empty());
    // Asked for anyway, it does nothing while the first tool is open.
    ASSERT_TRUE(tab.choose("b.txt", LocalizedText::externalOpenEditor()));
    EXPECT_FALSE(store.externalToolLaunchRequest().has_value());
    tab.conflicts().requestExternalTool(store.operationState()->conflicts.at(1),
                                        text::ExternalToolKind::merge);
    EXPECT_FALSE(store.externalToolLaunchRequest().has_value());
    test::saveScreenshot(tab.window, "conflicts_while_merge_tool_runs");

    // The tool does not hold the tab's git work: a read answers while it is open.
    const client::RepositoryRefreshResult during = test::await(store.gitClient().refresh());
    ASSERT_TRUE(during.operationState.has_value());
    EXPECT_EQ(during.operationState->conflicts.size(), 2u);
    EXPECT_EQ(repo.read("a.txt"), "half done\n");
    EXPECT_TRUE(store.isMutating());

    test::write_file(release, "");
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.operationState() &&
               store.operationState()->conflicts.size() == 1;
    }));
    EXPECT_EQ(store.operationState()->conflicts.front().displayPath, "b.txt");
    EXPECT_EQ(repo.read("a.txt"), "a resolved\n");
    EXPECT_TRUE(tab.conflicts().fileList()->actionsButtonEnabled(0));
    EXPECT_EQ(tab.conflicts().contentState(), 2);
}

// A tool that fails leaves the conflict as it was and says so; the row can ask again.
TEST(ConflictViewExternalTools, AFailingToolIsReportedAndTheConflictStays) {
    TempRepo repo;
    makeConflicts(repo, {"a.txt"});
    test::TempDir dir("corvane-tool");
    const fs::path tool = writeTool(dir, "exit 3");
    ConflictWindow tab(repo);
    ToolSettings tools(tab.store().preferencesDefaults());
    tools.set(store::externalMergeExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalMergeArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    const std::string conflicted = repo.read("a.txt");

    ASSERT_TRUE(tab.choose("a.txt", LocalizedText::externalOpenMerge()));
    store.confirmExternalToolLaunch();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && fs::exists(dir / "argv"); }));
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusExternalToolFailed());
    EXPECT_TRUE(store.presentedError().has_value());
    ASSERT_TRUE(store.operationState().has_value());
    EXPECT_EQ(store.operationState()->conflicts.size(), 1u);
    EXPECT_EQ(repo.read("a.txt"), conflicted);
    EXPECT_TRUE(tab.conflicts().fileList()->actionsButtonEnabled(0));
    ASSERT_TRUE(tab.choose("a.txt", LocalizedText::externalOpenMerge()));
    EXPECT_TRUE(store.externalToolLaunchRequest().has_value());
}

// A tool request shows the launch confirmation over the tab: the tool's title and the very words
// the tool would get. Escape clears the request and starts nothing; a tool without a program
// cannot be launched.
TEST(ConflictViewExternalTools, ARequestShowsTheLaunchConfirmationAndEscapeStartsNothing) {
    TempRepo repo;
    makeConflicts(repo, {"notes.txt"});
    test::TempDir dir("corvane-tool");
    const fs::path tool = writeTool(dir, "exit 0");
    ConflictWindow tab(repo);
    ToolSettings tools(tab.store().preferencesDefaults());
    tools.set(store::externalMergeExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalMergeArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    tools.set(store::externalEditorPresetKey, QStringLiteral("custom"));
    tools.set(store::externalEditorExecutableKey, QString());
    ASSERT_TRUE(tab.open());
    struct Case {
        QString menuTitle;
        QString sheetTitle;
        bool launchable;
    };
    for (const Case& each :
         {Case{LocalizedText::externalOpenMerge(), LocalizedText::externalMergeTool(), true},
          Case{LocalizedText::externalOpenEditor(), LocalizedText::externalEditor(), false}}) {
        SCOPED_TRACE(each.menuTitle.toStdString());
        ASSERT_TRUE(tab.choose("notes.txt", each.menuTitle));
        ASSERT_TRUE(tab.store().externalToolLaunchRequest().has_value());
        const client::ExternalToolLaunchRequest request = *tab.store().externalToolLaunchRequest();
        TabSheetHost& host = *tab.window.content().sheets();
        ASSERT_TRUE(test::waitFor([&] { return host.showsSheet(); }));
        auto* sheet = qobject_cast<ExternalToolLaunchView*>(host.sheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->titleLabel()->text(), each.sheetTitle);
        EXPECT_EQ(sheet->pathLabel()->fullText(), QStringLiteral("notes.txt"));
        EXPECT_EQ(sheet->commandView()->toPlainText(),
                  store::RepositoryStore::externalToolCommandLineText(request));
        EXPECT_EQ(sheet->launchButton()->isEnabled(), each.launchable);
        // The sheet holds the keyboard: Tab goes round inside it.
        ASSERT_TRUE(
            test::waitFor([&] { return sheet->isAncestorOf(QApplication::focusWidget()); }));
        for (int step = 0; step < 6; ++step) {
            QTest::keyClick(QApplication::focusWidget(),
                            step % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
            ASSERT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << "step " << step;
        }
        if (!each.launchable) {
            // Custom editor without a program: the sheet says so instead of an empty command,
            // and Return leads to the settings where one is chosen.
            EXPECT_FALSE(sheet->commandView()->isVisible());
            EXPECT_FALSE(sheet->launchButton()->isVisible());
            EXPECT_EQ(sheet->noticeLabel()->text(), LocalizedText::externalToolNoEditor());
            EXPECT_TRUE(sheet->noticeLabel()->isVisible());
            ASSERT_NE(sheet->settingsButton(), nullptr);
            EXPECT_TRUE(sheet->settingsButton()->isVisible());
            test::saveScreenshot(tab.window, "external_tool_no_editor");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_FALSE(tab.store().externalToolLaunchRequest().has_value());
            EXPECT_TRUE(test::waitFor([&] { return !host.showsSheet(); }));
            windows::SettingsWindow* settings = windows::SettingsWindow::shown();
            ASSERT_NE(settings, nullptr);
            EXPECT_TRUE(settings->isVisible()) << "the external tools settings are shown";
            settings->close();
            continue;
        } else {
            ASSERT_TRUE(test::waitFor([&] { return tab.listsShown(); }));
            test::saveScreenshot(tab.window, "external_tool_launch_confirmation");
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(tab.store().externalToolLaunchRequest().has_value());
        EXPECT_TRUE(test::waitFor([&] { return !host.showsSheet(); }));
    }
    EXPECT_FALSE(tab.store().isMutating());
    EXPECT_FALSE(fs::exists(dir / "argv")) << "no tool was started";
    EXPECT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "notes.txt\n");
}

// A stand-in tool that records the words it got, each ended by a NUL, so that a line break
// inside a word is recorded as it is.
fs::path writeRecordingTool(const test::TempDir& dir) {
    const fs::path script = dir / "record.sh";
    const std::string argv = (dir / "argv").string();
    test::write_file(script, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + argv + ".part'\nmv '" +
                                 argv + ".part' '" + argv + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::vector<std::string> recordedWords(const fs::path& file) {
    const std::string bytes = test::read_file(file);
    std::vector<std::string> words;
    std::string word;
    for (const char byte : bytes) {
        if (byte == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(byte);
        }
    }
    return words;
}

// A file name with a line break and a right-to-left override: the sheet spells both out, so
// the line reads as it is, and Return starts the tool with exactly the confirmed absolute path.
// A request confirmed after the tab's repository changed is refused once, saying so. The row's
// editor entry asks and launches alike.
TEST(ConflictViewExternalTools, TheConfirmedToolGetsExactlyTheShownWords) {
    TempRepo repo;
    const std::string name = "evil\xe2\x80\xaetxt.sh\nnext line.txt";
    makeConflicts(repo, {name});
    test::TempDir dir("corvane-tool");
    const fs::path tool = writeRecordingTool(dir);
    ConflictWindow tab(repo);
    ToolSettings tools(tab.store().preferencesDefaults());
    tools.set(store::externalMergeExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalMergeArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    const std::string root = store.repositoryInfo()->rootPath;
    const int row = [&] {
        const std::vector<bindings::ConflictFile>& files = store.operationState()->conflicts;
        for (std::size_t index = 0; index < files.size(); ++index) {
            if (std::string(files[index].path.begin(), files[index].path.end()) == name) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }();
    ASSERT_GE(row, 0);
    tab.conflicts().requestExternalTool(store.operationState()->conflicts.at(row),
                                        text::ExternalToolKind::merge);
    TabSheetHost& host = *tab.window.content().sheets();
    ASSERT_TRUE(test::waitFor([&] { return host.showsSheet(); }));
    auto* sheet = qobject_cast<ExternalToolLaunchView*>(host.sheet());
    ASSERT_NE(sheet, nullptr);
    const QString shown = sheet->commandView()->toPlainText();
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_FALSE(shown.contains(QChar(0x202E)));
    EXPECT_TRUE(shown.contains(QStringLiteral("\\u202E")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\\n")));
    EXPECT_FALSE(sheet->pathLabel()->fullText().contains(QChar(0x202E)));
    EXPECT_FALSE(sheet->pathLabel()->fullText().contains(u'\n'));

    // The repository changes under the sheet and is read again: the first Launch only says so.
    repo.write("outside.txt", "x\n");
    store.requestRefresh(true, store::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(sheet->noticeLabel()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->noticeLabel()->text(), LocalizedText::confirmationRepositoryChanged());
    EXPECT_TRUE(store.externalToolLaunchRequest().has_value());
    EXPECT_FALSE(store.isMutating());
    EXPECT_FALSE(fs::exists(dir / "argv"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(store.externalToolLaunchRequest().has_value());
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && fs::exists(dir / "argv"); }));
    EXPECT_EQ(recordedWords(dir / "argv"),
              (std::vector<std::string>{tool.string(), root, "--", root + "/" + name}));

    // The row's editor entry, with an editor of the user's own: the same confirmation, and the
    // editor gets the same absolute path.
    fs::remove(dir / "argv");
    tools.set(store::externalEditorPresetKey, QStringLiteral("custom"));
    tools.set(store::externalEditorExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalEditorArgumentsKey, QStringLiteral("--\n{file}"));
    tab.conflicts().requestExternalTool(store.operationState()->conflicts.at(row),
                                        text::ExternalToolKind::editor);
    ASSERT_TRUE(test::waitFor(
        [&] { return qobject_cast<ExternalToolLaunchView*>(host.sheet()) && host.showsSheet(); }));
    sheet = qobject_cast<ExternalToolLaunchView*>(host.sheet());
    EXPECT_EQ(sheet->titleLabel()->text(), LocalizedText::externalEditor());
    EXPECT_TRUE(sheet->commandView()->toPlainText().contains(QStringLiteral("\\u202E")));
    EXPECT_FALSE(fs::exists(dir / "argv")) << "nothing starts before Launch";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && fs::exists(dir / "argv"); }));
    EXPECT_EQ(recordedWords(dir / "argv"),
              (std::vector<std::string>{tool.string(), "--", root + "/" + name}));
}

// A request made for the repository the tab had open is never launched in another one.
TEST(ConflictViewExternalTools, ARequestForAnotherRepositoryIsNotLaunched) {
    TempRepo repo;
    makeConflicts(repo, {"a.txt"});
    test::TempDir dir("corvane-tool");
    const fs::path tool = writeRecordingTool(dir);
    ConflictWindow tab(repo);
    ToolSettings tools(tab.store().preferencesDefaults());
    tools.set(store::externalMergeExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalMergeArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    ASSERT_TRUE(tab.choose("a.txt", LocalizedText::externalOpenMerge()));
    client::ExternalToolLaunchRequest request = *store.externalToolLaunchRequest();
    request.repositoryPath = QStringLiteral("/elsewhere");
    store.assignExternalToolLaunchRequest(request);
    store.confirmExternalToolLaunch();
    EXPECT_FALSE(store.externalToolLaunchRequest().has_value());
    EXPECT_FALSE(store.isMutating());
    EXPECT_FALSE(fs::exists(dir / "argv"));
}

// A merge tool that never returns, and ignores the polite request to end, is stopped from the
// tab's progress chip: its whole process group ends, the tab is free again and the conflict is
// as it was.
TEST(ConflictViewExternalTools, AToolThatNeverReturnsIsStoppedFromTheWindow) {
    TempRepo repo;
    makeConflicts(repo, {"a.txt"});
    test::TempDir dir("corvane-tool");
    // The tool and a child of its own linger until their folder goes (or five minutes pass),
    // so they end by themselves even if this test does not.
    const std::string linger = "i=0; while [ $i -lt 300 ] && [ -d '" + dir.path().string() +
                               "' ]; do sleep 1; i=$((i+1)); done";
    const fs::path tool =
        writeTool(dir, "trap '' TERM\nprintf '%s\\n' $$ > '" + (dir / "group").string() + "'\n(" +
                           linger + ") &\n" + linger);
    const test::KillMarkedOnExit cleanup(tool.string());
    ConflictWindow tab(repo);
    ToolSettings tools(tab.store().preferencesDefaults());
    tools.set(store::externalMergeExecutableKey, QString::fromStdString(tool.string()));
    tools.set(store::externalMergeArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    const std::string conflicted = repo.read("a.txt");
    const std::string index = repo.git({"ls-files", "--stage"});

    ASSERT_TRUE(tab.choose("a.txt", LocalizedText::externalOpenMerge()));
    store.confirmExternalToolLaunch();
    ASSERT_TRUE(test::waitFor([&] {
        return fs::exists(dir / "group") && test::read_file(dir / "group").ends_with('\n');
    }));
    const pid_t group = std::stoi(test::read_file(dir / "group"));
    ASSERT_TRUE(test::waitFor([&] { return test::processes_in_group(group).size() >= 2; }));
    shell::OperationProgressChip& chip = *tab.window.content().progressChip();
    ASSERT_TRUE(test::waitFor([&] { return chip.isVisible() && chip.stopButton()->isVisible(); }));
    EXPECT_EQ(chip.messageLabel()->text(),
              LocalizedText::statusLaunchingExternalTool(text::ExternalToolKind::merge));
    EXPECT_EQ(chip.stopButton()->text(), LocalizedText::actionCancelOperation());
    EXPECT_TRUE(tab.window.content().workspace()->rect().contains(chip.geometry()));
    EXPECT_GE(chip.stopButton()->width(), chip.stopButton()->sizeHint().width());
    EXPECT_TRUE(store.isMutating());
    // The tab's reads go on while the tool is open: the picture shows the lists they load.
    ASSERT_TRUE(test::waitFor([&] { return tab.listsShown(); }));
    test::saveScreenshot(tab.window, "external_tool_running_with_stop");

    // The tab's reads queued while the tool ran follow the stop and show the merge again.
    const test::MutationEndStatus ended(store);
    QTest::mouseClick(chip.stopButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.isMutating(); }));
    EXPECT_TRUE(test::processes_in_group(group).empty());
    EXPECT_FALSE(store.isExternalToolRunning());
    EXPECT_EQ(ended.status, LocalizedText::syncCancelled());
    EXPECT_FALSE(store.presentedError().has_value());
    EXPECT_FALSE(chip.isVisible());
    // Nothing of the conflict is lost, and the row can ask for a tool again.
    EXPECT_EQ(repo.read("a.txt"), conflicted);
    EXPECT_EQ(repo.git({"ls-files", "--stage"}), index);
    ASSERT_TRUE(store.operationState().has_value());
    EXPECT_EQ(store.operationState()->conflicts.size(), 1u);
    EXPECT_TRUE(tab.conflicts().fileList()->actionsButtonEnabled(0));
    ASSERT_TRUE(tab.choose("a.txt", LocalizedText::externalOpenMerge()));
    EXPECT_TRUE(store.externalToolLaunchRequest().has_value());
}

TEST(ConflictViewExternalTools, WithoutARepositoryNothingIsAskedFor) {
    store::RepositoryStore store(client::GitClient::Options{});
    ConflictView view(store);
    const std::string path = "a.txt";
    const bindings::ConflictFile file{std::vector<std::uint8_t>(path.begin(), path.end()), path,
                                      bindings::ConflictKind::bothModified};
    for (const text::ExternalToolKind kind :
         {text::ExternalToolKind::editor, text::ExternalToolKind::merge}) {
        view.requestExternalTool(file, kind);
        EXPECT_FALSE(store.externalToolLaunchRequest().has_value());
    }
}

}  // namespace
}  // namespace corvane::views
