#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace corvane::platform {

// The user's one running program. A later start hands the folder it was asked for to the
// program that runs and ends, so that no two processes restore the same windows and write the
// same settings and documents. The channel is a local socket in the user's private runtime
// folder; a lock file beside it says which process holds it. Only a process of the same user
// is heard, and a message longer than a path can be is refused.
class InstanceChannel final : public QObject {
    Q_OBJECT

  public:
    // What a start found: the channel, held by this process from now on; or, with no channel,
    // whether the program that runs took the folder (this start then ends), or not (no private
    // folder, or no answer: this start runs on its own).
    struct Claim {
        std::unique_ptr<InstanceChannel> channel;
        bool handedOver = false;
    };

    // `folder` is an absolute path, or none for a start without one. Needs no application
    // object, and touches nothing of the program's settings.
    static Claim claim(const std::optional<QString>& folder);

    // Hears later starts from the application's event loop; `receiver` gets each one's folder.
    void listen(std::function<void(const std::optional<QString>& folder)> receiver);

    ~InstanceChannel() override;

    // The longest message heard: a path of PATH_MAX bytes and its framing.
    static constexpr int maximumMessageSize = 4096 + 16;

  private:
    InstanceChannel(int lock, QByteArray lockPath, QByteArray socketPath);
    void accept();

    int m_lock;
    int m_server = -1;
    QByteArray m_lockPath;
    QByteArray m_socketPath;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(const std::optional<QString>&)> m_receiver;
};

}  // namespace corvane::platform
