/*
 * Serves the git repositories under one root over HTTP on a loopback port, handing each authorized
 * request to git's http-backend CGI program. The constructor opens the listener and starts an
 * accept thread, which gives each accepted connection a thread of its own. That thread reads the
 * head, checks the Basic credentials, reads the body, runs the CGI and writes a single response
 * before the socket is closed. m_stop is shared by all these threads: socket waits and the CGI
 * loop look at it between short polls, while the accept loop sleeps without a time limit and needs
 * a byte on the wake pipe. The destructor relies on both to join everything.
 */
#include "support/http_git_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace corvane::test {

// Held through a unique_ptr, so its address stays the same while its thread works on a reference
// to it.
struct HttpGitServer::Connection {
    int fd = -1;
    // Atomic because the connection's thread sets it while the accept thread reads it.
    std::atomic<bool> done{false};
    std::thread thread;
};

namespace {

using Clock = std::chrono::steady_clock;

// Tested before each read, so a buffer can pass it by up to one read of 16 KiB. It bounds the wait
// for a chunk-size line as well.
constexpr std::size_t max_header_bytes = 64 * 1024;
constexpr std::size_t max_body_bytes = 256 * 1024 * 1024;
constexpr std::size_t max_connections = 32;
// Applies to one wait for the socket and starts afresh with the next, so a slow but steady
// transfer may take longer in total.
constexpr auto idle_limit = std::chrono::seconds(30);
// Covers the whole exchange of input and output with the CGI program, however busy it is.
constexpr auto cgi_limit = std::chrono::seconds(120);
// The longest a poll sleeps before the stop flag and the deadline are looked at again.
constexpr int tick_milliseconds = 100;

// Reads errno, so nothing that may change it can come between the failed call and this one.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Packs three bytes into 24 bits and writes them as four 6-bit indexes. "a:b" is 0x613A62, which
// splits into 24, 19, 41 and 34 and gives "YTpi".
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts to unsigned char, a byte from 0x80 up could be sign-extended and spoil
        // the bits of its neighbours.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left over fills two characters, the second padded with zero bits: "a" gives "YQ==".
    // Two bytes left over fill three characters and take one "=".
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns a view into the caller's text, which must outlive it. A carriage return is dropped at
// the end only, which lets http_response() split CGI headers at "\n" whichever line ending they
// use.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Asks the installed git for its program folder, since http-backend is normally not on PATH.
// Throws if git fails or prints nothing; the constructor calls this before it opens any
// descriptor.
std::string http_backend_path() {
    const ProcessResult result = run_process({"git", "--exec-path"});
    std::string dir = result.out;
    while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) {
        dir.pop_back();
    }
    if (result.exit_code != 0 || dir.empty()) {
        throw std::runtime_error("git --exec-path failed: " + result.err);
    }
    return dir + "/git-http-backend";
}

// Bytes moving over one client connection, in ticks so that a stopping server is noticed and
// an idle or stuck client cannot hold the thread for long.
class Channel {
  public:
    // Borrows both the descriptor and the flag: the connection's thread closes the socket, and the
    // flag must outlive the channel.
    Channel(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}

    // Appends what arrives; false on end of stream, error, stop or idle time-out.
    bool read_some(std::string& into) {
        if (!wait(POLLIN)) {
            return false;
        }
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            into.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
    }

    bool write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            if (!wait(POLLOUT)) {
                return false;
            }
            // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone away into an error return; otherwise SIGPIPE could end the whole test
            // process.
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads until `buffer` holds at least `size` bytes.
    bool fill(std::string& buffer, std::size_t size) {
        // A read can bring more than was asked for; the surplus stays in the buffer for the
        // caller.
        while (buffer.size() < size) {
            if (!read_some(buffer)) {
                return false;
            }
        }
        return true;
    }

  private:
    // True means that the next call on the socket will not just sit there, not that it will
    // succeed: a hang-up or socket error also makes poll() return a positive count, and recv() or
    // send() then reports it.
    bool wait(short events) {
        const auto deadline = Clock::now() + idle_limit;
        while (!m_stop && Clock::now() < deadline) {
            pollfd fd{m_fd, events, 0};
            const int ready = ::poll(&fd, 1, tick_milliseconds);
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
        }
        return false;
    }

    int m_fd;
    const std::atomic<bool>& m_stop;
};

struct Request {
    std::string method;
    std::string target;
    // A repeated header keeps its last value, because read_head() assigns by name.
    std::map<std::string, std::string> headers;  // names lowered
    std::string body;

    // Looks up the exact key, so callers must pass the name in lower case.
    std::optional<std::string> header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::nullopt : std::optional(it->second);
    }
};

