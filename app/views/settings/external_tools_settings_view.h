#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

class GitExecutableSettingsModel;

// How tall the settings page is: as tall as its form has ever been, within a bound the screen
// sets, scrolling only when the form is taller than that bound.
class SettingsPageHeight {
  public:
    // The bound for a screen whose available height is given; 560 without a screen.
    static int maximumFor(std::optional<int> availableHeight);

    // A height the form reported. The page only grows: a section that disappears leaves it as
    // tall as before. Heights of one point or less are measurements of nothing and are ignored.
    void report(double formHeight);
    double ideal() const { return m_ideal; }
    // The page's height under a bound; nothing before a form height was reported.
    std::optional<int> height(int maximum) const;
    bool scrolls(int maximum) const;

  private:
    double m_ideal = 0;
};

// The application's settings: updates, automatic refresh, appearance, language, the git
// executable, access to the SSH folder when sandboxed and the external editor, diff and merge
// tools. Every control writes its setting the moment it changes; there is nothing to confirm.
class ExternalToolsSettingsView : public QWidget {
    Q_OBJECT

  public:
    struct Actions {
        // The interface language was changed to this raw value: the application restarts.
        std::function<void(const QString& rawValue)> languageChanged;
        // Whether git work runs in any open repository.
        std::function<bool()> isGitWorkRunning;
        // Asks for a git executable file; nothing when the user cancels.
        std::function<std::optional<QString>()> chooseGitExecutable;
    };

    ExternalToolsSettingsView(store::RepositoryStore& store, Actions actions,
                              QWidget* parent = nullptr);

    GitExecutableSettingsModel& gitSettings() const { return *m_gitSettings; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The sections in their order on the page.
    QList<QGroupBox*> sections() const;
    QGroupBox* updatesSection() const { return m_updates; }
    QLabel* updatesNote() const { return m_updatesNote; }
    QCheckBox* automaticUpdates() const { return m_automaticUpdates; }
    QPushButton* checkForUpdatesButton() const { return m_checkForUpdates; }
    QCheckBox* automaticRefresh() const { return m_automaticRefresh; }
    QButtonGroup* appearance() const { return m_appearance; }
    QButtonGroup* language() const { return m_language; }
    QComboBox* gitPicker() const { return m_gitPicker; }
    QPushButton* chooseGitButton() const { return m_chooseGit; }
    // The detail rows of the git section, as shown: each row's label and value.
    QStringList gitDetailTexts() const;
    QComboBox* editorPreset() const { return m_editorPreset; }
    QLineEdit* editorExecutable() const { return m_editorExecutable; }
    QPlainTextEdit* editorArguments() const { return m_editorArguments; }
    QLineEdit* diffExecutable() const { return m_diffExecutable; }
    QPlainTextEdit* diffArguments() const { return m_diffArguments; }
    QLineEdit* mergeExecutable() const { return m_mergeExecutable; }
    QPlainTextEdit* mergeArguments() const { return m_mergeArguments; }
    QGroupBox* sshSection() const { return m_ssh; }
    QLabel* sshNote() const { return m_sshNote; }
    // The authorized folder's row, its status and the two buttons of the SSH section.
    QWidget* sshPathRow() const { return m_sshPathRow; }
    QLabel* sshPath() const { return m_sshPath; }
    QLabel* sshStatus() const { return m_sshStatus; }
    QPushButton* authorizeSSHButton() const { return m_authorizeSSH; }
    QPushButton* revokeSSHButton() const { return m_revokeSSH; }
    const SettingsPageHeight& pageHeight() const { return m_height; }

    // Draws the git section again: git work started or ended in some tab, which decides whether
    // the git may change now.
    void refreshGitSection();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QGroupBox* section(const QString& title);
    QButtonGroup* segments(QGroupBox* section, const QStringList& rawValues,
                           const QStringList& titles, const char* key);
    void addToolFields(QGroupBox* section, QLineEdit** executable, QPlainTextEdit** arguments,
                       const char* executableKey, const char* argumentsKey,
                       const QString& defaultArguments);
    void buildUpdatesSection();
    void refreshUpdatesSection();
    void buildGitSection();
    void buildSSHSection();
    void refreshSSHSection();
    void refreshEditorFields();
    // Measures the form and sizes the page by it.
    void fitHeight();
    void clearFocusLater();

    QPointer<store::RepositoryStore> m_store;
    Actions m_actions;
    GitExecutableSettingsModel* m_gitSettings;
    QScrollArea* m_scroll;
    QVBoxLayout* m_form;
    QGroupBox* m_updates;
    QLabel* m_updatesNote;
    QCheckBox* m_automaticUpdates;
    QPushButton* m_checkForUpdates;
    QCheckBox* m_automaticRefresh;
    QButtonGroup* m_appearance;
    QButtonGroup* m_language;
    QGroupBox* m_git;
    QComboBox* m_gitPicker;
    QPushButton* m_chooseGit;
    QWidget* m_gitDetails;
    QVBoxLayout* m_gitDetailLayout;
    QComboBox* m_editorPreset;
    QWidget* m_customEditor;
    QLineEdit* m_editorExecutable;
    QPlainTextEdit* m_editorArguments;
    QLineEdit* m_diffExecutable;
    QPlainTextEdit* m_diffArguments;
    QLineEdit* m_mergeExecutable;
    QPlainTextEdit* m_mergeArguments;
    QGroupBox* m_ssh;
    QLabel* m_sshNote;
    QWidget* m_sshPathRow;
    QLabel* m_sshPath;
    QWidget* m_sshStatusRow;
    QLabel* m_sshStatusIcon;
    QLabel* m_sshStatus;
    QPushButton* m_authorizeSSH;
    QPushButton* m_revokeSSH;
    SettingsPageHeight m_height;
    bool m_discovered = false;
};

}  // namespace corvane::views
