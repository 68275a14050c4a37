#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"

namespace corvane::views {

// The changed files of a revision comparison: status and path per row. It reloads its rows only
// when the comparison replaced its list (a new revision number), so that the sheet can hand it
// the same list again at every change without the table starting over; a selection the program
// applies is not reported back as the user's.
class ComparisonFilesTable : public QTableView {
    Q_OBJECT

  public:
    explicit ComparisonFilesTable(QWidget* parent = nullptr);

    void showFiles(const std::vector<bindings::RevisionComparisonFile>& files,
                   std::int64_t revision, std::optional<std::uint32_t> selectedIndex);
    // How many times the rows were loaded.
    int reloadCount() const { return m_reloads; }

    std::function<void(std::uint32_t)> onSelect;

  private:
    class Model;

    Model* m_model;
    std::int64_t m_loadedRevision = -1;
    bool m_updating = false;
    int m_reloads = 0;
};

}  // namespace corvane::views
