#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"
#include "views/kit/native_list.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace corvane::views {
class NativeListTableView;
}

namespace corvane::shell {


// What the command-log window needs of a tab's store: the repository, the redacted log as last
// loaded, and a way to say the window closed. Only the redacted log is reachable here; the
// sensitive one never is.
class CommandLogStore : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // Empty while no repository is open.
    virtual QString repositoryRootPath() const = 0;
    virtual const std::vector<bindings::GitCommandLogEntry>& commandLogEntries() const = 0;
    virtual bool isLoadingCommandLog() const = 0;
    virtual std::optional<QString> commandLogError() const = 0;
    // The window closed: the log is no longer presented, a load still running is dropped and the
    // loading flag clears.
    virtual void endCommandLogPresentation() = 0;

  signals:
    void commandLogChanged();
};

// A tab's command log read through a loader of the redacted log, for a store that does not keep
// one itself. A load applies its entries only while the generation it captured is current.
class LoadedCommandLog : public CommandLogStore {
    Q_OBJECT

  public:
    using Loader = std::function<QCoro::Task<std::vector<bindings::GitCommandLogEntry>>()>;

    LoadedCommandLog(QString repositoryRootPath, Loader loader, QObject* parent = nullptr);

    QString repositoryRootPath() const override { return m_rootPath; }
    const std::vector<bindings::GitCommandLogEntry>& commandLogEntries() const override {
        return m_entries;
    }
    bool isLoadingCommandLog() const override { return m_isLoading; }
    std::optional<QString> commandLogError() const override { return m_error; }
    void endCommandLogPresentation() override;

    bool isCommandLogPresented() const { return m_isPresented; }
    std::int64_t commandLogGeneration() const { return m_generation; }
    // Marks the log presented and loads it.
    void present();
    QCoro::Task<> reload();

  private:
    QString m_rootPath;
    Loader m_loader;
    std::vector<bindings::GitCommandLogEntry> m_entries;
    std::optional<QString> m_error;
    bool m_isLoading = false;
    bool m_isPresented = false;
    std::int64_t m_generation = 0;
};

// The window of a tab's command log: the commands in a list and the selected one's command and
// output below it, as plain text.
class CommandLogWindow : public QWidget {
    Q_OBJECT

  public:
    explicit CommandLogWindow(CommandLogStore& store);

    void updateTitles();
    views::NativeListTableView* list() const { return m_list; }
    QPlainTextEdit* transcript() const { return m_transcript; }
    CommandLogStore& store() const { return *m_store; }

  private:
    void reload();
    views::NativeList<bindings::GitCommandLogEntry> entryList(
        const std::vector<bindings::GitCommandLogEntry>& entries,
        std::optional<std::uint64_t> selectedID);

    QPointer<CommandLogStore> m_store;
    std::optional<std::uint64_t> m_selectedID;
    QStackedWidget* m_pages;
    QLabel* m_state;
    views::NativeListTableView* m_list;
    QPlainTextEdit* m_transcript;
};

// The command-log window of one tab: built on the first show, placed over the repository window,
// and when it closes the store is told its log is no longer presented. It closes with the
// repository window it belongs to.
class CommandLogWindowController : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    ~CommandLogWindowController() override;

    void setOwnerWindow(QWidget* owner);
    void show(CommandLogStore& store);
    void close();
    CommandLogWindow* window() const { return m_window; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void windowWillClose();

    QPointer<CommandLogStore> m_store;
    QPointer<QWidget> m_owner;
    QPointer<CommandLogWindow> m_window;
};

}  // namespace corvane::shell
