#pragma once

#include "store/repository_store.h"
#include "views/confirmations/deletion_confirmation_view.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace corvane::views {

class GitOperationProgressView;

// Deletes a tag locally and, when asked, first on a chosen remote. It follows a running remote
// deletion with its progress and the credential questions it asks, says when only the remote
// part is done, and lets a running deletion be stopped. All work and state are the store's.
class TagDeleteView : public DeletionConfirmationView {
    Q_OBJECT

  public:
    TagDeleteView(store::RepositoryStore& store, store::TagDeleteConfirmation confirmation,
                  QWidget* parent = nullptr);

    QLabel* objectLabel() const { return m_parts.object; }
    QCheckBox* remoteToggle() const { return m_parts.remote; }
    QComboBox* remotePicker() const { return m_parts.picker; }
    QWidget* loadingRemotes() const { return m_parts.loading; }
    QLabel* noRemotesLabel() const { return m_parts.noRemotes; }
    QLabel* remoteWarningLabel() const { return m_parts.remoteWarning; }
    QLabel* remoteErrorLabel() const { return m_parts.remoteError; }
    QPushButton* retryButton() const { return m_parts.retry; }
    QLabel* partialLabel() const { return m_parts.partial; }
    GitOperationProgressView* progressView() const { return m_parts.progress; }
    QWidget* localProgress() const { return m_parts.localProgress; }
    QPushButton* cancelButton() const { return m_parts.cancel; }
    QPushButton* deleteButton() const { return m_parts.destroy; }
    QPushButton* closeButton() const { return m_parts.close; }
    QPushButton* cancelOperationButton() const { return m_parts.cancelOperation; }

  private:
    struct Parts {
        QWidget* content = nullptr;
        QLabel* object = nullptr;
        QCheckBox* remote = nullptr;
        QWidget* loading = nullptr;
        QWidget* pickerRow = nullptr;
        QComboBox* picker = nullptr;
        QLabel* noRemotes = nullptr;
        QLabel* remoteWarning = nullptr;
        QLabel* remoteError = nullptr;
        QPushButton* retry = nullptr;
        QLabel* partial = nullptr;
        GitOperationProgressView* progress = nullptr;
        QWidget* localProgress = nullptr;
        QLabel* localProgressText = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* destroy = nullptr;
        QPushButton* close = nullptr;
        QPushButton* cancelOperation = nullptr;
    };
    static Parts makeParts();
    TagDeleteView(store::RepositoryStore& store, store::TagDeleteConfirmation confirmation,
                  Parts parts, QWidget* parent);
    void reload();
    void dismiss();

    store::RepositoryStore& m_store;
    store::TagDeleteConfirmation m_confirmation;
    Parts m_parts;
};

}  // namespace corvane::views
