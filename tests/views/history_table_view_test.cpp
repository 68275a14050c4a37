#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <string>
#include <vector>

#include "views/history/history_graph_colors.h"
#include "views/history/history_table_model.h"
#include "views/history/history_table_view.h"

namespace corvane::views {
namespace {

// The chips of one colour across a painted cell: each run of columns filled with that colour
// along a line through the chips above their text.
std::vector<std::pair<int, int>> chipRuns(const QImage& image, int line, QRgb colour) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, line) != colour) {
            continue;
        }
        if (!runs.empty() && runs.back().second == x - 1) {
            runs.back().second = x;
        } else {
            runs.emplace_back(x, x);
        }
    }
    return runs;
}

// However narrow the Description column, every badge drawn shows some of its text: one too
// narrow for an ellipsis is left out with the rest, not drawn as an empty chip.
TEST(HistoryTableDelegate, EveryBadgeDrawnShowsText) {
    bindings::CommitSummary commit;
    commit.oid = std::string(40, 'a');
    commit.shortOid = commit.oid.substr(0, 7);
    commit.subject = "subject";
    commit.graphLaneCount = 1;
    commit.decorations = {"HEAD -> refs/heads/main", "tag: refs/tags/v1.0",
                          "refs/remotes/origin/main"};
    HistoryTableModel model;
    model.replaceRows(store::HistoryCommitList(std::vector{commit}));
    const QModelIndex cell = model.index(0, 0).siblingAtColumn([&] {
        for (int column = 0; column < model.columnCount(); ++column) {
            if (model.kindOf(column) == HistoryTableModel::descriptionColumn) {
                return column;
            }
        }
        return -1;
    }());
    ASSERT_TRUE(cell.isValid());
    HistoryTableDelegate delegate(model);
    const std::vector<DecorationBadge> badges = shownDecorationBadges(commit.decorations);
    ASSERT_EQ(badges.size(), 3u);

    constexpr int height = 28;
    const int middle = height / 2;
    int widestChips = 0;
    for (int width = 12; width <= 320; ++width) {
        SCOPED_TRACE(width);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, height);
        option.state = QStyle::State_Enabled;
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, cell);
        }
        int chips = 0;
        for (const DecorationBadge& badge : badges) {
            const QRgb colour = badgeColor(badge.kind, false).rgb();
            // Two pixels inside the chip's top edge, clear of its rounded corners' ends.
            for (const auto& [from, to] : chipRuns(image, middle - 6, colour)) {
                ++chips;
                bool text = false;
                for (int x = from; x <= to && !text; ++x) {
                    for (int y = middle - 4; y <= middle + 4 && !text; ++y) {
                        text = image.pixel(x, y) != colour;
                    }
                }
                EXPECT_TRUE(text) << badge.text.toStdString() << " is an empty chip at " << from
                                  << " to " << to;
            }
        }
        widestChips = chips;
    }
    // The widest cell shows every badge, so the lines above looked at real chips.
    EXPECT_EQ(widestChips, 3);
}

}  // namespace
}  // namespace corvane::views
