#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>

#include <time.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/repository_menus.h"
#include "store/history_testing.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "views/history/history_table_view.h"
#include "views/history/history_view.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

struct PerformanceLine {
    QByteArray text;
    QJsonObject record;
};

std::vector<PerformanceLine> performanceLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<PerformanceLine> lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            lines.push_back({line, QJsonDocument::fromJson(line).object()});
        }
    }
    return lines;
}

// Opening a repository in the real window, refreshing it and scrolling its history for a second
// page write the open, refresh, history and table intervals as JSON lines: keys in byte order, a
// count on begins only, a duration on ends only, every interval ended.
TEST(PerformanceSignposts, OpeningAndScrollingHistoryWriteTheirIntervals) {
    test::TempDir folder("corvane-performance-window");
    const QString output = QString::fromStdString((folder.path() / "performance.jsonl").string());
    // Read once, at the first record of this process.
    qputenv("CORVANE_PERFORMANCE_OUTPUT", output.toUtf8());
    {
        QFile earlier(output);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("{\"event\":\"earlier\"}\n");
    }

    // Uptime is the system's, shared by every process that writes the file.
    timespec started{};
    ::clock_gettime(CLOCK_MONOTONIC, &started);
    const double uptimeAtStart = static_cast<double>(started.tv_sec);
    test::TempRepo repo;
    std::vector<store::testing::ImportedCommit> commits;
    for (int index = 0; index < 260; ++index) {
        store::testing::ImportedCommit commit;
        commit.subject = "commit " + std::to_string(index);
        commit.content = std::to_string(index) + "\n";
        commits.push_back(commit);
    }
    store::testing::importHistory(repo, commits);
    // Badges in the history and rows in the sidebar, and a change whose diff is shown.
    repo.git({"tag", "v1"});
    repo.create_branch("topic");
    repo.write("changed.txt", "changed\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.isRefreshInFlight();
    }));
    ASSERT_TRUE(test::waitFor([&] { return !store.visibleChangeItems().unstaged.empty(); }));
    const store::ChangeListItem changed = store.visibleChangeItems().unstaged.front();
    store.selectChangeItems({changed}, changed);
    ASSERT_TRUE(test::waitFor([&] { return store.sharedDiffDocument() != nullptr; }));
    QAction* refresh = window.menus().action(shell::RepositoryMenus::Command::refresh);
    ASSERT_TRUE(test::waitFor([&] { return refresh->isEnabled(); }));
    refresh->trigger();
    ASSERT_TRUE(test::waitFor([&] { return !store.isRefreshInFlight(); }));
    QAction* history = window.menus().action(shell::RepositoryMenus::Command::showHistory);
    ASSERT_TRUE(test::waitFor([&] { return history->isEnabled(); }));
    history->trigger();
    HistoryTableView* table = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        for (HistoryView* view : window.findChildren<HistoryView*>()) {
            if (view->isVisible()) {
                table = view->table();
            }
        }
        return table != nullptr && !store.historyCommits().empty() && !store.isLoadingHistory();
    }));
    const std::size_t firstPage = store.historyCommits().size();
    ASSERT_LT(firstPage, commits.size());
    ASSERT_TRUE(test::waitFor([&] {
        if (!store.isLoadingHistory()) {
            table->scrollToBottom();
        }
        return store.historyCommits().size() > firstPage && !store.isLoadingHistory() &&
               table->model()->rowCount() == static_cast<int>(store.historyCommits().size());
    }));
    const std::size_t shown = store.historyCommits().size();

    std::vector<PerformanceLine> lines;
    ASSERT_TRUE(test::waitFor([&] {
        lines = performanceLines(output);
        int tableEnds = 0;
        for (const PerformanceLine& line : lines) {
            tableEnds += line.record.value("event").toString() == u"table_snapshot" &&
                         line.record.value("phase").toString() == u"end";
        }
        return tableEnds >= 2;
    }));
    // The signposts of the views that paint rows: the diff's first layout, the sidebar's
    // reload, its visible rows and cells, and the history's badges.
    const std::vector<QString> painted = {
        QStringLiteral("diff_first_viewport"), QStringLiteral("sidebar_snapshot"),
        QStringLiteral("sidebar_visible_rows"), QStringLiteral("sidebar_cell_create"),
        QStringLiteral("history_decoration_badges")};
    EXPECT_TRUE(test::waitFor([&] {
        lines = performanceLines(output);
        return std::ranges::all_of(painted, [&lines](const QString& name) {
            return std::ranges::any_of(lines, [&name](const PerformanceLine& line) {
                return line.record.value("event").toString() == name;
            });
        });
    })) << "a signpost of the views is missing";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "{\"event\":\"earlier\"}") << "the file is appended to";

    std::map<QString, int> open;
    std::map<QString, std::vector<qint64>> beginCounts;
    const QStringList keyOrder = {QStringLiteral("count"),
                                  QStringLiteral("duration_ms"),
                                  QStringLiteral("event"),
                                  QStringLiteral("phase"),
                                  QStringLiteral("timestamp_seconds"),
                                  QStringLiteral("uptime_seconds")};
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const PerformanceLine& line = lines[index];
        SCOPED_TRACE(line.text.toStdString());
        // The keys as written, in order: the text's own, not the parsed object's.
        qsizetype previous = -1;
        for (const QString& key : keyOrder) {
            const qsizetype at = line.text.indexOf("\"" + key.toUtf8() + "\":");
            if (at >= 0) {
                EXPECT_GT(at, previous) << key.toStdString();
                previous = at;
            }
        }
        EXPECT_EQ(line.text.indexOf(' '), -1) << "compact";
        const QString event = line.record.value("event").toString();
        const QString phase = line.record.value("phase").toString();
        EXPECT_TRUE(line.record.value("timestamp_seconds").isDouble());
        EXPECT_GE(line.record.value("uptime_seconds").toDouble(), uptimeAtStart);
        if (phase == u"begin") {
            EXPECT_TRUE(line.record.contains("count"));
            EXPECT_FALSE(line.record.contains("duration_ms"));
            ++open[event];
            beginCounts[event].push_back(line.record.value("count").toInteger());
        } else if (phase == u"end") {
            EXPECT_FALSE(line.record.contains("count"));
            EXPECT_GE(line.record.value("duration_ms").toDouble(-1), 0.0);
            --open[event];
        } else {
            EXPECT_EQ(phase, u"event");
            EXPECT_TRUE(line.record.contains("count"));
        }
    }
    for (const char* name : {"repository_open", "refresh_cycle", "parse_history", "table_snapshot",
                             "diff_first_viewport", "sidebar_snapshot"}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(beginCounts[QLatin1String(name)].empty());
        EXPECT_EQ(open[QLatin1String(name)], 0) << "every interval is ended";
    }
    EXPECT_EQ(beginCounts[QStringLiteral("repository_open")].front(), 0);
    EXPECT_EQ(beginCounts[QStringLiteral("refresh_cycle")].front(), 0);
    // Each history page asks for the page it reads; the table counts the commits it shows.
    const std::vector<qint64>& pages = beginCounts[QStringLiteral("parse_history")];
    EXPECT_GE(pages.size(), 2u);
    EXPECT_NE(std::find(pages.begin(), pages.end(), static_cast<qint64>(firstPage)), pages.end());
    const std::vector<qint64>& snapshots = beginCounts[QStringLiteral("table_snapshot")];
    EXPECT_NE(std::find(snapshots.begin(), snapshots.end(), static_cast<qint64>(shown)),
              snapshots.end());
    window.closeNow();
}

