// The broker's side of the askpass protocol: the bytes that arrived of a helper's request,
// read again each time more arrive. Whoever can reach the socket can send any bytes.
#include <algorithm>

#include "base/text.h"
#include "fuzz/askpass_exchange.h"
#include "fuzz/fuzz.h"
#include "git/askpass.h"
#include "support/temp_dir.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace askpass = core::askpass;
using Reading = askpass::RequestReading;

void make_corpus(const CorpusWriter& corpus) {
    const std::vector<AskPassExchange>& exchanges = askpass_exchanges();
    for (std::size_t index = 0; index < exchanges.size(); ++index) {
        corpus.add("request-" + std::to_string(index), exchanges[index].request);
    }
    // Every exchange has a broker of its own; the requests are read with the first one's token.
    corpus.add_beside("token", exchanges.front().token);
}

const std::string& token() {
    static const std::string read = test::read_file(corpus_folder() / "beside" / "token");
    return read;
}

struct Parsed {
    Reading reading;
    askpass::AskPassRequest request;
    bool token_shown = false;
};

Parsed parse(std::string_view bytes) {
    Parsed parsed;
    parsed.reading = askpass::parse_request(bytes, token(), parsed.request, parsed.token_shown);
    return parsed;
}

// Keeps the protocol tag and shows the broker's token (each exchange had a token of its own),
// which most changes anywhere would break, so that the change reaches the checks behind them: a
// byte of the request id or the prompt replaced, bytes put into the prompt, and the length line
// then said anew for the prompt, or set to a boundary.
void mutate_request(std::string& bytes, Random& random) {
    std::size_t starts[5] = {};
    for (std::size_t line = 1; line < std::size(starts); ++line) {
        const std::size_t end = bytes.find('\n', starts[line - 1]);
        if (end == std::string::npos) {
            return;
        }
        starts[line] = end + 1;
    }
    std::string request_id = bytes.substr(starts[2], starts[3] - starts[2] - 1);
    std::string prompt = bytes.substr(starts[4]);
    const auto any_byte = [&] { return static_cast<char>(random() % 256); };
    switch (random() % 4) {
        case 0:
            if (!prompt.empty()) {
                prompt[random() % prompt.size()] = any_byte();
            }
            break;
        case 1:
            prompt.insert(random() % (prompt.size() + 1),
                          std::string(1 + random() % 8, any_byte()));
            break;
        case 2:
            if (!request_id.empty()) {
                request_id[random() % request_id.size()] = any_byte();
            }
            break;
        default:
            break;
    }
    const std::uint64_t length =
        random() % 4 == 0 ? boundary_value(random, prompt.size(), askpass::max_prompt_bytes + 1)
                          : prompt.size();
    bytes = bytes.substr(0, starts[1]) + token() + "\n" + request_id + "\n" +
            std::to_string(length) + "\n" + prompt;
}

bool read(std::string_view bytes) {
    const Parsed whole = parse(bytes);
    if (whole.reading == Reading::complete) {
        const askpass::AskPassRequest& request = whole.request;
        require(whole.token_shown, "a complete request that did not show the token");
        require(request.request_id.size() == askpass::identifier_digits &&
                    std::ranges::all_of(request.request_id,
                                        [](char c) { return std::isxdigit(c) != 0; }),
                "a request id that is not 64 hexadecimal digits");
        require(core::text::is_valid_utf8(request.prompt), "a prompt that is not UTF-8");
        require(request.prompt_kind == askpass::classify_prompt(request.prompt),
                "a prompt of another kind than its text");
    }
    // The broker reads what has arrived so far again and again: more bytes never take back a
    // verdict, and a complete request stays the same.
    const std::string longer = std::string(bytes) + std::string(bytes.substr(bytes.size() / 2));
    const Parsed more = parse(longer);
    if (whole.reading != Reading::incomplete) {
        require(more.reading == whole.reading, "more bytes changed a finished reading");
    }
    if (whole.reading == Reading::complete) {
        require(more.request == whole.request, "more bytes changed a complete request");
    }
    if (whole.token_shown) {
        require(more.token_shown, "more bytes hid the token");
    }
    const std::size_t cut = bytes.size() / 3;
    if (parse(bytes.substr(0, cut)).reading == Reading::refused) {
        require(whole.reading == Reading::refused, "a refused start was taken later");
    }
    return whole.reading == Reading::complete;
}

const TargetRegistration registration({
    .name = "askpass_request",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "\r"sv,
    .mutate_structure = mutate_request,
});

}  // namespace
}  // namespace corvane::fuzz
