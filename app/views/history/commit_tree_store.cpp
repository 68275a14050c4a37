/*
 * Opens a commit's tree, appends folder pages to a tree of nodes and loads the content of the
 * selected entry, all through coroutines that await worker reads. A request follows one path: it
 * records a cancellation token, announces the loading state and starts a coroutine, which checks a
 * generation number before it applies its result. Tree reads and content reads have separate
 * generations, so choosing another entry does not disturb folders that are still loading. Closing
 * raises both numbers, which makes any coroutine still waiting leave without touching the nodes.
 * The tree has to be opened before folders or content can be read, and asking for a folder too
 * early opens it instead.
 */
#include "views/history/commit_tree_store.h"

#include <QSignalBlocker>

#include <algorithm>
#include <exception>
#include <utility>

#include "client/git_client.h"
#include "client/lifecycle.h"
#include "previews/file_preview_registry.h"
#include "store/repository_store.h"
#include "text/localized_text.h"

namespace corvane::views {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// Runs one read of the commit's tree on a worker, through a query of its own that the token's
// cancellation reaches.
template <class Call>
auto treeRead(std::shared_ptr<client::CommitTreeReader> reader, CancellationToken token, Call call)
    -> QCoro::Task<std::invoke_result_t<Call, bindings::CommitTreeQuery&>> {
    // A token that is already cancelled ends the read here, before any work is handed to a worker.
    token.throwIfCancelled();
    // The query is created on the worker, so at this point there is nothing to cancel yet. The
    // slot bridges the gap: it is tied to the token first and given the query later. The handler
    // has to stay a local of this coroutine, which keeps it alive until the awaited read has
    // finished.
    client::CancellableQuery<bindings::CommitTreeQuery> slot;
    const client::CancellationHandler handler = slot.forward(token);
    auto running = client::runCancellableDetached(
        token, [reader = std::move(reader), call = std::move(call), slot] {
            // The closure owns a share of the reader, so the tree outlives a close() that happens
            // while the worker is busy.
            std::shared_ptr<bindings::CommitTreeQuery> query = reader->tree->query();
            slot.set(query);
            return call(*query);
        });
    co_return co_await std::move(running);
}

QString displayOf(const bindings::CommitTreeEntry& entry) {
    return QString::fromStdString(entry.displayPath);
}

}  // namespace

// A folder that was never read yields just its status row, and one with 3 children and more to
// come yields 4 pointers. A folder that was read completely and is empty yields none. The pointers
// are borrowed from the nodes.
std::vector<CommitTreeNode*> CommitTreeNode::displayedChildren() {
    std::vector<CommitTreeNode*> shown;
    shown.reserve(children.size() + 1);
    for (const auto& child : children) {
        shown.push_back(child.get());
    }
    if (!loaded || hasMore || loading || error) {
        shown.push_back(statusRow());
    }
    return shown;
}

bool CommitTreeNode::isExpandable() const {
    // This test has to come first: a status row has no entry either, so the test below would take
    // it for the root.
    if (isStatusRow) {
        return false;
    }
    return !entry || entry->kind == bindings::CommitTreeEntryKind::directory;
}

// Created on first use and then kept, so the same pointer stands for the row however often it
// comes and goes. Its parent link is what lets select() turn a click on the row into a load of the
// folder.
CommitTreeNode* CommitTreeNode::statusRow() {
    if (!m_statusRow) {
        m_statusRow = std::make_unique<CommitTreeNode>();
        m_statusRow->isStatusRow = true;
        m_statusRow->path = path;
        m_statusRow->parent = this;
    }
    return m_statusRow.get();
}

CommitTreeStore::CommitTreeStore(store::RepositoryStore& store, QString oid, int nodeLimit,
                                 Opener opener)
    : m_store(&store), m_oid(std::move(oid)), m_nodeLimit(nodeLimit), m_opener(std::move(opener)) {
    if (!m_opener) {
        m_opener =
            [client = QPointer<client::GitClient>(&store.gitClient())](
                std::string commit) -> QCoro::Task<std::shared_ptr<client::CommitTreeReader>> {
            if (!client) {
                // Thrown inside the coroutine, so it reaches runOpen() as a failed opening and
                // ends up as the root's error.
                throw client::GitClientStateError();
            }
            QCoro::Task<std::shared_ptr<client::CommitTreeReader>> opening =
                client->commitTree(std::move(commit));
            // Nothing captured by the closure is used after this await, so resuming does not
            // depend on m_opener still existing.
            co_return co_await std::move(opening);
        };
    }
}

CommitTreeStore::~CommitTreeStore() {
    // close() emits changed(), and a listener must not be called back into an object that is being
    // destroyed.
    const QSignalBlocker quiet(this);
    close();
}