// The file lists count as shown when their page is on screen with the status, not when a page
// made behind another one gets its rows: a window that comes back on its history, as the
// repository was left, shows no lists until File Status is chosen.
TEST(PerformanceSignposts, TheFileListsCountAsShownOnlyOnceTheirPageIsVisible) {
    test::TempDir folder("corvane-performance-lists");
    const QString output = QString::fromStdString((folder.path() / "performance.jsonl").string());
    qputenv("CORVANE_PERFORMANCE_OUTPUT", output.toUtf8());
    test::TempRepo repo;
    repo.commit_file("kept.txt", "kept\n", "Base");
    repo.write("changed.txt", "changed\n");
    const QString path = QString::fromStdString(repo.path().string());
    const auto listsShown = [&output] {
        std::vector<qint64> counts;
        for (const PerformanceLine& line : performanceLines(output)) {
            if (line.record.value("event").toString() == u"file_lists_shown") {
                counts.push_back(line.record.value("count").toInteger());
            }
        }
        return counts;
    };
    {
        windows::RepositoryWindow left({}, path);
        left.show();
        ASSERT_TRUE(test::waitFor([&] { return listsShown().size() == 1; }));
        left.store().selectWorkspaceSection(store::WorkspaceSection::history);
        ASSERT_TRUE(test::waitFor([&] { return !left.store().isLoadingHistory(); }));
        left.closeNow();
    }

    windows::RepositoryWindow window({}, path);
    window.resize(1200, 800);
    store::RepositoryStore& store = window.store();
    window.show();
    FileStatusPage* page = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        page = window.findChild<FileStatusPage*>();
        return page != nullptr && store.snapshot() != nullptr && !store.isOpening() &&
               !store.visibleChangeItems().unstaged.empty() && !store.isLoadingHistory() &&
               !store.historyCommits().empty();
    }));
    ASSERT_EQ(store.workspaceSection(), store::WorkspaceSection::history);
    ASSERT_FALSE(page->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(listsShown(), std::vector<qint64>{1});

    store.selectWorkspaceSection(store::WorkspaceSection::fileStatus);
    ASSERT_TRUE(test::waitFor([&] { return page->isVisible(); }));
    EXPECT_TRUE(test::waitFor([&] { return listsShown().size() == 2; }));
    EXPECT_EQ(listsShown(), (std::vector<qint64>{1, 1}));
    window.closeNow();
}

