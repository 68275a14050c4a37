/*
 * Keeps at most one settings window, bound to the store it was opened for, and builds its page
 * with callbacks for the actions the page cannot do alone. A language change is stored first and
 * then handed to a coroutine that polls the window registry until git work has ended before it
 * relaunches.
 */
#include "windows/settings_window.h"

#include <QFileDialog>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

#include "store/repository_store.h"
#include "text/localized_text.h"
#include "views/kit/window_placement.h"
#include "views/settings/external_tools_settings_view.h"
#include "windows/app_preferences.h"
#include "windows/application_relaunch.h"
#include "windows/repository_window_registry.h"

namespace corvane::windows {

using text::LocalizedText;

namespace {

// The window deletes itself on close, which resets this pointer to null, so a closed window is
// never returned.
QPointer<SettingsWindow>& current() {
    static QPointer<SettingsWindow> window;
    return window;
}

// The new instance starts only once no tab runs git work, so that no commit, push or rebase is
// cut short; the relaunch itself saves every window first.
QCoro::Task<> relaunchWhenIdle(QPointer<store::RepositoryStore> store) {
    // Looks again every 250 ms without blocking the event loop. The store may be destroyed during
    // the wait, and then no relaunch happens.
    while (RepositoryWindowRegistry::shared().anyGitWorkRunning()) {
        QCoro::Task<> waiting = QCoro::sleepFor(std::chrono::milliseconds(250));
        co_await std::move(waiting);
    }
    if (store && SettingsWindow::languageRelauncher) {
        SettingsWindow::languageRelauncher(*store);
    }
}

}  // namespace

std::function<void(store::RepositoryStore&)> SettingsWindow::languageRelauncher =
    [](store::RepositoryStore& store) { relaunchForLanguageChange(store); };

SettingsWindow* SettingsWindow::shown() {
    return current();
}

SettingsWindow& SettingsWindow::showFor(store::RepositoryStore& store, QWidget* over) {
    QPointer<SettingsWindow>& window = current();
    // A window stays with one store for life, so another store needs a new window. The pointer is
    // cleared at once because deletion happens later, and the next test must already find it
    // empty.
    if (window && window->m_store != &store) {
        window->close();
        window->deleteLater();
        window = nullptr;
    }
    if (!window) {
        window = new SettingsWindow(store);
        window->show();
        views::placeOver(*window, over);
    }
    window->raise();
    window->activateWindow();
    return *window;
}

SettingsWindow::SettingsWindow(store::RepositoryStore& store)
    : QWidget(nullptr, Qt::Window), m_store(&store) {
    setObjectName(QStringLiteral("Corvane.settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LocalizedText::actionSettings());
    QPointer<store::RepositoryStore> weakStore(&store);
    views::ExternalToolsSettingsView::Actions actions;
    actions.languageChanged = [weakStore](const QString& raw) {
        if (!weakStore) {
            return;
        }
        // Text that names no known language falls back to the system language.
        AppPreferences::setAppLanguage(
            appLanguageFromRawValue(raw).value_or(text::AppLanguagePreference::system),
            weakStore->preferencesDefaults());
        // The task is not awaited: it runs on after this callback returns, and it holds only the
        // weak store, so closing the settings window does not stop it.
        relaunchWhenIdle(weakStore);
    };
    actions.isGitWorkRunning = [] {
        return RepositoryWindowRegistry::shared().anyGitWorkRunning();
    };
    actions.chooseGitExecutable = [this]() -> std::optional<QString> {
        const QString path =
            QFileDialog::getOpenFileName(this, LocalizedText::gitRuntimeChooseExecutable());
        // A cancelled dialog gives an empty path, which is passed on as no choice.
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    m_page = new views::ExternalToolsSettingsView(store, std::move(actions), this);
    // The registry outlives every settings window; with the page as receiver, the connection ends
    // when the page is destroyed.
    connect(&RepositoryWindowRegistry::shared(), &RepositoryWindowRegistry::gitWorkRunningChanged,
            m_page, &views::ExternalToolsSettingsView::refreshGitSection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is as large as the page, which sizes itself by its form and the screen.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_page);
}

}  // namespace corvane::windows
