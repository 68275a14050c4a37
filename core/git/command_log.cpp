/*
 * Turns a finished git run into a log entry with the secrets in its command line and output
 * masked, and keeps the newest entries in a bounded ring. A capture holds the beginning and end of
 * a stream; on recording it is rendered and masked in the way output_form chose from the
 * arguments. General text passes from whole records to lines, words and URL queries, each step
 * calling the next finer one, while listings of settings are read by the grammar of git's keys. A
 * process-wide log takes runs made while no session lists them, until a session adopts it.
 */
#include "git/command_log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/text.h"

namespace corvane::core::command_log {

namespace {

constexpr std::string_view mask = "***";

// Only ASCII letters change, so the length stays the same and an offset found in the folded copy
// holds in the original. redact_lines and redact_secrets rely on that.
std::string fold_ascii(std::string_view text) {
    std::string folded(text);
    for (char& byte : folded) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return folded;
}

// The largest 64-bit value has 20 digits, so the conversion always fits and its error code needs
// no test.
std::string decimal(std::uint64_t value) {
    std::array<char, 24> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), end);
}

// Zero and negative spans give 0, which keeps the cast to unsigned from wrapping; the rest is cut,
// not rounded: 1,999,999 ns give 1.
std::uint64_t saturating_milliseconds(std::chrono::nanoseconds duration) {
    if (duration.count() <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// Length of the Unicode white-space character at `index` of `body`, or 0.
std::size_t white_space_length(std::string_view body, std::size_t index) {
    // A byte that starts no valid character counts as no blank, so callers step over it.
    const text::DecodedUnit unit = text::decode_one(body.substr(index));
    return unit.valid && text::is_whitespace(unit.code_point) ? unit.length : 0;
}

// Replaces the user information of every URL authority in `text` by the mask. In a line of
// text the authority runs on past blanks, as a user name may hold one: a later "@" before the
// path masks too much, never too little.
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
        // The last "@" is taken, as a password may hold one itself: "a:p@q@host" becomes
        // "***@host", not "***@q@host".
        const std::size_t at = authority.rfind('@');
        result.append(text.substr(position, authority_start - position));
        if (at == std::string_view::npos) {
            result.append(authority);
        } else {
            result.append(mask);
            result.append(authority.substr(at));
        }
        // Goes on from the authority's end and not past it, so a second URL in the path or query
        // is found as well.
        position = authority_end;
    }
    result.append(text.substr(position));
    return result;
}

// The end of a setting whose whole value is a secret ("http.<url>.extraHeader=",
// "credential.<url>.helper="), or npos.
std::size_t secret_setting_value_start(std::string_view folded) {
    // The text must be folded already. The first ending covers extraHeader behind any section and
    // subsection, the second a helper without a subsection.
    for (std::string_view key_end : {".extraheader=", "credential.helper="}) {
        const std::size_t found = folded.find(key_end);
        if (found != std::string_view::npos) {
            return found + key_end.size();
        }
    }
    const std::size_t section = folded.find("credential.");
    if (section != std::string_view::npos) {
        // 10 is the offset of the dot that closes "credential.", which may itself begin
        // ".helper="; the 8 added below is the length of ".helper=".
        const std::size_t found = folded.find(".helper=", section + 10);
        if (found != std::string_view::npos) {
            return found + 8;
        }
    }
    return std::string_view::npos;
}

// The folded spelling is for searching; redact_lines prints the written one, however the header
// was spelt in the output.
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
    // npos is the largest value, so any find beats it, and a null header means none was found. The
    // pointer refers to the static table and outlives the folded text, which may be a temporary.
    std::pair<std::size_t, const HeaderName*> earliest{std::string_view::npos, nullptr};
    for (const HeaderName& header : credential_headers) {
        const std::size_t found = folded.find(header.folded);
        if (found < earliest.first) {
            earliest = {found, &header};
        }
    }
    return earliest;
}

// The dot is left out on purpose of the scans: section_at and name_before both stop at the dots
// between the parts of a key.
bool is_name_byte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-';
}

// A header name such as "X-Api-Key" or "X-Auth-Token": one of its dash-separated words names a
// secret. Whole words only, so that "Author" and "Co-authored-by" stay readable.
bool is_secret_header_name(std::string_view name) {
    const std::string folded = fold_ascii(name);
    std::string_view rest = folded;
    // "X-Api-Key" is read as "x", "api" and "key", and the last one matches. is_secret_name is
    // broader: it also finds most of its words inside longer ones.
    while (!rest.empty()) {
        const std::size_t dash = rest.find_first_of("-_");
        const std::string_view word = rest.substr(0, dash);
        for (std::string_view secret :
             {"key", "apikey", "accesskey", "privatekey", "token", "secret", "password", "passwd",
              "passphrase", "auth", "authorization", "credential", "credentials", "signature",
              "sig", "session"}) {
            if (word == secret) {
                return true;
            }
        }
        if (dash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dash + 1);
    }
    return false;
}

