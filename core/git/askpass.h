#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "git/askpass_protocol.h"
#include "git/error.h"

// The server half of the askpass exchange: one broker per long-running remote operation. Git's
// children get the broker's environment; the corvane-askpass helper they start connects to the
// broker's socket, and the prompt waits there until the application answers or cancels it.
namespace corvane::core::askpass {

enum class AskPassPromptKind { username, secret, confirmation };

struct AskPassRequest {
    std::string request_id;
    AskPassPromptKind prompt_kind = AskPassPromptKind::secret;
    std::string prompt;
    bool operator==(const AskPassRequest&) const = default;
};

class AskPassBroker {
  public:
    // Creates the socket in a folder of its own inside the private socket folder and starts
    // accepting helper connections. Folders left behind by brokers of processes that no longer
    // exist are removed first.
    static Result<std::unique_ptr<AskPassBroker>> start(std::string_view helper_path);

    // Cancels, stops accepting and removes the socket and its folder.
    ~AskPassBroker();
    AskPassBroker(const AskPassBroker&) = delete;
    AskPassBroker& operator=(const AskPassBroker&) = delete;

    // The pairs every git child of the operation gets on top of its other environment.
    std::vector<std::pair<std::string, std::string>> environment() const;
    // The waiting prompts, oldest first. A helper that ended while it waited is not listed.
    std::vector<AskPassRequest> pending_requests() const;
    // Sends `answer` to the helper waiting under `request_id`.
    Result<void> respond(std::string_view request_id, std::string_view answer);
    // Stops accepting, drops requests still being read and ends every waiting helper without
    // an answer. Never waits for a helper.
    void cancel();

    const std::filesystem::path& socket_path() const { return m_socket_path; }

  private:
    struct Shared;

    AskPassBroker(std::filesystem::path helper_path, std::filesystem::path socket_folder,
                  std::filesystem::path socket_path, std::string token);

    static void serve(UniqueFd listener, std::string token, std::shared_ptr<Shared> shared);

    std::filesystem::path m_helper_path;
    std::filesystem::path m_socket_folder;
    std::filesystem::path m_socket_path;
    std::string m_token;
    // Only when there is no display at all: ssh wants one before it uses its askpass program.
    bool m_set_display = false;
    std::shared_ptr<Shared> m_shared;
    std::jthread m_accept_thread;
};

// How far the broker got with the bytes that arrived of a request.
enum class RequestReading { incomplete, refused, complete };

// Checks what has arrived of a request, in the order the request is written, and gives a
// complete one to `request`. Refusals are never reported to the helper: the broker closes the
// connection without a word. `token_shown` is set once the request began with the protocol tag
// and `token`.
RequestReading parse_request(std::string_view bytes, std::string_view token,
                             AskPassRequest& request, bool& token_shown);

// The canonical path of an executable helper.
Result<std::filesystem::path> validated_helper_path(std::string_view path);

AskPassPromptKind classify_prompt(std::string_view prompt);

}  // namespace corvane::core::askpass
