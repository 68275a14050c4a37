#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "store/repository_store.h"
#include "store/revision_comparison_store.h"
#include "views/kit/sheet_panel.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace corvane::views {
class TabSheetHost;
}

namespace corvane::views {

class ComparisonFilesTable;
class DiffCodeView;
class FilePreviewPairView;
class RevisionObjectPane;

// The sheet in which the user compares two revisions: the two texts with Swap and Compare, the
// commits they resolved to, the changed files and, for the selected file, its diff, its two
// objects or their previews. Everything it shows is the comparison store's; being shown starts a
// compare and going away closes the store.
class RevisionComparisonView : public SheetPanel {
    Q_OBJECT

  public:
    // `dismiss` takes the sheet away (Close, Escape).
    RevisionComparisonView(std::shared_ptr<store::RevisionComparisonStore> store, bool wrapsLines,
                           std::function<void()> dismiss, QWidget* parent = nullptr);
    ~RevisionComparisonView() override;

    QSize sizeHint() const override { return {1100, 720}; }

    store::RevisionComparisonStore& store() const { return *m_store; }
    QLineEdit* baseField() const { return m_baseField; }
    QLineEdit* targetField() const { return m_targetField; }
    QPushButton* compareButton() const { return m_compare; }
    QToolButton* swapButton() const { return m_swap; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QCheckBox* wrapLinesToggle() const { return m_wrap; }
    ComparisonFilesTable* filesTable() const { return m_files; }
    DiffCodeView* diffView() const { return m_diff; }
    QLabel* resolvedCommits() const { return m_resolved; }
    // The body's and the detail's current pages.
    QWidget* shownBody() const;
    QWidget* shownContent() const;
    RevisionObjectPane* objectPane(bool old) const { return old ? m_oldPane : m_newPane; }
    FilePreviewPairView* previewPair() const { return m_previews; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void reload();
    void reloadContent();
    void showDocument();

    std::shared_ptr<store::RevisionComparisonStore> m_store;
    std::function<void()> m_dismiss;
    bool m_started = false;
    bool m_wrapsLines = false;
    QLineEdit* m_baseField = nullptr;
    QLineEdit* m_targetField = nullptr;
    QToolButton* m_swap = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_resolved = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_bodyLoading = nullptr;
    QWidget* m_bodyError = nullptr;
    QLabel* m_bodyErrorText = nullptr;
    QWidget* m_bodyEmpty = nullptr;
    QSplitter* m_split = nullptr;
    ComparisonFilesTable* m_files = nullptr;
    QLabel* m_path = nullptr;
    QLabel* m_sides = nullptr;
    QButtonGroup* m_modes = nullptr;
    QCheckBox* m_wrap = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_contentLoading = nullptr;
    QWidget* m_contentError = nullptr;
    QLabel* m_contentErrorText = nullptr;
    DiffCodeView* m_diff = nullptr;
    QWidget* m_noText = nullptr;
    QWidget* m_objects = nullptr;
    RevisionObjectPane* m_oldPane = nullptr;
    RevisionObjectPane* m_newPane = nullptr;
    FilePreviewPairView* m_previews = nullptr;
    QWidget* m_selectFile = nullptr;
    QWidget* m_truncation = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_maximumReached = nullptr;
    QWidget* m_footer = nullptr;
    QPushButton* m_cancel = nullptr;
    // The text the diff view shows, so that it is rebuilt only for another document.
    std::optional<std::string> m_shownText;
    std::optional<QString> m_shownPath;
};

// Presents the comparison sheet of a tab while its store holds a comparison, and clears the
// comparison when the user closes the sheet.
class RevisionComparisonSheets : public QObject {
    Q_OBJECT

  public:
    RevisionComparisonSheets(store::RepositoryStore& store, views::TabSheetHost& host);

    RevisionComparisonView* shownSheet() const { return m_sheet; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    views::TabSheetHost& m_host;
    QPointer<RevisionComparisonView> m_sheet;
};

}  // namespace corvane::views
