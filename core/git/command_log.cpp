#include "git/command_log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "base/text.h"

namespace corvane::core::command_log {

namespace {

constexpr std::string_view mask = "***";

std::string fold_ascii(std::string_view text) {
    std::string folded(text);
    for (char& byte : folded) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return folded;
}

std::string decimal(std::uint64_t value) {
    std::array<char, 24> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), end);
}

std::uint64_t saturating_milliseconds(std::chrono::nanoseconds duration) {
    if (duration.count() <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// Length of the Unicode white-space character at `index` of `body`, or 0.
std::size_t white_space_length(std::string_view body, std::size_t index) {
    const text::DecodedUnit unit = text::decode_one(body.substr(index));
    return unit.valid && text::is_whitespace(unit.code_point) ? unit.length : 0;
}

// Replaces the user information of every URL authority in `text` by the mask.
std::string mask_url_user_info(std::string_view text) {
    std::string result;
    std::size_t position = 0;
    while (true) {
        const std::size_t scheme_end = text.find("://", position);
        if (scheme_end == std::string_view::npos) {
            break;
        }
        const std::size_t authority_start = scheme_end + 3;
        std::size_t authority_end = text.find_first_of("#/?", authority_start);
        if (authority_end == std::string_view::npos) {
            authority_end = text.size();
        }
        const std::string_view authority =
            text.substr(authority_start, authority_end - authority_start);
        const std::size_t at = authority.rfind('@');
        result.append(text.substr(position, authority_start - position));
        if (at == std::string_view::npos) {
            result.append(authority);
        } else {
            result.append(mask);
            result.append(authority.substr(at));
        }
        position = authority_end;
    }
    result.append(text.substr(position));
    return result;
}

bool is_sensitive_query_key(std::string_view key) {
    const std::string folded = fold_ascii(key);
    for (std::string_view word : {"token", "password", "secret", "signature", "credential"}) {
        if (folded.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The end of a setting whose whole value is a secret ("http.<url>.extraHeader=",
// "credential.<url>.helper="), or npos.
std::size_t secret_setting_value_start(std::string_view folded) {
    for (std::string_view key_end : {".extraheader=", "credential.helper="}) {
        const std::size_t found = folded.find(key_end);
        if (found != std::string_view::npos) {
            return found + key_end.size();
        }
    }
    const std::size_t section = folded.find("credential.");
    if (section != std::string_view::npos) {
        const std::size_t found = folded.find(".helper=", section + 10);
        if (found != std::string_view::npos) {
            return found + 8;
        }
    }
    return std::string_view::npos;
}

struct HeaderName {
    std::string_view folded;
    std::string_view written;
};

constexpr std::array<HeaderName, 3> credential_headers = {{
    {"authorization:", "Authorization:"},
    {"cookie:", "Cookie:"},
    {"private-token:", "Private-Token:"},
}};

// The earliest credential header name in folded text.
std::pair<std::size_t, const HeaderName*> find_credential_header(std::string_view folded) {
    std::pair<std::size_t, const HeaderName*> earliest{std::string_view::npos, nullptr};
    for (const HeaderName& header : credential_headers) {
        const std::size_t found = folded.find(header.folded);
        if (found < earliest.first) {
            earliest = {found, &header};
        }
    }
    return earliest;
}

bool is_key_separator(char byte, bool null_form) {
    return byte == '=' || byte == ' ' || byte == '\t' || (null_form && byte == '\n');
}

// Masks the value of every secret setting of one record (a line, or in git's --null form a
// key, a line feed and a value); the value runs to the end of the record. A key begins the
// record or follows a blank or a tab, as after --show-origin or --show-scope.
void mask_record_settings(std::string_view record, bool null_form, std::string& result) {
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = start;
        while (end < record.size() && !is_key_separator(record[end], null_form)) {
            ++end;
        }
        if (end < record.size() && is_secret_key(record.substr(start, end - start))) {
            result.append(record.substr(0, end + 1));
            if (end + 1 < record.size()) {
                result.append(mask);
            }
            return;
        }
        start = record.find_first_of(" \t", end);
        if (start == std::string_view::npos) {
            break;
        }
        ++start;
    }
    result.append(record);
}

}  // namespace

bool is_secret_key(std::string_view key) {
    const std::string folded = fold_ascii(key);
    const std::size_t first_dot = folded.find('.');
    const std::size_t last_dot = folded.rfind('.');
    if (first_dot == std::string::npos) {
        return false;
    }
    const std::string_view section = std::string_view(folded).substr(0, first_dot);
    const std::string_view name = std::string_view(folded).substr(last_dot + 1);
    // Git's section and variable names: letters, digits and hyphens.
    const auto is_name = [](std::string_view part) {
        return !part.empty() && std::ranges::all_of(part, [](char byte) {
            return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-';
        });
    };
    if (!is_name(section) || !is_name(name)) {
        return false;
    }
    return (section == "http" && name == "extraheader") ||
           (section == "credential" && name == "helper") || name == "smtppass" ||
           name.ends_with("password") || name.ends_with("token") || name.ends_with("secret");
}

std::string mask_secret_settings(std::string_view text) {
    const bool null_form = text.find('\0') != std::string_view::npos;
    const char record_end = null_form ? '\0' : '\n';
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        const std::size_t end = text.find(record_end);
        const std::size_t size = end == std::string_view::npos ? text.size() : end;
        std::string_view record = text.substr(0, size);
        std::string_view ending;
        if (!null_form) {
            const std::size_t body = record.find_last_not_of('\r') + 1;
            ending = record.substr(body);
            record = record.substr(0, body);
        }
        mask_record_settings(record, null_form, result);
        result.append(ending);
        if (end == std::string_view::npos) {
            break;
        }
        result.push_back(record_end);
        text.remove_prefix(end + 1);
    }
    return result;
}

std::string mask_values(std::string_view text) {
    std::string result;
    bool in_value = false;
    for (char byte : text) {
        if (byte == '\n' || byte == '\r' || byte == '\0') {
            result.push_back(byte);
            in_value = false;
        } else if (!in_value) {
            result.append(mask);
            in_value = true;
        }
    }
    return result;
}

bool reads_secret_values(std::span<const std::string> arguments) {
    if (command::subcommand_name(arguments) != "config") {
        return false;
    }
    return std::ranges::any_of(arguments,
                               [](const std::string& argument) { return is_secret_key(argument); });
}

void BoundedOutputCapture::push(std::string_view bytes) {
    const std::uint64_t size = bytes.size();
    m_total = size > std::numeric_limits<std::uint64_t>::max() - m_total
                  ? std::numeric_limits<std::uint64_t>::max()
                  : m_total + size;
    if (m_omitted) {
        return;
    }
    const std::size_t head_room = part_limit - m_head.size();
    const std::size_t to_head = std::min(bytes.size(), head_room);
    m_head.append(bytes.substr(0, to_head));
    bytes.remove_prefix(to_head);
    if (bytes.size() >= part_limit) {
        m_tail.assign(bytes.substr(bytes.size() - part_limit));
        m_tail_start = 0;
        return;
    }
    for (char byte : bytes) {
        if (m_tail.size() < part_limit) {
            m_tail.push_back(byte);
        } else {
            m_tail[m_tail_start] = byte;
            m_tail_start = (m_tail_start + 1) % part_limit;
        }
    }
}

std::string BoundedOutputCapture::render() const {
    if (m_omitted) {
        return {};
    }
    if (m_total <= part_limit) {
        return m_head;
    }
    std::string result = m_head;
    const std::uint64_t kept = m_head.size() + m_tail.size();
    const std::uint64_t left_out = m_total > kept ? m_total - kept : 0;
    if (left_out > 0) {
        result += "\n... " + decimal(left_out) + " bytes omitted ...\n";
    }
    result.append(m_tail, m_tail_start);
    result.append(m_tail, 0, m_tail_start);
    return result;
}

void BoundedOutputCapture::discard() {
    m_head.clear();
    m_head.shrink_to_fit();
    m_tail.clear();
    m_tail.shrink_to_fit();
    m_tail_start = 0;
    m_omitted = true;
}

std::string output_text(const BoundedOutputCapture& capture) {
    return text::decode_lossy(capture.render());
}

std::string output_text(std::string_view bytes) {
    BoundedOutputCapture capture;
    capture.push(bytes);
    return output_text(capture);
}

std::string redact_output_text(const BoundedOutputCapture& capture) {
    return redact_lines(mask_secret_settings(output_text(capture)));
}

std::string redact_output_text(std::string_view bytes) {
    return redact_lines(mask_secret_settings(output_text(bytes)));
}

std::string redact_lines(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        const std::size_t line_feed = text.find('\n');
        const std::size_t piece_size =
            line_feed == std::string_view::npos ? text.size() : line_feed + 1;
        const std::string_view piece = text.substr(0, piece_size);
        text.remove_prefix(piece_size);

        const std::size_t body_size = piece.find_last_not_of("\r\n") + 1;
        const std::string_view body = piece.substr(0, body_size);
        const std::string_view ending = piece.substr(body_size);
        const auto [header_at, header] = find_credential_header(fold_ascii(body));
        if (header != nullptr) {
            result.append(body.substr(0, header_at));
            result.append(header->written);
            result.append(mask);
        } else {
            result.append(redact_words(body));
        }
        result.append(ending);
    }
    return result;
}

std::string redact_words(std::string_view body) {
    std::string result;
    result.reserve(body.size());
    std::size_t word_start = 0;
    std::size_t index = 0;
    while (index < body.size()) {
        const std::size_t space = white_space_length(body, index);
        if (space == 0) {
            ++index;
            continue;
        }
        result.append(redact_secrets(body.substr(word_start, index - word_start)));
        result.append(body.substr(index, space));
        index += space;
        word_start = index;
    }
    result.append(redact_secrets(body.substr(word_start)));
    return result;
}

std::string redact_secrets(std::string_view word) {
    const std::string folded = fold_ascii(word);

    const std::size_t value_start = secret_setting_value_start(folded);
    if (value_start != std::string_view::npos) {
        return mask_url_user_info(word.substr(0, value_start)) + std::string(mask);
    }
    if (const auto [header_at, header] = find_credential_header(folded); header != nullptr) {
        return std::string(word.substr(0, header_at + header->folded.size())) + std::string(mask);
    }
    for (std::string_view prefix : {"--password=", "--token=", "--oauth-token=", "--access-token=",
                                    "token=", "password=", "access_token=", "oauth_token="}) {
        if (folded.starts_with(prefix)) {
            return std::string(word.substr(0, prefix.size())) + std::string(mask);
        }
    }

    const std::string masked = mask_url_user_info(word);
    const std::size_t question = masked.find('?');
    if (question == std::string::npos) {
        return masked;
    }
    const std::string_view rest = std::string_view(masked).substr(question + 1);
    const std::size_t hash = rest.find('#');
    std::string result = masked.substr(0, question + 1);
    result += redact_query(rest.substr(0, hash));
    if (hash != std::string_view::npos) {
        result.append(rest.substr(hash));
    }
    return result;
}

std::string redact_query(std::string_view query) {
    return redact_query(query, is_sensitive_query_key);
}

std::string redact_query(std::string_view query, bool (*is_sensitive_key)(std::string_view)) {
    std::string result;
    result.reserve(query.size());
    while (true) {
        const std::size_t ampersand = query.find('&');
        const std::string_view pair = query.substr(0, ampersand);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && is_sensitive_key(pair.substr(0, equals))) {
            result.append(pair.substr(0, equals + 1));
            result.append(mask);
        } else {
            result.append(pair);
        }
        if (ampersand == std::string_view::npos) {
            break;
        }
        result.push_back('&');
        query.remove_prefix(ampersand + 1);
    }
    return result;
}

bool secret_flag_argument(std::string_view argument) {
    const std::string folded = fold_ascii(argument);
    return folded == "--token" || folded == "--password" || folded == "--oauth-token" ||
           folded == "--access-token";
}

std::string display_argument(DisplayMask& mask_state, std::string_view argument) {
    const std::string decoded = text::decode_lossy(argument);
    if (mask_state == DisplayMask::next) {
        mask_state = DisplayMask::none;
        return std::string(mask);
    }
    if (mask_state == DisplayMask::rest) {
        return std::string(mask);
    }
    if (secret_flag_argument(decoded)) {
        mask_state = DisplayMask::next;
        return shell_quote(decoded);
    }
    return shell_quote(redact_secrets(decoded));
}

std::string shell_quote(std::string_view text) {
    const bool safe = std::ranges::all_of(text, [](char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
               (byte >= '0' && byte <= '9') ||
               std::string_view("-_./=:*@").find(byte) != std::string_view::npos;
    });
    if (safe) {
        return std::string(text);
    }
    std::string quoted = "'";
    for (char byte : text) {
        if (byte == '\'') {
            quoted += "'\\''";
        } else {
            quoted.push_back(byte);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

std::string display_command(std::string_view executable, std::span<const std::string> arguments) {
    const bool configures = command::subcommand_name(arguments) == "config";
    DisplayMask mask_state = DisplayMask::none;
    std::string result = display_argument(mask_state, executable);
    result += ' ';
    result += display_argument(mask_state, "--no-pager");
    for (const std::string& argument : arguments) {
        result += ' ';
        result += display_argument(mask_state, argument);
        if (configures && mask_state == DisplayMask::none && is_secret_key(argument)) {
            // Everything after the key is a value or a pattern of values.
            mask_state = DisplayMask::rest;
        }
    }
    return result;
}

void GitCommandLog::record_entry(GitCommandLogInput input) {
    StoredGitCommandLogEntry entry;
    entry.id = m_next_id.fetch_add(1) + 1;
    entry.source = std::move(input.source);
    entry.display_command = std::move(input.display_command);
    entry.started_at_milliseconds = saturating_milliseconds(input.started_at.time_since_epoch());
    entry.duration_milliseconds = saturating_milliseconds(input.elapsed);
    entry.exit_code = input.exit_code;
    entry.outcome = input.outcome;
    entry.stdout_text = input.secret_stdout ? mask_values(output_text(input.stdout_capture))
                                            : redact_output_text(input.stdout_capture);
    entry.stderr_text = redact_output_text(input.stderr_capture);
    entry.stdout_bytes = input.stdout_bytes;
    entry.stderr_bytes = input.stderr_bytes;

    std::lock_guard lock(m_mutex);
    m_ring.push_back(std::move(entry));
    while (m_ring.size() > capacity) {
        m_ring.pop_front();
    }
    m_revision.fetch_add(1);
}

std::vector<StoredGitCommandLogEntry> GitCommandLog::snapshot_entries() const {
    std::lock_guard lock(m_mutex);
    return {m_ring.rbegin(), m_ring.rend()};
}

void GitCommandLog::clear_entries() {
    std::lock_guard lock(m_mutex);
    if (!m_ring.empty()) {
        m_ring.clear();
        m_revision.fetch_add(1);
    }
}

}  // namespace corvane::core::command_log

namespace corvane::core::command {

std::string subcommand_name(std::span<const std::string> arguments) {
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "-c" || argument == "-C" || argument == "--git-dir" ||
            argument == "--work-tree" || argument == "--namespace") {
            ++index;
            continue;
        }
        if (argument.empty() || argument.front() != '-') {
            return text::decode_lossy(argument);
        }
    }
    return "git";
}

}  // namespace corvane::core::command