// Reads the request line and headers; `rest` keeps the bytes after them.
std::optional<Request> read_head(Channel& channel, std::string& rest) {
    std::string data;
    std::size_t end = std::string::npos;
    // Searches the whole buffer again after each read, so a blank line split between two reads is
    // still found.
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > max_header_bytes || !channel.read_some(data)) {
            return std::nullopt;
        }
    }
    // The last read may already have brought the start of the body, which read_body() needs first.
    rest = data.substr(end + 4);
    std::string_view head(data.data(), end);
    Request request;
    const std::size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4.
    // With no space at all, npos + 1 wraps to 0, the second search fails too, and the check below
    // rejects the line.
    const std::size_t second_space = line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        return std::nullopt;
    }
    request.method = line.substr(0, first_space);
    request.target = line.substr(first_space + 1, second_space - first_space - 1);
    // The head was cut before the blank line, so its last line has no "\r\n" and npos means that
    // nothing follows. The same holds for the fields below.
    head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 2);
    while (!head.empty()) {
        const std::size_t next = head.find("\r\n");
        const std::string_view field = head.substr(0, next);
        head.remove_prefix(next == std::string_view::npos ? head.size() : next + 2);
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        request.headers[lower(trim(field.substr(0, colon)))] = trim(field.substr(colon + 1));
    }
    return request;
}

// Decodes chunks from `data`, which starts with bytes already read, into `body`. For
// "5\r\nhello\r\n0\r\n\r\n" the first pass drops the 3-byte size line, waits for 7 bytes, keeps 5
// and erases 7; the second finds size 0 and ends.
bool read_chunked_body(Channel& channel, std::string& data, std::string& body) {
    for (;;) {
        std::size_t line_end;
        while ((line_end = data.find("\r\n")) == std::string::npos) {
            if (data.size() > max_header_bytes || !channel.read_some(data)) {
                return false;
            }
        }
        std::size_t size = 0;
        const std::string size_text = data.substr(0, line_end);
        try {
            // Parsing stops at the first character that is not a hex digit, so a chunk extension
            // is ignored: "a;x=1" gives 10.
            size = std::stoul(size_text, nullptr, 16);
        } catch (const std::exception&) {
            return false;
        }
        data.erase(0, line_end + 2);
        if (size == 0) {
            // Trailer fields are not used by git; wait for the closing empty line.
            while (data.find("\r\n") == std::string::npos) {
                if (!channel.read_some(data)) {
                    return false;
                }
            }
            return true;
        }
        // The 2 extra bytes are the line break that closes the chunk; it is erased with the data
        // but not added to the body.
        if (body.size() + size > max_body_bytes || !channel.fill(data, size + 2)) {
            return false;
        }
        body.append(data, 0, size);
        data.erase(0, size + 2);
    }
}

// A transfer encoding takes precedence over a content length, and one other than "chunked" fails
// the request. With neither header the body is empty, as for a plain GET.
bool read_body(Channel& channel, Request& request, std::string rest) {
    if (const auto encoding = request.header("transfer-encoding")) {
        return lower(*encoding) == "chunked" && read_chunked_body(channel, rest, request.body);
    }
    const auto length_text = request.header("content-length");
    if (!length_text) {
        return true;
    }
    std::size_t length = 0;
    try {
        length = std::stoul(*length_text);
    } catch (const std::exception&) {
        return false;
    }
    if (length > max_body_bytes || !channel.fill(rest, length)) {
        return false;
    }
    // Bytes beyond the stated length are dropped, since a connection carries just one request.
    request.body = rest.substr(0, length);
    return true;
}

struct CgiOutput {
    // Stays false if a pipe or the fork fails or the program is killed. The exit status does not
    // count: a program that ends without output is complete, and http_response() answers 502 for
    // it.
    bool complete = false;
    std::string bytes;
};

