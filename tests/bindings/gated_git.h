#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "bindings/app_generated.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace corvane::bindings {

// A git executable that holds every command with `word` among its arguments until the test
// releases it, so that reads are still running when they are cancelled.
class GatedGit {
  public:
    explicit GatedGit(std::string_view word) {
        test::write_file(m_gate, "");
        test::write_file(m_wrapper,
                         "#!/bin/sh\nfor a in \"$@\"; do\n"
                         "  if [ \"$a\" = " +
                             std::string(word) + " ]; then\n    echo >> '" + m_held.string() +
                             "'\n    while [ -e '" + m_gate.string() +
                             "' ]; do sleep 0.05; done\n  fi\ndone\n"
                             "exec git \"$@\"\n");
        std::filesystem::permissions(m_wrapper, std::filesystem::perms::owner_all);
    }

    std::string path() const { return m_wrapper.string(); }
    // How many commands it has held so far.
    std::size_t held() const {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(m_held, error);
        return error ? 0 : static_cast<std::size_t>(size);
    }
    void release() const { std::filesystem::remove(m_gate); }

  private:
    test::TempDir m_tools;
    std::filesystem::path m_gate = m_tools / "gate";
    std::filesystem::path m_held = m_tools / "held";
    std::filesystem::path m_wrapper = m_tools / "git";
};

// Runs two reads that `git` holds on threads of their own and, once git holds both, stops the
// first with `cancel`; the second keeps its git child and finishes after the release. Answers
// the code the first read failed with.
inline std::optional<GitErrorCode> cancel_one_of_two_running(const GatedGit& git,
                                                             const std::function<void()>& first,
                                                             const std::function<void()>& second,
                                                             const std::function<void()>& cancel) {
    const std::uint64_t before = activeGitProcessCount();
    std::optional<GitErrorCode> code;
    std::thread first_reader([&] {
        try {
            first();
        } catch (const GitError& error) {
            code = error.code;
        }
    });
    std::thread second_reader(second);
    EXPECT_TRUE(test::eventually([&] { return git.held() >= 2; }));
    cancel();
    first_reader.join();
    EXPECT_GE(activeGitProcessCount(), before + 1);
    git.release();
    second_reader.join();
    return code;
}

}  // namespace corvane::bindings