// Calls `atMark` as the file lists are marked shown, on the main thread that marks them, so that a
// test reads the window as it is at that moment.
struct ListsShownMark {
    static inline std::function<void()> atMark;
    static inline QtMessageHandler before = nullptr;
    // How many diffs were asked of the client until the mark, and since.
    static inline int diffsBefore = 0;
    static inline int diffsAfter = 0;
    static inline bool marked = false;

    explicit ListsShownMark(std::function<void()> call) {
        atMark = std::move(call);
        diffsBefore = diffsAfter = 0;
        marked = false;
        QLoggingCategory::setFilterRules(QStringLiteral("corvane.performance.debug=true"));
        before = qInstallMessageHandler(note);
    }
    ~ListsShownMark() {
        qInstallMessageHandler(before);
        QLoggingCategory::setFilterRules(QString());
        atMark = nullptr;
    }

    static void note(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (context.category == nullptr ||
            QLatin1StringView(context.category) != QLatin1StringView("corvane.performance")) {
            if (before != nullptr) {
                before(type, context, message);
            }
            return;
        }
        if (message.startsWith(u"begin diff_load ")) {
            ++(marked ? diffsAfter : diffsBefore);
        }
        if (message.startsWith(u"event file_lists_shown") && atMark) {
            marked = true;
            atMark();
        }
    }
};