// Where the value of a secret header begins in a line of free text, or npos. The header starts
// the line, after a trace's marks ("> ", "=> "), or follows any "word: " prefix: curl's
// "Send header: ", the "remote: " before every line a server sends, a tool's own label.
std::size_t secret_header_value_start(std::string_view line) {
    // For "remote: X-Api-Key: abc" the candidates are "remote", "X-Api-Key" and "abc". The first
    // names no secret, the second does, and the value starts right after its colon, so the blank
    // is masked too.
    std::vector<std::size_t> starts;
    if (const std::size_t first = line.find_first_not_of(" \t<>=*");
        first != std::string_view::npos) {
        starts.push_back(first);
    }
    for (std::size_t at = line.find(':'); at != std::string_view::npos;
         at = line.find(':', at + 1)) {
        if (const std::size_t name = line.find_first_not_of(" \t", at + 1);
            name != std::string_view::npos) {
            starts.push_back(name);
        }
    }
    // The candidates stand in text order, so the earliest secret header wins and all that follows
    // it on the line is masked.
    for (const std::size_t start : starts) {
        std::size_t end = start;
        while (end < line.size() && is_name_byte(line[end])) {
            ++end;
        }
        if (end > start && end < line.size() && line[end] == ':' &&
            is_secret_header_name(line.substr(start, end - start))) {
            return end + 1;
        }
    }
    return std::string_view::npos;
}

// An extra header is secret in any section, as git's "http.<url>.extraHeader" may be spelt in
// many ways; "helper" is a credential only in its own section.
bool is_secret_setting(std::string_view section, std::string_view name) {
    // Section and name must come in folded; only is_secret_name folds for itself.
    return name == "extraheader" || (section == "credential" && name == "helper") ||
           is_secret_name(name);
}

// The section of a key that begins at `key_start`: git's name bytes up to the first dot.
struct Section {
    // An offset into the whole record, not into the key; npos means that no section was found.
    std::size_t dot = std::string_view::npos;
    std::string folded;
    bool valid() const { return dot != std::string_view::npos; }
};

Section section_at(std::string_view record, std::size_t key_start) {
    std::size_t end = key_start;
    while (end < record.size() && is_name_byte(record[end])) {
        ++end;
    }
    if (end == key_start || end >= record.size() || record[end] != '.') {
        return {};
    }
    return {end, fold_ascii(record.substr(key_start, end - key_start))};
}

// The folded variable name that ends at `end`: the name bytes after the last dot before it,
// or nothing when there are none or no dot stands before them.
std::optional<std::string> name_before(std::string_view record, std::size_t end) {
    std::size_t begin = end;
    while (begin > 0 && is_name_byte(record[begin - 1])) {
        --begin;
    }
    if (begin == end || begin == 0 || record[begin - 1] != '.') {
        return std::nullopt;
    }
    return fold_ascii(record.substr(begin, end - begin));
}

// Whether the text from the section's start to `end` is a key, and whether a secret one.
enum class KeyReading : std::uint8_t { none, plain, secret };

KeyReading read_key(std::string_view record, const Section& section, std::size_t end) {
    // Something must stand after the section's dot, or the name found could lie in the text before
    // the key.
    if (!section.valid() || end <= section.dot + 1) {
        return KeyReading::none;
    }
    const std::optional<std::string> name = name_before(record, end);
    if (!name) {
        return KeyReading::none;
    }
    return is_secret_setting(section.folded, *name) ? KeyReading::secret : KeyReading::plain;
}

// The earliest dot after a section, over every place a key may begin in free text: the start
// and after each blank or tab. Earlier sections give every later key more readings.
struct KeyStarts {
    std::size_t any = std::string_view::npos;
    std::size_t credential = std::string_view::npos;
};

KeyStarts key_starts(std::string_view record) {
    KeyStarts starts;
    for (std::size_t start = 0; start < record.size();) {
        const Section section = section_at(record, start);
        if (section.valid()) {
            starts.any = std::min(starts.any, section.dot);
            if (section.folded == "credential") {
                starts.credential = std::min(starts.credential, section.dot);
            }
        }
        start = record.find_first_of(" \t", start);
        if (start == std::string_view::npos) {
            break;
        }
        ++start;
    }
    return starts;
}

