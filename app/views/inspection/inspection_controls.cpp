#include "views/inspection/inspection_controls.h"

#include <QHBoxLayout>
#include <QString>
#include <QWidget>

#include <utility>

namespace corvane::views {

QWidget* inspectionBar(QWidget* parent, int inset) {
    auto* bar = new QWidget(parent);
    bar->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(inset, inset, inset, inset);
    return bar;
}

HistoryTableView::Input plainHistoryInput(const store::HistoryCommitList& commits,
                                          std::int64_t contentRevision, std::int64_t epoch,
                                          const std::optional<std::string>& selectedOID,
                                          std::function<void(std::optional<std::string>)> select,
                                          std::function<void()> loadMore) {
    HistoryTableView::Input input;
    input.commits = &commits;
    input.contentRevision = contentRevision;
    input.epoch = epoch;
    input.selectedOID =
        selectedOID ? std::optional(QString::fromStdString(*selectedOID)) : std::nullopt;
    input.showsGraph = false;
    input.showsCommitActions = false;
    input.isCollapseEnabled = false;
    input.canInteractiveRebase = [](const bindings::CommitSummary&) { return false; };
    input.onSelect = [select =
                          std::move(select)](const std::optional<bindings::CommitSummary>& commit) {
        select(commit ? std::optional(commit->oid) : std::nullopt);
    };
    input.onCommitAction = [](store::HistoryCommitAction, const bindings::CommitSummary&) {};
    input.onToggleCollapse = [](const bindings::CommitSummary&) {};
    input.onLoadMore = std::move(loadMore);
    return input;
}

}  // namespace corvane::views
