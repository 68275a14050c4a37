#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "client/readers.h"
#include "previews/file_preview_store.h"
#include "store/store_types.h"

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

// One entry of a commit's tree as the browser holds it, or the root, or a folder's status row
// (the extra row that loads more, retries or says the folder is loading). Nodes keep their
// identity for the model's life; a folder's loaded children are only ever appended.
class CommitTreeNode {
  public:
    std::optional<bindings::CommitTreeEntry> entry;
    std::vector<std::uint8_t> path;
    CommitTreeNode* parent = nullptr;
    bool isStatusRow = false;
    std::vector<std::unique_ptr<CommitTreeNode>> children;
    bool loaded = false;
    bool loading = false;
    bool hasMore = false;
    std::uint32_t offset = 0;
    std::optional<QString> error;

    // The children, then the status row while the folder is not loaded, has more, is loading
    // or has failed.
    std::vector<CommitTreeNode*> displayedChildren();
    // Folders and the root; files, links and submodules never expand.
    bool isExpandable() const;
    CommitTreeNode* statusRow();

  private:
    std::unique_ptr<CommitTreeNode> m_statusRow;
};

// The model of one commit's file browser: the tree, read folder by folder in pages when they
// are expanded, and the selected entry's content as text, as a rich preview or as its diff
// against one of the commit's parents. Every read runs on a worker through a query of its own
// that is cancelled with its request; results are applied only while their generation is
// current. Closing stops everything for good. The tab's store holds it while its sheet is
// shown.
class CommitTreeStore final : public QObject, public store::TabSubModel {
    Q_OBJECT

  public:
    enum class Mode { preview, diff };

    static constexpr std::uint64_t firstPreviewLimit = 2'097'152;
    static constexpr std::uint64_t highestPreviewLimit = 10'485'760;
    static constexpr std::uint64_t firstDiffLimit = 10'485'760;
    static constexpr std::uint64_t highestDiffLimit = 104'857'600;
    static constexpr int standardNodeLimit = 20'000;

    using Opener =
        std::function<QCoro::Task<std::shared_ptr<client::CommitTreeReader>>(std::string)>;

    // `store` is the tab's: its client reads, its previews and its file inspection are used.
    CommitTreeStore(store::RepositoryStore& store, QString oid, int nodeLimit = standardNodeLimit,
                    Opener opener = {});
    ~CommitTreeStore() override;

    const QString& oid() const { return m_oid; }
    CommitTreeNode* root() { return &m_root; }
    int revision() const { return m_revision; }
    CommitTreeNode* changedDirectory() const { return m_changedDirectory; }
    const std::vector<std::string>& parents() const { return m_parents; }
    CommitTreeNode* selected() const { return m_selected; }
    const std::optional<bindings::CommitTreePreview>& preview() const { return m_preview; }
    const std::shared_ptr<previews::FilePreviewStore>& filePreview() const { return m_filePreview; }
    const std::optional<bindings::DiffDocument>& document() const { return m_document; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    Mode mode() const { return m_mode; }
    std::uint32_t parentIndex() const { return m_parentIndex; }
    std::uint64_t previewLimit() const { return m_previewLimit; }
    std::uint64_t diffLimit() const { return m_diffLimit; }
    int loadedNodeCount() const { return m_loadedNodeCount; }
    bool isClosed() const { return m_closed; }
    // Whether a tree read (the open or a folder page) is still running.
    bool isReadingTree() const;

    void start();
    void loadChildren(CommitTreeNode* node);
    void select(CommitTreeNode* node);
    void setMode(Mode mode);
    void setParentIndex(std::uint32_t index);
    void loadSelectedContent();
    void loadMoreContent();
    void cancelContent();
    // File history (`blame` false) or blame of the selected entry, in the tab's inspection.
    bool canOpenInspection(bool blame) const;
    void openInspection(bool blame);
    void close();
    void stop() override { close(); }

  signals:
    void changed();

  private:
    QCoro::Task<> runOpen(std::int64_t generation, client::CancellationToken token);
    QCoro::Task<> runPage(CommitTreeNode* node, std::int64_t generation,
                          client::CancellationToken token);
    QCoro::Task<> runContent(CommitTreeNode* node, std::int64_t generation, Mode mode,
                             std::uint32_t parentIndex, std::uint64_t limit,
                             client::CancellationToken token);
    void treeChanged(CommitTreeNode* directory);
    void showFilePreview(CommitTreeNode* node);
    const previews::FilePreviewDependencies& previewDependencies() const;

    QPointer<store::RepositoryStore> m_store;
    const QString m_oid;
    const int m_nodeLimit;
    Opener m_opener;
    CommitTreeNode m_root;
    int m_revision = 0;
    CommitTreeNode* m_changedDirectory = nullptr;
    std::vector<std::string> m_parents;
    CommitTreeNode* m_selected = nullptr;
    std::optional<bindings::CommitTreePreview> m_preview;
    std::shared_ptr<previews::FilePreviewStore> m_filePreview;
    std::optional<bindings::DiffDocument> m_document;
    bool m_loading = false;
    std::optional<QString> m_error;
    Mode m_mode = Mode::preview;
    std::uint32_t m_parentIndex = 0;
    std::uint64_t m_previewLimit = firstPreviewLimit;
    std::uint64_t m_diffLimit = firstDiffLimit;
    int m_loadedNodeCount = 0;
    std::shared_ptr<client::CommitTreeReader> m_reader;
    std::optional<client::CancellationToken> m_opening;
    std::map<CommitTreeNode*, client::CancellationToken> m_directories;
    std::optional<client::CancellationToken> m_contentTask;
    std::int64_t m_generation = 0;
    std::int64_t m_contentGeneration = 0;
    bool m_closed = false;
};

// Browses the files of a commit in the tab: the browser shown stops, and a new one at the
// standard entry limit is published as the store's `commitTree`, whose sheet the window shows
// while the store holds it. Nothing happens without an open repository.
void openCommitTree(store::RepositoryStore& store, const QString& oid);

}  // namespace corvane::views