// A list long enough for its rows to be made on a worker counts as shown once they are in the
// table, not when the page is given the status; and the open's other reads (here the change
// monitor's start and the selected row's diff) wait until then, so that they do not take the
// processors from that work. Both are read as the mark is made. The rows of 20,000 files take
// long enough to make that reads begun beside them would start first. The status of a few files
// is in before the window has built its pages, and the reads wait for those as well.
TEST(PerformanceSignposts, TheFileListsCountAsShownOnceALongListHasItsRows) {
    static_assert(20000 >= FileStatusTableView::flatRowsBuiltOnWorker);
    for (const int files : {20000, 3}) {
        SCOPED_TRACE(files);
        test::TempRepo repo;
        repo.commit_file("kept.txt", "kept\n", "Base");
        for (int index = 0; index < files; ++index) {
            repo.write("new" + std::to_string(index) + ".txt", "new\n");
        }
        windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
        std::vector<int> rows;
        std::vector<bool> watching;
        // Made after the window, so that it is gone before the window is.
        const ListsShownMark mark([&] {
            if (const auto* page = window.findChild<FileStatusPage*>()) {
                rows.push_back(page->listView(client::ChangeArea::unstaged)->model()->rowCount());
                watching.push_back(window.store().changeMonitor() != nullptr);
            }
        });
        window.resize(1200, 800);
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return !rows.empty(); }));
        EXPECT_EQ(rows, std::vector<int>{files});
        EXPECT_EQ(watching, std::vector<bool>{false});
        EXPECT_EQ(ListsShownMark::diffsBefore, 0);
        // And they do begin: the first file is selected, and its diff follows the lists.
        EXPECT_TRUE(test::waitFor([&] { return window.store().changeMonitor() != nullptr; }));
        EXPECT_TRUE(test::waitFor([&] {
            return ListsShownMark::diffsAfter == 1 && !window.store().isLoadingDiff() &&
                   !window.store().diffDocument().hunks.empty();
        }));
        EXPECT_TRUE(test::waitFor([&] { return !window.store().isLoadingBranches(); }));
        EXPECT_FALSE(window.store().localBranches().empty());
        window.closeNow();
    }
}

// The rows a table held at each of its paints, from the window's first paint on.
class PaintedRows : public QObject {
  public:
    explicit PaintedRows(const windows::RepositoryWindow& window) : m_window(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintedRows() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::map<client::ChangeArea, std::vector<int>> rows;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        if (const auto* page = m_window.findChild<FileStatusPage*>()) {
            for (const client::ChangeArea area :
                 {client::ChangeArea::unstaged, client::ChangeArea::staged}) {
                const FileStatusTableView* table = page->listView(area);
                if (table != nullptr && watched == table->viewport()) {
                    rows[area].push_back(table->model()->rowCount());
                }
            }
        }
        return false;
    }

  private:
    const windows::RepositoryWindow& m_window;
};

// The file page of a first open shows its lists with their rows at its first paint: a page of a
// few hundred changes in each list was drawn once with both lists still empty, while their rows
// were made on workers, and then again with them.
TEST(PerformanceSignposts, TheFilePageOfAnOpenIsFirstPaintedWithItsRows) {
    constexpr int unstaged = 600;
    constexpr int staged = 400;
    static_assert(staged >= FileStatusTableView::backgroundTreeThreshold &&
                  unstaged < FileStatusTableView::flatRowsBuiltOnWorker);
    test::TempRepo repo;
    repo.commit_file("kept.txt", "kept\n", "Base");
    for (int index = 0; index < staged; ++index) {
        repo.write("staged" + std::to_string(index) + ".txt", "staged\n");
    }
    repo.git({"add", "."});
    for (int index = 0; index < unstaged; ++index) {
        repo.write("new" + std::to_string(index) + ".txt", "new\n");
    }
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    const PaintedRows painted(window);
    window.resize(1200, 800);
    window.show();
    const auto paintedWith = [&](client::ChangeArea area, int count) {
        const auto found = painted.rows.find(area);
        return found != painted.rows.end() && found->second.back() == count;
    };
    ASSERT_TRUE(test::waitFor([&] {
        return paintedWith(client::ChangeArea::unstaged, unstaged) &&
               paintedWith(client::ChangeArea::staged, staged);
    }));
    EXPECT_EQ(painted.rows.at(client::ChangeArea::unstaged).front(), unstaged);
    EXPECT_EQ(painted.rows.at(client::ChangeArea::staged).front(), staged);
    window.closeNow();
}

}  // namespace
}  // namespace corvane::views
