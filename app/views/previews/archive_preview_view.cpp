#include "views/previews/archive_preview_view.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "client/lifecycle.h"
#include "client/preview_source.h"
#include "client/readers.h"
#include "platform/icons.h"
#include "text/byte_count.h"
#include "text/localized_text.h"

namespace corvane::views {

using text::LocalizedText;

void ArchiveEntriesModel::setEntries(std::vector<bindings::ArchiveEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int ArchiveEntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int ArchiveEntriesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ArchiveEntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const bindings::ArchiveEntry& entry = m_entries[static_cast<std::size_t>(index.row())];
    if (index.column() == 0) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            QString path = QString::fromStdString(entry.path);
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

ArchivePreviewView::ArchivePreviewView(std::shared_ptr<client::PreviewFileLease> file,
                                       QWidget* parent)
    : QWidget(parent), m_file(std::move(file)) {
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
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_list->header()->resizeSection(1, 100);
    m_body->addWidget(m_progress);
    m_body->addWidget(failed);
    m_body->addWidget(m_list);

    m_listing = new QFutureWatcher<Listing>(this);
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
            m_body->setCurrentWidget(m_list);
        }
        emit settled();
    });
    startListing();
}

void ArchivePreviewView::startListing() {
    if (m_listing->isRunning()) {
        return;
    }
    m_settled = false;
    m_body->setCurrentWidget(m_progress);
    // The core reads the archive, bounded in entries and size; the copy goes along so that it
    // stays on disk while it is read.
    m_listing->setFuture(QtConcurrent::run(&client::readerPool(), [file = m_file] {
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

}  // namespace corvane::views
