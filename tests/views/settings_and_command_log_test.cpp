#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QTranslator>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "settings/background_synced_settings.h"
#include "shell/command_log_window_controller.h"
#include "shell/repository_menus.h"
#include "store/external_tool_settings.h"
#include "store/repository_store.h"
#include "store/store_notifications.h"
#include "store/store_text.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/commands/command_log_view.h"
#include "views/diff/diff_pane.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/settings/diagnostics_export_view.h"
#include "views/settings/external_tool_launch_view.h"
#include "views/settings/external_tools_settings_view.h"
#include "views/settings/git_executable_settings_model.h"
#include "views/status_views_testing.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/settings_window.h"

namespace corvane::views {
namespace {

using bindings::GitCommandLogEntry;
using bindings::GitCommandOutcome;
using shell::RepositoryMenus;
using store::RepositoryStore;
using test::TempRepo;
using text::LocalizedText;

void expectPicture(QWidget& widget, const std::string& name) {
    const auto path = test::saveScreenshot(widget, name);
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string())))) << name;
}

struct OpenWindow {
    TempRepo repo;
    QPointer<windows::RepositoryWindow> window;

    OpenWindow() {
        repo.commit_file("README", "hello\n", "Initial commit");
        repo.git({"remote", "add", "origin", "https://alice:s3cret-token@127.0.0.1:9/r.git"});
        window = new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
        window->show();
        EXPECT_TRUE(test::waitFor([&] {
            return store().snapshot() != nullptr && !store().isOpening() &&
                   !store().diagnosticsActivity();
        }));
    }
    ~OpenWindow() {
        if (window) {
            window->close();
            test::waitFor([&] { return window.isNull(); });
        }
    }
    RepositoryStore& store() { return window->store(); }
};

TEST(CommandLogView, FormatsDurationsAndCopiesCommandWithItsOutput) {
    struct Case {
        std::uint64_t milliseconds;
        const char* text;
    };
    for (const Case& row : std::vector<Case>{{0, "0 ms"},
                                             {999, "999 ms"},
                                             {1000, "1.00 s"},
                                             {1500, "1.50 s"},
                                             {61234, "61.23 s"}}) {
        EXPECT_EQ(CommandLogView::formatDuration(row.milliseconds), QLatin1String(row.text));
    }
    GitCommandLogEntry entry;
    entry.displayCommand = "git status";
    EXPECT_EQ(CommandLogView::detailText(entry), QStringLiteral("git status"))
        << "no trailing blank lines without output";
    entry.stdout_ = "out\n";
    entry.stderr_ = "err\n";
    EXPECT_EQ(CommandLogView::detailText(entry),
              QStringLiteral("git status\n\n") + LocalizedText::commandLogStdout() +
                  QStringLiteral(":\nout\n\n\n") + LocalizedText::commandLogStderr() +
                  QStringLiteral(":\nerr\n"));
}

TEST(CommandLogView, ListsTheTabsCommandsLiveWithAFailureAndNoSecret) {
    OpenWindow open;
    RepositoryStore& store = open.store();
    // Ctrl+Shift+L, not Ctrl+Alt+L, which locks the screen on Linux desktops.
    QAction* action = open.window->menus().action(RepositoryMenus::Command::commandLog);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    action->trigger();
    windows::RepositoryTabSession* tab = open.window->workspace().activeSession();
    ASSERT_NE(tab, nullptr);
    QPointer<shell::CommandLogWindow> logWindow = tab->commandLog().window();
    ASSERT_TRUE(logWindow);
    CommandLogView& view = *logWindow->view();
    ASSERT_TRUE(test::waitFor([&] { return !store.commandLogEntries().empty(); }));
    const std::size_t before = store.commandLogEntries().size();

    // A command that fails, run while the log is shown, with the remote's password in reach.
    client::GitClient::Session session = store.gitClient().openSession();
    QThreadPool pool;
    EXPECT_ANY_THROW(test::await(client::runOn(pool, [session] {
        session->mergeIntoHead(store::nameBytesOf(QStringLiteral("no-such-branch")));
        return 0;
    })));
    test::await(client::runOn(pool, [session] { return session->remotes(); }));
    ASSERT_TRUE(test::waitFor([&] { return store.commandLogEntries().size() > before; }))
        << "the log follows new commands by itself";
    const std::vector<GitCommandLogEntry> entries = store.commandLogEntries();
    for (std::size_t index = 1; index < entries.size(); ++index) {
        EXPECT_LE(entries[index - 1].id, entries[index].id) << "oldest first";
    }
    const auto failed = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.outcome == GitCommandOutcome::failed;
    });
    ASSERT_NE(failed, entries.end());
    EXPECT_EQ(view.list()->loadedRowCount(), entries.size());
    EXPECT_EQ(view.countLabel()->text(),
              LocalizedText::commandLogCount(static_cast<std::int64_t>(entries.size())));
    store.assignSelectedCommandLogID(failed->id);
    const QStringList detail = view.detailTexts();
    EXPECT_EQ(detail.front(), LocalizedText::commandLogFailed());
    EXPECT_TRUE(detail.contains(LocalizedText::commandLogStderr()));
    expectPicture(*logWindow, "command_log_failed");

    for (const GitCommandLogEntry& entry : store.commandLogEntries()) {
        store.assignSelectedCommandLogID(entry.id);
        view.copyButton()->click();
        const QString copied = QApplication::clipboard()->text();
        EXPECT_FALSE(copied.contains(QStringLiteral("s3cret-token"))) << copied.toStdString();
        EXPECT_FALSE(view.detailTexts().join(u'\n').contains(QStringLiteral("s3cret-token")));
    }

    view.exportButton()->click();
    ASSERT_TRUE(store.isDiagnosticsExportPresented());
    auto* sheet = qobject_cast<DiagnosticsExportView*>(view.exportSheet());
    ASSERT_NE(sheet, nullptr);
    expectPicture(*logWindow, "command_log_diagnostics_export");
    sheet->cancelButton()->click();
    EXPECT_FALSE(store.isDiagnosticsExportPresented());

    view.cleanButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !store.isLoadingCommandLog(); }));
    EXPECT_EQ(view.currentContent(), view.emptyState());
    EXPECT_FALSE(view.cleanButton()->isEnabled());
    EXPECT_TRUE(view.refreshButton()->isEnabled());

    logWindow->close();
    EXPECT_FALSE(store.isCommandLogPresented());
}

