/*
 * Shows a comparison's files in a two-column table and passes the user's choice of a row on
 * through onSelect. A row's number doubles as the file's index in the list given to showFiles,
 * since no sorting or proxy model stands between them. showFiles brings rows and selection in line
 * with its arguments and raises m_updating meanwhile, so that the selectionChanged handler ignores
 * what the program changes. The model keeps its own copy of the list, so the caller's list may
 * change between calls.
 */
#include "views/comparison/comparison_files_table.h"

#include <algorithm>

#include <QHeaderView>
#include <QItemSelectionModel>

#include "text/localized_text.h"

namespace corvane::views {

using text::LocalizedText;

class ComparisonFilesTable::Model : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void reset(std::vector<bindings::RevisionComparisonFile> files) {
        beginResetModel();
        m_files = std::move(files);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_files.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex& index, int role) const override {
        // rowCount({}) asks for the rows under the root; an index past them gets an empty value
        // instead of reading outside m_files.
        if (!index.isValid() || index.row() >= rowCount({})) {
            return {};
        }
        const auto& file = m_files[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            return QString::fromStdString(index.column() == 0 ? file.status : file.displayPath);
        }
        // Both columns answer with the whole path, because the cell itself may show it shortened.
        if (role == Qt::ToolTipRole) {
            return QString::fromStdString(file.displayPath);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return section == 0 ? LocalizedText::sidebarFileStatus() : LocalizedText::historyPath();
        }
        return {};
    }

  private:
    std::vector<bindings::RevisionComparisonFile> m_files;
};

ComparisonFilesTable::ComparisonFilesTable(QWidget* parent)
    : QTableView(parent), m_model(new Model(this)) {
    setObjectName(u"revisionComparison.files"_qs);
    // setModel also creates the selection model, so it must come before the connect below. The
    // model reports two columns even without rows, so section 1 exists when its resize mode is
    // set.
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    // Twelve points of the platform the sizes were chosen on, as the diff text counts them.
    QFont cellFont = font();
    cellFont.setPointSizeF(12 * 0.75);
    setFont(cellFont);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    // The path column takes what the status column leaves; long paths are shortened in the middle.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Wide enough for its header's title in every language; the letters below are narrower.
    setColumnWidth(0, std::max(64, horizontalHeader()->sectionSizeHint(0)));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_updating) {
            return;
        }
        const QModelIndexList rows = selectionModel()->selectedRows();
        // A cleared selection is the user's business; the comparison keeps its file.
        if (rows.isEmpty() || !onSelect) {
            return;
        }
        const int row = rows.front().row();
        if (row >= 0 && row < m_model->rowCount({})) {
            onSelect(static_cast<std::uint32_t>(row));
        }
    });
}

void ComparisonFilesTable::showFiles(const std::vector<bindings::RevisionComparisonFile>& files,
                                     std::int64_t revision,
                                     std::optional<std::uint32_t> selectedIndex) {
    m_updating = true;
    // The model reset also drops the selection, which is why the selection is compared only after
    // this block.
    if (revision != m_loadedRevision) {
        m_loadedRevision = revision;
        m_model->reset(files);
        ++m_reloads;
    }
    // -1 stands for no row. With index 3 wanted right after a reset, 3 differs from -1 and row 3
    // is selected; at the next call with the same list 3 equals 3, and neither selection nor
    // scroll position is touched. An index outside the list clears the selection.
    const int wanted = selectedIndex ? static_cast<int>(*selectedIndex) : -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    const int shown = rows.isEmpty() ? -1 : rows.front().row();
    if (wanted != shown) {
        if (wanted >= 0 && wanted < m_model->rowCount({})) {
            const QModelIndex index = m_model->index(wanted, 0);
            selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollTo(index);
        } else {
            selectionModel()->clearSelection();
        }
    }
    m_updating = false;
}

}  // namespace corvane::views
