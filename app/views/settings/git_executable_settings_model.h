#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "client/git_discovery.h"

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

// The git installations offered on the settings page, the one picked, and what was found when
// it was checked. Picking another git asks the store to switch every tab to it; the model
// never stores the choice itself.
class GitExecutableSettingsModel : public QObject {
    Q_OBJECT

  public:
    GitExecutableSettingsModel(store::RepositoryStore& store, QObject* parent = nullptr);
    ~GitExecutableSettingsModel() override;

    const QString& selection() const { return m_selection; }
    const QStringList& discoveredPaths() const { return m_discoveredPaths; }
    const std::optional<bindings::GitRuntimeInfo>& candidateRuntime() const {
        return m_candidateRuntime;
    }
    const std::optional<client::ExecutableSignatureInfo>& candidateSignature() const {
        return m_candidateSignature;
    }
    const std::optional<QString>& validationError() const { return m_validationError; }
    bool isChecking() const { return m_isChecking; }
    bool isActivating() const { return m_isActivating; }

    // Whether git work runs in any open repository; while it does the git cannot change.
    std::function<bool()> isGitWorkRunning;

    // Lists the installations found now and selects the store's own.
    QCoro::Task<> discoverCandidates();
    // The user's pick: checks it and, when it differs from the store's git, switches to it.
    void select(const QString& path);
    // The file chosen in the file dialog: an executable is listed and picked, anything else is
    // refused with the reason.
    void chooseExecutableAt(const QString& path);
    // Whether the picker and the chooser are disabled now.
    bool isBusy() const;

    // The entry equal to the path or to its resolved form; else the first; else empty.
    static QString matchingCandidate(const QString& path, const QStringList& candidates);
    static QString resolved(const QString& path);

  signals:
    void changed();

  private:
    void setSelectionQuietly(const QString& path);
    void restartInspection();
    QCoro::Task<> inspect(QString path, client::CancellationToken token);
    QCoro::Task<> activate(QString path);
    void selectionChanged();

    QPointer<store::RepositoryStore> m_store;
    QString m_selection;
    QStringList m_discoveredPaths;
    std::optional<bindings::GitRuntimeInfo> m_candidateRuntime;
    std::optional<client::ExecutableSignatureInfo> m_candidateSignature;
    std::optional<QString> m_validationError;
    bool m_isChecking = false;
    bool m_isActivating = false;
    QString m_inspectedKey;
    std::optional<client::CancellationToken> m_inspection;
    // Of a quick series of picks only the last is checked. A timer of the model's own rather
    // than a sleeping task, so that nothing waits on past the model or the end of the program.
    QTimer m_inspectionDelay;
};

}  // namespace corvane::views
