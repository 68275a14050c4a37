#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace corvane::views {

class ConflictTextView;

// The sheet in which one conflicted text file is resolved by hand: base, ours and theirs
// read-only, the result editable below, and Save & Mark Resolved. A changed result is never
// thrown away unasked: Cancel, Escape and Reload ask first, and a failed save keeps the panes.
class ConflictEditorView : public SheetPanel {
    Q_OBJECT

  public:
    explicit ConflictEditorView(store::RepositoryStore& store, QWidget* parent = nullptr);

    ConflictTextView* sidePane(int index) const { return m_sides[index]; }
    QLabel* sideTitle(int index) const { return m_sideTitles[index]; }
    ConflictTextView* resultPane() const { return m_result; }
    QLabel* fileInfo() const { return m_fileInfo; }
    QLabel* footerError() const { return m_footerError; }
    QLabel* unsavedLabel() const { return m_unsaved; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* reloadButton() const { return m_reload; }
    QPushButton* useOursButton() const { return m_useOurs; }
    QPushButton* useTheirsButton() const { return m_useTheirs; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    // For a conflict in which one side or both lack the file: keep it or delete it.
    QPushButton* keepFileButton() const { return m_keepFile; }
    QPushButton* deleteFileButton() const { return m_deleteFile; }
    QLabel* unavailableText() const { return m_unavailableText; }
    // The question shown before unsaved edits are dropped or a result with conflict markers is
    // saved, and its answer to go on.
    QWidget* discardQuestion() const { return m_question; }
    QLabel* questionText() const { return m_questionText; }
    QPushButton* discardAnswer() const { return m_questionDiscard; }
    QPushButton* questionCancel() const { return m_questionKeep; }
    // 0 loading, 1 error, 2 unavailable, 3 panes, 4 nothing loaded.
    int contentState() const;
    QSize sizeHint() const override;

  private:
    enum class Question { none, dropEdits, savesMarkers };

    void reload();
    void ask(Question question, std::function<void()> proceed);
    void askBeforeDropping(std::function<void()> proceed);
    void resolveWholeFile(bool keep);
    void selectAdjacentConflict(std::int64_t offset);

    store::RepositoryStore& m_store;
    QLabel* m_path;
    QLabel* m_fileInfo;
    QLabel* m_kind;
    QStackedWidget* m_content;
    QLabel* m_errorText;
    QPushButton* m_reload;
    QLabel* m_unavailableText;
    QPushButton* m_keepFile;
    QPushButton* m_deleteFile;
    ConflictTextView* m_sides[3];
    QLabel* m_sideTitles[3];
    QLabel* m_sideMissing[3];
    ConflictTextView* m_result;
    QPushButton* m_useOurs;
    QPushButton* m_useTheirs;
    QToolButton* m_previous;
    QToolButton* m_next;
    QLabel* m_unsaved;
    QLabel* m_footerError;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QWidget* m_question;
    QLabel* m_questionText;
    QPushButton* m_questionDiscard;
    QPushButton* m_questionKeep;
    Question m_asked = Question::none;
    std::function<void()> m_pendingDrop;
};

}  // namespace corvane::views
