#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "views/history/history_table_model.h"

namespace corvane::views {
namespace {

// A list written as letters: each letter a commit; an upper-case letter is that commit with a
// changed subject, as a reload of the same history can bring (new references, say).
store::HistoryCommitList historyRows(const std::string& letters, std::uint32_t lanes = 1) {
    std::vector<bindings::CommitSummary> rows;
    for (const char letter : letters) {
        bindings::CommitSummary commit;
        commit.oid = std::string(40, static_cast<char>(std::tolower(letter)));
        commit.shortOid = commit.oid.substr(0, 7);
        commit.subject = std::isupper(static_cast<unsigned char>(letter)) ? "changed" : "subject";
        commit.graphLaneCount = lanes;
        rows.push_back(commit);
    }
    return store::HistoryCommitList(rows);
}

struct RowRange {
    int first = -1;
    int last = -1;
    bool operator==(const RowRange&) const = default;
};

// What the views saw of one change: the rows removed, inserted and drawn again.
struct SeenChange {
    std::vector<RowRange> removed;
    std::vector<RowRange> inserted;
    std::vector<RowRange> changed;
};

SeenChange applyAndWatch(HistoryTableModel& model, const store::HistoryCommitList& next) {
    SeenChange seen;
    const auto removed = QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                                          [&](const QModelIndex&, int first, int last) {
                                              seen.removed.push_back({first, last});
                                          });
    const auto inserted = QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                                           [&](const QModelIndex&, int first, int last) {
                                               seen.inserted.push_back({first, last});
                                           });
    const auto changed = QObject::connect(&model, &QAbstractItemModel::dataChanged,
                                          [&](const QModelIndex& from, const QModelIndex& to) {
                                              seen.changed.push_back({from.row(), to.row()});
                                          });
    model.applySnapshot(
        HistoryTableModel::compare(model.commits(), model.laneCount(), next, model.showsGraph()));
    QObject::disconnect(removed);
    QObject::disconnect(inserted);
    QObject::disconnect(changed);
    return seen;
}

void expectShows(const HistoryTableModel& model, const store::HistoryCommitList& rows) {
    ASSERT_EQ(model.rowCount(), static_cast<int>(rows.size()));
    EXPECT_TRUE(model.commits() == rows);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(model.rowOf(rows[row].oid), static_cast<int>(row));
        EXPECT_EQ(model.index(static_cast<int>(row), HistoryTableModel::descriptionColumn)
                      .data()
                      .toString()
                      .toStdString(),
                  rows[row].subject);
    }
}

// A new list reaches the rows as removals and insertions between the rows common at both ends,
// and as changes of the rows that stay but differ; a list like the one shown changes nothing.
TEST(HistoryTableModel, ANewListChangesOnlyTheRowsThatDiffer) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::uint32_t lanesAfter;
        std::vector<RowRange> removed;
        std::vector<RowRange> inserted;
        std::vector<RowRange> changed;
    };
    const std::vector<Case> cases = {
        {"a page appended", "abc", "abcde", 1, {}, {{3, 4}}, {}},
        {"a row of the page before changed", "abc", "abCde", 1, {}, {{3, 4}}, {{2, 2}}},
        {"new commits on top", "abc", "xyabc", 1, {}, {{0, 1}}, {}},
        {"new on top and a row changed", "abc", "xaBc", 1, {}, {{0, 0}}, {{2, 2}}},
        {"the middle replaced", "abcde", "abxyde", 1, {{2, 2}}, {{2, 3}}, {}},
        {"everything replaced", "abc", "xyz", 1, {{0, 2}}, {{0, 2}}, {}},
        {"the end dropped", "abcde", "abc", 1, {{3, 4}}, {}, {}},
        {"the same rows", "abc", "abc", 1, {}, {}, {}},
        {"the same rows with more lanes", "abc", "abc", 3, {}, {}, {{0, 2}}},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        HistoryTableModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.replaceRows(historyRows(step.before));
        std::map<std::string, QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row) {
            kept[model.commits()[static_cast<std::size_t>(row)].oid] = model.index(row, 0);
        }
        const store::HistoryCommitList next = historyRows(step.after, step.lanesAfter);
        const SeenChange seen = applyAndWatch(model, next);
        EXPECT_EQ(seen.removed, step.removed);
        EXPECT_EQ(seen.inserted, step.inserted);
        EXPECT_EQ(seen.changed, step.changed);
        EXPECT_EQ(model.laneCount(), step.lanesAfter);
        expectShows(model, next);
        // A row that stays is the same row to the views, wherever it moved.
        for (const auto& [oid, index] : kept) {
            const int row = model.rowOf(oid);
            EXPECT_EQ(index.isValid() ? index.row() : -1, row) << oid.front();
        }
    }
}

// Random lists after random lists: the rows always equal the last list, the views see a
// consistent model throughout, and the rows kept are the same rows to them.
TEST(HistoryTableModel, RandomListsEndAsTheLastList) {
    std::mt19937 random(61);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    HistoryTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::string shown;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Keeps the commits unique: a new list is a subsequence of a shuffled alphabet, some
        // letters in upper case.
        std::string pool = letters;
        if (random() % 3 != 0 && !shown.empty()) {
            // Most reloads keep the order of what is shown and change its ends or middle.
            pool.clear();
            for (const char letter : shown) {
                pool.push_back(static_cast<char>(std::tolower(letter)));
            }
            for (const char letter : letters) {
                if (pool.find(letter) == std::string::npos && random() % 4 == 0) {
                    pool.insert(
                        pool.begin() + static_cast<std::ptrdiff_t>(random() % (pool.size() + 1)),
                        letter);
                }
            }
        } else {
            std::shuffle(pool.begin(), pool.end(), random);
        }
        std::string next;
        for (const char letter : pool) {
            if (random() % 5 != 0) {
                next.push_back(random() % 6 == 0 ? static_cast<char>(std::toupper(letter))
                                                 : letter);
            }
        }
        std::map<std::string, QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row) {
            kept[model.commits()[static_cast<std::size_t>(row)].oid] = model.index(row, 0);
        }
        const store::HistoryCommitList rows =
            historyRows(next, 1 + static_cast<std::uint32_t>(random() % 3));
        applyAndWatch(model, rows);
        ASSERT_NO_FATAL_FAILURE(expectShows(model, rows));
        for (const auto& [oid, index] : kept) {
            if (index.isValid()) {
                EXPECT_EQ(model.commits()[static_cast<std::size_t>(index.row())].oid, oid);
            }
        }
        shown = next;
    }
}

}  // namespace
}  // namespace corvane::views
