#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <utility>

#include "bindings/app_generated.h"
#include "interface/codec.h"
#include "interface/handles.h"
#include "support/eventually.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {

inline constexpr const char* ORIGIN_USER = "alice";
inline constexpr const char* ORIGIN_PASSWORD = "s3cret";

// A bare copy of a seed repository, served over loopback HTTP behind Basic authentication.
class LoopbackOrigin {
  public:
    explicit LoopbackOrigin(const test::TempRepo& seed) {
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(), bare()});
    }

    std::string bare() const { return (m_root / "repo.git").string(); }
    std::string url() const { return m_server.url() + "/repo.git"; }

  private:
    test::TempDir m_root{"corvane-http-root"};
    test::HttpGitServer m_server{m_root.path(), ORIGIN_USER, ORIGIN_PASSWORD};
};

// Runs a sync or clone operation on a worker thread and answers its two credential prompts by
// operation id, as the application does; returns what the operation returns. The bound is wide
// because a sanitized core on a busy machine is slow to start git.
template <class Owner, class Operation>
auto answering_prompts(Owner& owner, std::uint64_t id, Operation operation) {
    using namespace std::chrono_literals;
    auto running = std::async(std::launch::async, std::move(operation));
    for (const auto& [kind, text] : {std::pair{AskPassPromptKind::username, ORIGIN_USER},
                                     std::pair{AskPassPromptKind::secret, ORIGIN_PASSWORD}}) {
        bool answered = false;
        test::within(std::chrono::minutes(3), [&] {
            auto pending = owner.askpassRequests(id);
            if (!pending.empty()) {
                EXPECT_EQ(pending.front().promptKind, kind) << pending.front().prompt;
                owner.respondAskpass(id, pending.front().requestId, text);
                answered = true;
            }
            return answered || running.wait_for(0s) == std::future_status::ready;
        });
        EXPECT_TRUE(answered);
    }
    return running.get();
}

// What the core interface still holds for the application: objects behind handles and buffers
// handed out. Both are zero once every binding object is gone and every call has ended.
struct LiveInterfaceObjects {
    std::int64_t handles;
    std::int64_t buffers;

    static LiveInterfaceObjects now() {
        return {core::interface::live_handle_count(), core::interface::live_buffer_count()};
    }
    bool operator==(const LiveInterfaceObjects&) const = default;
};

inline void PrintTo(const LiveInterfaceObjects& live, std::ostream* out) {
    *out << live.handles << " handles and " << live.buffers << " buffers";
}

}  // namespace corvane::bindings
