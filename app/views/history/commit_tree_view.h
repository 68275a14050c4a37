#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "views/kit/sheet_panel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace corvane::bindings {
struct CommitTreePreview;
struct DiffDocument;
}  // namespace corvane::bindings

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

class CommitTreeOutlineModel;
class CommitTreeStore;
class DiffCodeView;
class FilePreviewPane;
class TabSheetHost;
class PreviewPlaceholder;

// The "Browse Files" sheet of one commit: the outline of its tree on the left, and on the right
// the selected entry as text, as a rich preview or as its diff against a parent, with its file
// history and blame. The sheet starts its model's reading; its end stops everything the model
// reads.
class CommitTreeView final : public SheetPanel {
    Q_OBJECT

  public:
    explicit CommitTreeView(std::shared_ptr<CommitTreeStore> model, QWidget* parent = nullptr);
    ~CommitTreeView() override;

    CommitTreeStore& model() const { return *m_model; }
    QTreeView* outline() const { return m_outline; }
    CommitTreeOutlineModel* outlineModel() const { return m_outlineModel; }
    QStackedWidget* body() const { return m_body; }
    QLabel* title() const { return m_title; }
    // The text of the shown file, laid out only where it is on screen; decoded on a worker.
    DiffCodeView* textPreview() const { return m_text; }
    // The text shown there once decoded; absent for bytes that are no text.
    const std::optional<QString>& shownText() const { return m_shownText; }
    // The text for the model's preview is decoded and shown, or found to be no text.
    bool isTextSettled() const { return m_textSettled; }
    DiffCodeView* diffView() const { return m_diff; }
    FilePreviewPane* filePreview() const { return m_preview; }
    QWidget* truncationBar() const { return m_truncation; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QLabel* limitLabel() const { return m_limit; }
    QToolButton* previewModeButton() const { return m_previewMode; }
    QToolButton* diffModeButton() const { return m_diffMode; }
    QComboBox* parentPicker() const { return m_parents; }
    QPushButton* historyButton() const { return m_history; }
    QPushButton* blameButton() const { return m_blame; }
    QPushButton* closeButton() const { return m_close; }

  signals:
    void closeRequested();

  private:
    void refresh();
    void showDiff(const bindings::DiffDocument& document, const QString& path);
    void showTextOf(const bindings::CommitTreePreview& preview);
    QWidget* textPage(QWidget* parent);

    std::shared_ptr<CommitTreeStore> m_model;
    CommitTreeOutlineModel* m_outlineModel = nullptr;
    QTreeView* m_outline = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_previewMode = nullptr;
    QToolButton* m_diffMode = nullptr;
    QComboBox* m_parents = nullptr;
    QPushButton* m_history = nullptr;
    QPushButton* m_blame = nullptr;
    QPushButton* m_close = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    PreviewPlaceholder* m_failed = nullptr;
    PreviewPlaceholder* m_select = nullptr;
    PreviewPlaceholder* m_directory = nullptr;
    PreviewPlaceholder* m_noDiff = nullptr;
    PreviewPlaceholder* m_submodule = nullptr;
    QWidget* m_textPage = nullptr;
    QLabel* m_metadata = nullptr;
    QLabel* m_symlinkTitle = nullptr;
    DiffCodeView* m_text = nullptr;
    PreviewPlaceholder* m_binary = nullptr;
    // What the shown text was decoded from: object, length, cut and kind.
    std::optional<std::tuple<std::string, std::size_t, bool, int>> m_textSource;
    std::optional<QString> m_shownText;
    std::uint64_t m_textGeneration = 0;
    bool m_textSettled = false;
    QWidget* m_diffPage = nullptr;
    DiffCodeView* m_diff = nullptr;
    std::string m_shownDiff;
    std::optional<QString> m_shownDiffPath;
    QWidget* m_richPage = nullptr;
    QLabel* m_richMetadata = nullptr;
    FilePreviewPane* m_preview = nullptr;
    QWidget* m_truncation = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_limit = nullptr;
};

// Presents a tab's commit file browser while its store holds one, and lets the browser go when
// the user closes the sheet.
class CommitTreeSheets : public QObject {
    Q_OBJECT

  public:
    CommitTreeSheets(store::RepositoryStore& store, TabSheetHost& host);

    CommitTreeView* shownSheet() const { return m_sheet; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    TabSheetHost& m_host;
    QPointer<CommitTreeView> m_sheet;
};

}  // namespace corvane::views
