#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {
class ExternalToolsSettingsView;
}

namespace corvane::windows {

// The application's one Settings window, showing the page for the store of the window that
// asked for it.
class SettingsWindow : public QWidget {
    Q_OBJECT

  public:
    // Shows the window, built anew when another store asks, placed over `over`.
    static SettingsWindow& showFor(store::RepositoryStore& store, QWidget* over);
    static SettingsWindow* shown();

    views::ExternalToolsSettingsView* page() const { return m_page; }

    // How a language change restarts the application; tests put their own in its place.
    static std::function<void(store::RepositoryStore&)> languageRelauncher;

  private:
    explicit SettingsWindow(store::RepositoryStore& store);

    QPointer<store::RepositoryStore> m_store;
    views::ExternalToolsSettingsView* m_page;
};

}  // namespace corvane::windows