const previews::FilePreviewDependencies& CommitTreeStore::previewDependencies() const {
    // Goes through m_store without testing it, so callers must first make sure that the tab's
    // store still exists.
    return m_store->filePreviewDependencies();
}

bool CommitTreeStore::isReadingTree() const {
    return m_opening.has_value() || !m_directories.empty();
}

// The folder and the revision are set before the signal, because directly connected listeners read
// them while it is being emitted. Callers therefore finish changing the node before they call
// this.
void CommitTreeStore::treeChanged(CommitTreeNode* directory) {
    m_changedDirectory = directory;
    ++m_revision;
    emit changed();
}

void CommitTreeStore::start() {
    // After a failed opening both m_reader and m_opening are empty, so calling start() again is
    // the retry.
    if (m_closed || m_reader || m_opening) {
        return;
    }
    m_root.loading = true;
    m_root.error.reset();
    const CancellationToken token;
    m_opening = token;
    treeChanged(&m_root);
    runOpen(m_generation, token);
}

// The arguments are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> CommitTreeStore::runOpen(std::int64_t generation, CancellationToken token) {
    QPointer<CommitTreeStore> self(this);
    std::shared_ptr<client::CommitTreeReader> reader;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::shared_ptr<client::CommitTreeReader>> opening =
            m_opener(m_oid.toStdString());
        reader = co_await std::move(opening);
        token.throwIfCancelled();
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: m_generation is a member and may be read only once `self` has shown that
    // the store still exists.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_opening.reset();
    // Must be cleared before loadChildren() below, which turns away a folder that is marked as
    // loading.
    m_root.loading = false;
    if (failure) {
        m_root.error = client::userFacingErrorMessage(failure);
        treeChanged(&m_root);
        co_return;
    }
    m_reader = std::move(reader);
    m_parents = m_reader->parents;
    // No treeChanged() is needed on success: loadChildren() announces the change, and by then the
    // parents are in place.
    loadChildren(&m_root);
}

void CommitTreeStore::loadChildren(CommitTreeNode* node) {
    if (m_closed || node == nullptr || !node->isExpandable() || node->loading) {
        return;
    }
    // Without a reader no folder can be read. A retry on the root after a failed opening also
    // arrives here and opens the tree again.
    if (!m_reader) {
        start();
        return;
    }
    // Only a folder that was read to its end without an error has nothing left to ask for; a
    // failed one may be tried again.
    if (node->loaded && !node->hasMore && !node->error) {
        return;
    }
    // With a limit of 20,000, a folder asked for when 20,000 entries are loaded gets the error
    // without any read.
    if (m_loadedNodeCount >= m_nodeLimit) {
        node->error = LocalizedText::commitTreeNodeLimit();
        treeChanged(node);
        return;
    }
    // The flag also keeps a second request for the same folder out, so a folder has at most one
    // page on its way and one token in m_directories.
    node->loading = true;
    node->error.reset();
    const CancellationToken token;
    m_directories[node] = token;
    treeChanged(node);
    runPage(node, m_generation, token);
}