// Runs the CGI program with `body` on its standard input and collects its standard output.
CgiOutput run_cgi(const std::string& program, const std::vector<std::string>& environment,
                  const std::string& body, const std::atomic<bool>& stop) {
    // The pointers refer to the strings in `environment`, which must stay unchanged until the
    // exec. The arrays are built before fork() because the child of a multithreaded process may
    // only make async-signal-safe calls until then.
    std::vector<char*> envp;
    for (const auto& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    int in_pipe[2];
    int out_pipe[2];
    // O_CLOEXEC keeps these ends out of programs that other connection threads start at the same
    // time. A stray copy of a write end would keep its reader from ever seeing end of file.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
        return {};
    }
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // With the child's ends closed here, closing in_fd gives the child end of input, and out_fd
    // reports end of file once the child's side is closed.
    int in_fd = in_pipe[1];
    int out_fd = out_pipe[0];
    if (pid < 0) {
        ::close(in_fd);
        ::close(out_fd);
        return {};
    }
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);

    CgiOutput output;
    std::size_t written = 0;
    // Nothing to send, so the program gets end of input at once.
    if (body.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    const auto deadline = Clock::now() + cgi_limit;
    bool killed = false;
    // Input and output take turns in one loop. If the whole body were written first, a program
    // that fills its output pipe before reading all its input would block, and so would this
    // thread.
    while (out_fd >= 0) {
        if (stop || Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd fds[2] = {{out_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        // Once the input is closed only the first entry is polled, and the second keeps its zero
        // revents.
        const int ready = ::poll(fds, in_fd >= 0 ? 2 : 1, tick_milliseconds);
        if (ready < 0 && errno != EINTR) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (in_fd >= 0 && fds[1].revents != 0) {
            const ssize_t n = ::write(in_fd, body.data() + written, body.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            // A full pipe or an interrupted call leaves `written` as it is, and the rest goes out
            // on a later pass. Closing after the last byte tells the program that its input has
            // ended.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == body.size()) {
                ::close(in_fd);
                in_fd = -1;
            }
        }
        // Also entered on a hang-up: read() first returns what is still in the pipe, then 0, which
        // closes out_fd and ends the loop.
        if (fds[0].revents != 0) {
            char buffer[65536];
            const ssize_t n = ::read(out_fd, buffer, sizeof buffer);
            if (n > 0) {
                output.bytes.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(out_fd);
                out_fd = -1;
            }
        }
    }
    if (in_fd >= 0) {
        ::close(in_fd);
    }
    if (out_fd >= 0) {
        ::close(out_fd);
    }
    int status = 0;
    // Collects the child whether it ended or was killed, so that it does not stay behind as a
    // zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    output.complete = !killed;
    return output;
}

// Turns CGI output (headers, blank line, body) into an HTTP/1.1 response.
std::string http_response(const std::string& cgi) {
    std::size_t header_end = cgi.find("\r\n\r\n");
    // If no "\r\n\r\n" was found this wraps to a meaningless value, but it is then either replaced
    // below or left unused by the 502 return.
    std::size_t body_start = header_end + 4;
    const std::size_t lf_end = cgi.find("\n\n");
    // CGI programs may end lines with "\r\n" or "\n", and the blank line that comes first wins, as
    // the other kind may occur in the body. In "A: b\n\nxy" the headers end at 4 and the body
    // starts at 6.
    if (lf_end != std::string::npos && (header_end == std::string::npos || lf_end < header_end)) {
        header_end = lf_end;
        body_start = lf_end + 2;
    }
    if (header_end == std::string::npos) {
        return "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    // A CGI program that sends no Status header means success.
    std::string status = "200 OK";
    std::string headers;
    std::string_view head(cgi.data(), header_end);
    while (!head.empty()) {
        const std::size_t next = head.find('\n');
        const std::string_view field = trim(head.substr(0, next));
        head.remove_prefix(next == std::string_view::npos ? head.size() : next + 1);
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        // Status is an instruction to the server, not a header for the client: "Status: 404 Not
        // Found" becomes the status line "HTTP/1.1 404 Not Found".
        if (lower(field.substr(0, colon)) == "status") {
            status = trim(field.substr(colon + 1));
        } else {
            headers.append(field).append("\r\n");
        }
    }
    const std::string_view body = std::string_view(cgi).substr(body_start);
    return "HTTP/1.1 " + status + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

}  // namespace

// The expected value is built from m_user, because `user` has been moved from by then; m_user must
// therefore be declared before it in the class. "basic " is in lower case to match the scheme as
// serve() lowers it.
HttpGitServer::HttpGitServer(std::filesystem::path root, std::string user, std::string password)
    : m_root(std::move(root)),
      m_user(std::move(user)),
      m_expected_authorization("basic " + base64(m_user + ":" + password)),
      m_backend(http_backend_path()) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        fail("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, so servers in parallel tests do not collide;
    // getsockname() below reads back the choice.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        // close() may overwrite errno, which fail() turns into the exception.
        const int error = errno;
        ::close(m_listener);
        errno = error;
        fail("listen on loopback");
    }
    m_port = ntohs(address.sin_port);
    // Started last, since the loop uses the listener and the wake pipe at once and a throw past
    // this point would leave a joinable thread.
    m_accept_thread = std::thread([this] { accept_loop(); });
}

HttpGitServer::~HttpGitServer() {
    // Set before the wake byte is written, so that the accept loop finds it true when its poll
    // returns.
    m_stop = true;
    const char byte = 0;
    while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    // The accept thread goes first because it is the one that adds and removes connections; after
    // that the list can be walked without the lock. The descriptors are closed only when no thread
    // can use them.
    m_accept_thread.join();
    for (auto& connection : m_connections) {
        connection->thread.join();
    }
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string HttpGitServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Takes m_mutex itself, so accept_loop() calls it before locking. Joining under the lock is brief,
// as `done` is the last thing a connection's thread sets.
void HttpGitServer::reap_finished_connections() {
    std::lock_guard lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void HttpGitServer::accept_loop() {
    while (!m_stop) {
        // There is no time-out here, so the wake pipe is what gets an idle loop to look at m_stop.
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (m_stop || fds[0].revents == 0) {
            continue;
        }
        // SOCK_CLOEXEC keeps the client's socket out of the CGI programs; a copy held there could
        // keep the connection open after this process closes it.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        reap_finished_connections();
        std::lock_guard lock(m_mutex);
        // Finished connections were removed just above, so they do not use up the limit. A client
        // over it is disconnected without a response.
        if (m_connections.size() >= max_connections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection& ref = *connection;
        m_connections.push_back(std::move(connection));
        // Reaping happens on this same thread, so ref.thread is assigned before it can be joined,
        // even if serve() returns at once.
        ref.thread = std::thread([this, &ref] {
            serve(ref);
            ::close(ref.fd);
            ref.done = true;
        });
    }
}

// Handles one request. A malformed, stalled or cut-off one gets no error response; returning lets
// the caller close the socket.
void HttpGitServer::serve(Connection& connection) {
    Channel channel(connection.fd, m_stop);
    std::string rest;
    std::optional<Request> request = read_head(channel, rest);
    if (!request) {
        return;
    }
    // The scheme name is case-insensitive, the credentials are not.
    const std::string authorization = request->header("authorization").value_or("");
    // 6 is the length of "basic ". The minimum matters for shorter values, since substr() throws
    // when it starts past the end. "BASIC YTpi" becomes "basic YTpi", while a missing header stays
    // empty and gets the 401.
    const std::size_t scheme_end = std::min<std::size_t>(authorization.size(), 6);
    if (lower(authorization.substr(0, scheme_end)) + authorization.substr(scheme_end) !=
        m_expected_authorization) {
        channel.write_all(
            "HTTP/1.1 401 Unauthorized\r\n"
            "WWW-Authenticate: Basic realm=\"corvane-test\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    // Such a client holds its body back until told to go on, so this must come before read_body().
    // It also comes after the credential check, so a refused client is not asked for its body.
    if (const auto expect = request->header("expect"); expect && lower(*expect) == "100-continue") {
        if (!channel.write_all("HTTP/1.1 100 Continue\r\n\r\n")) {
            return;
        }
    }
    if (!read_body(channel, *request, std::move(rest))) {
        return;
    }

    const std::size_t query_start = request->target.find('?');
    const std::string path = request->target.substr(0, query_start);
    const std::string query =
        query_start == std::string::npos ? "" : request->target.substr(query_start + 1);
    // http-backend finds the repository by joining GIT_PROJECT_ROOT and PATH_INFO.
    // GIT_HTTP_EXPORT_ALL spares each repository an export marker file, and REMOTE_USER marks the
    // client as authenticated, which pushes need by default.
    std::map<std::string, std::string> cgi_variables{
        {"GATEWAY_INTERFACE", "CGI/1.1"},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"SERVER_NAME", "127.0.0.1"},
        {"SERVER_PORT", std::to_string(m_port)},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"AUTH_TYPE", "Basic"},
        {"REMOTE_USER", m_user},
        {"REQUEST_METHOD", request->method},
        {"PATH_INFO", path},
        {"QUERY_STRING", query},
        {"GIT_PROJECT_ROOT", m_root.string()},
        {"GIT_HTTP_EXPORT_ALL", "1"},
    };
    if (request->method == "POST") {
        // Uses the size of the decoded body, so it is right for chunked requests too, which state
        // no length.
        cgi_variables["CONTENT_LENGTH"] = std::to_string(request->body.size());
    }
    // Git uses these to negotiate its protocol version and to mark compressed request bodies,
    // which http-backend unpacks itself.
    for (const auto& [header, variable] : {std::pair{"content-type", "CONTENT_TYPE"},
                                           {"git-protocol", "HTTP_GIT_PROTOCOL"},
                                           {"content-encoding", "HTTP_CONTENT_ENCODING"}}) {
        if (const auto value = request->header(header)) {
            cgi_variables[variable] = *value;
        }
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Inherited entries with a name set above are left out, because with duplicates it would
        // be unclear which one the program sees.
        if (!cgi_variables.contains(std::string(text.substr(0, text.find('='))))) {
            environment.emplace_back(text);
        }
    }
    for (const auto& [name, value] : cgi_variables) {
        environment.push_back(name + "=" + value);
    }

    const CgiOutput output = run_cgi(m_backend, environment, request->body, m_stop);
    // Closing without a response lets the client see a failure; a cut-off output would get a
    // matching Content-Length and look whole.
    if (!output.complete) {
        return;
    }
    channel.write_all(http_response(output.bytes));
}

}  // namespace corvane::test
