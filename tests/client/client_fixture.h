#pragma once

#include <gtest/gtest.h>

#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app_support/app_testing.h"
#include "client/git_client.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::client::testing {

inline QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

inline std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::string canonicalText(const std::filesystem::path& path) {
    return std::filesystem::canonical(path).string();
}

inline GitClient::Options helperOptions() {
    GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    return options;
}

// A client with the repository open.
inline std::unique_ptr<GitClient> openClient(const test::TempRepo& repo,
                                             GitClient::Options options = helperOptions()) {
    auto client = std::make_unique<GitClient>(std::move(options));
    test::await(client->openRepository(qpath(repo.path())));
    return client;
}

// The rows of the working-tree page for the named files in one area.
inline std::vector<ChangeListItem> rows(const bindings::StatusSnapshot& snapshot,
                                        const std::vector<std::string>& paths, ChangeArea area) {
    std::vector<ChangeListItem> found;
    for (const std::string& path : paths) {
        for (const bindings::FileChange& change : snapshot.files) {
            const bool inArea = area == ChangeArea::staged ? change.isStaged : change.isUnstaged;
            if (change.displayPath == path && inArea) {
                found.push_back(ChangeListItem::make(change, area));
            }
        }
    }
    return found;
}

// A task started now and left running; `done` turns true when it ends, with its value or error.
template <class T>
struct Running {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <class T>
std::shared_ptr<Running<T>> start(QCoro::Task<T> task) {
    auto state = std::make_shared<Running<T>>();
    auto runner = [](QCoro::Task<T> running, std::shared_ptr<Running<T>> into) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                into->value.emplace();
            } else {
                T result = co_await std::move(running);
                into->value.emplace(std::move(result));
            }
        } catch (...) {
            into->error = std::current_exception();
        }
        into->done = true;
    };
    runner(std::move(task), state);
    return state;
}

template <class T>
bool finishes(const std::shared_ptr<Running<T>>& running) {
    return test::waitFor([&] { return running->done; });
}

// Runs a task without a value to its end; rethrows its error.
inline void awaitDone(QCoro::Task<> task) {
    auto running = start(std::move(task));
    if (!finishes(running)) {
        throw std::runtime_error("The task did not finish.");
    }
    if (running->error) {
        std::rethrow_exception(running->error);
    }
}

// Waits for the first credential prompt of an operation and answers it.
template <class List, class Respond>
std::string answerNextPrompt(List list, Respond respond, const std::string& answer) {
    std::vector<bindings::AskPassRequest> pending;
    const bool prompted = test::waitFor([&] {
        pending = test::await(list());
        return !pending.empty();
    });
    if (!prompted) {
        ADD_FAILURE() << "no credential prompt came";
        return {};
    }
    test::await(respond(pending.front().requestId, answer));
    return pending.front().prompt;
}

// A git that fails every "git status" after it ran the command named in its trigger file once:
// the change is made, and reading it back fails.
class BrokenReadGit {
  public:
    BrokenReadGit() {
        const std::string tools = m_tools.path().string();
        test::write_file(
            m_script,
            "#!/bin/sh\n"
            "trigger=$(cat '" +
                tools +
                "/trigger' 2>/dev/null)\n"
                "for a in \"$@\"; do\n"
                "  if [ \"$a\" = status ] && [ -e '" +
                tools +
                "/broken' ]; then\n"
                "    echo 'fatal: the status read is broken for this test' >&2; exit 128\n"
                "  fi\n"
                "done\n"
                "for a in \"$@\"; do\n"
                "  if [ -n \"$trigger\" ] && [ \"$a\" = \"$trigger\" ]; then\n"
                "    git \"$@\"; code=$?\n"
                "    [ $code -eq 0 ] && : > '" +
                tools +
                "/broken'\n"
                "    exit $code\n"
                "  fi\n"
                "done\n"
                "exec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
    }
    std::string path() const { return m_script.string(); }
    // The next successful run of this git command breaks the status reads after it.
    void breakAfter(const std::string& command) const {
        std::filesystem::remove(m_tools / "broken");
        test::write_file(m_tools / "trigger", command);
    }
    void repair() const {
        std::filesystem::remove(m_tools / "trigger");
        std::filesystem::remove(m_tools / "broken");
    }

  private:
    test::TempDir m_tools{"corvane-broken-read-git"};
    std::filesystem::path m_script = m_tools / "git";
};

}  // namespace corvane::client::testing
