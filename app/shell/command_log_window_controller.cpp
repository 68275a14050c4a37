#include "shell/command_log_window_controller.h"

#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/runtime_state.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/plain_label.h"
#include "views/kit/window_placement.h"
#include "text/localized_text.h"

namespace corvane::shell {

using bindings::GitCommandLogEntry;
using bindings::GitCommandOutcome;
using text::LocalizedText;

namespace {

QString outcomeText(GitCommandOutcome outcome) {
    switch (outcome) {
        case GitCommandOutcome::succeeded:
            return LocalizedText::commandLogSucceeded();
        case GitCommandOutcome::failed:
            return LocalizedText::commandLogFailed();
        case GitCommandOutcome::cancelled:
            return LocalizedText::commandLogCancelled();
        case GitCommandOutcome::timedOut:
            return LocalizedText::commandLogTimedOut();
        case GitCommandOutcome::truncated:
            return LocalizedText::commandLogTruncated();
    }
    return {};
}

QString transcriptOf(const GitCommandLogEntry& entry) {
    QString output = QString::fromStdString(entry.stdout_);
    if (!entry.stderr_.empty()) {
        if (!output.isEmpty() && !output.endsWith(QLatin1Char('\n'))) {
            output += QLatin1Char('\n');
        }
        output += QString::fromStdString(entry.stderr_);
    }
    return client::formatCommandTranscript(QString::fromStdString(entry.displayCommand), output);
}

// The folder name of the repository: its path's last component, a trailing slash ignored.
QString folderName(const QString& rootPath) {
    return rootPath.isEmpty() ? QString() : QDir(QDir::cleanPath(rootPath)).dirName();
}

}  // namespace

LoadedCommandLog::LoadedCommandLog(QString repositoryRootPath, Loader loader, QObject* parent)
    : CommandLogStore(parent),
      m_rootPath(std::move(repositoryRootPath)),
      m_loader(std::move(loader)) {}

void LoadedCommandLog::present() {
    m_isPresented = true;
    reload();
}

QCoro::Task<> LoadedCommandLog::reload() {
    const std::int64_t generation = ++m_generation;
    m_isLoading = true;
    m_error.reset();
    emit commandLogChanged();
    QPointer<LoadedCommandLog> self(this);
    try {
        QCoro::Task<std::vector<GitCommandLogEntry>> loading = m_loader();
        std::vector<GitCommandLogEntry> entries = co_await std::move(loading);
        if (!self || generation != m_generation) {
            co_return;
        }
        m_entries = std::move(entries);
    } catch (const std::exception& error) {
        if (!self || generation != m_generation) {
            co_return;
        }
        m_error = QString::fromUtf8(error.what());
    }
    m_isLoading = false;
    emit commandLogChanged();
}

void LoadedCommandLog::endCommandLogPresentation() {
    m_isPresented = false;
    ++m_generation;
    m_isLoading = false;
    emit commandLogChanged();
}

CommandLogWindow::CommandLogWindow(CommandLogStore& store)
    : QWidget(nullptr, Qt::Window), m_store(&store), m_pages(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("Corvane.commandLog"));
    setMinimumSize(760, 520);
    resize(900, 620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    m_state = views::plainLabel(QString(), m_pages);
    m_state->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_state);

    auto* split = new QSplitter(Qt::Vertical, m_pages);
    m_list = new views::NativeListTableView(entryList({}, std::nullopt), split);
    m_transcript = new QPlainTextEdit(split);
    m_transcript->setReadOnly(true);
    m_transcript->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_transcript->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    split->addWidget(m_list);
    split->addWidget(m_transcript);
    m_pages->addWidget(split);

    connect(&store, &CommandLogStore::commandLogChanged, this, [this] { reload(); });
    updateTitles();
    reload();
}

