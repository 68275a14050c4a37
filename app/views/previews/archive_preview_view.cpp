/*
 * Lists the entries of a ZIP archive in a two-column view and unpacks the archive into a new
 * folder that the user picks a place for. The constructor starts the listing on the reader pool,
 * and its result chooses between the busy page, the failed page with its retry button and the
 * entry list. Extraction becomes possible after a successful listing and runs from startExtraction
 * through the folder chooser and destinationChosen to the coroutine runExtraction. Its routes come
 * together in endExtraction, which puts the buttons back. Background work holds its own reference
 * to the file lease and does not use the view, so the view may be destroyed while that work still
 * runs.
 */
#include "views/previews/archive_preview_view.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "client/lifecycle.h"
#include "client/preview_source.h"
#include "client/readers.h"
#include "platform/file_manager.h"
#include "platform/icons.h"
#include "text/byte_count.h"
#include "text/localized_text.h"

namespace corvane::views {

using text::LocalizedText;

// The vector changes between the begin and end calls, so attached views drop their old indexes
// before they read the new rows.
void ArchiveEntriesModel::setEntries(std::vector<bindings::ArchiveEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// Entries have no children: a valid parent gives 0, which keeps the tree view flat even though
// paths may contain folders.
int ArchiveEntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int ArchiveEntriesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

// Column 0 holds the path and its icon, column 1 the size. Roles without a branch get an empty
// value, which leaves the choice to the view's defaults.
QVariant ArchiveEntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const bindings::ArchiveEntry& entry = m_entries[static_cast<std::size_t>(index.row())];
    if (index.column() == 0) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            QString path = QString::fromStdString(entry.path);
            // Long paths lose their middle, so the top folder and the file name stay readable.
            // With a limit of 10, a path of 25 characters becomes its first 5, an ellipsis and its
            // last 5, 11 in all. The tooltip gets the same shortened text.
            if (path.size() > shownPathLength) {
                const qsizetype half = shownPathLength / 2;
                path = path.left(half) + QChar(0x2026) + path.right(half);
            }
            return path;
        }
        if (role == Qt::DecorationRole) {
            return platform::symbolIcon(entry.directory ? QStringLiteral("folder")
                                                        : QStringLiteral("doc"));
        }
        return {};
    }
    // Folders leave the size column blank.
    if (entry.directory) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return text::byteCountText(entry.size);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role == Qt::ForegroundRole) {
        return QPalette().brush(QPalette::PlaceholderText);
    }
    return {};
}