// The check of git that the program makes as it starts belongs to no repository: the command log
// of the first window lists it with the commands of the repository that window opened.
TEST(CommandLogView, TheFirstWindowListsTheCheckOfGitMadeAtTheStart) {
    TempRepo repo;
    repo.commit_file("README", "hello\n", "Initial commit");
    // A git of its own, whose version the opening of a repository has asked already, so that
    // the window's opening asks it no more.
    test::TempDir folder;
    const std::filesystem::path git =
        std::filesystem::canonical(folder.path()) / std::filesystem::path("git");
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("git"));
    ASSERT_FALSE(installed.isEmpty());
    std::filesystem::copy_file(std::filesystem::canonical(installed.toStdString()), git);
    ASSERT_NE(bindings::RepositorySession::open(repo.path().string(), git.string()), nullptr);

    client::GitClient::Options options;
    options.gitExecutable = git.string();
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow(options, QString::fromStdString(repo.path().string()));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    RepositoryStore& store = window->store();
    ASSERT_TRUE(test::waitFor([&] { return store.snapshot() != nullptr && !store.isOpening(); }));
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : window.data(), Qt::Key_L,
                    Qt::ControlModifier | Qt::ShiftModifier);
    windows::RepositoryTabSession* tab = window->workspace().activeSession();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return tab->commandLog().window() != nullptr; }));
    QPointer<shell::CommandLogWindow> logWindow = tab->commandLog().window();
    CommandLogView& view = *logWindow->view();
    const auto check = [&]() -> std::optional<GitCommandLogEntry> {
        for (const GitCommandLogEntry& entry : store.commandLogEntries()) {
            const QString command = QString::fromStdString(entry.displayCommand);
            if (command.startsWith(QString::fromStdString(git.string())) &&
                command.endsWith(QStringLiteral(" --version"))) {
                return entry;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(test::waitFor([&] {
        return check().has_value() &&
               view.list()->loadedRowCount() == store.commandLogEntries().size();
    })) << "the log lists the check of git";
    EXPECT_EQ(check()->outcome, GitCommandOutcome::succeeded);
    EXPECT_TRUE(
        QString::fromStdString(check()->stdout_).startsWith(QStringLiteral("git version ")));
    // Its row, chosen with the mouse, shows the command and what git answered.
    QTableView& table = *view.list()->table();
    std::optional<QModelIndex> row;
    for (int index = 0; index < table.model()->rowCount() && !row; ++index) {
        for (int column = 0; column < table.model()->columnCount(); ++column) {
            const QModelIndex cell = table.model()->index(index, column);
            if (cell.data().toString().contains(QStringLiteral("--version"))) {
                row = cell;
            }
        }
    }
    ASSERT_TRUE(row.has_value()) << "a row shows the check";
    table.scrollTo(*row);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(*row).center());
    ASSERT_TRUE(test::waitFor([&] { return store.selectedCommandLogID() == check()->id; }));
    const QString detail = view.detailTexts().join(u'\n');
    EXPECT_TRUE(detail.contains(QString::fromStdString(check()->displayCommand)))
        << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("git version "))) << detail.toStdString();
    expectPicture(*logWindow, "command_log_start_check");
    logWindow->close();
    window->close();
    test::waitFor([&] { return window.isNull(); });
}

// An interface language with the locale of its clock.
struct ClockLanguage {
    const char* locale;
    const char* translation;
};

class CommandLogClock : public ::testing::TestWithParam<ClockLanguage> {};

