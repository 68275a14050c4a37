#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "store/store_types.h"
#include "views/history/history_table_view.h"

class QWidget;

namespace corvane::views {

// A bar across the top of an inspection pane, its controls `inset` from its edges.
QWidget* inspectionBar(QWidget* parent, int inset);

// The history table's input for the commits of one file or one line range, shown as a plain
// list: without the graph, the commit actions or merge collapsing.
HistoryTableView::Input plainHistoryInput(const store::HistoryCommitList& commits,
                                          std::int64_t contentRevision, std::int64_t epoch,
                                          const std::optional<std::string>& selectedOID,
                                          std::function<void(std::optional<std::string>)> select,
                                          std::function<void()> loadMore);

}  // namespace corvane::views