views::NativeList<GitCommandLogEntry> CommandLogWindow::entryList(
    const std::vector<GitCommandLogEntry>& entries, std::optional<std::uint64_t> selectedID) {
    views::NativeList<GitCommandLogEntry> list;
    list.rows = entries;
    list.id = [](const GitCommandLogEntry& entry) { return views::NativeListIdentity::of(entry.id); };
    if (selectedID) {
        list.selectedID = views::NativeListIdentity::of(*selectedID);
    }
    list.rowHeight = 40;
    list.accessibilityID = QStringLiteral("commandLog.entries");
    list.scrollSelectionIntoView = true;
    list.columns = {
        views::NativeListColumn<GitCommandLogEntry>{
            QStringLiteral("command"), LocalizedText::commandLogCommand(), 600, true,
            [](const GitCommandLogEntry& entry) {
                return views::NativeListText{QString::fromStdString(entry.displayCommand),
                                      QString::fromStdString(entry.source),
                                      std::nullopt,
                                      {},
                                      {},
                                      true};
            }},
        views::NativeListColumn<GitCommandLogEntry>{
            QStringLiteral("outcome"), QString(), 120, false,
            [](const GitCommandLogEntry& entry) {
                return views::NativeListText{outcomeText(entry.outcome), {}, std::nullopt, {}, {}, false};
            }},
    };
    list.onSelect = [this](const GitCommandLogEntry& entry) {
        m_selectedID = entry.id;
        m_transcript->setPlainText(transcriptOf(entry));
    };
    return list;
}

void CommandLogWindow::updateTitles() {
    // Linux windows have no subtitle; the folder follows the title.
    const QString folder = m_store ? folderName(m_store->repositoryRootPath()) : QString();
    setWindowTitle(folder.isEmpty()
                       ? LocalizedText::commandLogTitle()
                       : LocalizedText::commandLogTitle() + QStringLiteral(" — ") + folder);
}

void CommandLogWindow::reload() {
    if (!m_store) {
        return;
    }
    const auto& entries = m_store->commandLogEntries();
    if (const std::optional<QString> error = m_store->commandLogError(); error && entries.empty()) {
        m_state->setText(LocalizedText::commandLogUnavailable() + QStringLiteral("\n") + *error);
        m_pages->setCurrentIndex(0);
        return;
    }
    if (entries.empty()) {
        m_state->setText(m_store->isLoadingCommandLog()
                             ? LocalizedText::commandLogLoading()
                             : LocalizedText::commandLogEmpty() + QStringLiteral("\n") +
                                   LocalizedText::commandLogEmptyDescription());
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);
    if (!m_selectedID || std::none_of(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.id == *m_selectedID;
        })) {
        m_selectedID = entries.back().id;
    }
    m_list->update(entryList(entries, *m_selectedID));
    for (const GitCommandLogEntry& entry : entries) {
        if (entry.id == *m_selectedID) {
            m_transcript->setPlainText(transcriptOf(entry));
        }
    }
}

CommandLogWindowController::~CommandLogWindowController() {
    delete m_window;
}

void CommandLogWindowController::setOwnerWindow(QWidget* owner) {
    if (m_owner) {
        m_owner->removeEventFilter(this);
    }
    m_owner = owner;
    if (m_owner) {
        m_owner->installEventFilter(this);
    }
}

void CommandLogWindowController::show(CommandLogStore& store) {
    if (m_store && m_store != &store) {
        close();
    }
    m_store = &store;
    if (m_window) {
        m_window->updateTitles();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    m_window = new CommandLogWindow(store);
    m_window->installEventFilter(this);
    // No remembered position: every new window is placed over the repository window again.
    m_window->show();
    views::placeOver(*m_window, m_owner);
    m_window->raise();
    m_window->activateWindow();
}

void CommandLogWindowController::close() {
    if (m_window) {
        m_window->close();
        return;
    }
    if (m_store) {
        m_store->endCommandLogPresentation();
    }
    m_store = nullptr;
}

void CommandLogWindowController::windowWillClose() {
    QPointer<CommandLogStore> store = m_store;
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->deleteLater();
    }
    m_window = nullptr;
    m_store = nullptr;
    if (store) {
        store->endCommandLogPresentation();
    }
}

bool CommandLogWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        windowWillClose();
    } else if (watched == m_owner && event->type() == QEvent::Hide && m_owner->isHidden()) {
        // The repository window closed (a refused close leaves it shown).
        close();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane::shell
