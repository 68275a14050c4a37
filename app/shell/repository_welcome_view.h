#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "client/runtime_state.h"
#include "text/text_choices.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QBoxLayout;

namespace corvane::shell {

// The content of a tab without a repository. Exactly one presentation shows, tested in this
// order: a repository being opened; Git too old; Git unavailable; Git being checked; otherwise
// the invitation to open, clone or initialize a repository above the repository library.
class RepositoryWelcomeView : public QWidget {
    Q_OBJECT

  public:
    enum class Presentation { opening, incompatible, unavailable, checking, start };

    struct Input {
        client::GitRuntimeState gitRuntimeState = client::GitRuntimeState::checking();
        QString gitExecutable;
        bool isOpeningRepository = false;
        std::optional<QString> openingRepositoryPath;
    };
    struct Actions {
        std::function<void()> openRepository;
        std::function<void()> cloneRepository;
        std::function<void()> initializeRepository;
        std::function<void()> retryGitRuntimeCheck;
        // Opens the guide to installing git in the browser.
        std::function<void()> openInstallationGuide;
    };

    // `makeLibrary` makes the list of the repository library shown under the invitation; may
    // be empty. The invitation and the list are made when some presentation other than a
    // repository being opened first shows: a tab that opens a repository never needs them.
    RepositoryWelcomeView(Actions actions, std::function<QWidget*()> makeLibrary = {},
                          text::DistributionChannel channel = text::DistributionChannel::direct,
                          QWidget* parent = nullptr);

    void setInput(const Input& input);

    static Presentation presentationFor(const Input& input);
    Presentation presentation() const { return m_presentation; }

    // Null until the invitation is made.
    QPushButton* openButton() const { return m_open; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* installationGuideButton() const { return m_guide; }
    QLabel* failureTitle() const { return m_failureTitle; }
    QLabel* failureDescription() const { return m_failureDescription; }
    QLabel* failureDetail() const { return m_failureDetail; }
    QLabel* openingName() const { return m_openingName; }
    QLabel* openingPath() const { return m_openingPath; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* makeOpening();
    QWidget* makeFailure();
    QWidget* makeChecking();
    QWidget* makeStart(QWidget* library);
    void arrangeFailureActions();

    Actions m_actions;
    std::function<QWidget*()> m_makeLibrary;
    text::DistributionChannel m_channel;
    Presentation m_presentation = Presentation::checking;
    QStackedWidget* m_pages;
    QWidget* m_start = nullptr;
    QLabel* m_openingName = nullptr;
    QLabel* m_openingPath = nullptr;
    QLabel* m_failureTitle = nullptr;
    QLabel* m_failureDescription = nullptr;
    QLabel* m_failureDetail = nullptr;
    QBoxLayout* m_failureActions = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_guide = nullptr;
    QPushButton* m_open = nullptr;
};

}  // namespace corvane::shell
