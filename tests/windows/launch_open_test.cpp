#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "client/launch_open.h"
#include "settings/background_synced_settings.h"
#include "shell/command_log_window_controller.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/repository_window_persistence.h"
#include "windows/window_launch.h"

// A start begins opening its first repository before the application object and the window
// exist (main does so as below): the window's tab takes that open and shows what a window that
// opened the folder by itself shows.
namespace corvane::windows {
namespace {

namespace fs = std::filesystem;
using client::LaunchOpen;
using test::TempRepo;

// A git of its own for each window, so that no answer one window's git gave serves the other.
// Dated well before now: a check of a file written within the last moments is made again.
fs::path gitIn(const test::TempDir& folder, const std::string& script = {}) {
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("git"));
    EXPECT_FALSE(installed.isEmpty());
    const fs::path real = fs::canonical(installed.toStdString());
    const fs::path git = fs::canonical(folder.path()) / "git";
    if (script.empty()) {
        fs::copy_file(real, git);
    } else {
        test::write_file(git, "#!/bin/sh\n" + script + "exec '" + real.string() + "' \"$@\"\n");
        fs::permissions(git, fs::perms::owner_all);
    }
    fs::last_write_time(git, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return git;
}

// A small project with a change of each kind the lists show.
void fill(const TempRepo& repo) {
    repo.commit_file("src/a.txt", "a\n", "first");
    repo.commit_file("b.txt", "b\n", "second");
    repo.write("src/a.txt", "a changed\n");
    repo.write("b.txt", "b staged\n");
    repo.git({"add", "b.txt"});
    repo.write("new/c.txt", "new\n");
}

struct Shown {
    std::vector<client::ChangeListItem> unstaged;
    std::vector<client::ChangeListItem> staged;
    // The git runs of the open up to its status, by their commands without the git's path, in
    // the order of their text: the open's runs overlap. The version query is left out, since a
    // check of the same git made beside the open may answer it.
    std::vector<std::string> openRuns;
    std::optional<QString> error;
    QString statusMessage;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.unstaged.size() << " unstaged, " << shown.staged.size() << " staged, error "
         << shown.error.value_or(QStringLiteral("none")).toStdString() << ", status "
         << shown.statusMessage.toStdString() << ", runs:";
    for (const std::string& run : shown.openRuns) {
        *out << "\n  " << run;
    }
}

// What the window shows once its tab opened, the command log read from its window as a user
// opens it.
Shown shownBy(RepositoryWindow& window, const fs::path& git) {
    store::RepositoryStore& store = window.store();
    EXPECT_TRUE(test::waitFor([&] {
        return !store.isOpening() && (store.snapshot() != nullptr || store.presentedError());
    }));
    Shown shown;
    shown.error = store.presentedError();
    shown.statusMessage = store.statusMessage();
    if (shown.error) {
        return shown;
    }
    shown.unstaged = store.changeItems().unstaged;
    shown.staged = store.changeItems().staged;
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : &window, Qt::Key_L,
                    Qt::ControlModifier | Qt::ShiftModifier);
    const auto status = [&]() -> std::optional<bindings::GitCommandLogEntry> {
        for (const bindings::GitCommandLogEntry& entry : store.commandLogEntries()) {
            if (entry.displayCommand.find(" status --porcelain") != std::string::npos) {
                return entry;
            }
        }
        return std::nullopt;
    };
    EXPECT_TRUE(test::waitFor([&] { return status().has_value(); }));
    const std::string prefix = git.string() + " ";
    for (const bindings::GitCommandLogEntry& entry : store.commandLogEntries()) {
        if (entry.startedAtMilliseconds <= status()->startedAtMilliseconds &&
            !entry.displayCommand.ends_with(" --version")) {
            EXPECT_TRUE(entry.displayCommand.starts_with(prefix)) << entry.displayCommand;
            shown.openRuns.push_back(entry.displayCommand.substr(prefix.size()));
        }
    }
    // The second listing of the configuration runs beside the status and may begin before or
    // after it: each run is counted once.
    std::ranges::sort(shown.openRuns);
    shown.openRuns.erase(std::ranges::unique(shown.openRuns).begin(), shown.openRuns.end());
    if (windows::RepositoryTabSession* tab = window.workspace().activeSession()) {
        if (QWidget* log = tab->commandLog().window()) {
            log->close();
        }
    }
    return shown;
}

// Opens the folder as main opens its first window: the open begun first, then the window.
QPointer<RepositoryWindow> beginThenMake(const fs::path& folder,
                                         const client::GitClient::Options& options) {
    const std::vector<RepositoryWindowID> windows = {
        RepositoryWindowID::forRepository(store::RepositoryPath::resolve(test::qpath(folder)))};
    beginFirstOpen(windows, RepositoryWindowPersistence::standard(),
                   settings::BackgroundSyncedSettings::standard(), options);
    QPointer<RepositoryWindow> window = new RepositoryWindow(options, windows.front(), true);
    window->show();
    return window;
}

LaunchOpen::Request requestFor(const fs::path& folder, const client::GitClient::Options& options) {
    return {
        QFile::encodeName(store::RepositoryPath::resolve(test::qpath(folder)).text()).toStdString(),
        options.gitExecutable, options.askPassHelperPath};
}

void closeNow(QPointer<RepositoryWindow>& window) {
    window->close();
    test::waitFor([&] { return window.isNull(); });
}

TEST(LaunchOpen, TheWindowsTabTakesTheOpenBegunBeforeItAndShowsWhatItShowsWithout) {
    struct Row {
        const char* name;
        bool repository;
    };
    for (const Row& row :
         {Row{"a repository", true}, Row{"a folder that is no repository", false}}) {
        SCOPED_TRACE(row.name);
        TempRepo plainRepository;
        TempRepo begunRepository;
        test::TempDir plainFolder;
        test::TempDir begunFolder;
        fs::path plain = plainFolder.path();
        fs::path begun = begunFolder.path();
        if (row.repository) {
            fill(plainRepository);
            fill(begunRepository);
            plain = plainRepository.path();
            begun = begunRepository.path();
        }
        test::TempDir plainGit;
        test::TempDir begunGit;
        client::GitClient::Options plainOptions;
        plainOptions.gitExecutable = gitIn(plainGit).string();
        client::GitClient::Options begunOptions;
        begunOptions.gitExecutable = gitIn(begunGit).string();

        QPointer<RepositoryWindow> alone = new RepositoryWindow(plainOptions, test::qpath(plain));
        alone->show();
        const Shown expected = shownBy(*alone, *plainOptions.gitExecutable);
        closeNow(alone);

        QPointer<RepositoryWindow> window = beginThenMake(begun, begunOptions);
        EXPECT_EQ(LaunchOpen::take(requestFor(begun, begunOptions)), nullptr)
            << "the tab took the open begun for it";
        const Shown shown = shownBy(*window, *begunOptions.gitExecutable);
        EXPECT_EQ(shown, expected);
        if (row.repository) {
            EXPECT_EQ(shown.unstaged.size(), 2u);
            EXPECT_EQ(shown.staged.size(), 1u);
        } else {
            EXPECT_TRUE(shown.error.has_value() && !shown.error->isEmpty());
        }
        closeNow(window);
    }
}

// An open begun for a window that then opens something else is dropped once the windows are
// made: its git, a status that would not end by itself, is stopped.
TEST(LaunchOpen, AnOpenNoTabTookIsStoppedWithItsGit) {
    TempRepo begunRepository;
    begunRepository.commit_file("a.txt", "a\n", "first");
    test::TempDir folder;
    const fs::path pid = fs::canonical(folder.path()) / "status.pid";
    client::GitClient::Options options;
    options.gitExecutable =
        gitIn(folder, "case \" $* \" in *\" status \"*) echo $$ > '" + pid.string() +
                          "'; while :; do sleep 0.05; done;; esac\n")
            .string();
    const std::vector<RepositoryWindowID> windows = {RepositoryWindowID::forRepository(
        store::RepositoryPath::resolve(test::qpath(begunRepository.path())))};
    beginFirstOpen(windows, RepositoryWindowPersistence::standard(),
                   settings::BackgroundSyncedSettings::standard(), options);
    ASSERT_TRUE(test::waitFor([&] { return fs::exists(pid) && fs::file_size(pid) > 0; }));
    const std::string number = test::read_file(pid);
    const fs::path process = "/proc/" + number.substr(0, number.find('\n'));
    ASSERT_TRUE(fs::exists(process));

    LaunchOpen::drop();
    EXPECT_TRUE(test::waitFor([&] { return !fs::exists(process); }))
        << "the status git of the open no tab took ends";
    EXPECT_EQ(LaunchOpen::take(requestFor(begunRepository.path(), options)), nullptr);
}

}  // namespace
}  // namespace corvane::windows
