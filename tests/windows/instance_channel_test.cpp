#include <gtest/gtest.h>

#include <QTabBar>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_support/app_testing.h"
#include "core/scoped_variable.h"
#include "platform/instance_channel.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/window_launch.h"

// The channel between the program that runs and a later start, both ends in this process: the
// later start's end runs on a thread of its own, as in a process of its own, while the window
// serves its events.
namespace corvane::windows {
namespace {

using platform::InstanceChannel;
using test::TempRepo;

// Runs a later start's claim beside the event loop and answers whether it handed over.
bool claimBeside(const std::optional<QString>& folder) {
    std::atomic<bool> done = false;
    bool handedOver = false;
    std::thread later([&] {
        const InstanceChannel::Claim claim = InstanceChannel::claim(folder);
        handedOver = claim.handedOver && claim.channel == nullptr;
        done = true;
    });
    const bool ended = test::waitFor([&] { return done.load(); });
    later.join();
    return ended && handedOver;
}

// What a peer that sends `message` and ends its side hears back.
std::string answerTo(const std::filesystem::path& socketPath, const std::string& message) {
    std::atomic<bool> done = false;
    std::string answer;
    std::thread peer([&] {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // The program may close before it read everything: what it answers is what counts.
            (void)::send(socket, message.data(), message.size(), MSG_NOSIGNAL);
            ::shutdown(socket, SHUT_WR);
            char buffer[64];
            for (ssize_t read; (read = ::recv(socket, buffer, sizeof buffer, 0)) > 0;) {
                answer.append(buffer, static_cast<std::size_t>(read));
            }
        }
        ::close(socket);
        done = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return done.load(); }));
    peer.join();
    return answer;
}

TEST(InstanceChannel, ALaterStartHandsItsFolderToTheWindowUsedLastAndEnds) {
    test::TempDir runtime("corvane-runtime");
    const test::ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.path().c_str());
    TempRepo first;
    first.commit_file("a.txt", "a\n", "first");
    TempRepo second;
    second.commit_file("b.txt", "b\n", "second");
    const QString firstPath = test::qpath(std::filesystem::canonical(first.path()));
    const QString secondPath = test::qpath(std::filesystem::canonical(second.path()));

    InstanceChannel::Claim running = InstanceChannel::claim(firstPath);
    ASSERT_NE(running.channel, nullptr) << "the first start runs";
    EXPECT_FALSE(running.handedOver);
    std::unique_ptr<RepositoryWindow> window(new RepositoryWindow({}, firstPath));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    std::vector<std::optional<QString>> heard;
    running.channel->listen([&](const std::optional<QString>& folder) {
        heard.push_back(folder);
        showHandedOverFolder(folder, {});
    });
    const auto tabPaths = [&] {
        std::vector<QString> paths;
        for (const RepositoryTabSession* tab : window->workspace().tabs()) {
            paths.push_back(tab->repositoryPath() ? tab->repositoryPath()->text() : QString());
        }
        return paths;
    };
    const auto activePath = [&] {
        const RepositoryTabSession* tab = window->workspace().activeSession();
        return tab && tab->repositoryPath() ? tab->repositoryPath()->text() : QString();
    };
    ASSERT_TRUE(test::waitFor([&] { return tabPaths() == std::vector{firstPath}; }));

    struct Case {
        const char* name;
        std::optional<QString> folder;
        std::vector<QString> tabs;
        QString active;
    };
    const std::vector<Case> cases = {
        {"another folder: a tab of the window used last",
         secondPath,
         {firstPath, secondPath},
         secondPath},
        {"a folder shown: its tab comes forward", firstPath, {firstPath, secondPath}, firstPath},
        {"no folder: the window comes forward", std::nullopt, {firstPath, secondPath}, firstPath},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(claimBeside(row.folder)) << "the later start handed over";
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), row.folder);
        EXPECT_TRUE(test::waitFor([&] { return tabPaths() == row.tabs; }));
        EXPECT_TRUE(test::waitFor([&] { return activePath() == row.active; }));
        if (row.folder == secondPath) {
            ASSERT_TRUE(test::waitFor([&] {
                return window->store().snapshot() != nullptr && !window->store().isOpening();
            }));
            const auto picture = test::saveScreenshot(*window, "windows_handed_over_folder");
            EXPECT_TRUE(test::showsContent(QImage(test::qpath(picture))));
        }
    }

    // A message longer than a path can be, or one without the greeting, is not heard.
    const std::filesystem::path socketPath = runtime.path() / "corvane" / "instance.socket";
    const std::size_t before = heard.size();
    EXPECT_EQ(answerTo(socketPath,
                       "corvane-open\n" + std::string(InstanceChannel::maximumMessageSize, 'a')),
              "");
    EXPECT_EQ(answerTo(socketPath, "something else\n/tmp"), "");
    EXPECT_EQ(heard.size(), before);
    EXPECT_EQ(answerTo(socketPath, "corvane-open\n"), "ok\n") << "the channel still listens";

    // The channel goes with the program: the next start runs, and the folder keeps nothing.
    running.channel.reset();
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path() / "corvane"));
    InstanceChannel::Claim next = InstanceChannel::claim(std::nullopt);
    EXPECT_NE(next.channel, nullptr);
    window->closeNow();
}

}  // namespace
}  // namespace corvane::windows
