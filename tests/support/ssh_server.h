#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace corvane::test {

// A loopback sshd for tests: listens on 127.0.0.1 on a free port with a throw-away host key and
// lets the running user in with one throw-away key, protected by `key_passphrase`. Git reaches
// every repository on the machine through it by absolute path. Stopped when destroyed.
//
// Where sshd cannot run (not installed, or, as root, without its privilege-separation user),
// the server is left unavailable and says why, so that a test can skip with that reason.
class SshServer {
  public:
    explicit SshServer(std::string key_passphrase);
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Empty while sshd runs; otherwise why it does not.
    const std::string& unavailable_reason() const { return m_unavailable_reason; }

    // "ssh://<user>@127.0.0.1:<port>" followed by the absolute path of `repository`.
    std::string url(const std::filesystem::path& repository) const;

    // The ssh command line for GIT_SSH_COMMAND: the user key only, no agent, no configuration
    // file, and a known-hosts file of this server's own, empty at first, so that ssh asks about
    // the host key. `host_alias` is the name ssh uses for the host in its question and its
    // known-hosts file.
    std::string ssh_command(std::string_view host_alias) const;

    const std::filesystem::path& user_key() const { return m_user_key; }

  private:
    bool start();

    TempDir m_dir{"corvane-sshd"};
    std::filesystem::path m_user_key;
    std::string m_user;
    std::string m_unavailable_reason;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace corvane::test