// In free text, where the value of the earliest secret setting begins, or npos.
std::size_t free_secret_value_start(std::string_view record, std::string_view separators) {
    // In "error: credential.helper=x" the section's dot is at 17 and the "=" at 24. The name
    // "helper" has 6 letters, so its dot is 24 - 6 - 1 = 17, not before the section's, and the
    // value begins at 25.
    const KeyStarts starts = key_starts(record);
    if (starts.any == std::string_view::npos) {
        return std::string_view::npos;
    }
    for (std::size_t at = record.find_first_of(separators, starts.any + 1);
         at != std::string_view::npos; at = record.find_first_of(separators, at + 1)) {
        const std::optional<std::string> name = name_before(record, at);
        if (!name) {
            continue;
        }
        // The dot before the name may be the section's own, as in a key of two parts, or a later
        // one after a subsection, hence the comparisons with "or equal".
        const std::size_t dot = at - name->size() - 1;
        if (((is_secret_name(*name) || *name == "extraheader") && starts.any <= dot) ||
            (*name == "helper" && starts.credential <= dot)) {
            return at + 1;
        }
    }
    return std::string_view::npos;
}

// Git quotes a value of the wrong type and then its key: "bad boolean config value 'v' for
// 'key'", "'v' for 'key' is not a valid timestamp". The value is masked when a reading of the
// key is secret; it runs from the line's first quote to the last "' for '" before such a key.
std::string mask_quoted_value(std::string_view line) {
    constexpr std::string_view between = "' for '";
    const std::size_t open = line.find('\'');
    if (open == std::string_view::npos) {
        return std::string(line);
    }
    std::size_t value_end = std::string_view::npos;
    // A later match overwrites an earlier one, so a value that itself holds "' for '" is masked to
    // its real end.
    for (std::size_t at = line.find(between, open + 1); at != std::string_view::npos;
         at = line.find(between, at + 1)) {
        const std::size_t key_start = at + between.size();
        // Each closing quote is tried, as a subsection in the key may hold a quote too.
        for (std::size_t close = line.find('\'', key_start); close != std::string_view::npos;
             close = line.find('\'', close + 1)) {
            if (is_secret_key(line.substr(key_start, close - key_start))) {
                value_end = at;
                break;
            }
        }
    }
    if (value_end == std::string_view::npos) {
        return std::string(line);
    }
    std::string result(line.substr(0, open + 1));
    result.append(mask);
    result.append(line.substr(value_end));
    return result;
}

// Masks the value of the secret setting of one record (a line, or in git's --null form a key,
// a line feed and a value) and a value git quotes; the setting's value runs to the end of the
// record.
void mask_record_settings(std::string_view record, bool null_form, std::string& result) {
    // In the null form a line feed parts the key from its value, so it joins the separators.
    const std::size_t value_start = free_secret_value_start(record, null_form ? "= \t\n" : "= \t");
    if (value_start == std::string_view::npos) {
        // Quoted values are looked at only when no setting was found: a setting's mask already
        // covers the rest of the record.
        result.append(mask_quoted_value(record));
        return;
    }
    result.append(record.substr(0, value_start));
    // An empty value gets no mask, so the log still shows that nothing was set.
    if (value_start < record.size()) {
        result.append(mask);
    }
}

