// The before and after previews of the selected working change and of the selected file of a
// commit, shown instead of a text diff for the kinds of files a preview provider claims.

#include <QPointer>

#include <utility>

#include "store/repository_store.h"

namespace corvane::store {

using previews::FilePreviewRequest;
using previews::FilePreviewStore;

namespace {

std::shared_ptr<FilePreviewStore> makePreview(
    FilePreviewRequest request, const previews::FilePreviewDependencies& dependencies) {
    return std::make_shared<FilePreviewStore>(std::move(request), dependencies);
}

// The two versions a working change compares: the index or HEAD before, the working file or
// the index after.
std::pair<FilePreviewRequest, FilePreviewRequest> workingSides(const ChangeListItem& item) {
    const bindings::FileChange& change = *item.change;
    const bool staged = item.area == ChangeArea::staged;
    // A side the status letters say is absent is shown as missing, never read: an added file has
    // no earlier version, a deleted one no later one.
    const bool added =
        staged ? change.indexStatus == "A"
               : change.kind == bindings::FileChangeKind::untracked || change.worktreeStatus == "A";
    const bool deleted = staged ? change.indexStatus == "D" : change.worktreeStatus == "D";

    FilePreviewRequest before;
    // A staged rename or copy compares with the file under its earlier name; the name shown is
    // the one read.
    const bool fromOriginal = staged && change.originalPath.has_value();
    before.path = fromOriginal ? *change.originalPath : change.path;
    before.displayPath = QString::fromStdString(
        fromOriginal ? change.originalDisplayPath.value_or(change.displayPath)
                     : change.displayPath);
    before.revision = staged ? "HEAD" : "";
    before.working = false;
    before.missing = added;

    FilePreviewRequest after;
    after.path = change.path;
    after.displayPath = QString::fromStdString(change.displayPath);
    after.revision = "";
    after.working = !staged;
    after.missing = deleted;
    return {std::move(before), std::move(after)};
}

// Whether the user asked the side shown to load its file, which the side built anew reads too.
bool askedFor(const std::shared_ptr<FilePreviewStore>& shown, const FilePreviewRequest& request) {
    return shown && shown->isContentRequested() && shown->request() == request;
}

}  // namespace

const previews::FilePreviewDependencies& RepositoryStore::filePreviewDependencies() const {
    if (!m_filePreviewDependencies) {
        m_filePreviewDependencies = previews::FilePreviewDependencies::standard(*m_client);
    }
    return *m_filePreviewDependencies;
}

QCoro::Task<> RepositoryStore::runWorkingBinarySizesLoad(ChangeListItem item,
                                                         std::int64_t generation) {
    QPointer<RepositoryStore> self(this);
    BinaryFileSizes sizes{item.id, std::nullopt, std::nullopt};
    try {
        auto [before, after] = workingSides(item);
        std::optional<std::uint64_t>* read[] = {&sizes.oldSize, &sizes.newSize};
        FilePreviewRequest* requests[] = {&before, &after};
        for (std::size_t side = 0; side < 2; ++side) {
            QCoro::Task<std::shared_ptr<client::GitFilePreviewSource>> making =
                m_client->filePreviewSource(std::move(*requests[side]));
            const std::shared_ptr<client::GitFilePreviewSource> source = co_await std::move(making);
            if (!self || generation != m_diffGeneration) {
                co_return;
            }
            QCoro::Task<std::optional<bindings::FilePreviewMetadata>> reading = source->metadata();
            const std::optional<bindings::FilePreviewMetadata> metadata =
                co_await std::move(reading);
            if (!self || generation != m_diffGeneration) {
                co_return;
            }
            if (metadata) {
                *read[side] = metadata->size;
            }
        }
    } catch (...) {
        // Without its sizes the change is shown as one without a text diff.
        co_return;
    }
    if (self && generation == m_diffGeneration && m_selectedItem && m_selectedItem->id == item.id) {
        assignWorkingBinarySizes(std::move(sizes));
    }
}

void RepositoryStore::closeFilePreviewPair(const std::optional<FilePreviewPair>& pair) {
    if (!pair) {
        return;
    }
    for (const auto& preview : {pair->before, pair->after}) {
        if (preview) {
            preview->close();
        }
    }
}

bool RepositoryStore::selectedItemSupportsFilePreview() const {
    return m_workingFilePreview.has_value() ||
           (m_selectedItem && filePreviewDependencies().registry.matchesPath(
                                  QString::fromStdString(m_selectedItem->change->displayPath)));
}

void RepositoryStore::loadWorkingImagePreview(const ChangeListItem& item) {
    auto [before, after] = workingSides(item);
    // A refresh builds the pair again, and the file may have changed: a side the user asked to
    // load whatever its size is loaded again, not left behind its button.
    const bool beforeRequested =
        m_workingFilePreview && askedFor(m_workingFilePreview->before, before);
    const bool afterRequested =
        m_workingFilePreview && askedFor(m_workingFilePreview->after, after);
    closeFilePreviewPair(m_workingFilePreview);
    assignWorkingFilePreview(
        FilePreviewPair{makePreview(std::move(before), filePreviewDependencies()),
                        makePreview(std::move(after), filePreviewDependencies())});
    if (m_workingFilePreview) {
        m_workingFilePreview->before->start();
        m_workingFilePreview->after->start();
        if (beforeRequested) {
            m_workingFilePreview->before->loadContent();
        }
        if (afterRequested) {
            m_workingFilePreview->after->loadContent();
        }
    }
    assignIsLoadingWorkingImageDiff(false);
    assignWorkingImageDiffError(std::nullopt);
}

bool RepositoryStore::canPreviewSelectedCommitFile() const {
    if (m_historyFilePreview) {
        return true;
    }
    const std::optional<bindings::CommitFileChange> file = selectedCommitFile();
    return file && filePreviewDependencies().registry.matchesPath(
                       QString::fromStdString(file->displayPath));
}

void RepositoryStore::loadHistoryFilePreview() {
    if (!m_selectedCommitOID || !m_selectedCommitFilePath) {
        return;
    }
    closeFilePreviewPair(m_historyFilePreview);
    const std::optional<bindings::CommitFileChange> file = selectedCommitFile();
    const QString displayPath =
        file ? QString::fromStdString(file->displayPath)
             : QString::fromUtf8(reinterpret_cast<const char*>(m_selectedCommitFilePath->data()),
                                 static_cast<qsizetype>(m_selectedCommitFilePath->size()));
    const std::string parent =
        m_commitDetail && !m_commitDetail->parents.empty() ? m_commitDetail->parents.front() : "";

    // A file the commit added or deleted has no blob on that side; the reader answers that it
    // is missing. A root commit has no parent to read from at all.
    FilePreviewRequest before{*m_selectedCommitFilePath, displayPath, parent, false,
                              parent.empty()};
    FilePreviewRequest after{*m_selectedCommitFilePath, displayPath,
                             m_selectedCommitOID->toStdString(), false, false};
    assignHistoryFilePreview(
        FilePreviewPair{makePreview(std::move(before), filePreviewDependencies()),
                        makePreview(std::move(after), filePreviewDependencies())});
    if (m_historyFilePreview) {
        m_historyFilePreview->before->start();
        m_historyFilePreview->after->start();
    }
}

void RepositoryStore::showHistoryFilePreview() {
    if (!selectedCommitFile()) {
        return;
    }
    ++m_historyDiffGeneration;
    cancelTask(m_historyDiffTask);
    assignIsLoadingHistoryDiff(false);
    loadHistoryFilePreview();
}

}  // namespace corvane::store