// The time column holds every time it shows in each language's clock, and output that git
// separates with NUL bytes shows its fields on lines of their own. Each language runs in a
// process of its own, as the interface language is chosen once per process.
TEST_P(CommandLogClock, TheTimeColumnFitsItsTimesAndNulSeparatedOutputShowsItsLines) {
    const ClockLanguage& language = GetParam();
    QTranslator translator;
    if (*language.translation) {
        ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/corvane_") +
                                    QLatin1String(language.translation) + QStringLiteral(".qm")));
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    }
    const QLocale before;
    QLocale::setDefault(QLocale(QLatin1String(language.locale)));
    {
        OpenWindow open;
        RepositoryStore& store = open.store();
        open.window->menus().action(RepositoryMenus::Command::commandLog)->trigger();
        windows::RepositoryTabSession* tab = open.window->workspace().activeSession();
        ASSERT_NE(tab, nullptr);
        QPointer<shell::CommandLogWindow> logWindow = tab->commandLog().window();
        ASSERT_TRUE(logWindow);
        CommandLogView& view = *logWindow->view();
        ASSERT_TRUE(test::waitFor([&] {
            return !store.commandLogEntries().empty() &&
                   view.list()->loadedRowCount() == store.commandLogEntries().size();
        }));
        QTableView& table = *view.list()->table();
        const QAbstractItemModel& rows = *table.model();
        const int timeColumn = rows.columnCount() - 1;
        const QFontMetrics metrics(nativeListTitleFont(true));
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QString shown = rows.index(row, timeColumn).data().toString();
            EXPECT_FALSE(shown.contains(u'B')) << shown.toStdString();
            // The cell's text starts and ends 6 pixels inside it.
            EXPECT_LE(metrics.horizontalAdvance(shown) + 12, table.columnWidth(timeColumn))
                << shown.toStdString();
        }
        const std::vector<GitCommandLogEntry> entries = store.commandLogEntries();
        const auto separated =
            std::find_if(entries.begin(), entries.end(), [](const GitCommandLogEntry& entry) {
                return entry.stdout_.find('\0') != std::string::npos;
            });
        ASSERT_NE(separated, entries.end()) << "a status read: its output is NUL-separated";
        const QModelIndex index =
            rows.index(static_cast<int>(std::distance(entries.begin(), separated)), 0);
        table.scrollTo(index);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(index).center());
        ASSERT_EQ(store.selectedCommandLogID(), separated->id);
        QString expected = QString::fromStdString(separated->stdout_);
        expected.replace(QChar(u'\0'), QChar(u'\n'));
        const QStringList detail = view.detailTexts();
        EXPECT_TRUE(detail.contains(expected)) << detail.join(u'|').toStdString();
        for (const QString& text : detail) {
            EXPECT_FALSE(text.contains(QChar(u'\0')));
        }
        expectPicture(*logWindow, std::string("command_log_") + language.locale);
        logWindow->close();
    }
    QLocale::setDefault(before);
    QCoreApplication::removeTranslator(&translator);
}

INSTANTIATE_TEST_SUITE_P(Languages, CommandLogClock,
                         ::testing::Values(ClockLanguage{"en_US", ""},
                                           ClockLanguage{"zh_CN", "zh_Hans"},
                                           ClockLanguage{"zh_TW", "zh_Hant"}),
                         [](const ::testing::TestParamInfo<ClockLanguage>& info) {
                             return std::string(info.param.locale);
                         });