// In the messages of a command that names a secret key, every quoted text that is not a key
// and whatever follows "value: " may be a value.
std::string mask_named_values(std::string_view line) {
    std::string result;
    std::size_t position = 0;
    while (true) {
        const std::size_t open = line.find('\'', position);
        // With no opening quote, npos is passed on as it is; open + 1 would wrap to 0 and search
        // from the start of the line.
        const std::size_t close = open == std::string_view::npos ? open : line.find('\'', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view quoted = line.substr(open + 1, close - open - 1);
        result.append(line.substr(position, open + 1 - position));
        // In "bad value 'abc' for 'http.token'" the first text is no key and becomes "***", while
        // the key stays readable. A plain key stays as well.
        result.append(read_key(quoted, section_at(quoted, 0), quoted.size()) == KeyReading::none
                          ? mask
                          : quoted);
        result.push_back('\'');
        position = close + 1;
    }
    std::string_view rest = line.substr(position);
    const std::size_t value = rest.find("value: ");
    // Only the text after the last closed pair of quotes is searched, a single leftover quote
    // included. 7 is the length of "value: ", and nothing is masked when the line ends there.
    if (value != std::string_view::npos && value + 7 < rest.size()) {
        result.append(rest.substr(0, value + 7));
        result.append(mask);
    } else {
        result.append(rest);
    }
    return result;
}

// Calls `each` with every line of `text` (without its line feed) and whether a line feed
// followed it, and joins what it returns.
template <class Each>
std::string map_lines(std::string_view text, Each each) {
    std::string result;
    result.reserve(text.size());
    // A text ending in a line feed gives one more call with an empty line, which is how its last
    // line feed is kept. An empty text gives one call too.
    while (true) {
        const std::size_t end = text.find('\n');
        result += each(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        result.push_back('\n');
        text.remove_prefix(end + 1);
    }
    return result;
}

}  // namespace

bool is_secret_name(std::string_view name) {
    // Case and the marks between words are dropped first, so "api_key", "Api-Key" and "apiKey" all
    // compare as "apikey".
    std::string compact;
    for (char byte : name) {
        if (byte >= 'A' && byte <= 'Z') {
            compact.push_back(static_cast<char>(byte - 'A' + 'a'));
        } else if (byte != '-' && byte != '_' && byte != '.') {
            compact.push_back(byte);
        }
    }
    // These are too short to look for inside a name: "signingkey" stays readable, as "key" must be
    // the whole name. "pass" counts only at the end.
    if (compact == "key" || compact == "sig" || compact.ends_with("pass")) {
        return true;
    }
    for (std::string_view word :
         {"token", "password", "passwd", "passphrase", "secret", "signature", "credential", "auth",
          "apikey", "accesskey", "privatekey"}) {
        if (compact.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The whole text must be a key; one with a value or other words after it is the business of
// secret_value_start.
bool is_secret_key(std::string_view key) {
    return read_key(key, section_at(key, 0), key.size()) == KeyReading::secret;
}

std::size_t secret_value_start(std::string_view record, std::size_t key_start,
                               std::string_view separators) {
    const Section section = section_at(record, key_start);
    if (!section.valid()) {
        return std::string_view::npos;
    }
    for (std::size_t at = record.find_first_of(separators, section.dot + 1);
         at != std::string_view::npos; at = record.find_first_of(separators, at + 1)) {
        if (read_key(record, section, at) == KeyReading::secret) {
            return at + 1;
        }
    }
    return std::string_view::npos;
}

std::string mask_secret_settings(std::string_view text) {
    // One NUL anywhere makes NUL the end of a record; line feeds then belong to the records, as
    // values may span lines.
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
            // Carriage returns at the end are set aside, or the mask would swallow them. A record
            // of nothing else gives npos + 1 = 0, an empty body.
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
    // Each run of other bytes shrinks to one mask, which hides its length, while the line
    // structure stays: "ab", an empty line and "cd" become "***", an empty line and "***".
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

namespace {

// One line of a line-feed listing. Whether it starts a record (it begins with a key after the
// prefix fields, followed by the separator or the line's end), and where a secret value in it
// begins.
struct ListingLine {
    bool starts_record = false;
    std::size_t value_start = std::string_view::npos;
};

// A line that starts no record is taken for the further text of a value that spans lines. The
// prefix fields each end in a tab; a line with too few tabs cannot start a record.
ListingLine read_listing_line(std::string_view line, const SettingsListing& listing) {
    std::size_t key_start = 0;
    for (int field = 0; field < listing.prefix_fields; ++field) {
        const std::size_t tab = line.find('\t', key_start);
        if (tab == std::string_view::npos) {
            return {};
        }
        key_start = tab + 1;
    }
    const Section section = section_at(line, key_start);
    if (!section.valid()) {
        return {};
    }
    ListingLine result;
    // The search goes on after a plain reading, as the separator may lie in the subsection:
    // "http.a=b.token=x" reads as plain at the first "=" but as secret at the second, and the
    // value starts at 15.
    for (std::size_t at = line.find(listing.separator, section.dot + 1);
         at != std::string_view::npos; at = line.find(listing.separator, at + 1)) {
        const KeyReading reading = read_key(line, section, at);
        result.starts_record = result.starts_record || reading != KeyReading::none;
        if (reading == KeyReading::secret) {
            result.value_start = at + 1;
            return result;
        }
    }
    // A key without a value is listed without a separator. It still starts a record, which ends
    // the masking of the value before it.
    result.starts_record =
        result.starts_record || read_key(line, section, line.size()) != KeyReading::none;
    return result;
}

std::string mask_null_listing(std::string_view text, bool starts_inside_record) {
    std::string result;
    result.reserve(text.size());
    bool first = true;
    while (true) {
        const std::size_t end = text.find('\0');
        const std::string_view record = text.substr(0, end);
        // The first line feed parts key and value; later ones are part of the value and go under
        // the same mask.
        const std::size_t line_feed = record.find('\n');
        // The first piece may be the rest of a value whose key was cut away, so it is masked
        // whole, whatever it looks like.
        if (first && starts_inside_record) {
            result.append(record.empty() ? std::string_view() : mask);
        } else if (line_feed != std::string_view::npos &&
                   is_secret_key(record.substr(0, line_feed)) && line_feed + 1 < record.size()) {
            result.append(record.substr(0, line_feed + 1));
            result.append(mask);
        } else {
            result.append(record);
        }
        first = false;
        if (end == std::string_view::npos) {
            break;
        }
        result.push_back('\0');
        text.remove_prefix(end + 1);
    }
    return result;
}

// "-lz" counts, so that both of its letters are found; "--list" and a lone "-" do not.
bool is_short_option_bundle(std::string_view argument) {
    return argument.size() > 1 && argument[0] == '-' && argument[1] != '-';
}

}  // namespace

std::string mask_settings_listing(std::string_view text, const SettingsListing& listing,
                                  bool starts_inside_record) {
    if (listing.null_ended) {
        return mask_null_listing(text, starts_inside_record);
    }
    // Carries the verdict on a record to its further lines. After "http.extraheader=A" a line "B"
    // is masked too, until a line such as "user.name=x" starts the next record.
    bool in_secret_value = starts_inside_record;
    bool first = true;
    return map_lines(text, [&](std::string_view line) {
        // The first line after a gap is never read as a key, since the cut may lie in the middle
        // of a value that looks like one.
        const ListingLine read =
            first && starts_inside_record ? ListingLine{} : read_listing_line(line, listing);
        first = false;
        if (!read.starts_record) {
            // Empty lines stay empty, so the log keeps the number of lines.
            return in_secret_value && !line.empty() ? std::string(mask) : std::string(line);
        }
        in_secret_value = read.value_start != std::string_view::npos;
        if (!in_secret_value) {
            return std::string(line);
        }
        std::string masked(line.substr(0, read.value_start));
        if (read.value_start < line.size()) {
            masked.append(mask);
        }
        return masked;
    });
}

OutputForm output_form(std::span<const std::string> arguments) {
    OutputForm form;
    const std::string subcommand = command::subcommand_name(arguments);
    // The short letter is looked for in bundles as well, and 0 stands for an option without one.
    const auto has = [&](std::string_view option, char short_option) {
        return std::ranges::any_of(arguments, [&](const std::string& argument) {
            return argument == option || (short_option != 0 && is_short_option_bundle(argument) &&
                                          argument.find(short_option) != std::string::npos);
        });
    };
    if (subcommand == "var") {
        if (has("-l", 0)) {
            form.listing = SettingsListing{};
        }
        return form;
    }
    if (subcommand != "config") {
        return form;
    }
    // Asking for one key prints the bare value, with no key beside it that could give it away to
    // the other maskers.
    form.names_secret_key = std::ranges::any_of(
        arguments, [](const std::string& argument) { return is_secret_key(argument); });
    const bool lists = has("--list", 'l');
    const bool pairs = has("--get-regexp", 0) || has("--get-urlmatch", 0);
    if (lists || pairs) {
        // "--list" puts "=" between key and value, the two lookups a blank. Origin and scope each
        // add one field in front of the key, so up to 2 are skipped.
        form.listing = SettingsListing{
            .null_ended = has("--null", 'z'),
            .separator = lists ? '=' : ' ',
            .prefix_fields = (has("--show-origin", 0) ? 1 : 0) + (has("--show-scope", 0) ? 1 : 0),
        };
    }
    return form;
}

std::string redact_stdout_text(const BoundedOutputCapture& capture, const OutputForm& form) {
    // Comes before the listing form: everything printed may be a value, so no grammar is tried.
    if (form.names_secret_key) {
        return mask_values(output_text(capture));
    }
    if (!form.listing) {
        return redact_output_text(capture);
    }
    const BoundedOutputCapture::Parts parts = capture.render_parts();
    std::string masked;
    // Without a marker head and tail adjoin, and joining them first keeps a record whole that
    // crosses the border. With one, the tail is read as starting inside a record.
    if (parts.marker.empty()) {
        masked = mask_settings_listing(parts.head + parts.tail, *form.listing);
    } else {
        masked = mask_settings_listing(parts.head, *form.listing) + parts.marker +
                 mask_settings_listing(parts.tail, *form.listing, true);
    }
    // The general maskers still run over a listing, for secrets that stand in values of plain
    // keys, such as a URL with a password.
    return redact_lines(mask_secret_settings(text::decode_lossy(masked)));
}

std::string redact_stderr_text(const BoundedOutputCapture& capture, const OutputForm& form) {
    // The general masking runs first on the whole text; the stricter pass for a named key then
    // goes line by line.
    std::string text = redact_output_text(capture);
    if (form.names_secret_key) {
        text = map_lines(text, mask_named_values);
    }
    return text;
}

void BoundedOutputCapture::push(std::string_view bytes) {
    const std::uint64_t size = bytes.size();
    // The total stops at the largest value instead of wrapping, as a small total would make
    // render_parts take the output for complete.
    m_total = size > std::numeric_limits<std::uint64_t>::max() - m_total
                  ? std::numeric_limits<std::uint64_t>::max()
                  : m_total + size;
    // After discard the bytes are still counted but no longer kept.
    if (m_omitted) {
        return;
    }
    // The head is filled once and then never changes; only what does not fit goes on to the tail.
    // With a part_limit of 4, "abcdefghij" leaves "abcd" in the head and "efghij" for the tail.
    const std::size_t head_room = part_limit - m_head.size();
    const std::size_t to_head = std::min(bytes.size(), head_room);
    m_head.append(bytes.substr(0, to_head));
    bytes.remove_prefix(to_head);
    // A piece this long replaces the whole tail: of "efghij" the last 4 bytes "ghij" stay, with
    // the oldest at 0.
    if (bytes.size() >= part_limit) {
        m_tail.assign(bytes.substr(bytes.size() - part_limit));
        m_tail_start = 0;
        return;
    }
    // The tail is a ring of the last bytes, its oldest at `m_tail_start` once it is full; it is
    // written a run at a time, as a diff of megabytes passes through it.
    const std::size_t fill = std::min(bytes.size(), part_limit - m_tail.size());
    m_tail.append(bytes.substr(0, fill));
    bytes.remove_prefix(fill);
    // Runs at most twice, up to the ring's end and then from its start, as fewer than part_limit
    // bytes are left. "kl" pushed onto "ghij" gives "klij" with the start at 2, which reads as
    // "ijkl".
    while (!bytes.empty()) {
        const std::size_t run = std::min(bytes.size(), part_limit - m_tail_start);
        m_tail.replace(m_tail_start, run, bytes.substr(0, run));
        m_tail_start = (m_tail_start + run) % part_limit;
        bytes.remove_prefix(run);
    }
}

BoundedOutputCapture::Parts BoundedOutputCapture::render_parts() const {
    if (m_omitted) {
        return {};
    }
    // Up to this size the head holds everything, and the tail is empty.
    if (m_total <= part_limit) {
        return {m_head, {}, {}};
    }
    Parts parts{m_head, {}, {}};
    const std::uint64_t kept = m_head.size() + m_tail.size();
    // With a part_limit of 4 and 10 bytes pushed, 8 are kept and the marker says 2. Up to 8 bytes
    // nothing is missing and the marker stays empty, which redact_stdout_text takes as a sign that
    // the parts adjoin.
    const std::uint64_t left_out = m_total > kept ? m_total - kept : 0;
    if (left_out > 0) {
        parts.marker = "\n... " + decimal(left_out) + " bytes omitted ...\n";
    }
    // The bytes from the ring's start to its end are the older ones, so they go first.
    parts.tail.append(m_tail, m_tail_start);
    parts.tail.append(m_tail, 0, m_tail_start);
    return parts;
}

std::string BoundedOutputCapture::render() const {
    Parts parts = render_parts();
    return std::move(parts.head) + parts.marker + parts.tail;
}

void BoundedOutputCapture::discard() {
    m_head.clear();
    // Clearing a string keeps its memory, so the release is asked for separately.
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
    // Sent through a capture so that a long text is cut and marked just as a stream would be.
    BoundedOutputCapture capture;
    capture.push(bytes);
    return output_text(capture);
}

std::string redact_output_text(const BoundedOutputCapture& capture) {
    // Settings are masked on the whole text first, as a record in the null form may span lines
    // that redact_lines takes one by one.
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

        // The line's ending is held back and added again, as the masks below replace the text up
        // to the end of the body.
        const std::size_t body_size = piece.find_last_not_of("\r\n") + 1;
        const std::string_view body = piece.substr(0, body_size);
        const std::string_view ending = piece.substr(body_size);
        const auto [header_at, header] = find_credential_header(fold_ascii(body));
        // The rest of the line goes, whatever its form: "> authorization: Basic abc" becomes ">
        // Authorization:***".
        if (header != nullptr) {
            result.append(body.substr(0, header_at));
            result.append(header->written);
            result.append(mask);
        } else if (const std::size_t value = secret_header_value_start(body);
                   value != std::string_view::npos) {
            result.append(body.substr(0, value));
            result.append(mask);
        } else {
            // URLs are masked on the line before it is split, since a user name with a blank would
            // fall into two words and neither would show the whole authority.
            result.append(redact_words(mask_url_user_info(body)));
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
        // Moves by single bytes through a word; one in the middle of a longer character is not
        // valid on its own and counts as no blank. The blanks themselves are copied unchanged.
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

    // A setting as "-c" gives it: the key by the grammar of a listing, then the value.
    std::size_t value_start = secret_value_start(word, 0, "=");
    if (value_start == std::string_view::npos) {
        value_start = secret_setting_value_start(folded);
    }
    if (value_start != std::string_view::npos) {
        return mask_url_user_info(word.substr(0, value_start)) + std::string(mask);
    }
    if (const auto [header_at, header] = find_credential_header(folded); header != nullptr) {
        return std::string(word.substr(0, header_at + header->folded.size())) + std::string(mask);
    }
    // Only at the start of the word; the same names inside a URL's query are left to redact_query.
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
    std::string result;
    result.reserve(query.size());
    while (true) {
        const std::size_t ampersand = query.find('&');
        const std::string_view pair = query.substr(0, ampersand);
        const std::size_t equals = pair.find('=');
        // A part without "=" has no value to hide and stays as it is.
        if (equals != std::string_view::npos && is_secret_name(pair.substr(0, equals))) {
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

// These are the flags whose secret is the next argument; the forms with "=" are masked by
// redact_secrets.
bool secret_flag_argument(std::string_view argument) {
    const std::string folded = fold_ascii(argument);
    return folded == "--token" || folded == "--password" || folded == "--oauth-token" ||
           folded == "--access-token";
}

std::string display_argument(DisplayMask& mask_state, std::string_view argument) {
    // An argument may be a name as git's bytes; what is not UTF-8 in it shows as a name's does.
    const std::string decoded = text::decode_escaped(argument);
    // Covers exactly one argument, so "--token abc --all" shows as "--token *** --all", whereas
    // the state `rest` is never left.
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
            // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote
            // and opens them again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted.push_back(byte);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

// One mask state runs through all arguments, so they must be passed in their order: a flag decides
// how the argument after it is shown.
std::string display_command(std::string_view executable, std::span<const std::string> arguments) {
    const bool configures = command::subcommand_name(arguments) == "config";
    DisplayMask mask_state = DisplayMask::none;
    std::string result = display_argument(mask_state, executable);
    result += ' ';
    result += display_argument(mask_state, "--no-pager");
    for (const std::string& argument : arguments) {
        result += ' ';
        result += display_argument(mask_state, argument);
        // Tested after the argument was added, so the key itself stays visible. "config
        // http.extraHeader x" shows as "config http.extraHeader ***".
        if (configures && mask_state == DisplayMask::none && is_secret_key(argument)) {
            // Everything after the key is a value or a pattern of values.
            mask_state = DisplayMask::rest;
        }
    }
    return result;
}

void GitCommandLog::record_entry(GitCommandLogInput input) {
    // The masking is done before the lock is taken, so long output holds up no other run or reader
    // of the log.
    StoredGitCommandLogEntry entry;
    entry.source = std::move(input.source);
    entry.display_command = std::move(input.display_command);
    entry.started_at_milliseconds = saturating_milliseconds(input.started_at.time_since_epoch());
    entry.duration_milliseconds = saturating_milliseconds(input.elapsed);
    entry.exit_code = input.exit_code;
    entry.outcome = input.outcome;
    entry.stdout_text = redact_stdout_text(input.stdout_capture, input.output_form);
    entry.stderr_text = redact_stderr_text(input.stderr_capture, input.output_form);
    entry.stdout_bytes = input.stdout_bytes;
    entry.stderr_bytes = input.stderr_bytes;

    // Numbered under the lock that orders the ring, so that two runs ending at once are never
    // listed against their numbers.
    std::lock_guard lock(m_mutex);
    // m_next_id holds the last number given, which is why 1 is added to what fetch_add returns.
    entry.id = m_next_id.fetch_add(1) + 1;
    m_ring.push_back(std::move(entry));
    while (m_ring.size() > capacity) {
        m_ring.pop_front();
    }
    // Moved after the ring has changed, so whoever sees the new revision and then takes a snapshot
    // finds the entry in it, unless it was pushed out or cleared since.
    m_revision.fetch_add(1);
}

std::vector<StoredGitCommandLogEntry> GitCommandLog::snapshot_entries() const {
    std::lock_guard lock(m_mutex);
    // Copied in reverse, so the newest comes first, and the caller's list is independent of later
    // changes.
    return {m_ring.rbegin(), m_ring.rend()};
}

void GitCommandLog::clear_entries() {
    std::lock_guard lock(m_mutex);
    // An empty log keeps its revision. The numbering goes on after a clear, so an old number is
    // not given out again here.
    if (!m_ring.empty()) {
        m_ring.clear();
        m_revision.fetch_add(1);
    }
}

void GitCommandLog::absorb(GitCommandLog& other) {
    // Both mutexes are taken together, so two logs absorbing each other cannot deadlock. `other`
    // must be a different log, as one mutex cannot be locked twice.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    if (other.m_ring.empty()) {
        return;
    }
    std::deque<StoredGitCommandLogEntry> merged;
    // At equal start times this log's own entries come before those of the other.
    std::ranges::merge(m_ring, other.m_ring, std::back_inserter(merged), {},
                       &StoredGitCommandLogEntry::started_at_milliseconds,
                       &StoredGitCommandLogEntry::started_at_milliseconds);
    other.m_ring.clear();
    other.m_revision.fetch_add(1);
    // Entries are dropped from the front, before numbering, so the numbers left have no gap.
    while (merged.size() > capacity) {
        merged.pop_front();
    }
    // Both logs may have given out the same numbers, so the merged entries are numbered anew from
    // 1. An id remembered from before the call may now mean another run.
    std::uint64_t id = 0;
    for (StoredGitCommandLogEntry& entry : merged) {
        entry.id = ++id;
    }
    m_ring = std::move(merged);
    m_next_id.store(id);
    m_revision.fetch_add(1);
}

namespace {

struct ProcessLogs {
    std::mutex mutex;
    // Runs that no session lists yet.
    std::shared_ptr<GitCommandLog> kept;
    // The log of the session that lists them.
    std::weak_ptr<GitCommandLog> listing;
};

ProcessLogs& process_logs() {
    // Never destroyed: a runtime check on a worker may end while the process does.
    static ProcessLogs& logs = *new ProcessLogs();
    return logs;
}

}  // namespace

std::shared_ptr<GitCommandLog> process_log() {
    ProcessLogs& logs = process_logs();
    std::lock_guard lock(logs.mutex);
    // The weak pointer lets a session's log end with its last owner; runs after that go into a
    // kept log again.
    if (std::shared_ptr<GitCommandLog> listing = logs.listing.lock()) {
        return listing;
    }
    if (!logs.kept) {
        logs.kept = std::make_shared<GitCommandLog>();
    }
    return logs.kept;
}

void adopt_process_log(std::shared_ptr<GitCommandLog>& session_log) {
    ProcessLogs& logs = process_logs();
    std::lock_guard lock(logs.mutex);
    // The first session keeps the role as long as its log lives; for later ones the call changes
    // nothing.
    if (!logs.listing.expired()) {
        return;
    }
    // The kept log itself becomes the session's, so that a check still running records into it.
    if (logs.kept) {
        // The caller's pointer is replaced, so the session must go on with session_log as it is
        // after the call: a copy taken earlier points to a log that has been emptied.
        logs.kept->absorb(*session_log);
        session_log = std::exchange(logs.kept, nullptr);
    }
    logs.listing = session_log;
}

}  // namespace corvane::core::command_log

namespace corvane::core::command {

// The options listed take their value as an argument of its own, which must be skipped too: for
// "-C", "/r", "config" the answer is "config", not "/r".
std::string subcommand_name(std::span<const std::string> arguments) {
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "-c" || argument == "-C" || argument == "--git-dir" ||
            argument == "--work-tree" || argument == "--namespace") {
            ++index;
            continue;
        }
        // The test for empty comes first, as front() on an empty string is not allowed; an empty
        // argument thus ends the search.
        if (argument.empty() || argument.front() != '-') {
            return text::decode_lossy(argument);
        }
    }
    // Reached when there are only options, as in "git --version", or no arguments at all.
    return "git";
}

}  // namespace corvane::core::command
