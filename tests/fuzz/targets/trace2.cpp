// git's trace2 event stream, through which a read learns that git is downloading missing
// objects and charges that time to the longer allowance: one event line at a time, and the
// whole stream through the reader of the trace channel.
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/fuzz.h"
#include "git/command_timeout.h"
#include "support/temp_repo.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace command_timeout = core::command_timeout;
using Clock = command_timeout::Clock;

// Feeds trace events to the read budget along two routes and checks the time left. The first hands
// over single lines with a fixed time, so the result can be computed exactly; the second puts the
// same bytes in a descriptor for read_trace_pipe, which runs on the real clock, so only the limits
// can be checked. The samples come from git commands told to write their events to a file.
constexpr auto base_timeout = std::chrono::seconds(10);
constexpr auto download_timeout = std::chrono::seconds(100);

void make_corpus(const CorpusWriter& corpus) {
    test::TempRepo origin;
    origin.commit_file("large.txt", std::string(100000, 'x'), "Base");
    origin.commit_file("other.txt", "other\n", "Second");
    origin.git({"config", "uploadpack.allowFilter", "true"});
    test::TempRepo partial = test::TempRepo::clone("file://" + origin.path().string(),
                                                   {"--filter=blob:none", "--no-checkout"});
    test::TempDir traces("corvane-fuzz-trace2");
    test::ProcessOptions options;
    options.cwd = partial.path();
    options.env = {{"GIT_TRACE2_EVENT", (traces / "events").string()}};
    for (const auto& [name, value] : command_timeout::trace2_environment) {
        // The reader's own target for the events is skipped, since it would compete with the file
        // set above.
        if (name != "GIT_TRACE2_EVENT") {
            options.env.emplace_back(std::string(name), std::string(value));
        }
    }
    test::run_process({"git", "checkout", "--quiet", "main"}, options);
    corpus.add("lazy-fetch", test::read_file(traces / "events"));
}

void check_budget(command_timeout::GitReadBudget& budget, Clock::time_point start, bool any_start) {
    // One second after the start, an input without a child start must leave 10 - 1 = 9 seconds.
    // With one, anything from 0 to 100 seconds passes, as a started child need not be a download.
    const Clock::duration left = budget.remaining(start + std::chrono::seconds(1));
    require(left >= Clock::duration::zero() && left <= download_timeout,
            "a budget outside its allowances");
    require(any_start || left == base_timeout - std::chrono::seconds(1),
            "a download counted without its start event");
}

// The events of reading commands, which write nothing in the repository.
void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    const test::TempDir traces("corvane-fuzz-trace2");
    for (const auto& [name, command] :
         std::initializer_list<std::pair<std::string, std::vector<std::string>>>{
             {"log", {"git", "log", "--max-count=3", "--stat", "HEAD"}},
             {"rev-list", {"git", "rev-list", "--count", "--all"}},
             {"cat-file", {"git", "cat-file", "-p", "HEAD^{tree}"}}}) {
        test::ProcessOptions options;
        options.cwd = repository;
        // GIT_OPTIONAL_LOCKS=0 keeps git from taking locks for side work such as refreshing the
        // index.
        options.env = {{"GIT_TRACE2_EVENT", (traces / name).string()}, {"GIT_OPTIONAL_LOCKS", "0"}};
        for (const auto& [variable, value] : command_timeout::trace2_environment) {
            if (variable != "GIT_TRACE2_EVENT") {
                options.env.emplace_back(std::string(variable), std::string(value));
            }
        }
        test::run_process(command, options);
        corpus.add(name, test::read_file(traces / name));
    }
}

bool read(std::string_view bytes) {
    // A fixed time serves as the start and as the time of each event, so the check does not depend
    // on how long the run takes.
    const Clock::time_point start{};
    command_timeout::GitReadBudget by_line(base_timeout, download_timeout, start);
    bool any_start = false;
    for (const std::string_view line : split_at(bytes, '\n')) {
        // Once set, the flag stays set. A line that the handler takes for a download start without
        // this exact beginning would fail the check in check_budget.
        any_start = any_start || line.starts_with(R"({"event":"child_start")");
        command_timeout::handle_trace_event(by_line, line, start);
    }
    check_budget(by_line, start, any_start);

    // An in-memory file takes the place of the pipe: it holds the whole input and then reports its
    // end, so the reader does not wait for a writer.
    core::unique_fd::UniqueFd stream(::memfd_create("trace2", MFD_CLOEXEC));
    require(stream.get() >= 0 &&
                ::write(stream.get(), bytes.data(), bytes.size()) ==
                    static_cast<ssize_t>(bytes.size()) &&
                ::lseek(stream.get(), 0, SEEK_SET) == 0,
            "no stream for the events");
    auto budget = std::make_shared<command_timeout::GitReadBudget>(base_timeout, download_timeout);
    // The descriptor passes to the reader, while the budget is shared so that it can be asked
    // afterwards. The empty stop token never asks for a stop.
    command_timeout::read_trace_pipe(std::stop_token(), std::move(stream), budget);
    const Clock::duration left = budget->remaining();
    require(left >= Clock::duration::zero() && left <= download_timeout,
            "a budget outside its allowances after the stream");
    return any_start;
}

const TargetRegistration registration({
    .name = "trace2",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = "{}[]\":,\\"sv,
    .bounded_inputs = 15000,
});

}  // namespace
}  // namespace corvane::fuzz
