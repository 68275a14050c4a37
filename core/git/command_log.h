#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core::command_log {

// A bounded copy of one output stream: the first and the last 8 KiB, and a count of all bytes.
class BoundedOutputCapture {
  public:
    static constexpr std::size_t part_limit = 8192;

    void push(std::string_view bytes);
    // The head, a marker naming the bytes left out (when any were), then the tail.
    std::string render() const;
    // The render in its three parts; the marker is empty when nothing was left out, and the
    // tail then goes on where the head ends.
    struct Parts {
        std::string head;
        std::string marker;
        std::string tail;
    };
    Parts render_parts() const;
    // Forgets the kept bytes; the total keeps counting.
    void discard();

    std::uint64_t total() const { return m_total; }
    bool omitted() const { return m_omitted; }

  private:
    std::string m_head;
    // A ring once it holds part_limit bytes; m_tail_start is its oldest byte.
    std::string m_tail;
    std::size_t m_tail_start = 0;
    std::uint64_t m_total = 0;
    bool m_omitted = false;
};

// The rendered capture as text, without masking.
std::string output_text(const BoundedOutputCapture& capture);
// Whole bytes, bounded like a capture, as text without masking.
std::string output_text(std::string_view bytes);
// The same with secrets masked: secret settings, then line by line.
std::string redact_output_text(const BoundedOutputCapture& capture);
std::string redact_output_text(std::string_view bytes);

// Whether a name says it holds a secret: a password, token, key, signature, credential or
// authorization of any spelling. One rule for configuration variable names and URL query keys.
bool is_secret_name(std::string_view name);
// Whether a configuration key ("section[.subsection].name", any case) holds a secret: an extra
// header, a credential helper, or a variable with a secret name.
bool is_secret_key(std::string_view key);
// Where the value of a secret setting begins in `record` when its key begins at `key_start`:
// just after the first separator whose text before it is a secret key, or npos. A subsection
// may hold separators too, so every reading of the key is tried and the earliest secret one
// wins.
std::size_t secret_value_start(std::string_view record, std::size_t key_start,
                               std::string_view separators);
// Masks the value of every secret setting in git's forms "key=value" and "key value" (one per
// line), and in the --null form "key", line feed, value (records ended by NUL). A key may
// follow an origin, a scope or any blank; the value runs to the end of its line or record.
// Values that git quotes in its messages ("bad ... value 'v' for 'key'") are masked too.
std::string mask_secret_settings(std::string_view text);
// Every line (or NUL-ended record) that holds anything becomes the mask.
std::string mask_values(std::string_view text);

// How a configuration listing is laid out (git config --list, --get-regexp, git var -l).
struct SettingsListing {
    // --null: records end with NUL, a line feed parts key and value, and an origin or a scope
    // is a record of its own.
    bool null_ended = false;
    // What parts key and value in a line-feed listing: '=' for lists, a blank for
    // --get-regexp and --get-urlmatch.
    char separator = '=';
    // Scope and origin fields before the key, each ended by a tab in a line-feed listing.
    int prefix_fields = 0;
    bool operator==(const SettingsListing&) const = default;
};
// Masks a listing record by record: the value of a secret key, and in a line-feed listing the
// further lines of its value, up to the next line that starts a record. With
// `starts_inside_record` the text begins somewhere inside a value (after omitted bytes), which
// is masked up to the first record.
std::string mask_settings_listing(std::string_view text, const SettingsListing& listing,
                                  bool starts_inside_record = false);

// What a git command prints that masking cannot tell from the text alone.
struct OutputForm {
    // A configuration command that names a secret key: its standard output holds bare values,
    // and git's messages may quote them.
    bool names_secret_key = false;
    // Its standard output is a listing of settings.
    std::optional<SettingsListing> listing;
    bool operator==(const OutputForm&) const = default;
};
OutputForm output_form(std::span<const std::string> arguments);
// A run's standard output and standard error as text, masked with what the command says about
// them.
std::string redact_stdout_text(const BoundedOutputCapture& capture, const OutputForm& form);
std::string redact_stderr_text(const BoundedOutputCapture& capture, const OutputForm& form);

