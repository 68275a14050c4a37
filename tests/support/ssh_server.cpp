#include "support/ssh_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* sshd_program = "/usr/sbin/sshd";
constexpr int start_attempts = 5;

bool is_executable(const fs::path& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// A port nobody listens on right now; sshd may still lose it to another process, and then the
// start is tried again with a new one.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

std::string single_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

SshServer::SshServer(std::string key_passphrase) {
    if (!is_executable(sshd_program) || !is_executable("/usr/bin/ssh-keygen") ||
        !is_executable("/usr/bin/ssh")) {
        m_unavailable_reason =
            "sshd, ssh or ssh-keygen is not installed (packages "
            "openssh-server and openssh-client)";
        return;
    }
    const passwd* user = ::getpwuid(::geteuid());
    if (user == nullptr) {
        m_unavailable_reason = "the running user has no account entry for sshd to log in to";
        return;
    }
    m_user = user->pw_name;
    if (::geteuid() == 0) {
        if (::getpwnam("sshd") == nullptr) {
            m_unavailable_reason =
                "sshd runs as root here and needs its privilege-separation "
                "user \"sshd\", which does not exist";
            return;
        }
        // The package's own start script creates it the same way; it is gone after a reboot.
        if (::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) {
            m_unavailable_reason =
                "sshd runs as root here and needs /run/sshd, which cannot be "
                "created: " +
                std::string(std::strerror(errno));
            return;
        }
    }
    m_user_key = m_dir / "user_key";
    for (const auto& [file, passphrase] :
         {std::pair{m_dir / "host_key", std::string()}, std::pair{m_user_key, key_passphrase}}) {
        const ProcessResult made =
            run_process({"ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C",
                         "corvane-test", "-f", file.string()});
        if (made.exit_code != 0) {
            m_unavailable_reason = "ssh-keygen failed: " + made.err;
            return;
        }
    }
    fs::copy_file(m_dir / "user_key.pub", m_dir / "authorized_keys");
    write_file(m_dir / "known_hosts", "");
    for (int attempt = 0; attempt < start_attempts; ++attempt) {
        if (start()) {
            return;
        }
    }
    m_unavailable_reason = "sshd did not start: " + read_file(m_dir / "sshd.log");
}

SshServer::~SshServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool SshServer::start() {
    m_port = free_port();
    const fs::path config = m_dir / "sshd_config";
    write_file(config, "Port " + std::to_string(m_port) +
                           "\n"
                           "ListenAddress 127.0.0.1\n"
                           "HostKey " +
                           (m_dir / "host_key").string() +
                           "\n"
                           "AuthorizedKeysFile " +
                           (m_dir / "authorized_keys").string() +
                           "\n"
                           "AllowUsers " +
                           m_user +
                           "\n"
                           "PidFile none\n"
                           "StrictModes no\n"
                           "UsePAM no\n"
                           "PasswordAuthentication no\n"
                           "KbdInteractiveAuthentication no\n"
                           "PubkeyAuthentication yes\n"
                           "PermitRootLogin prohibit-password\n"
                           "UseDNS no\n"
                           "PrintMotd no\n"
                           "LogLevel VERBOSE\n");
    const fs::path log = m_dir / "sshd.log";
    write_file(log, "");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_APPEND, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string program = sshd_program;
    std::string config_path = config.string();
    std::vector<char*> argv{program.data(),          const_cast<char*>("-D"),
                            const_cast<char*>("-e"), const_cast<char*>("-f"),
                            config_path.data(),      nullptr};
    const int spawned =
        ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        write_file(log, std::string("posix_spawn: ") + std::strerror(spawned));
        return false;
    }
    // sshd says when it listens; an sshd that lost its port ends instead.
    const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(m_port);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
        if (read_file(log).find(listening) != std::string::npos) {
            return true;
        }
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return false;
}

std::string SshServer::url(const fs::path& repository) const {
    return "ssh://" + m_user + "@127.0.0.1:" + std::to_string(m_port) +
           fs::absolute(repository).string();
}

std::string SshServer::ssh_command(std::string_view host_alias) const {
    return "ssh -F /dev/null -o " +
           single_quoted("UserKnownHostsFile=" + (m_dir / "known_hosts").string()) +
           " -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=ask"
           " -o UpdateHostKeys=no -o IdentityAgent=none -o IdentitiesOnly=yes"
           " -o PreferredAuthentications=publickey -o BatchMode=no -o " +
           single_quoted("HostKeyAlias=" + std::string(host_alias)) + " -i " +
           single_quoted(m_user_key.string());
}

}  // namespace corvane::test
