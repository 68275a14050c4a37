#pragma once

#include <QAbstractTableModel>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"

class QLabel;
class QProgressBar;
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
// archive is unpacked. A listing that fails shows why, with Retry. Extract… unpacks the whole
// archive into a new folder inside one the user chooses; the core refuses, before it writes
// anything, an archive with an entry that could land outside that folder (a "..", an absolute
// path, a link) and one past its size and count bounds.
class ArchivePreviewView final : public QWidget {
    Q_OBJECT

  public:
    explicit ArchivePreviewView(std::shared_ptr<client::PreviewFileLease> file,
                                QWidget* parent = nullptr);
    // A running extraction stops with the view, and its half-made folder goes.
    ~ArchivePreviewView() override;

    QTreeView* list() const { return m_list; }
    ArchiveEntriesModel* model() const { return m_model; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* retryButton() const { return m_retry; }
    // The failure of the last extraction, above the listing.
    QLabel* extractionError() const { return m_extractionError; }
    QPushButton* extractButton() const { return m_extract; }
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* cancelExtractionButton() const { return m_cancelExtraction; }
    // The folder chooser while Extract… waits for it.
    QFileDialog* destinationDialog() const { return m_chooser; }
    // The listing has ended, with entries or with an error.
    bool isSettled() const { return m_settled; }
    bool isExtracting() const { return m_extracting; }
    // The folder that the last successful extraction filled.
    const std::optional<QString>& destination() const { return m_destination; }

    // Shows a folder in the desktop's file manager; tests stand in for the desktop.
    std::function<void(const std::string&)> reveal;

  signals:
    void settled();
    // An extraction ended: done, failed, cancelled, or the folder choice was dismissed.
    void extractionEnded();

  private:
    struct Listing {
        std::vector<bindings::ArchiveEntry> entries;
        std::exception_ptr failure;
    };
    void startListing();
    void startExtraction();
    void cancelExtraction();
    void destinationChosen(const QString& folder);
    QCoro::Task<> runExtraction(QString destination, client::CancellationToken token);
    void endExtraction();
    void showError(const QString& text);

    std::shared_ptr<client::PreviewFileLease> m_file;
    QStackedWidget* m_body = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_extractionError = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_extract = nullptr;
    QPushButton* m_reveal = nullptr;
    QPushButton* m_cancelExtraction = nullptr;
    QProgressBar* m_extractionProgress = nullptr;
    QPointer<QFileDialog> m_chooser;
    QTreeView* m_list = nullptr;
    ArchiveEntriesModel* m_model = nullptr;
    QFutureWatcher<Listing>* m_listing = nullptr;
    bool m_settled = false;
    bool m_listed = false;
    bool m_extracting = false;
    std::optional<client::CancellationToken> m_extraction;
    std::optional<QString> m_destination;
};

}  // namespace corvane::views
