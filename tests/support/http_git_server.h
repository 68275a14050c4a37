#pragma once

#include <atomic>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::test {

// A smart-HTTP git server on 127.0.0.1 for tests: `git http-backend` behind a small HTTP/1.1
// server that demands Basic authentication. Serves every bare repository below `root` at
// url() + "/" + its path relative to `root` (e.g. url() + "/repo.git"); pushes are allowed.
// Stops, and ends every request still running, when destroyed.
class HttpGitServer {
  public:
    HttpGitServer(std::filesystem::path root, std::string user, std::string password);
    ~HttpGitServer();
    HttpGitServer(const HttpGitServer&) = delete;
    HttpGitServer& operator=(const HttpGitServer&) = delete;

    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string url() const;

  private:
    struct Connection;

    void accept_loop();
    void serve(Connection& connection);
    void reap_finished_connections();

    std::filesystem::path m_root;
    std::string m_user;
    std::string m_expected_authorization;
    std::string m_backend;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::thread m_accept_thread;
};

}  // namespace corvane::test
