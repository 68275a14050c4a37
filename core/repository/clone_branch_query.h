#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"

namespace corvane::core::bootstrap {

// The branches of a remote, listed while the user fills in the clone form. It can never ask
// the user anything and never outlives its deadline: a remote that wants credentials fails.
class CloneBranchQuery {
  public:
    static constexpr std::chrono::seconds TIMEOUT{15};

    // The deadline counts from construction.
    CloneBranchQuery(command::GitCommandRunner runner, std::string source_url,
                     std::chrono::nanoseconds timeout = TIMEOUT);

    // The short names of the remote's branches, in ascending byte order, without duplicates.
    Result<std::vector<std::string>> load() const;
    // True for the first cancel of the query.
    bool cancel() const;

  private:
    command::GitCommandRunner m_runner;
    std::string m_source_url;
    std::shared_ptr<status_request::StatusRequest> m_request;
};

// Refuses an empty source and one with NUL, line feed or carriage return.
Result<void> check_clone_source(std::string_view source, std::string_view message);

// The branch names in the output of "ls-remote --heads --refs".
Result<std::vector<std::string>> parse_remote_branches(std::string_view output);

}  // namespace corvane::core::bootstrap
