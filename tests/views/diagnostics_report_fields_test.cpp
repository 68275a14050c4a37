/*
 * Exports a diagnostics report through the real window and compares it with values worked out
 * separately from git, Qt and the file system. The single test puts a cloned repository into a
 * known state, waits for the store to settle, exports from the command log's sheet and parses the
 * written JSON. The git queries for the expected values run after the export, so nothing may
 * change the repository in between. The report is checked both as parsed fields and as raw bytes,
 * since layout and leaked names show only in the bytes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_support/app_testing.h"
#include "shell/command_log_window_controller.h"
#include "shell/repository_menus.h"
#include "support/temp_repo.h"
#include "views/commands/command_log_view.h"
#include "views/settings/diagnostics_export_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

using test::TempRepo;

// Git ends its output with a newline, which would otherwise become part of a path or version:
// ".git\n" becomes ".git". Only the end is trimmed, and empty input stays empty.
std::string trimmedOutput(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The report exported from the real window, read field by field against what git and the
// system say of the same repository: a branch one commit ahead of its upstream, a staged, an
// unstaged, a both-staged-and-unstaged and an untracked file, and a second worktree.
TEST(DiagnosticsExportView, TheReportAgreesWithGitAndTheSystemFieldByField) {
    TempRepo upstream;
    upstream.commit_file("a.txt", "a\n", "base");
    upstream.commit_file("b.txt", "b\n", "second");
    TempRepo repo = TempRepo::clone(upstream.path().string());
    // Committed after the clone and never pushed, so the branch is 1 ahead and 0 behind. The
    // unusual suffix is searched for in the report later.
    repo.commit_file("c.txt", "c\n", "subject-zq7");
    // The second worktree lies beside the repository, because inside it git would list it as one
    // more untracked entry.
    repo.git({"worktree", "add", "-q", (repo.path().parent_path() / "second-tree").string(), "-b",
              "feature-zq7"});
    std::filesystem::create_directories(repo.path() / "dir");
    { std::ofstream(repo.path() / "dir" / "staged.txt") << "s\n"; }
    // The braces around each stream close the file, and so flush it, before git reads it.
    repo.git({"add", "dir/staged.txt"});
    { std::ofstream(repo.path() / "a.txt") << "changed\n"; }
    { std::ofstream(repo.path() / "b.txt") << "first\n"; }
    // Staging "first" and then writing "second" makes b.txt differ from HEAD in the index and from
    // the index on disk, still as one entry.
    repo.git({"add", "b.txt"});
    { std::ofstream(repo.path() / "b.txt") << "second\n"; }
    { std::ofstream(repo.path() / "untracked.txt") << "u\n"; }

    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.show();
    store::RepositoryStore& store = window.store();
    // Four files are expected: dir/staged.txt, a.txt, b.txt (once, though changed on both sides)
    // and untracked.txt. The null check comes first because the last operand dereferences the
    // snapshot.
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.isRefreshInFlight() &&
               !store.diagnosticsActivity() && store.snapshot()->files.size() == 4;
    }));
    window.menus().action(shell::RepositoryMenus::Command::commandLog)->trigger();
    QPointer<shell::CommandLogWindow> logWindow =
        window.workspace().activeSession()->commandLog().window();
    ASSERT_TRUE(logWindow);
    CommandLogView& view = *logWindow->view();
    const std::filesystem::path bundle = repo.path().parent_path() / "fields.corvanediagnostics";
    // Supplies the destination directly, in place of a user's choice in a panel.
    store.diagnosticsDestinationPanel = [&] {
        return std::optional(QString::fromStdString(bundle.string()));
    };
    // The report's time has whole seconds, so it can read earlier than the real moment. An export
    // at 10:00:00.7 is written as 10:00:00, which would fall before a start of 10:00:00.6 without
    // the extra second.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    view.exportButton()->click();
    auto* sheet = qobject_cast<DiagnosticsExportView*>(view.exportSheet());
    ASSERT_NE(sheet, nullptr);
    // Left unchecked for the export; the checks for absent command output and names below depend
    // on it.
    EXPECT_FALSE(sheet->includeSensitive()->isChecked());
    sheet->exportButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(bundle / "report.json"); }));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    QFile file(QString::fromStdString((bundle / "report.json").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QJsonObject report = QJsonDocument::fromJson(text).object();

    // QJsonObject returns its keys sorted, so this list is alphabetical, and a new top-level field
    // must be added here.
    EXPECT_EQ(report.keys(),
              (QStringList{"activeGitProcesses", "applicationVersion", "cache", "commands",
                           "generatedAt", "includesSensitiveContent", "operatingSystem", "refresh",
                           "repository", "schemaVersion", "status"}));
    // Pretty-printed, one member a line, slashes as they are.
    EXPECT_TRUE(text.contains("\n    \"schemaVersion\": 3"));
    EXPECT_FALSE(text.contains("\\/"));
    EXPECT_EQ(report.value("schemaVersion").toInt(), 3);
    const QString generated = report.value("generatedAt").toString();
    EXPECT_TRUE(generated.endsWith(u'Z'));
    // Date, "T", time and "Z" take 10 + 1 + 8 + 1 characters, which leaves no room for fractions.
    EXPECT_EQ(generated.size(), 20);
    const QDateTime at = QDateTime::fromString(generated, Qt::ISODate);
    EXPECT_TRUE(at >= before && at <= after) << generated.toStdString();
    EXPECT_TRUE(report.value("operatingSystem").toString().contains(QSysInfo::kernelVersion()));
    EXPECT_FALSE(report.value("includesSensitiveContent").toBool());
    // The default of -1 makes a missing field fail, where 0 would pass.
    EXPECT_GE(report.value("activeGitProcesses").toInteger(-1), 0);
    // The version the build declares, and the commit it was built from.
    const QString version = report.value("applicationVersion").toString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^") +
                           QRegularExpression::escape(QStringLiteral(CORVANE_EXPECTED_VERSION)) +
                           QStringLiteral(" \\(([0-9a-f]{12}|unknown)\\)$"))
            .match(version)
            .hasMatch())
        << version.toStdString();

    const QJsonObject repository = report.value("repository").toObject();
    // Git may print this directory relative or absolute; joining with an absolute path yields that
    // path alone. Symbolic links are resolved because the digest depends on every byte.
    const std::string commonDirectory =
        std::filesystem::canonical(repo.path() /
                                   trimmedOutput(repo.git({"rev-parse", "--git-common-dir"})))
            .string();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(commonDirectory),
                                                       QCryptographicHash::Sha256);
    // The first 8 of the digest's 32 bytes, written as 16 hex digits.
    EXPECT_EQ(repository.value("anonymousID").toString(),
              QString::fromLatin1(digest.left(8).toHex()));
    std::string gitVersion = trimmedOutput(repo.git({"--version"}));
    // Git can print more after the number, such as a vendor suffix, so the report's value is
    // compared as a prefix.
    gitVersion = gitVersion.substr(std::string("git version ").size());
    EXPECT_TRUE(gitVersion.starts_with(repository.value("gitVersion").toString().toStdString()))
        << gitVersion;
    EXPECT_FALSE(repository.value("isBare").toBool(true));
    EXPECT_FALSE(repository.value("isLinkedWorktree").toBool(true));
    // The list includes the main worktree, so the count here is 2.
    std::istringstream worktrees(repo.git({"worktree", "list", "--porcelain"}));
    int worktreeCount = 0;
    for (std::string line; std::getline(worktrees, line);) {
        worktreeCount += line.starts_with("worktree ") ? 1 : 0;
    }
    EXPECT_EQ(repository.value("worktreeCount").toInt(), worktreeCount);
    EXPECT_EQ(repository.value("submoduleCount").toInt(-1), 0);

    // Git's own counts: porcelain v2 marks the index and the work tree side of each entry.
    std::istringstream porcelain(repo.git({"status", "--porcelain=v2", "--branch"}));
    int changed = 0;
    int staged = 0;
    int unstaged = 0;
    // Git omits the ahead and behind line without an upstream; -1 then survives and disagrees with
    // the report.
    int ahead = -1;
    int behind = -1;
    for (std::string line; std::getline(porcelain, line);) {
        if (line.starts_with("# branch.ab ")) {
            // "# branch.ab +1 -0" leaves "+1 -0" after 12 characters; dropping the signs gives 1
            // and 0.
            std::istringstream numbers(line.substr(12));
            std::string plus;
            std::string minus;
            numbers >> plus >> minus;
            ahead = std::stoi(plus.substr(1));
            behind = std::stoi(minus.substr(1));
        } else if (line.starts_with("1 ") || line.starts_with("2 ")) {
            ++changed;
            // Characters 2 and 3 are the index and work tree states, with a dot for unchanged.
            // "A.", ".M" and "MM" plus the untracked file give 4 changed, 2 staged and 3 unstaged.
            staged += line[2] != '.' ? 1 : 0;
            unstaged += line[3] != '.' ? 1 : 0;
        } else if (line.starts_with("? ")) {
            ++changed;
            ++unstaged;
        }
    }
    const QJsonObject status = report.value("status").toObject();
    EXPECT_EQ(status.value("changedFiles").toInt(), changed);
    EXPECT_EQ(status.value("stagedFiles").toInt(), staged);
    EXPECT_EQ(status.value("unstagedFiles").toInt(), unstaged);
    EXPECT_EQ(status.value("conflictedFiles").toInt(-1), 0);
    EXPECT_TRUE(status.value("hasUpstream").toBool());
    EXPECT_EQ(status.value("ahead").toInt(), ahead);
    EXPECT_EQ(status.value("behind").toInt(), behind);
    // Pins the setup itself, so that agreement on some other number cannot pass.
    EXPECT_EQ(ahead, 1);

    const QJsonObject cache = report.value("cache").toObject();
    EXPECT_GT(cache.value("budgetBytes").toInteger(), 0);
    EXPECT_GE(cache.value("bytes").toInteger(-1), 0);
    const QJsonObject refresh = report.value("refresh").toObject();
    // Compared with the store, not a fixed value, because the setting decides it.
    EXPECT_EQ(refresh.value("automaticRefreshEnabled").toBool(), store.isAutomaticRefreshEnabled());
    EXPECT_TRUE(refresh.contains("refreshInFlight"));
    EXPECT_TRUE(refresh.contains("pendingScope"));

    const QJsonArray commands = report.value("commands").toArray();
    EXPECT_FALSE(commands.isEmpty());
    EXPECT_LE(commands.size(), 100);
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        EXPECT_FALSE(command.value("source").toString().isEmpty());
        // These keys must be absent altogether, not merely empty.
        for (const char* hidden : {"command", "stdout", "stderr"}) {
            EXPECT_FALSE(command.contains(QLatin1String(hidden))) << hidden;
        }
    }
    // Nothing that names the repository, its branches or its files without sensitive details.
    for (const std::string& name : {repo.path().parent_path().string(), std::string("staged.txt"),
                                    std::string("feature-zq7"), std::string("subject-zq7")}) {
        // Searching the raw bytes covers every nested key and value. The parent path can match
        // only because slashes are written unescaped, as checked above; it also covers the second
        // worktree and the bundle.
        EXPECT_FALSE(text.contains(QByteArray::fromStdString(name))) << name;
    }
    logWindow->close();
    window.closeNow();
}

}  // namespace
}  // namespace corvane::views