// Masks credential header lines and, on every other line, the secrets of each word.
std::string redact_lines(std::string_view text);
// Masks the secrets of each white-space separated word, keeping the white space.
std::string redact_words(std::string_view body);
// Masks the secrets of one word or argument: credential headers and settings, token options,
// URL user information and sensitive query values.
std::string redact_secrets(std::string_view word);
// Masks the values of query pairs whose keys are secret names.
std::string redact_query(std::string_view query);
// Whether the argument after this one is a secret ("--token" and the like).
bool secret_flag_argument(std::string_view argument);
// What the display of a command line carries from one argument to the next: nothing, the
// argument after a secret flag, or everything after a secret configuration key.
enum class DisplayMask : std::uint8_t { none, next, rest };
// The quoted display text of one argument.
std::string display_argument(DisplayMask& mask_state, std::string_view argument);
// Quotes text for a POSIX shell when it holds anything but safe characters.
std::string shell_quote(std::string_view text);
// The display text of a git command line: executable, "--no-pager", then the arguments, with
// every secret masked; in a configuration command, everything after a secret key.
std::string display_command(std::string_view executable, std::span<const std::string> arguments);

// How a logged run ended; the values cross the core interface.
enum class GitCommandOutcome : std::uint8_t {
    succeeded = 0,
    failed = 1,
    cancelled = 2,
    timed_out = 3,
    truncated = 4,
};

// What a runner hands over for one run. A runner that kept an output whole pushes it into a
// capture once.
struct GitCommandLogInput {
    std::optional<std::int32_t> exit_code;
    std::chrono::system_clock::time_point started_at;
    std::chrono::steady_clock::duration elapsed{};
    std::string source;
    std::string display_command;
    BoundedOutputCapture stdout_capture;
    BoundedOutputCapture stderr_capture;
    std::uint64_t stdout_bytes = 0;
    std::uint64_t stderr_bytes = 0;
    GitCommandOutcome outcome = GitCommandOutcome::failed;
    OutputForm output_form;
};

struct StoredGitCommandLogEntry {
    std::uint64_t id = 0;
    std::string source;
    std::string display_command;
    std::uint64_t started_at_milliseconds = 0;
    std::uint64_t duration_milliseconds = 0;
    std::optional<std::int32_t> exit_code;
    GitCommandOutcome outcome = GitCommandOutcome::failed;
    std::string stdout_text;
    std::string stderr_text;
    std::uint64_t stdout_bytes = 0;
    std::uint64_t stderr_bytes = 0;

    bool operator==(const StoredGitCommandLogEntry&) const = default;
};

// The latest runs of one runner. Shared by reference between the runner, its copies' threads
// and the readers; every operation is safe from any thread.
class GitCommandLog {
  public:
    static constexpr std::size_t capacity = 200;

    void record_entry(GitCommandLogInput input);
    // Newest first.
    std::vector<StoredGitCommandLogEntry> snapshot_entries() const;
    void clear_entries();
    // Grows after every append and every clear that removed something.
    std::uint64_t revision() const { return m_revision.load(); }
    // Takes the entries of `other`, which nobody lists, into this log, which nobody has listed
    // yet either: the runs of both stand in the order they started and are numbered anew.
    void absorb(GitCommandLog& other);

  private:
    mutable std::mutex m_mutex;
    std::deque<StoredGitCommandLogEntry> m_ring;
    std::atomic<std::uint64_t> m_next_id{0};
    std::atomic<std::uint64_t> m_revision{0};
};

// The log of the git runs that belong to no repository session (the runtime checks): the log
// of the session that lists them while it lives, else one kept for the next session to open.
std::shared_ptr<GitCommandLog> process_log();
// Gives a session that starts the process's runs: when none lists them, its log takes them in,
// with any still running, and lists those that follow while the session lives.
void adopt_process_log(std::shared_ptr<GitCommandLog>& session_log);

}  // namespace corvane::core::command_log

namespace corvane::core::command {

// The git subcommand of the caller's arguments, skipping global options; "git" when none.
std::string subcommand_name(std::span<const std::string> arguments);

}  // namespace corvane::core::command