QCoro::Task<> CommitTreeStore::runPage(CommitTreeNode* node, std::int64_t generation,
                                       CancellationToken token) {
    QPointer<CommitTreeStore> self(this);
    std::optional<bindings::CommitTreePage> page;
    std::exception_ptr failure;
    try {
        // Path and offset are copied into the closure, so the worker never looks at the node,
        // which belongs to the main thread.
        auto reading =
            treeRead(m_reader, token,
                     [path = node->path, offset = node->offset](bindings::CommitTreeQuery& query) {
                         return client::readCommitTreeDirectoryPage(query, path, offset);
                     });
        page = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the store is gone the node is gone with it, so `node` must not be touched before this
    // test.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_directories.erase(node);
    node->loading = false;
    if (failure) {
        node->error = client::userFacingErrorMessage(failure);
        treeChanged(node);
        co_return;
    }
    // A page that would go past the limit is dropped whole.
    if (m_loadedNodeCount + static_cast<int>(page->entries.size()) > m_nodeLimit) {
        // With 19,900 entries loaded and a limit of 20,000, a page of 200 is refused and a page of
        // 100 still fits. The offset stays as it was, so a retry asks for the same page.
        node->error = LocalizedText::commitTreeNodeLimit();
        treeChanged(node);
        co_return;
    }
    for (bindings::CommitTreeEntry& entry : page->entries) {
        auto child = std::make_unique<CommitTreeNode>();
        // The path is copied before the entry is moved into the child on the lines below.
        child->path = entry.path;
        child->parent = node;
        child->entry = std::move(entry);
        node->children.push_back(std::move(child));
    }
    // Moving the entries out did not change the vector's length, so its size is still the number
    // added.
    m_loadedNodeCount += static_cast<int>(page->entries.size());
    node->loaded = true;
    node->offset = page->nextOffset;
    node->hasMore = page->hasMore;
    treeChanged(node);
}

void CommitTreeStore::select(CommitTreeNode* node) {
    // A status row never becomes the selection; it passes the request on to its folder.
    if (node != nullptr && node->isStatusRow) {
        if (node->parent != nullptr) {
            loadChildren(node->parent);
        }
        return;
    }
    if (node == m_selected) {
        return;
    }
    m_selected = node;
    // Limits raised for the previous entry are not carried over to the next one.
    m_previewLimit = firstPreviewLimit;
    m_diffLimit = firstDiffLimit;
    loadSelectedContent();
}

// The node must have an entry, and any earlier preview must already be closed.
// loadSelectedContent() takes care of both before this can be reached.
void CommitTreeStore::showFilePreview(CommitTreeNode* node) {
    previews::FilePreviewRequest request{node->path, displayOf(*node->entry), m_oid.toStdString(),
                                         false, false};
    m_filePreview =
        std::make_shared<previews::FilePreviewStore>(std::move(request), previewDependencies());
    m_filePreview->start();
}

void CommitTreeStore::loadSelectedContent() {
    // Raised before anything else, so a read still running for the earlier selection, mode or
    // limit can no longer deliver its result.
    ++m_contentGeneration;
    if (m_contentTask) {
        m_contentTask->cancel();
        m_contentTask.reset();
    }
    m_preview.reset();
    if (m_filePreview) {
        m_filePreview->close();
        m_filePreview.reset();
    }
    m_document.reset();
    m_error.reset();
    m_loading = false;
    // The old content is gone by now, so a folder, the root or an empty selection is announced
    // with nothing to show.
    if (m_closed || !m_reader || m_selected == nullptr || m_selected->isExpandable() ||
        !m_selected->entry || !m_store) {
        emit changed();
        return;
    }
    const bindings::CommitTreeEntry& entry = *m_selected->entry;
    // Files the previews claim by name never go through the tree's own preview read.
    if (m_mode == Mode::preview && entry.kind == bindings::CommitTreeEntryKind::file &&
        previewDependencies().registry.matchesPath(displayOf(entry))) {
        showFilePreview(m_selected);
        emit changed();
        return;
    }
    m_loading = true;
    const CancellationToken token;
    m_contentTask = token;
    emit changed();
    // Mode, parent and limit are passed as values, so the read keeps to what was asked even if the
    // members change meanwhile.
    runContent(m_selected, m_contentGeneration, m_mode, m_parentIndex,
               m_mode == Mode::diff ? m_diffLimit : m_previewLimit, token);
}

QCoro::Task<> CommitTreeStore::runContent(CommitTreeNode* node, std::int64_t generation, Mode mode,
                                          std::uint32_t parentIndex, std::uint64_t limit,
                                          CancellationToken token) {
    QPointer<CommitTreeStore> self(this);
    const auto current = [&] {
        // `self` is tested first because the other two members can be read only while the store
        // exists. The test is repeated after each await, since the selection may have moved on in
        // between.
        return self && m_store && generation == m_contentGeneration && !token.isCancelled();
    };
    std::exception_ptr failure;
    try {
        if (mode == Mode::diff) {
            auto reading = treeRead(
                m_reader, token,
                [path = node->path, parentIndex, limit](bindings::CommitTreeQuery& query) {
                    return client::readCommitTreeParentDiff(query, path, parentIndex, limit);
                });
            bindings::DiffDocument document = co_await std::move(reading);
            if (!current()) {
                co_return;
            }
            m_document = std::move(document);
        } else {
            // A first look at 1 KiB decides between a rich preview and text.
            const std::uint64_t probeSize = std::min<std::uint64_t>(limit, 1024);
            auto probing = treeRead(
                m_reader, token, [path = node->path, probeSize](bindings::CommitTreeQuery& query) {
                    return client::readCommitTreePreview(query, path, probeSize);
                });
            bindings::CommitTreePreview probe = co_await std::move(probing);
            if (!current()) {
                co_return;
            }
            // A view into the probe's bytes, so it must not be used once the probe has been moved
            // into m_preview.
            const std::string_view header(reinterpret_cast<const char*>(probe.bytes.data()),
                                          probe.bytes.size());
            if (probe.entry.kind == bindings::CommitTreeEntryKind::file &&
                previewDependencies().registry.prefersRichPreview(header)) {
                // The rich preview does its own loading, so this read is marked as finished before
                // handing over.
                m_contentTask.reset();
                m_loading = false;
                showFilePreview(node);
                emit changed();
                co_return;
            }
            // A file of 600 bytes is complete after the probe and is not read twice. One of 5 MiB
            // is cut off at 1,024 bytes and read again from its start, up to 2,097,152 bytes at
            // first.
            if (probe.isTruncated && limit > 1024) {
                auto reading = treeRead(
                    m_reader, token, [path = node->path, limit](bindings::CommitTreeQuery& query) {
                        return client::readCommitTreePreview(query, path, limit);
                    });
                bindings::CommitTreePreview whole = co_await std::move(reading);
                if (!current()) {
                    co_return;
                }
                m_preview = std::move(whole);
            } else {
                m_preview = std::move(probe);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After cancelContent() the generation differs, so its message is not replaced by the error of
    // the cancelled read.
    if (!self || generation != m_contentGeneration) {
        co_return;
    }
    if (failure) {
        m_error = client::userFacingErrorMessage(failure);
    }
    m_loading = false;
    m_contentTask.reset();
    emit changed();
}

void CommitTreeStore::setMode(Mode mode) {
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    loadSelectedContent();
}

void CommitTreeStore::setParentIndex(std::uint32_t index) {
    if (index == m_parentIndex) {
        return;
    }
    m_parentIndex = index;
    // The parent matters to a diff alone, so in preview mode the choice is merely remembered and
    // announced.
    if (m_mode == Mode::diff) {
        loadSelectedContent();
    } else {
        emit changed();
    }
}

// Doubles the limit and reads again from the start; nothing is appended. A preview goes from
// 2,097,152 to 4,194,304, to 8,388,608 and then to 10,485,760, where the next doubling is capped.
// A diff goes from 10,485,760 through 20,971,520, 41,943,040 and 83,886,080 to 104,857,600.
void CommitTreeStore::loadMoreContent() {
    if (m_mode == Mode::diff) {
        m_diffLimit = std::min(m_diffLimit * 2, highestDiffLimit);
    } else {
        m_previewLimit = std::min(m_previewLimit * 2, highestPreviewLimit);
    }
    loadSelectedContent();
}

void CommitTreeStore::cancelContent() {
    if (m_filePreview) {
        m_filePreview->cancelLoading();
    }
    ++m_contentGeneration;
    if (m_contentTask) {
        m_contentTask->cancel();
        m_contentTask.reset();
    }
    m_loading = false;
    // Cancelling is reported as an error, so the entry can be read again with
    // loadSelectedContent().
    m_error = LocalizedText::commitTreeCancelled();
    emit changed();
}

// The root has no entry and gets neither inspection, and nor does a submodule. Folders and links
// have a history but no blame.
bool CommitTreeStore::canOpenInspection(bool blame) const {
    if (m_closed || m_selected == nullptr || !m_selected->entry || !m_store) {
        return false;
    }
    const bindings::CommitTreeEntryKind kind = m_selected->entry->kind;
    if (kind == bindings::CommitTreeEntryKind::gitlink) {
        return false;
    }
    return !blame || kind == bindings::CommitTreeEntryKind::file;
}

void CommitTreeStore::openInspection(bool blame) {
    if (!canOpenInspection(blame)) {
        return;
    }
    const bindings::CommitTreeEntry& entry = *m_selected->entry;
    const bool folder = entry.kind == bindings::CommitTreeEntryKind::directory;
    store::RepositoryFileActionTarget target{entry.path, displayOf(entry), m_oid, folder};
    // The tab's inspection replaces (and stops) any earlier one and shows it in its window.
    m_store->openFileInspection(
        blame ? store::RepositoryFileAction::blame : store::RepositoryFileAction::fileHistory,
        target);
}

void CommitTreeStore::close() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (m_filePreview) {
        m_filePreview->close();
        m_filePreview.reset();
    }
    // Both numbers rise before the tokens are cancelled, so a coroutine that resumes because of
    // the cancellation finds itself outdated.
    ++m_generation;
    ++m_contentGeneration;
    if (m_opening) {
        m_opening->cancel();
        m_opening.reset();
    }
    for (auto& [node, token] : m_directories) {
        // Cleared here because runPage() leaves early once the generation has changed and would
        // not do it.
        node->loading = false;
        token.cancel();
    }
    m_directories.clear();
    if (m_contentTask) {
        m_contentTask->cancel();
        m_contentTask.reset();
    }
    // The reader holds core objects: their handles are released off the main thread.
    client::startOn(client::releasePool(),
                    [reader = std::move(m_reader)]() mutable { reader.reset(); });
    m_loading = false;
    emit changed();
}

void openCommitTree(store::RepositoryStore& store, const QString& oid) {
    if (!store.repositoryInfo()) {
        return;
    }
    // The reference points into the store, so it is used up before assignCommitTree() replaces
    // what it refers to.
    if (const std::shared_ptr<store::TabSubModel>& shown = store.commitTree()) {
        shown->stop();
    }
    // The new model is published without being started; the view that shows it calls start().
    store.assignCommitTree(std::make_shared<CommitTreeStore>(store, oid));
}

}  // namespace corvane::views