TEST(DiagnosticsExportView, ExportsAMaskedReportAndRefusesAFolderThatIsNoBundle) {
    OpenWindow open;
    RepositoryStore& store = open.store();
    // Commands whose output carries the remote's URL with its password, in the tab's log.
    client::GitClient::Session session = store.gitClient().openSession();
    QThreadPool pool;
    test::await(client::runOn(pool, [session] { return session->remotes(); }));
    open.window->menus().action(RepositoryMenus::Command::commandLog)->trigger();
    QPointer<shell::CommandLogWindow> logWindow =
        open.window->workspace().activeSession()->commandLog().window();
    ASSERT_TRUE(logWindow);
    CommandLogView& view = *logWindow->view();

    const std::filesystem::path folder = open.repo.path().parent_path();
    const std::filesystem::path occupied = folder / "occupied";
    std::filesystem::create_directories(occupied);
    std::ofstream(occupied / "keep.txt") << "mine\n";
    std::optional<QString> destination = QString::fromStdString(occupied.string());
    store.diagnosticsDestinationPanel = [&] { return destination; };

    view.exportButton()->click();
    auto* sheet = qobject_cast<DiagnosticsExportView*>(view.exportSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->exportButton()->text(),
              LocalizedText::forAction(LocalizedText::diagnosticsExport()));
    // Fresh: four kinds included, five excluded, no warning; the details move the fifth over.
    const auto rows = [](QGroupBox* box) {
        QStringList texts;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts << label->text();
            }
        }
        return texts;
    };
    EXPECT_EQ(rows(sheet->includedBox()).size(), 4);
    EXPECT_TRUE(sheet->excludedBox()->isVisibleTo(sheet));
    EXPECT_EQ(rows(sheet->excludedBox()).size(), 5);
    EXPECT_FALSE(sheet->warningLabel()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->includeSensitive()->isChecked());
    expectPicture(*logWindow, "diagnostics_export_sheet");
    // The sheet holds the keyboard: Tab goes round its own controls only.
    logWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(logWindow));
    sheet->includeSensitive()->setFocus();
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()))
            << "focus left the sheet at press " << press;
    }
    sheet->includeSensitive()->setFocus();
    const int freshHeight = sheet->height();
    QTest::keyClick(sheet->includeSensitive(), Qt::Key_Space);
    EXPECT_TRUE(sheet->includeSensitive()->isChecked());
    EXPECT_TRUE(test::waitFor([&] { return sheet->height() != freshHeight; }))
        << "the sheet takes the height of its new contents";
    EXPECT_EQ(rows(sheet->includedBox()).size(), 5);
    EXPECT_TRUE(rows(sheet->includedBox()).contains(LocalizedText::diagnosticsCommandOutput()));
    EXPECT_FALSE(sheet->excludedBox()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->warningLabel()->isVisibleTo(sheet));
    expectPicture(*logWindow, "diagnostics_export_sheet_sensitive");
    // Escape cancels; the sheet opens again unchecked.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store.isDiagnosticsExportPresented());
    view.exportButton()->click();
    sheet = qobject_cast<DiagnosticsExportView*>(view.exportSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->includeSensitive()->isChecked());
    sheet->includeSensitive()->setChecked(true);
    // Return exports with the box as it stands.
    sheet->includeSensitive()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // A folder that is no earlier report is refused in the sheet itself, in its own words; the
    // repository is not marked, and no error stands behind the command log.
    ASSERT_TRUE(test::waitFor([&] { return sheet->refusal()->isVisible(); }));
    EXPECT_EQ(sheet->refusalText()->text(),
              LocalizedText::diagnosticsExportExists(QString::fromStdString(occupied.string())));
    EXPECT_EQ(view.exportSheet(), sheet);
    EXPECT_FALSE(store.presentedError().has_value());
    EXPECT_TRUE(std::filesystem::exists(occupied / "keep.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(occupied),
                            std::filesystem::directory_iterator()),
              1);
    expectPicture(*logWindow, "diagnostics_export_refused");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store.diagnosticsExportRefusal().has_value());

    const std::filesystem::path bundle = folder / "Corvane-Diagnostics.corvanediagnostics";
    destination = QString::fromStdString(bundle.string());
    view.exportButton()->click();
    sheet = qobject_cast<DiagnosticsExportView*>(view.exportSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->includeSensitive()->setChecked(true);
    sheet->exportButton()->click();
    const std::filesystem::path report = bundle / "report.json";
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(report); }));
    EXPECT_EQ(std::filesystem::status(report).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream input(report);
    const std::string text((std::istreambuf_iterator<char>(input)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << "sensitive details are included";
    EXPECT_EQ(text.find("s3cret-token"), std::string::npos);
    logWindow->close();
}

// A program that stands in for git: `version` is what it answers to --version, or nothing.
std::string standIn(const std::filesystem::path& folder, const std::string& name,
                    const std::string& version) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n"
                        << (version.empty() ? "exit 3\n" : "echo 'git version " + version + "'\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

TEST(SettingsPage, EverySectionWritesItsSettingAndTheGitSectionSaysWhatItChecked) {
    OpenWindow open;
    RepositoryStore& store = open.store();
    int relaunches = 0;
    windows::SettingsWindow::languageRelauncher = [&](RepositoryStore&) { ++relaunches; };
    open.window->menus().action(RepositoryMenus::Command::settings)->trigger();
    windows::SettingsWindow* window = windows::SettingsWindow::shown();
    ASSERT_NE(window, nullptr);
    ExternalToolsSettingsView& page = *window->page();
    settings::BackgroundSyncedSettings& defaults = store.preferencesDefaults();

    EXPECT_EQ(page.updatesNote()->text(), LocalizedText::updateConfigurationUnavailable())
        << "no update feed is configured";

    QSignalSpy refreshSpy(&store::StoreNotifications::shared(),
                          &store::StoreNotifications::automaticRefreshDidChange);
    EXPECT_TRUE(page.automaticRefresh()->isChecked());
    page.automaticRefresh()->click();
    ASSERT_EQ(refreshSpy.count(), 1);
    EXPECT_FALSE(refreshSpy.front().front().toBool());

    page.appearance()->button(2)->click();
    EXPECT_EQ(defaults.value(QStringLiteral("Corvane.appearanceMode")).toString(), u"dark");

    page.language()->button(0)->click();
    EXPECT_EQ(relaunches, 0) << "the language in use changes nothing";
    page.language()->button(1)->click();
    EXPECT_EQ(defaults.value(QStringLiteral("Corvane.appLanguage")).toString(), u"english");
    ASSERT_TRUE(test::waitFor([&] { return relaunches == 1; })) << "relaunched once idle";

    QStringList presets;
    for (int index = 0; index < page.editorPreset()->count(); ++index) {
        presets << page.editorPreset()->itemData(index).toString();
    }
    EXPECT_EQ(presets, (QStringList{QStringLiteral("system"), QStringLiteral("visualStudioCode"),
                                    QStringLiteral("custom")}))
        << "no preset of another platform";
    EXPECT_FALSE(page.editorExecutable()->isVisibleTo(&page));
    page.editorPreset()->setCurrentIndex(2);
    emit page.editorPreset()->activated(2);
    EXPECT_TRUE(page.editorExecutable()->isVisibleTo(&page));
    QTest::keyClicks(page.editorExecutable(), QStringLiteral(" /opt/ed "));
    page.editorArguments()->setPlainText(QStringLiteral("--wait\n{file}"));
    QTest::keyClicks(page.diffExecutable(), QStringLiteral("/opt/diff"));
    page.diffArguments()->setPlainText(QStringLiteral("{file}"));
    QTest::keyClicks(page.mergeExecutable(), QStringLiteral("/opt/merge"));
    page.mergeArguments()->setPlainText(QString());
    QList<QGroupBox*> sections = page.sections();
    ASSERT_EQ(sections.size(), 9)
        << "updates, refresh, appearance, language, git, SSH folder, three tools";
    EXPECT_FALSE(sections[5]->isVisibleTo(&page)) << "the SSH folder's, only when sandboxed";
    sections.removeAt(5);
    for (qsizetype index = 0; index < sections.size(); ++index) {
        page.scrollArea()->ensureWidgetVisible(sections[index]);
        expectPicture(*window, "settings_section_" + std::to_string(index));
    }

    // After a restart every value reads back as it was typed.
    settings::BackgroundSyncedSettings::flush();
    const std::vector<std::pair<QString, QVariant>> stored = {
        {QStringLiteral("Corvane.automaticRefreshEnabled"), false},
        {QStringLiteral("Corvane.appearanceMode"), QStringLiteral("dark")},
        {QStringLiteral("Corvane.appLanguage"), QStringLiteral("english")},
        {QStringLiteral("Corvane.externalTools.editorPreset"), QStringLiteral("custom")},
        {QStringLiteral("Corvane.externalTools.editorExecutable"), QStringLiteral(" /opt/ed ")},
        {QStringLiteral("Corvane.externalTools.editorArguments"), QStringLiteral("--wait\n{file}")},
        {QStringLiteral("Corvane.externalTools.diffExecutable"), QStringLiteral("/opt/diff")},
        {QStringLiteral("Corvane.externalTools.diffArguments"), QStringLiteral("{file}")},
        {QStringLiteral("Corvane.externalTools.mergeExecutable"), QStringLiteral("/opt/merge")},
        {QStringLiteral("Corvane.externalTools.mergeArguments"), QString()},
    };
    // Read as a new process reads them: from the file, not from this process's copy.
    const QSettings onDisk(defaults.fileName(), QSettings::IniFormat);
    for (const auto& [key, value] : stored) {
        EXPECT_EQ(defaults.value(key).toString(), value.toString()) << key.toStdString();
        EXPECT_EQ(onDisk.value(key).toString(), value.toString()) << key.toStdString();
    }
    window->close();
    QCoreApplication::processEvents();
    windows::SettingsWindow& again = windows::SettingsWindow::showFor(store, open.window);
    ExternalToolsSettingsView& reopened = *again.page();
    EXPECT_FALSE(reopened.automaticRefresh()->isChecked());
    EXPECT_TRUE(reopened.appearance()->button(2)->isChecked());
    EXPECT_TRUE(reopened.language()->button(1)->isChecked());
    EXPECT_EQ(reopened.editorExecutable()->text(), QStringLiteral(" /opt/ed "));
    EXPECT_EQ(reopened.mergeArguments()->toPlainText(), QString());

    // Git: a program that is not git, an old git, and the real one.
    GitExecutableSettingsModel& git = reopened.gitSettings();
    ASSERT_TRUE(test::waitFor([&] { return !git.isChecking(); }));
    // While git writes in a tab the git cannot change, and the controls say why.
    store.assignIsMutating(true);
    EXPECT_FALSE(reopened.gitPicker()->isEnabled());
    EXPECT_FALSE(reopened.chooseGitButton()->isEnabled());
    EXPECT_EQ(reopened.gitPicker()->toolTip(), LocalizedText::gitRuntimeBusy());
    store.assignIsMutating(false);
    EXPECT_TRUE(reopened.gitPicker()->isEnabled());
    const std::filesystem::path folder = open.repo.path().parent_path();
    git.chooseExecutableAt(QString::fromStdString(standIn(folder, "not-git", "")));
    ASSERT_TRUE(test::waitFor([&] { return !git.isChecking() && !git.isActivating(); }));
    EXPECT_TRUE(git.validationError().has_value());
    const QString current = store.gitExecutable();

    git.chooseExecutableAt(QString::fromStdString(standIn(folder, "old-git", "2.20.0")));
    ASSERT_TRUE(test::waitFor([&] { return !git.isChecking() && !git.isActivating(); }));
    EXPECT_EQ(store.gitExecutable(), current) << "an old git is refused";
    ASSERT_TRUE(git.validationError().has_value());
    EXPECT_TRUE(git.validationError()->contains(QStringLiteral("2.20.0")));

    git.select(current);
    ASSERT_TRUE(test::waitFor([&] {
        return !git.isChecking() && !git.isActivating() && git.candidateRuntime().has_value();
    }));
    const QStringList details = reopened.gitDetailTexts();
    EXPECT_TRUE(details.contains(LocalizedText::gitRuntimeExecutableChecked()));
    EXPECT_TRUE(details.contains(LocalizedText::gitRuntimeActive()));
    EXPECT_FALSE(details.contains(LocalizedText::gitRuntimeSignatureValid()))
        << "no signature is claimed on Linux";
    reopened.scrollArea()->ensureWidgetVisible(reopened.sections()[4]);
    expectPicture(again, "settings_git");
    again.close();
}

// Scrolling the page with the wheel passes over its combo boxes: neither the git in use nor the
// editor changes.
TEST(SettingsPage, AWheelOverItsComboBoxesChangesNoSetting) {
    OpenWindow open;
    RepositoryStore& store = open.store();
    open.window->menus().action(RepositoryMenus::Command::settings)->trigger();
    windows::SettingsWindow* window = windows::SettingsWindow::shown();
    ASSERT_NE(window, nullptr);
    ExternalToolsSettingsView& page = *window->page();
    settings::BackgroundSyncedSettings& defaults = store.preferencesDefaults();
    ASSERT_TRUE(test::waitFor([&] { return page.gitPicker()->isEnabled(); }));
    const QString editorPreset =
        defaults.value(QStringLiteral("Corvane.externalTools.editorPreset")).toString();
    const QString git = store.gitExecutable();
    for (QComboBox* combo : {page.editorPreset(), page.gitPicker()}) {
        SCOPED_TRACE(combo == page.editorPreset() ? "editor preset" : "git picker");
        page.scrollArea()->ensureWidgetVisible(combo);
        const int index = combo->currentIndex();
        for (const int steps : {-1, 1, 1}) {
            test::wheelOver(*combo, steps);
        }
        EXPECT_EQ(combo->currentIndex(), index);
        EXPECT_FALSE(combo->hasFocus());
    }
    ASSERT_TRUE(test::waitFor([&] { return !store.isChangingGitExecutable(); }));
    EXPECT_EQ(defaults.value(QStringLiteral("Corvane.externalTools.editorPreset")).toString(),
              editorPreset);
    EXPECT_EQ(store.gitExecutable(), git);
    EXPECT_GE(page.editorPreset()->count(), 2) << "a wheel could have changed it";
}

TEST(ExternalToolSettings, SystemEditorIsThePlainTextHandlerAndGitToolsUseTheChosenGit) {
    struct Case {
        const char* exec;
        std::vector<std::string> words;
    };
    for (const Case& row : std::vector<Case>{
             {"gedit %U", {"gedit", "{file}"}},
             {"\"/opt/My Editor/ed\" --new-window %f %i",
              {"/opt/My Editor/ed", "--new-window", "{file}"}},
             {"kate -b", {"kate", "-b", "{file}"}},
             {"ed 100%% %F %F", {"ed", "100%", "{file}"}},
         }) {
        EXPECT_EQ(store::ExternalToolSettings::desktopEntryCommand(QLatin1String(row.exec)),
                  row.words)
            << row.exec;
    }

    // A desktop whose plain-text handler is a stand-in editor, and whose handler of shell
    // scripts is something else: the system preset names the text editor.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_FALSE(data.isEmpty());
    QDir().mkpath(data + QStringLiteral("/applications"));
    const QString editor = data + QStringLiteral("/stand-in-editor");
    {
        QFile script(editor);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 0\n");
    }
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QFile entry(data + QStringLiteral("/applications/stand-in-editor.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=" + editor.toUtf8() +
                    " --new %F\n");
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        QFile list(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/mimeapps.list"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(
            "[Default Applications]\ntext/plain=stand-in-editor.desktop\n"
            "application/x-shellscript=other.desktop\n");
    }
    settings::BackgroundSyncedSettings& settings =
        settings::BackgroundSyncedSettings::forFile(data + QStringLiteral("/tools.conf"));
    settings.setValue(QLatin1String(store::externalEditorPresetKey), QStringLiteral("system"));
    const store::ExternalToolSettings tools(settings);
    EXPECT_EQ(tools.resolvedTool(store::ExternalToolKind::editor),
              (store::ResolvedExternalTool{editor.toStdString(), {"--new", "{file}"}}));

    // Git's difftool and mergetool run with the chosen git.
    const QString chosen = data + QStringLiteral("/chosen-git");
    QFile::copy(editor, chosen);
    QFile::setPermissions(chosen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings.setValue(QStringLiteral("Corvane.gitExecutable"), chosen);
    EXPECT_EQ(tools.resolvedTool(store::ExternalToolKind::diff).executable, chosen.toStdString());
    EXPECT_EQ(tools.resolvedTool(store::ExternalToolKind::merge).executable, chosen.toStdString());
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/mimeapps.list"));
}

}  // namespace
}  // namespace corvane::views

namespace corvane::views {
namespace {

// A program standing in for an editor or a diff tool: it records the words it was started with,
// one after another with a NUL after each, and, given a release file, stays until that exists.
std::filesystem::path recordingTool(const std::filesystem::path& path,
                                    const std::filesystem::path& release = {}) {
    const std::string words = path.string() + ".argv";
    std::string body = "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + words + ".part'\nmv '" +
                       words + ".part' '" + words + "'\n";
    if (!release.empty()) {
        body += "while [ ! -e '" + release.string() + "' ]; do sleep 0.05; done\ntouch '" +
                path.string() + ".ended'\n";
    }
    test::write_file(path, body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

std::vector<std::string> recordedArguments(const std::filesystem::path& tool) {
    std::vector<std::string> words;
    std::string word;
    for (const char byte : test::read_file(tool.string() + ".argv")) {
        if (byte == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(byte);
        }
    }
    return words;
}

// A repository window whose one change is selected, so that the diff pane offers its tools.
struct ChangeWindow {
    TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    explicit ChangeWindow(const std::string& name) {
        repo.commit_file(name, "one\n", "base");
        repo.write(name, "two\n");
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1300, 860);
        window->show();
        EXPECT_TRUE(test::waitFor([&] { return testing::settled(store()); }));
        testing::clickRow(
            *window->content().fileStatusPage()->listView(client::ChangeArea::unstaged), name);
        EXPECT_TRUE(test::waitFor([&] {
            return testing::settled(store()) && store().selectedItem().has_value() &&
                   window->content().diffPane()->editorButton()->isEnabled();
        }));
    }
    ~ChangeWindow() {
        if (window) {
            window->closeNow();
        }
    }
    RepositoryStore& store() { return window->store(); }
    std::string root() { return store().repositoryInfo()->rootPath; }

    // Presses the tool's button and answers the confirmation with the command it shows.
    QString askFor(QToolButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        TabSheetHost& host = *window->content().sheets();
        if (!test::waitFor([&] {
                return qobject_cast<ExternalToolLaunchView*>(host.sheet()) && host.showsSheet();
            })) {
            ADD_FAILURE() << "no launch confirmation";
            return {};
        }
        return qobject_cast<ExternalToolLaunchView*>(host.sheet())->commandView()->toPlainText();
    }
    void launch() {
        auto* sheet = qobject_cast<ExternalToolLaunchView*>(window->content().sheets()->sheet());
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->launchButton(), Qt::LeftButton);
    }
};

// Every editor preset offered here, and the diff tool's default, starts its program with the
// file's absolute path: the system editor is the desktop's text editor, Visual Studio Code the
// `code` the search path finds, git's difftool the git the user chose. The program gets exactly
// the words the confirmation showed.
TEST(ExternalToolPresets, EachPresetStartsItsToolWithExactlyTheConfirmedWords) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_FALSE(data.isEmpty());
    ASSERT_FALSE(config.isEmpty());
    test::TempDir tools("corvane-presets");
    std::filesystem::create_directories(tools.path() / "bin");
    const std::filesystem::path textEditor = recordingTool(tools.path() / "text-editor");
    const std::filesystem::path code = recordingTool(tools.path() / "bin" / "code");
    const std::filesystem::path custom = recordingTool(tools.path() / "my editor");
    const std::filesystem::path chosenGit = recordingTool(tools.path() / "chosen-git");
    QDir().mkpath(data + QStringLiteral("/applications"));
    QDir().mkpath(config);
    test::write_file(
        std::filesystem::path(data.toStdString()) / "applications" / "text-editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Text\nExec=\"" + textEditor.string() +
            "\" --new-window %F\n");
    test::write_file(std::filesystem::path(config.toStdString()) / "mimeapps.list",
                     "[Default Applications]\ntext/plain=text-editor.desktop\n"
                     "application/x-shellscript=other.desktop\n");
    qputenv("PATH",
            QByteArray::fromStdString((tools.path() / "bin").string()) + ':' + qgetenv("PATH"));

    ChangeWindow tab("run me.sh");
    settings::BackgroundSyncedSettings& defaults = tab.store().preferencesDefaults();
    defaults.setValue(QLatin1String(store::externalEditorExecutableKey),
                      QString::fromStdString(custom.string()));
    defaults.setValue(QLatin1String(store::externalEditorArgumentsKey),
                      QStringLiteral("--line\n{line}\n{file}"));
    defaults.setValue(QStringLiteral("Corvane.gitExecutable"),
                      QString::fromStdString(chosenGit.string()));
    const std::string file = tab.root() + "/run me.sh";
    DiffPane& pane = *tab.window->content().diffPane();

    struct Case {
        const char* preset;  // none: the diff tool
        std::filesystem::path tool;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"system", textEditor, {textEditor.string(), "--new-window", file}},
        {"visualStudioCode", code, {code.string(), "--", file}},
        {"custom", custom, {custom.string(), "--line", "1", file}},
        {nullptr, chosenGit, {chosenGit.string(), "difftool", "--no-prompt", "--", file}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.preset ? each.preset : "diff");
        if (each.preset) {
            defaults.setValue(QLatin1String(store::externalEditorPresetKey),
                              QLatin1String(each.preset));
        }
        const QString shown = tab.askFor(each.preset ? pane.editorButton() : pane.diffToolButton());
        EXPECT_EQ(shown, store::commandLineText(each.words));
        EXPECT_FALSE(std::filesystem::exists(each.tool.string() + ".argv"));
        if (each.preset && std::string(each.preset) == "system") {
            expectPicture(*tab.window, "external_tool_system_editor");
        }
        tab.launch();
        ASSERT_TRUE(test::waitFor([&] {
            return testing::settled(tab.store()) &&
                   std::filesystem::exists(each.tool.string() + ".argv");
        }));
        EXPECT_EQ(recordedArguments(each.tool), each.words);
    }
    defaults.remove(QStringLiteral("Corvane.gitExecutable"));
    QFile::remove(config + QStringLiteral("/mimeapps.list"));
}

// A stand-in for git that hands every run to the real one; asked for its version it waits
// until the gate file exists, so that a switch to it can be held halfway.
std::filesystem::path gatedGit(const std::filesystem::path& path,
                               const std::filesystem::path& gate) {
    test::write_file(path,
                     "#!/bin/sh\nfor a in \"$@\"; do if [ \"$a\" = --version ]; then "
                     "while [ ! -e '" +
                         gate.string() +
                         "' ]; do sleep 0.05; done; fi; done\n"
                         "exec git \"$@\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Git work in one window holds back what would cut it short in all of them: the settings of
// another window may not change the git and say why; a language change restarts only once the
// work has ended; and a switch to another git that lands while a tab runs its tool reaches that
// tab only after the tool has exited, which it does by itself, never stopped for the switch.
TEST(SettingsPage, GitWorkInAnyTabHoldsBackTheGitSwitchAndTheRestart) {
    test::TempDir tools("corvane-busy-tabs");
    const std::filesystem::path release = tools.path() / "release";
    const std::filesystem::path editor = recordingTool(tools.path() / "editor", release);
    const std::filesystem::path gate = tools.path() / "gate";
    const std::filesystem::path standIn = gatedGit(tools.path() / "git", gate);

    ChangeWindow busy("notes.txt");
    ChangeWindow other("other.txt");
    settings::BackgroundSyncedSettings& defaults = busy.store().preferencesDefaults();
    defaults.setValue(QLatin1String(store::externalEditorPresetKey), QStringLiteral("custom"));
    defaults.setValue(QLatin1String(store::externalEditorExecutableKey),
                      QString::fromStdString(editor.string()));
    defaults.setValue(QLatin1String(store::externalEditorArgumentsKey), QStringLiteral("{file}"));
    const QString firstGit = other.store().gitExecutable();
    ASSERT_EQ(busy.store().gitExecutable(), firstGit);

    int relaunches = 0;
    windows::SettingsWindow::languageRelauncher = [&](RepositoryStore&) { ++relaunches; };
    windows::SettingsWindow& window =
        windows::SettingsWindow::showFor(other.store(), other.window.get());
    ExternalToolsSettingsView& page = *window.page();
    GitExecutableSettingsModel& git = page.gitSettings();
    ASSERT_TRUE(
        test::waitFor([&] { return !git.isChecking() && !git.discoveredPaths().isEmpty(); }));
    ASSERT_TRUE(test::waitFor([&] { return page.gitPicker()->isEnabled(); }));

    // The other window's tool runs: this page's git cannot change, and says why.
    busy.askFor(busy.window->content().diffPane()->editorButton());
    busy.launch();
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(editor.string() + ".argv"); }));
    ASSERT_TRUE(busy.store().isMutating());
    EXPECT_TRUE(test::waitFor([&] { return !page.gitPicker()->isEnabled(); }));
    EXPECT_FALSE(page.chooseGitButton()->isEnabled());
    EXPECT_EQ(page.gitPicker()->toolTip(), LocalizedText::gitRuntimeBusy());
    EXPECT_TRUE(page.gitDetailTexts().contains(LocalizedText::gitRuntimeBusy()))
        << "the reason shows beside the controls";
    page.scrollArea()->ensureWidgetVisible(page.sections()[4]);
    expectPicture(window, "settings_git_busy_in_another_window");
    git.chooseExecutableAt(QString::fromStdString(standIn.string()));
    EXPECT_EQ(other.store().gitExecutable(), firstGit);
    EXPECT_FALSE(git.isActivating()) << "no switch starts while a tab runs git work";

    // A language chosen now waits for the work.
    page.language()->button(1)->click();
    EXPECT_EQ(defaults.value(QStringLiteral("Corvane.appLanguage")).toString(), u"english");
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunches, 0);

    test::write_file(release, "");
    ASSERT_TRUE(test::waitFor([&] { return !busy.store().isMutating(); }));
    ASSERT_TRUE(test::waitFor([&] { return relaunches == 1; })) << "restarted once idle";
    EXPECT_TRUE(std::filesystem::exists(editor.string() + ".ended"));
    ASSERT_TRUE(test::waitFor([&] { return page.gitPicker()->isEnabled(); }));
    std::filesystem::remove(release);
    std::filesystem::remove(editor.string() + ".argv");
    std::filesystem::remove(editor.string() + ".ended");

    // A switch held halfway by the stand-in; the tool starts meanwhile and the switch lands.
    git.select(QString::fromStdString(standIn.string()));
    ASSERT_TRUE(git.isActivating() || other.store().isChangingGitExecutable() || git.isChecking());
    busy.askFor(busy.window->content().diffPane()->editorButton());
    busy.launch();
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(editor.string() + ".argv"); }));
    test::write_file(gate, "");
    ASSERT_TRUE(test::waitFor([&] {
        return other.store().gitExecutable() == QString::fromStdString(standIn.string()) &&
               !other.store().isChangingGitExecutable() && testing::settled(other.store());
    }));
    // The busy tab still runs its tool with the git it had.
    EXPECT_TRUE(busy.store().isMutating());
    EXPECT_EQ(busy.store().gitExecutable(), firstGit);
    EXPECT_FALSE(std::filesystem::exists(editor.string() + ".ended"));
    test::write_file(release, "");
    ASSERT_TRUE(test::waitFor([&] {
        return busy.store().gitExecutable() == QString::fromStdString(standIn.string()) &&
               !busy.store().isChangingGitExecutable() && testing::settled(busy.store());
    }));
    EXPECT_TRUE(std::filesystem::exists(editor.string() + ".ended")) << "the tool ended by itself";
    EXPECT_TRUE(busy.store().repositoryInfo().has_value()) << "the tab reopened with the new git";
    window.close();
    defaults.remove(QStringLiteral("Corvane.gitExecutable"));
}

}  // namespace
}  // namespace corvane::views

