#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::store::testing {

// A clock that moves only when the test moves it, so that no test waits for real time.
class ManualClock final : public StoreClock {
  public:
    TimePoint now() const override { return m_now; }

    QCoro::Task<> sleepUntil(TimePoint deadline, client::CancellationToken token) override {
        auto alarm = std::make_shared<ClockAlarm>();
        m_sleepers.push_back({deadline, alarm, token});
        if (deadline <= m_now) {
            alarm->ringLater();
        }
        QCoro::Task<> sleeping = sleepOnAlarm(*alarm, token);
        co_await std::move(sleeping);
        std::erase_if(m_sleepers, [&](const Sleeper& sleeper) { return sleeper.alarm == alarm; });
    }

    void advance(std::chrono::milliseconds step) {
        m_now += step;
        for (const Sleeper& sleeper : m_sleepers) {
            if (sleeper.deadline <= m_now) {
                sleeper.alarm->ringLater();
            }
        }
    }

    // The waits still asleep and not cancelled, as offsets from now.
    std::vector<std::chrono::milliseconds> pendingSleeps() const {
        std::vector<std::chrono::milliseconds> pending;
        for (const Sleeper& sleeper : m_sleepers) {
            if (!sleeper.token.isCancelled() && sleeper.deadline > m_now) {
                pending.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                    sleeper.deadline - m_now));
            }
        }
        return pending;
    }

  private:
    struct Sleeper {
        TimePoint deadline;
        std::shared_ptr<ClockAlarm> alarm;
        client::CancellationToken token;
    };
    TimePoint m_now = TimePoint(std::chrono::hours(1000));
    std::vector<Sleeper> m_sleepers;
};

// A watch that records what the store asked of it and lets the test deliver changes.
class RecordingMonitor final : public monitor::ChangeMonitor {
  public:
    void start(std::int64_t) override { started = true; }
    void stop() override {
        stopped = true;
        if (stops != nullptr) {
            ++*stops;
        }
    }
    bool isStatusReadActive() const override { return statusReadActive; }
    void setStatusReadActive(bool active) override { statusReadActive = active; }
    void setGitIndexSuppressionDeadline(std::optional<TimePoint> deadline) override {
        gitIndexSuppressionDeadline = deadline;
    }
    TimePoint now() const override { return TimePoint(std::chrono::hours(1000)); }

    bool started = false;
    bool stopped = false;
    int* stops = nullptr;
    bool statusReadActive = false;
    std::optional<TimePoint> gitIndexSuppressionDeadline;
    std::function<void(RepositoryRefreshScope)> deliver;
};

// A store over preferences, documents and a clock of the test's own.
struct StoreFixture {
    test::TempDir folder{"corvane-store"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    settings::BackgroundSyncedSettings* preferences = &settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder.path() / "settings.ini").string()));
    // The folder goes with the fixture; the writes must be done by then.
    ~StoreFixture() { settings::BackgroundSyncedSettings::flush(); }

    StoreEnvironment environment() const {
        StoreEnvironment environment;
        environment.preferences = preferences;
        environment.documentFolder = QString::fromStdString(folder.path().string());
        environment.clock = clock;
        return environment;
    }
    std::unique_ptr<RepositoryStore> makeStore(client::GitClient::Options options = {}) {
        auto store = std::make_unique<RepositoryStore>(std::move(options), environment());
        store->setChangeMonitorFactory([this](const bindings::RepositoryInfo& info,
                                              std::chrono::milliseconds debounce,
                                              std::function<void(RepositoryRefreshScope)> deliver) {
            auto monitor = std::make_unique<RecordingMonitor>();
            monitor->deliver = std::move(deliver);
            monitor->stops = &stoppedMonitors;
            watchedRoots.push_back(info.rootPath);
            lastDebounce = debounce;
            return monitor;
        });
        return store;
    }
    std::vector<std::string> watchedRoots;
    std::chrono::milliseconds lastDebounce{0};
    int stoppedMonitors = 0;

    // The saved navigation of a repository, as the library document holds it.
    std::optional<RepositoryNavigationContext> savedNavigation(
        const std::filesystem::path& root) const {
        return RepositoryLibraryPersistence(QString::fromStdString(folder.path().string()))
            .load()
            .navigation(QString::fromStdString(root.string()));
    }
};

inline QString pathOf(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

inline RecordingMonitor* monitorOf(const RepositoryStore& store) {
    return dynamic_cast<RecordingMonitor*>(store.changeMonitor());
}

inline bool settled(const RepositoryStore& store) {
    return !store.isOpening() && !store.isMutating() && !store.isRefreshInFlight();
}

// Opens the repository and waits for the opening to end.
inline bool openAndSettle(RepositoryStore& store, const std::filesystem::path& path) {
    store.openRepository(store::RepositoryPath::resolve(pathOf(path)));
    const bool opened =
        test::waitFor([&] { return settled(store); }) && store.repositoryInfo().has_value();
    if (!opened && store.presentedError()) {
        // A test that meant to open says why it could not; one that expects the refusal reads past
        // it.
        std::cerr << "The open of " << path << " failed: " << store.presentedError()->toStdString()
                  << '\n';
    }
    return opened;
}

}  // namespace corvane::store::testing
