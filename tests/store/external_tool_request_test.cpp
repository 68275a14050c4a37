/*
 * Follows a launch from the selected change to the finished program: the store turns settings and
 * selection into a request, the confirmation shows it, and confirming runs it. The tests compare
 * the words shown with the words a recording script received. They also cover a launch left to
 * git's difftool, where user and repository configuration disagree, and the system editor with a
 * store that is busy. Settings and configuration files are written before the tab is opened, and
 * the store is idle again before the effects of a run are read.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_support/app_testing.h"
#include "core/scoped_variable.h"
#include "store/external_tool_settings.h"
#include "store/working_tree_testing.h"
#include "support/lines.h"
#include "text/localized_text.h"
#include "views/settings/external_tool_launch_view.h"

namespace corvane::store {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A stand-in tool that records the words it was started with, one per line, appends a line to
// the file named by its last word, and creates or removes a file beside it.
fs::path writeRecordingTool(const test::TempDir& dir) {
    const fs::path script = dir / "tool.sh";
    test::write_file(script,
                     "#!/bin/sh\nfor word in \"$0\" \"$@\"; do printf '%s\\n' \"$word\"; "
                     "done > '" +
                         (dir / "argv").string() +
                         "'\nfor last; do :; done\nprintf 'tool\\n' >> \"$last\"\n"
                         "made=\"${last%/*}/made by tool.txt\"\n"
                         "if [ -e \"$made\" ]; then rm \"$made\"; else : > \"$made\"; fi\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(ExternalToolRequest, TheToolGetsAbsolutePathsAsConfirmedAndTheTabRefreshesAfterItExits) {
    WorkingTreeFixture setup;
    // The apostrophe and the spaces in the name test quoting in the shown text, while the program
    // must still get the path as one plain word.
    setup.repo.commit_file("docs/it's a file.txt", "one\n", "base");
    setup.repo.commit_file("other.txt", "x\n", "other");
    setup.repo.write("docs/it's a file.txt", "two\n");
    test::TempDir dir("corvane-tool");
    const fs::path tool = writeRecordingTool(dir);
    settings::BackgroundSyncedSettings& settings = *setup.preferences;
    // The editor's own program and arguments are used under the custom preset. The diff tool has
    // no preset and is taken from its two keys directly.
    settings.setValue(store::externalEditorPresetKey, QStringLiteral("custom"));
    settings.setValue(store::externalEditorExecutableKey, QString::fromStdString(tool.string()));
    // Arguments are stored one per line, so a word may contain spaces without any quoting. Both
    // tools get {file} as the last line because the script edits the file its last word names.
    settings.setValue(store::externalEditorArgumentsKey, QStringLiteral("--line\n{line}\n{file}"));
    settings.setValue(store::externalDiffExecutableKey, QString::fromStdString(tool.string()));
    settings.setValue(store::externalDiffArgumentsKey, QStringLiteral("{repository}\n--\n{file}"));
    setup.open();
    RepositoryStore& store = *setup.store;
    const std::string root = store.repositoryInfo()->rootPath;
    const std::string absolute = root + "/docs/it's a file.txt";

    // A member function pointer lets one loop body drive both ways of opening a tool; words is the
    // full command expected, program first.
    struct Case {
        void (RepositoryStore::*open)();
        const char* kind;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {&RepositoryStore::openSelectedChangeInEditor,
         "editor",
         {tool.string(), "--line", "1", absolute}},
        {&RepositoryStore::openSelectedChangeInDiffTool,
         "diff",
         {tool.string(), root, "--", absolute}},
    };
    // Counts the runs so far. Both cases work on the same file, so the effects of the first are
    // still there when the second is checked.
    int appended = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.kind);
        setup.select("docs/it's a file.txt");
        (store.*each.open)();
        // The request is available as soon as the call returns, because the program comes from the
        // settings and git need not be asked. It is copied below, since confirming clears the one
        // in the store.
        ASSERT_TRUE(store.externalToolLaunchRequest());
        const client::ExternalToolLaunchRequest request = *store.externalToolLaunchRequest();
        EXPECT_EQ(request.kind, QLatin1String(each.kind));
        EXPECT_EQ(request.repositoryPath.toStdString(), root);
        EXPECT_EQ(request.displayPath, QStringLiteral("docs/it's a file.txt"));
        EXPECT_FALSE(request.line.has_value());
        // The confirmation names the very words the program gets, the file by its absolute path.
        EXPECT_EQ(RepositoryStore::externalToolCommandLine(request), each.words);
        EXPECT_EQ(RepositoryStore::externalToolCommandLineText(request),
                  store::commandLineText(each.words));
        // Inside single quotes an apostrophe cannot be escaped, so the quoted text is closed, an
        // escaped apostrophe added and the quote opened again: it's becomes 'it'\''s'.
        EXPECT_TRUE(RepositoryStore::externalToolCommandLineText(request).contains(
            QStringLiteral("'") + QString::fromStdString(root) +
            QStringLiteral("/docs/it'\\''s a file.txt'")));

        // Settings changed after the request do not change what it runs.
        settings.setValue(store::externalEditorArgumentsKey, QStringLiteral("{file}"));
        // Recorded during the run because the refresh may replace the tool's own message before
        // the store is idle.
        QStringList statuses;
        const QMetaObject::Connection recording =
            QObject::connect(&store, &RepositoryStore::changed, [&](StoreProperty property) {
                if (property == StoreProperty::statusMessage) {
                    statuses.push_back(store.statusMessage());
                }
            });
        store.confirmExternalToolLaunch();
        EXPECT_FALSE(store.externalToolLaunchRequest());
        ASSERT_TRUE(setup.waitIdle());
        QObject::disconnect(recording);
        // Puts the editor arguments back so that the next round starts from the same settings as
        // this one.
        settings.setValue(store::externalEditorArgumentsKey,
                          QStringLiteral("--line\n{line}\n{file}"));
        EXPECT_EQ(test::lines_of(test::read_file(dir / "argv")), each.words);
        // After the first run the count is 1 and the extra file exists; after the second it is 2
        // and the file has been removed. An odd count therefore means that the tab must list it.
        ++appended;
        // The file holds its uncommitted text plus one line for each run: "two", "tool" after the
        // editor, and one more "tool" after the diff tool.
        std::string expected = "two\n";
        for (int line = 0; line < appended; ++line) {
            expected += "tool\n";
        }
        EXPECT_EQ(setup.repo.read("docs/it's a file.txt"), expected);
        // kind is a C string, so it is compared with a std::string to compare the text and not the
        // pointers.
        EXPECT_TRUE(statuses.contains(text::LocalizedText::statusLaunchedExternalTool(
            each.kind == std::string("diff") ? text::ExternalToolKind::diff
                                             : text::ExternalToolKind::editor)))
            << statuses.join(u'|').toStdString();
        // The tab read the tree again once the tool had exited: the file it made comes and goes.
        EXPECT_EQ(setup.item("docs/made by tool.txt", ChangeArea::unstaged).has_value(),
                  appended % 2 == 1);
    }
}

// With no diff program of its own set, the launch runs git's difftool, and the confirmation
// names the tool git runs then: the one of the user's own Git configuration, never the one the
// repository's configuration names. Confirmed, that tool is the one that runs, not the
// repository's tool nor its diff driver's command.
TEST(ExternalToolRequest, TheConfirmationOfGitsDiffToolNamesTheUsersTool) {
    test::TempDir markers("corvane-markers");
    // Gives a shell command that leaves an empty file with the given name. After the launch the
    // folder listing tells which of the configured commands ran.
    const auto marker = [&](const std::string& name) {
        return "touch '" + (markers / name).string() + "'";
    };
    const fs::path global = markers / "user.gitconfig";
    // This file takes the place of the user's own Git configuration, so it also supplies a name
    // and an email for the commits. Its tool is y, whose command leaves the user-tool marker.
    test::write_file(global,
                     "[user]\n\tname = Test\n\temail = test@example.invalid\n[diff]\n"
                     "\ttool = y\n[difftool \"y\"]\n\tcmd = " +
                         marker("user-tool") + "\n");
    // Set before the fixture is built, so that git processes started from then on inherit it.
    const test::ScopedVariable user_file("GIT_CONFIG_GLOBAL", global.c_str());
    WorkingTreeFixture setup;
    // Ties notes.txt to a diff driver whose command is set below. Git would run that command when
    // it makes an ordinary diff of the file.
    setup.repo.write(".gitattributes", "notes.txt diff=hostile\n");
    setup.repo.commit_file("notes.txt", "one\n", "base");
    setup.repo.write("notes.txt", "two\n");
    // Repository values normally win over the user's in git. diff.tool would switch the tool to x,
    // and difftool.y.cmd would keep the name y but give it another command, so getting the name
    // right is not enough. Each command has its own marker to tell them apart.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"diff.tool", "x"},
             {"difftool.x.cmd", marker("repository-tool")},
             {"difftool.y.cmd", marker("repository-command")},
             {"diff.hostile.command", marker("driver-command")}}) {
        setup.repo.git({"config", key, value});
    }
    setup.open();
    RepositoryStore& store = *setup.store;
    setup.select("notes.txt");
    store.openSelectedChangeInDiffTool();
    // Unlike a launch with a program set in the settings, this request is waited for: it does not
    // have to be there when the call returns.
    ASSERT_TRUE(test::waitFor([&] { return store.externalToolLaunchRequest().has_value(); }));
    const client::ExternalToolLaunchRequest request = *store.externalToolLaunchRequest();
    // Word 0 is the git program itself, so the subcommand is at index 1.
    EXPECT_EQ(RepositoryStore::externalToolCommandLine(request).at(1), "difftool");
    ASSERT_TRUE(request.gitsTool);
    // Name and command are checked separately, because the repository defines a tool y as well and
    // only the command tells the two apart.
    EXPECT_EQ(request.gitsTool->name, std::optional<std::string>("y"));
    EXPECT_EQ(request.gitsTool->command, std::optional<std::string>(marker("user-tool")));

    views::ExternalToolLaunchView sheet(store, request, {});
    sheet.show();
    test::saveScreenshot(sheet, "external_tool_gits_tool");
    ASSERT_NE(sheet.gitsToolLabel(), nullptr);
    const QString shown = sheet.gitsToolLabel()->text();
    EXPECT_EQ(shown, text::LocalizedText::externalToolGitsChoice(
                         QStringLiteral("y"), QString::fromStdString(marker("user-tool"))));
    // The markers' names are part of the commands, so finding one in the label or in the command
    // text would mean that a repository command was shown to the user.
    for (const char* theirs : {"repository-tool", "repository-command", "driver-command"}) {
        EXPECT_FALSE(shown.contains(QLatin1String(theirs))) << theirs;
        EXPECT_FALSE(sheet.commandView()->toPlainText().contains(QLatin1String(theirs))) << theirs;
    }

    store.confirmExternalToolLaunch();
    ASSERT_TRUE(setup.waitIdle());
    std::vector<std::string> ran;
    // A directory is listed in no fixed order, hence the sort. The configuration file lives in the
    // same folder and is expected too; "user-tool" comes first because a hyphen sorts before a
    // dot.
    for (const auto& entry : fs::directory_iterator(markers.path())) {
        ran.push_back(entry.path().filename().string());
    }
    std::ranges::sort(ran);
    EXPECT_EQ(ran, (std::vector<std::string>{"user-tool", "user.gitconfig"}));
}

TEST(ExternalToolRequest, NoRequestWhileBusyAndTheSystemEditorOpensEveryFileAsText) {
    WorkingTreeFixture setup;
    setup.repo.commit_file("notes.txt", "one\n", "base");
    setup.repo.commit_file("launch.desktop", "[Desktop Entry]\n", "launcher");
    setup.repo.write("notes.txt", "two\n");
    // Both files get uncommitted edits so that they can be selected as changes. This one becomes a
    // complete launcher with a command to run.
    setup.repo.write("launch.desktop", "[Desktop Entry]\nType=Application\nExec=id\n");
    setup.open();
    RepositoryStore& store = *setup.store;
    // The system editor is the desktop's plain-text editor, never the handler of the file's own
    // type: a launcher is opened as text like any other file, never by the desktop's opener.
    const store::ResolvedExternalTool editor = store::ExternalToolSettings::desktopTextEditor();
    // Fills in {file} where it is a whole argument and keeps the other words as they are. Program
    // and arguments come from the lookup above, so the expectation does not depend on which editor
    // the machine has.
    const auto expectedCommand = [&](const std::string& path) {
        std::vector<std::string> command{editor.executable};
        for (const std::string& argument : editor.arguments) {
            command.push_back(argument == "{file}" ? store.repositoryInfo()->rootPath + "/" + path
                                                   : argument);
        }
        return command;
    };
    for (const char* path : {"launch.desktop", "notes.txt"}) {
        SCOPED_TRACE(path);
        // Drops the request left by the previous file. Otherwise the check made while the store is
        // busy would find that one and fail in the second round.
        store.assignExternalToolLaunchRequest(std::nullopt);
        setup.select(path);
        // While the store is marked as mutating, the call must leave no request behind. The same
        // call after the mark is removed must make one, which shows that the mark alone held it
        // back.
        store.assignIsMutating(true);
        store.openSelectedChangeInEditor();
        EXPECT_FALSE(store.externalToolLaunchRequest());
        store.assignIsMutating(false);
        store.openSelectedChangeInEditor();
        ASSERT_TRUE(store.externalToolLaunchRequest());
        // The launcher is the case that matters: the general opener could run its Exec line, while
        // an editor merely shows it.
        EXPECT_NE(store.externalToolLaunchRequest()->executable,
                  store::ExternalToolSettings::desktopOpener);
        EXPECT_EQ(RepositoryStore::externalToolCommandLine(*store.externalToolLaunchRequest()),
                  expectedCommand(path));
    }
}

}  // namespace
}  // namespace corvane::store