namespace corvane::views {
namespace {

// In screenshot mode the page shows only what every installation has: no update, refresh or
// tool sections, no restart note and no git details; the appearance and the editor read
// "system" once it is shown, and no control keeps the focus.
TEST(SettingsPage, ScreenshotModeShowsOnlyWhatEveryInstallationHas) {
    qputenv("CORVANE_SCREENSHOT_MODE", "1");
    TempRepo repo;
    repo.commit_file("README", "hello\n", "Initial commit");
    windows::RepositoryWindow main({}, QString::fromStdString(repo.path().string()));
    main.show();
    RepositoryStore& store = main.store();
    ASSERT_TRUE(test::waitFor([&] { return testing::settled(store); }));
    settings::BackgroundSyncedSettings& defaults = store.preferencesDefaults();
    defaults.setValue(QStringLiteral("Corvane.appearanceMode"), QStringLiteral("dark"));
    defaults.setValue(QLatin1String(store::externalEditorPresetKey), QStringLiteral("custom"));

    windows::SettingsWindow& window = windows::SettingsWindow::showFor(store, &main);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ExternalToolsSettingsView& page = *window.page();
    QStringList shown;
    for (QGroupBox* section : page.sections()) {
        if (section->isVisibleTo(&page)) {
            shown << section->title();
        }
    }
    EXPECT_EQ(shown,
              (QStringList{LocalizedText::appearanceSection(), LocalizedText::languageSection(),
                           LocalizedText::gitRuntimeExecutable()}));
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->isVisibleTo(&page) &&
                     label->text() == LocalizedText::languageRestartHint());
    }
    EXPECT_EQ(defaults.value(QStringLiteral("Corvane.appearanceMode")).toString(), u"system");
    EXPECT_EQ(defaults.value(QLatin1String(store::externalEditorPresetKey)).toString(), u"system");
    EXPECT_TRUE(page.appearance()->button(0)->isChecked());
    ASSERT_TRUE(test::waitFor([&] {
        return !page.gitSettings().discoveredPaths().isEmpty() && !page.gitSettings().isChecking();
    }));
    EXPECT_TRUE(page.gitDetailTexts().isEmpty()) << page.gitDetailTexts().join(u'|').toStdString();
    EXPECT_TRUE(test::waitFor([&] { return window.focusWidget() == nullptr; }));
    expectPicture(window, "settings_screenshot_mode");
    window.close();
    main.closeNow();
    qunsetenv("CORVANE_SCREENSHOT_MODE");
}

}  // namespace
}  // namespace corvane::views
