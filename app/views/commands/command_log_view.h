#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "views/kit/native_list.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace corvane::store {
class RepositoryStore;
enum class StoreProperty;
}  // namespace corvane::store

namespace corvane::views {

class NativeListTableView;
class TabSheetHost;

// The git commands the core ran for one tab, oldest first, with the selected command's redacted
// text and output below them. Everything shown is the store's published command-log state; the
// view follows the log through the store while it exists and never reaches the core itself.
class CommandLogView : public QWidget {
    Q_OBJECT

  public:
    explicit CommandLogView(store::RepositoryStore& store, QWidget* parent = nullptr);
    ~CommandLogView() override;

    // "999 ms" below a second, "1.50 s" from then on, whatever the locale.
    static QString formatDuration(std::uint64_t milliseconds);
    // The command, then each non-empty output under its title, separated by blank lines.
    static QString detailText(const bindings::GitCommandLogEntry& entry);
    // Puts `detailText` of the entry on the clipboard as plain text.
    static void copyEntry(const bindings::GitCommandLogEntry& entry);

    NativeListTableView* list() const { return m_list; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* exportButton() const { return m_export; }
    QToolButton* cleanButton() const { return m_clean; }
    QToolButton* copyButton() const { return m_copy; }
    QPushButton* retryButton() const { return m_retry; }
    QProgressBar* headerSpinner() const { return m_spinner; }
    // The content shown now: the loading, unavailable, empty or list state.
    QWidget* currentContent() const;
    QWidget* loadingState() const { return m_loading; }
    QWidget* unavailableState() const { return m_unavailable; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* entriesState() const { return m_entries; }
    // The detail pane's texts: the outcome title and each section's title and text, in order.
    QStringList detailTexts() const;
    QWidget* exportSheet() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void storeChanged(store::StoreProperty property);
    void refresh();
    void refreshDetail();
    void refreshSheet();
    NativeList<bindings::GitCommandLogEntry> entryList() const;
    void startFollowing();

    QPointer<store::RepositoryStore> m_store;
    std::optional<client::CancellationToken> m_following;
    QLabel* m_count;
    QProgressBar* m_spinner;
    QToolButton* m_refresh;
    QToolButton* m_export;
    QToolButton* m_clean;
    QStackedWidget* m_content;
    QWidget* m_loading;
    QWidget* m_unavailable;
    QLabel* m_unavailableText;
    QPushButton* m_retry;
    QWidget* m_empty;
    QWidget* m_entries;
    NativeListTableView* m_list;
    QStackedWidget* m_detail;
    QWidget* m_noSelection;
    QWidget* m_selected;
    QLabel* m_outcome;
    QLabel* m_sizes;
    QToolButton* m_copy;
    QWidget* m_sections;
    QVBoxLayout* m_sectionLayout;
    TabSheetHost* m_sheetHost;
};

}  // namespace corvane::views
