// The helper's side of the askpass protocol: the broker's answer as it arrives on the socket,
// read through the helper's buffered reader. A socket path in the environment can name a
// listener of anyone's.
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/askpass_exchange.h"
#include "fuzz/fuzz.h"
#include "git/askpass_protocol.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace askpass = core::askpass;

void make_corpus(const CorpusWriter& corpus) {
    const std::vector<AskPassExchange>& exchanges = askpass_exchanges();
    for (std::size_t index = 0; index < exchanges.size(); ++index) {
        corpus.add("answer-" + std::to_string(index), exchanges[index].answer);
    }
}

// The bytes as a stream that ends after them, read as the helper reads its socket.
core::unique_fd::UniqueFd stream_of(std::string_view bytes) {
    core::unique_fd::UniqueFd stream(::memfd_create("askpass-answer", MFD_CLOEXEC));
    require(stream.get() >= 0 &&
                ::write(stream.get(), bytes.data(), bytes.size()) ==
                    static_cast<ssize_t>(bytes.size()) &&
                ::lseek(stream.get(), 0, SEEK_SET) == 0,
            "no stream for the answer");
    return stream;
}

bool read(std::string_view bytes) {
    const core::unique_fd::UniqueFd stream = stream_of(bytes);
    askpass::BufferedReader reader(stream.get());
    const auto answer = askpass::read_answer(reader);
    const std::string* text =
        parsed_or_refused<core::GitCoreError::InvalidSync, core::GitCoreError::Io>(answer);
    if (text == nullptr) {
        return false;
    }
    require(text->size() <= askpass::max_answer_bytes, "an answer above the limit");
    const std::size_t feed = bytes.find('\n');
    require(feed != std::string_view::npos && feed < askpass::max_line_bytes,
            "an answer without its length line");
    require(bytes.substr(feed + 1, text->size()) == *text,
            "an answer that is not the bytes after its length line");
    std::string_view length = bytes.substr(0, feed);
    if (length.ends_with('\r')) {
        length.remove_suffix(1);
    }
    if (length.starts_with('+')) {
        length.remove_prefix(1);
    }
    while (length.size() > 1 && length.front() == '0') {
        length.remove_prefix(1);
    }
    require(length == std::to_string(text->size()), "an answer of another length than announced");
    return true;
}

const TargetRegistration registration({
    .name = "askpass_answer",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "\r+"sv,
});

}  // namespace
}  // namespace corvane::fuzz
