#pragma once

#include <QAbstractTableModel>
#include <QFutureWatcher>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace corvane::client {
class PreviewFileLease;
}

namespace corvane::views {

// The entries of an archive in the order the archive lists them: a symbol and the path, and the
// size of each file.
class ArchiveEntriesModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    // A path is shown at most this long, its middle left out: an archive can name an entry with
    // tens of thousands of characters.
    static constexpr qsizetype shownPathLength = 512;

    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(std::vector<bindings::ArchiveEntry> entries);
    const std::vector<bindings::ArchiveEntry>& entries() const { return m_entries; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<bindings::ArchiveEntry> m_entries;
};

// A ZIP archive's listing, read by the core on a worker from the preview copy; nothing of the
// archive is unpacked. A listing that fails shows why, with Retry.
class ArchivePreviewView final : public QWidget {
    Q_OBJECT

  public:
    explicit ArchivePreviewView(std::shared_ptr<client::PreviewFileLease> file,
                                QWidget* parent = nullptr);

    QTreeView* list() const { return m_list; }
    ArchiveEntriesModel* model() const { return m_model; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* retryButton() const { return m_retry; }
    // The listing has ended, with entries or with an error.
    bool isSettled() const { return m_settled; }

  signals:
    void settled();

  private:
    struct Listing {
        std::vector<bindings::ArchiveEntry> entries;
        std::exception_ptr failure;
    };
    void startListing();

    std::shared_ptr<client::PreviewFileLease> m_file;
    QStackedWidget* m_body = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_retry = nullptr;
    QTreeView* m_list = nullptr;
    ArchiveEntriesModel* m_model = nullptr;
    QFutureWatcher<Listing>* m_listing = nullptr;
    bool m_settled = false;
    bool m_listed = false;
};

}  // namespace corvane::views