// The watcher, the pages and the model must exist before startListing runs at the end, because it
// asks the watcher whether it is running and switches the page at once.
ArchivePreviewView::ArchivePreviewView(std::shared_ptr<client::PreviewFileLease> file,
                                       QWidget* parent)
    : QWidget(parent), reveal(platform::revealInFileManager), m_file(std::move(file)) {
    setObjectName(QStringLiteral("filePreview.archive"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    {
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 8, 8, 8);
        m_extractionProgress = new QProgressBar(bar);
        // A range from 0 to 0 turns the bar into a busy indicator, as the extraction gives no
        // measure of its progress.
        m_extractionProgress->setRange(0, 0);
        m_extractionProgress->setMaximumWidth(80);
        m_extractionProgress->setTextVisible(false);
        m_extractionProgress->hide();
        row->addWidget(m_extractionProgress);
        m_cancelExtraction = new QPushButton(LocalizedText::actionCancel(), bar);
        m_cancelExtraction->setFlat(true);
        m_cancelExtraction->hide();
        connect(m_cancelExtraction, &QPushButton::clicked, this,
                &ArchivePreviewView::cancelExtraction);
        row->addWidget(m_cancelExtraction);
        m_extract = new QPushButton(LocalizedText::filePreviewExtract(), bar);
        m_extract->setObjectName(QStringLiteral("filePreview.extract"));
        m_extract->setFlat(true);
        m_extract->setEnabled(false);
        connect(m_extract, &QPushButton::clicked, this, &ArchivePreviewView::startExtraction);
        row->addWidget(m_extract);
        m_reveal = new QPushButton(LocalizedText::filePreviewReveal(), bar);
        m_reveal->setFlat(true);
        m_reveal->hide();
        // The function is looked up at the moment of the click, so one assigned after construction
        // is used. Paths go out as bytes in the file system's encoding.
        connect(m_reveal, &QPushButton::clicked, this, [this] {
            if (m_destination && reveal) {
                reveal(QFile::encodeName(*m_destination).toStdString());
            }
        });
        row->addWidget(m_reveal);
        row->addStretch(1);
        auto* kind = new QLabel(QStringLiteral("ZIP"), bar);
        QFont caption = kind->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        kind->setFont(caption);
        row->addWidget(kind);
    }
    layout->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    m_extractionError = new QLabel(this);
    m_extractionError->setObjectName(QStringLiteral("filePreview.extractionError"));
    // Plain text keeps a message that contains markup characters from being rendered as rich text.
    m_extractionError->setTextFormat(Qt::PlainText);
    m_extractionError->setWordWrap(true);
    m_extractionError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_extractionError->setForegroundRole(QPalette::PlaceholderText);
    m_extractionError->setContentsMargins(8, 8, 8, 8);
    m_extractionError->hide();
    layout->addWidget(m_extractionError);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);
    m_progress = new QWidget(m_body);
    {
        auto* column = new QVBoxLayout(m_progress);
        column->addStretch();
        auto* progress = new QProgressBar(m_progress);
        progress->setRange(0, 0);
        progress->setMaximumWidth(160);
        column->addWidget(progress, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    auto* failed = new QWidget(m_body);
    {
        auto* column = new QVBoxLayout(failed);
        column->setContentsMargins(8, 8, 8, 8);
        m_error = new QLabel(failed);
        m_error->setTextFormat(Qt::PlainText);
        m_error->setWordWrap(true);
        m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_error->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(m_error);
        m_retry = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), failed);
        connect(m_retry, &QPushButton::clicked, this, &ArchivePreviewView::startListing);
        column->addWidget(m_retry, 0, Qt::AlignLeft);
        column->addStretch();
    }
    m_list = new QTreeView(m_body);
    m_list->setObjectName(QStringLiteral("filePreview.archiveEntries"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderHidden(true);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_model = new ArchiveEntriesModel(this);
    m_list->setModel(m_model);
    // With the last section stretching, the size column would take the spare width. Now the path
    // column takes it and sizes keep a fixed 100 pixels.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_list->header()->resizeSection(1, 100);
    m_body->addWidget(m_progress);
    m_body->addWidget(failed);
    m_body->addWidget(m_list);

    m_listing = new QFutureWatcher<Listing>(this);
    // Runs on the view's thread once the worker is done. takeResult moves the entries out of the
    // future, so it can be called once per run.
    connect(m_listing, &QFutureWatcherBase::finished, this, [this, failed] {
        Listing listing = m_listing->future().takeResult();
        m_settled = true;
        if (listing.failure) {
            m_error->setText(client::userFacingErrorMessage(listing.failure));
            m_retry->setVisible(!m_listed);
            m_body->setCurrentWidget(failed);
        } else {
            m_listed = true;
            m_model->setEntries(std::move(listing.entries));
            m_extract->setEnabled(true);
            m_body->setCurrentWidget(m_list);
        }
        // Sent after success and failure alike, when the flags and the visible page are already
        // final.
        emit settled();
    });
    startListing();
}

void ArchivePreviewView::startListing() {
    // A second listing would replace the watched future, and the first result would never be
    // shown.
    if (m_listing->isRunning()) {
        return;
    }
    m_settled = false;
    m_body->setCurrentWidget(m_progress);
    // The core reads the archive, bounded in entries and size; the copy goes along so that it
    // stays on disk while it is read.
    m_listing->setFuture(QtConcurrent::run(&client::readerPool(), [file = m_file] {
        // The failure travels back as a value, so that the finished handler can turn it into a
        // message on the view's thread.
        Listing listing;
        try {
            bindings::ArchivePreviewQuery query(QFile::encodeName(file->filePath()).toStdString());
            listing.entries = query.list();
        } catch (...) {
            listing.failure = std::current_exception();
        }
        return listing;
    }));
}

ArchivePreviewView::~ArchivePreviewView() {
    // A chooser still open goes first, so that its answer cannot reach a view half gone.
    if (m_chooser) {
        disconnect(m_chooser, nullptr, this, nullptr);
        delete m_chooser.data();
    }
    // This only requests the stop. The coroutine may resume later and then finds through its
    // QPointer that the view is gone.
    if (m_extraction) {
        m_extraction->cancel();
    }
}

void ArchivePreviewView::startExtraction() {
    // m_extracting covers the time from opening the chooser to endExtraction, so there is one
    // chooser or extraction at a time.
    if (m_extracting || !m_listed) {
        return;
    }
    m_extracting = true;
    // A new token for each run, so that cancelling an earlier one has no effect on this one.
    m_extraction = client::CancellationToken();
    m_extract->hide();
    m_reveal->hide();
    m_extractionProgress->show();
    m_cancelExtraction->show();
    // Not modal: the chooser must not block the other tabs of the window while it is open.
    m_chooser = new QFileDialog(this, LocalizedText::filePreviewExtractDestination());
    m_chooser->setAttribute(Qt::WA_DeleteOnClose);
    m_chooser->setFileMode(QFileDialog::Directory);
    m_chooser->setOption(QFileDialog::ShowDirsOnly, true);
    m_chooser->setAcceptMode(QFileDialog::AcceptOpen);
    m_chooser->setDirectory(QDir::homePath());
    connect(m_chooser, &QFileDialog::finished, this, [this](int result) {
        // The selection has to be read before m_chooser is cleared below. Rejection and an empty
        // selection both give an empty string, which destinationChosen takes as no folder.
        const QString folder = result == QDialog::Accepted && m_chooser != nullptr
                                   ? m_chooser->selectedFiles().value(0)
                                   : QString();
        m_chooser = nullptr;
        destinationChosen(folder);
    });
    m_chooser->show();
}

// Cancel can be pressed while the chooser is open, so the token is checked here even when a folder
// was accepted.
void ArchivePreviewView::destinationChosen(const QString& folder) {
    if (!m_extraction || m_extraction->isCancelled() || folder.isEmpty()) {
        endExtraction();
        return;
    }
    // A folder of its own inside the chosen one, named after the archive: assets.zip is unpacked
    // into assets-1A2B3C4D. The core makes it and refuses one that exists, so nothing already
    // there is ever written over.
    const QString archiveName = QFileInfo(m_file->filePath()).completeBaseName();
    // Without braces a UUID begins with a group of eight hexadecimal digits, so the suffix
    // contains no dash.
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    const QString destination =
        QDir(folder).filePath((archiveName.isEmpty() ? QStringLiteral("archive") : archiveName) +
                              QLatin1Char('-') + suffix);
    m_extractionError->hide();
    runExtraction(destination, *m_extraction);
}

// Both parameters are taken by value because the coroutine outlives the call: the caller's local
// path is gone once the first suspension returns to it.
QCoro::Task<> ArchivePreviewView::runExtraction(QString destination,
                                                client::CancellationToken token) {
    QPointer<ArchivePreviewView> self(this);
    std::exception_ptr failure;
    try {
        client::CancellableQuery<bindings::ArchivePreviewQuery> query;
        // Kept in a named local so that it lives through the await, while a cancel may still have
        // to reach the query.
        const client::CancellationHandler forwarded = query.forward(token);
        auto extract = [query, file = m_file,
                        target = QFile::encodeName(destination).toStdString()] {
            auto made =
                client::releasedOffMainThread(std::make_shared<bindings::ArchivePreviewQuery>(
                    QFile::encodeName(file->filePath()).toStdString()));
            // The query object is made on the worker, so it is registered before the long extract
            // call; a cancel during that call then has something to act on.
            query.set(made);
            made->extract(target);
        };
        // Held in a local: GCC destroys temporaries of a co_await expression twice.
        QCoro::Task<> extracting = client::runCancellableDetached(token, std::move(extract));
        co_await std::move(extracting);
    } catch (...) {
        failure = std::current_exception();
    }
    // From the await up to this check no member may be touched, since the view can be deleted in
    // between.
    if (!self) {
        co_return;
    }
    if (failure) {
        showError(client::userFacingErrorMessage(failure));
    } else if (!token.isCancelled()) {
        m_destination = destination;
        if (reveal) {
            reveal(QFile::encodeName(destination).toStdString());
        }
    }
    endExtraction();
}

void ArchivePreviewView::cancelExtraction() {
    // A chooser still open finishes by itself; its answer is then not used.
    if (m_extraction) {
        m_extraction->cancel();
    }
}

void ArchivePreviewView::showError(const QString& text) {
    m_extractionError->setText(text);
    m_extractionError->show();
}

// The flag and token are reset before the signal goes out, so a listener may start the next
// extraction directly. The reveal button, hidden at the start, comes back if this or an earlier
// run succeeded.
void ArchivePreviewView::endExtraction() {
    if (!m_extracting) {
        return;
    }
    m_extracting = false;
    m_extraction.reset();
    m_extractionProgress->hide();
    m_cancelExtraction->hide();
    m_extract->show();
    m_reveal->setVisible(m_destination.has_value());
    emit extractionEnded();
}

}  // namespace corvane::views
