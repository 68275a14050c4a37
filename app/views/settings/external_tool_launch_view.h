#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "client/git_client.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

class MiddleElidedLabel;

// Asks before an external tool starts: which program, with which words, on which file. The
// command shown is exactly the argument vector the program receives, with every character
// that could hide or reorder part of it spelled out. Launch is refused once when the tab's
// repository changed since the sheet was shown, saying so; the next press launches what the
// request names now. When there is no program to start (no editor set, and none for plain text
// on the desktop) the sheet says so and offers the external tools settings instead.
class ExternalToolLaunchView : public SheetPanel {
    Q_OBJECT

  public:
    ExternalToolLaunchView(store::RepositoryStore& store, client::ExternalToolLaunchRequest request,
                           std::function<void()> openSettings, QWidget* parent = nullptr);

    const client::ExternalToolLaunchRequest& request() const { return m_request; }
    QLabel* titleLabel() const { return m_title; }
    MiddleElidedLabel* pathLabel() const { return m_path; }
    QPlainTextEdit* commandView() const { return m_command; }
    QLabel* noticeLabel() const { return m_notice; }
    // For git's difftool and mergetool: the tool git runs, as the user's configuration chooses.
    QLabel* gitsToolLabel() const { return m_gitsTool; }
    QPushButton* launchButton() const { return m_launch; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Shown only when there is no program to start.
    QPushButton* settingsButton() const { return m_settings; }

  private:
    void reload();
    void launch();
    void cancel();

    store::RepositoryStore& m_store;
    client::ExternalToolLaunchRequest m_request;
    std::int64_t m_shownGeneration;
    QLabel* m_title = nullptr;
    MiddleElidedLabel* m_path = nullptr;
    QPlainTextEdit* m_command = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_gitsTool = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_launch = nullptr;
    QPushButton* m_settings = nullptr;
    std::function<void()> m_openSettings;
};

}  // namespace corvane::views
