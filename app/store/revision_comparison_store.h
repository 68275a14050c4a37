#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "client/readers.h"
#include "previews/file_preview_store.h"
#include "store/store_types.h"

namespace corvane::client {
class GitClient;
}

namespace corvane::store {

class RepositoryStore;

// Compares two revisions the user names: resolves both to commits, lists the files changed from
// the first to the second and loads one file at a time, as its diff or as its two objects (rich
// before and after previews for images, documents and other files that are not text). The
// list and every later load keep to the commits resolved at the last compare, not to where a
// branch points now. Lives on the main thread; the reads run off it, and the answers of loads
// that were cancelled or overtaken are dropped by two generation counters.
class RevisionComparisonStore final : public QObject, public TabSubModel {
    Q_OBJECT

  public:
    enum class Mode { diff, objects };

    static constexpr std::uint64_t initialDiffLimit = 10'485'760;
    static constexpr std::uint64_t diffLimitStep = 10'485'760;
    static constexpr std::uint64_t diffLimitCap = 104'857'600;
    static constexpr std::uint64_t objectProbeSize = 1'024;
    static constexpr std::uint64_t fullObjectSize = 26'214'400;

    // Opens a comparison of two revision texts, off the main thread.
    using Reading = std::shared_ptr<const client::RevisionComparisonReader>;
    using Opener = std::function<QCoro::Task<Reading>(std::string base, std::string target,
                                                      client::CancellationToken token)>;

    // Without an opener the client's revision reading opens the comparison; without preview
    // dependencies the standard ones over the client build the previews.
    RevisionComparisonStore(
        client::GitClient& client, QString base, QString target, Opener opener = {},
        std::optional<previews::FilePreviewDependencies> previewDependencies = {});
    ~RevisionComparisonStore() override;

    const QUuid& id() const { return m_id; }
    const QString& base() const { return m_base; }
    const QString& target() const { return m_target; }
    void setBase(QString base);
    void setTarget(QString target);
    const std::optional<std::string>& baseOID() const { return m_baseOID; }
    const std::optional<std::string>& targetOID() const { return m_targetOID; }
    const std::vector<bindings::RevisionComparisonFile>& files() const { return m_files; }
    std::int64_t filesRevision() const { return m_filesRevision; }
    std::optional<std::uint32_t> selectedIndex() const { return m_selectedIndex; }
    const bindings::RevisionComparisonFile* selectedFile() const;
    Mode mode() const { return m_mode; }
    const std::optional<bindings::DiffDocument>& document() const { return m_document; }
    const std::optional<bindings::BinaryDiff>& blobs() const { return m_blobs; }
    const std::optional<FilePreviewPair>& filePreview() const { return m_filePreview; }
    bool isLoading() const { return m_loading; }
    bool isLoadingContent() const { return m_loadingContent; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& contentError() const { return m_contentError; }
    std::uint64_t diffLimit() const { return m_diffLimit; }
    bool isClosed() const { return m_closed; }

    // Loads the file list for the texts as they are now, trimmed; the first file is selected.
    void compare();
    void swapRevisions();
    void selectFile(std::uint32_t index);
    void setMode(Mode mode);
    void loadSelectedContent();
    // One step more of a cut diff, up to the cap.
    void loadMoreDiff();
    // Stops every load and keeps what is shown.
    void cancel();
    // For good: nothing starts again.
    void close();
    void stop() override { close(); }

  signals:
    void changed();

  private:
    QCoro::Task<> runCompare(std::int64_t generation, std::string base, std::string target,
                             client::CancellationToken token);
    QCoro::Task<> runContent(std::int64_t generation, Mode mode, std::uint32_t index,
                             std::uint64_t limit, Reading reader, client::CancellationToken token);
    // Whether the file's objects are shown as previews: neither side a link or a submodule.
    static bool mayPreview(const bindings::RevisionComparisonFile& file);
    void showPreviews(const bindings::RevisionComparisonFile& file);
    void closePreviews();

    QUuid m_id = QUuid::createUuid();
    QString m_base;
    QString m_target;
    std::optional<std::string> m_baseOID;
    std::optional<std::string> m_targetOID;
    std::vector<bindings::RevisionComparisonFile> m_files;
    std::optional<std::uint32_t> m_selectedIndex;
    Mode m_mode = Mode::diff;
    std::optional<bindings::DiffDocument> m_document;
    std::optional<bindings::BinaryDiff> m_blobs;
    std::optional<FilePreviewPair> m_filePreview;
    previews::FilePreviewDependencies m_previewDependencies;
    bool m_loading = false;
    bool m_loadingContent = false;
    std::optional<QString> m_error;
    std::optional<QString> m_contentError;
    std::uint64_t m_diffLimit = initialDiffLimit;
    std::int64_t m_filesRevision = 0;
    Reading m_reader;
    Opener m_opener;
    std::optional<client::CancellationToken> m_task;
    std::optional<client::CancellationToken> m_contentTask;
    std::int64_t m_generation = 0;
    std::int64_t m_contentGeneration = 0;
    bool m_closed = false;
};

// Opens the tab's revision comparison: from "HEAD~1" to the selected commit, or to "HEAD" without
// one, after closing a comparison still shown. Nothing happens without an open repository or
// while one is opening. The sheet starts the first compare.
void openRevisionComparison(RepositoryStore& store);

}  // namespace corvane::store
