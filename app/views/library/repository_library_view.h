#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

// The saved repository library of the tab's store: a search field and a workspace filter above
// one row per repository. The view keeps no library of its own; it shows the store's published
// library and makes every change through the store, which publishes the new library.
class RepositoryLibraryView : public QWidget {
    Q_OBJECT

  public:
    // `isShownInWindow` tells whether any window shows the repository at a path now; rows say
    // "Open Window" then. Each row asks when it is built.
    using ShownInWindowCheck = std::function<bool(const QString& path)>;
    explicit RepositoryLibraryView(store::RepositoryStore& store,
                                   ShownInWindowCheck isShownInWindow = {},
                                   QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QToolButton* workspaceButton() const { return m_workspaceButton; }
    // The stored paths of the rows shown, in their order.
    const QStringList& shownPaths() const { return m_shownPaths; }
    std::optional<QString> selectedWorkspaceID() const { return m_selectedWorkspaceID; }
    QWidget* placeholder() const { return m_placeholder; }
    // The workspace editor and the workspace deletion question, shown in the header's place.
    QLineEdit* workspaceNameField() const { return m_workspaceName; }
    QWidget* workspaceEditor() const { return m_editor; }
    QWidget* workspaceDeletion() const { return m_deletion; }

    // The items of one entry, the same for its actions button and its context menu.
    QMenu* repositoryActions(const QString& path, QWidget* parent);

    void selectWorkspace(const std::optional<QString>& workspaceID);
    void beginWorkspaceEditing(const std::optional<QString>& workspaceID);
    void commitWorkspaceEditor();
    void requestWorkspaceDeletion(const QString& workspaceID);
    void confirmWorkspaceDeletion();
    // Opens the first row shown, as Return in the search field does.
    void openFirstMatch();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reload();
    void applyFilter();
    void reloadWorkspaceMenu();
    bool canOpen() const;
    void openEntry(const QString& path);
    QWidget* makeRow(const QJsonObject& entry);
    QWidget* makeStatusLine(const QJsonObject& entry, QWidget* parent) const;
    void closeWorkspaceForms();

    store::RepositoryStore& m_store;
    ShownInWindowCheck m_isShownInWindow;
    QString m_query;
    std::optional<QString> m_selectedWorkspaceID;
    std::optional<QString> m_editingWorkspaceID;
    std::optional<QString> m_pendingDeletionID;
    QStringList m_shownPaths;
    // The library changed while the view was hidden: its rows are built when it shows.
    bool m_reloadPending = false;
    // Each entry's row and the divider under it, by path.
    QHash<QString, std::pair<QWidget*, QWidget*>> m_rowByPath;
    QLineEdit* m_search;
    QToolButton* m_workspaceButton;
    QMenu* m_workspaceMenu;
    QWidget* m_header;
    QWidget* m_editor;
    QLabel* m_editorTitle;
    QLineEdit* m_workspaceName;
    QWidget* m_deletion;
    QLabel* m_deletionMessage;
    QStackedWidget* m_content;
    QWidget* m_placeholder;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
};

}  // namespace corvane::views
