#include "platform/instance_channel.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace corvane::platform {

namespace {

constexpr char greeting[] = "corvane-open\n";
constexpr char answer[] = "ok\n";

// "$XDG_RUNTIME_DIR/corvane" when the variable holds an absolute path, else
// "${TMPDIR:-/tmp}/corvane-<uid>": made 0700 when missing, and refused when it is a symbolic
// link, no folder, another user's, or open to anyone else.
std::optional<QByteArray> privateFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray folder;
    if (runtime.startsWith('/')) {
        folder = runtime + "/corvane";
    } else {
        const QByteArray temporary = qgetenv("TMPDIR");
        folder = (temporary.startsWith('/') ? temporary : QByteArray("/tmp")) + "/corvane-" +
                 QByteArray::number(::geteuid());
    }
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    struct stat status {};
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return folder;
}

bool fillAddress(sockaddr_un& address, const QByteArray& path) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

bool peerIsSameUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

// Reads until the peer ends its side, at most `limit` bytes, within `budget`; none when the
// peer sends more, or stalls.
std::optional<QByteArray> readAll(int socket, int limit, std::chrono::milliseconds budget) {
    QByteArray bytes;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    char buffer[1024];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<qint64>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return std::nullopt;
        }
        const ssize_t read = ::recv(socket, buffer, sizeof buffer, 0);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<qsizetype>(read));
        if (bytes.size() > limit) {
            return std::nullopt;
        }
    }
}

bool sendAll(int socket, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(socket, bytes.constData() + sent,
                                       static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        sent += written;
    }
    return true;
}

// Hands the folder to the program that listens at `path`: false when none listens.
bool handOver(const QByteArray& path, const std::optional<QString>& folder) {
    sockaddr_un address;
    if (!fillAddress(address, path)) {
        return false;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return false;
    }
    bool taken = false;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        peerIsSameUser(socket)) {
        const QByteArray message = greeting + (folder ? folder->toUtf8() : QByteArray());
        if (message.size() <= InstanceChannel::maximumMessageSize && sendAll(socket, message) &&
            ::shutdown(socket, SHUT_WR) == 0) {
            // The program answers once the folder is in a window.
            const std::optional<QByteArray> reply = readAll(socket, 16, std::chrono::seconds(30));
            taken = reply == QByteArray(answer);
        }
    }
    ::close(socket);
    return taken;
}

}  // namespace

InstanceChannel::InstanceChannel(int lock, QByteArray lockPath, QByteArray socketPath)
    : m_lock(lock), m_lockPath(std::move(lockPath)), m_socketPath(std::move(socketPath)) {}

InstanceChannel::~InstanceChannel() {
    delete m_notifier;
    if (m_server >= 0) {
        ::close(m_server);
        ::unlink(m_socketPath.constData());
    }
    // The lock goes last: a start that takes it next finds no socket of this process, and the
    // runtime folder keeps nothing of it.
    ::unlink(m_lockPath.constData());
    ::close(m_lock);
}

InstanceChannel::Claim InstanceChannel::claim(const std::optional<QString>& folder) {
    const std::optional<QByteArray> directory = privateFolder();
    if (!directory) {
        return {};
    }
    const QByteArray lockPath = *directory + "/instance.lock";
    const QByteArray socketPath = *directory + "/instance.socket";
    // The running program holds the lock from its start to its end; it listens soon after it
    // took it, so a start that finds it held tries again for a while, and takes the lock
    // itself when that program ended meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int lock = -1;
    for (;;) {
        lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) {
            return {};
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            // The program that ends removes the file before it lets go of it: a lock taken on
            // a file no longer at the path is no lock, and the start tries again.
            struct stat held {};
            struct stat named {};
            if (::fstat(lock, &held) == 0 && ::stat(lockPath.constData(), &named) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                break;
            }
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(lock);
            return {};
        } else if (handOver(socketPath, folder)) {
            ::close(lock);
            return {nullptr, true};
        }
        ::close(lock);
        if (std::chrono::steady_clock::now() > deadline) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::unique_ptr<InstanceChannel> channel(new InstanceChannel(lock, lockPath, socketPath));
    // Left by a program that ended without removing it: the lock says none listens there.
    ::unlink(socketPath.constData());
    sockaddr_un address;
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server < 0) {
        return {std::move(channel), false};
    }
    if (!fillAddress(address, socketPath) ||
        ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server, 16) != 0) {
        ::close(server);
        return {std::move(channel), false};
    }
    // Starts that come before the event loop wait in the backlog.
    channel->m_server = server;
    return {std::move(channel), false};
}

void InstanceChannel::listen(std::function<void(const std::optional<QString>&)> receiver) {
    if (m_server < 0 || m_notifier != nullptr) {
        return;
    }
    m_receiver = std::move(receiver);
    m_notifier = new QSocketNotifier(static_cast<qintptr>(m_server), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceChannel::accept);
}

void InstanceChannel::accept() {
    for (;;) {
        const int peer = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The start wrote its whole message before it waits for the answer.
        std::optional<QByteArray> message;
        if (peerIsSameUser(peer)) {
            message = readAll(peer, maximumMessageSize, std::chrono::seconds(2));
        }
        if (message && message->startsWith(greeting)) {
            const QByteArray path = message->mid(static_cast<qsizetype>(std::strlen(greeting)));
            m_receiver(path.isEmpty() ? std::nullopt : std::optional(QString::fromUtf8(path)));
            sendAll(peer, answer);
        }
        ::close(peer);
    }
}

}  // namespace corvane::platform
