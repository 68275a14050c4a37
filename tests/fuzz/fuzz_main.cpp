// The driver of the fuzz targets: makes their corpus with real git, and runs a target's
// regression rows, its corpus and seeded mutations of it, either for a fixed number of inputs
// (the test suite) or for a time (scripts/fuzz). An input fails when the target finds a broken
// promise or an exception escapes the reader, when it runs past one second of the reading
// thread's time or keeps more than 256 MiB allocated at once, and when a sanitizer stops the
// program; the failing input is written to the failure folder, named by its hash, so that it
// can become a regression row (--literal prints it as one).
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>

#include "fuzz/mutation.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

extern "C" {
// The sanitizers' allocator interface, whose header GCC does not ship.
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
// freed() gets only a pointer and asks here how many bytes it stood for.
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);

// Compiled in rather than set in the environment, so that a run started by hand stops as CI's
// does; the environment still overrides each option.
const char* __asan_default_options() {
    // The size option limits a single allocation, and with allocator_may_return_null=0 a larger
    // one ends the program instead of giving null. The sum of many smaller ones is watched by
    // allocated().
    return "abort_on_error=1:detect_leaks=1:allocator_may_return_null=0:max_allocation_size_mb="
           "256:print_summary=1";
}
const char* __ubsan_default_options() {
    // By default the undefined-behaviour sanitizer reports and carries on; halting ties the report
    // to the input being read.
    return "print_stacktrace=1:halt_on_error=1";
}
}

namespace corvane::fuzz {

// The list is a function-local static because targets register from constructors of globals in
// several source files, whose order is not fixed. It is created by whichever comes first.
std::vector<FuzzTarget>& target_list() {
    static std::vector<FuzzTarget> targets;
    return targets;
}

TargetRegistration::TargetRegistration(const FuzzTarget& target) {
    target_list().push_back(target);
}

// The span points into the vector, and a later registration could move its elements, so use it
// only once main() has begun.
std::span<const FuzzTarget> registered_targets() {
    return target_list();
}

namespace {
// Set by run_target() before the first input is read, and empty until then, also while a corpus is
// being made.
std::filesystem::path running_corpus;
}

const std::filesystem::path& corpus_folder() {
    return running_corpus;
}

void CorpusWriter::add(std::string_view name, std::string_view bytes) const {
    test::write_file(m_folder / (m_prefix + std::string(name)), bytes);
}

// load_corpus() takes only regular files directly in the target's folder, so what lies in this
// subfolder is never read as an input. The prefix is left off, so the reader finds the file under
// its plain name.
void CorpusWriter::add_beside(std::string_view name, std::string_view bytes) const {
    test::write_file(m_folder / "beside" / name, bytes);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t time_limit_nanoseconds = 1'000'000'000;
constexpr std::int64_t allocation_limit = std::int64_t{256} << 20;
// Mutations stop at this many failures. Those of the regression rows and corpus inputs count too,
// but all of these are read in any case.
constexpr int failures_kept = 20;

// What the watchdog, the allocation hooks and a dying program read: plain values and fixed
// buffers, since they run inside the allocator or a signal handler.
std::atomic<const std::string*> current_input{nullptr};
// Negative between inputs, which tells the watchdog that there is nothing to measure.
std::atomic<std::int64_t> input_started{-1};
// The processor-time clock of the thread that reads, set in main() before the watchdog starts.
// Time in which that thread is not running does not count, so a busy machine does not make an
// input fail.
clockid_t reading_clock{};
// Signed because memory allocated before the hooks were installed is subtracted when it is freed.
// Only the difference from live_bytes_at_start has a meaning.
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> live_bytes_at_start{0};
std::atomic<bool> allocation_watched{false};
std::atomic<bool> input_saved{false};
// Both buffers are filled before the first input is read and stay zero-terminated; an empty folder
// means that no file is written.
char failure_folder[4096] = {};
char target_name[128] = {};

std::int64_t reading_time() {
    timespec now{};
    clock_gettime(reading_clock, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Each byte is mixed in by an exclusive or and a multiplication that wraps at 64 bits. The result
// depends on nothing but the bytes, so an input gets the same file name in every run and a target
// the same default seed. The cast keeps bytes from 0x80 up from being sign-extended where char is
// signed.
std::uint64_t input_hash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037u;
    for (const char byte : bytes) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211u;
    }
    return hash;
}

// Uses write() directly because streams may allocate or take locks, which the allocation hook and
// the signal handler must avoid.
void write_text(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Writes the input being read to the failure folder; safe in a signal handler and inside the
// allocator. Once per input.
void save_current_input(const char* fault) {
    const std::string* input = current_input.load();
    // The exchange lets only the first caller through. When allocated() has saved the input and
    // then aborts, on_abort() comes here again, returns, and the first reason stands.
    if (input == nullptr || input_saved.exchange(true)) {
        return;
    }
    // The 64 spare bytes hold the slash, the 16 digits and the final zero.
    char path[sizeof failure_folder + 64];
    std::uint64_t hash = input_hash(*input);
    char name[17] = {};
    // Fills the name from the right, four bits at a time: a hash ending in a3 puts '3' at index 15
    // and 'a' at 14. Leading zeros are kept, so each name has 16 digits.
    for (int index = 15; index >= 0; --index) {
        name[index] = "0123456789abcdef"[hash & 15];
        hash >>= 4;
    }
    path[0] = '\0';
    std::strcat(path, failure_folder);
    std::strcat(path, "/");
    std::strcat(path, name);
    write_text("fuzz ");
    write_text(target_name);
    write_text(": ");
    write_text(fault);
    // Without a failure folder the fault is still printed, but the input is not written.
    const int fd = failure_folder[0] == '\0'
                       ? -1
                       : ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        std::size_t done = 0;
        // A write may take only part of the data, so the loop goes on from what is done.
        while (done < input->size()) {
            const ssize_t count = ::write(fd, input->data() + done, input->size() - done);
            if (count <= 0) {
                break;
            }
            done += static_cast<std::size_t>(count);
        }
        ::close(fd);
        write_text("; the input is ");
        write_text(path);
    }
    write_text("\n");
}

// Called for each allocation once main() has installed it. fetch_add() returns the total before
// the addition, so the size is added again: from 100 with a size of 20, now is 120.
void allocated(const volatile void*, std::size_t size) {
    const std::int64_t now =
        live_bytes.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
    if (allocation_watched.load(std::memory_order_relaxed) &&
        now - live_bytes_at_start.load(std::memory_order_relaxed) > allocation_limit) {
        // Switched off first, so that an allocation on the way out does not start a second report.
        allocation_watched = false;
        save_current_input("the input kept more than 256 MiB allocated");
        std::abort();
    }
}

void freed(const volatile void* pointer) {
    live_bytes.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)));
}

// Restores the default action and raises the signal again, so that the process still ends by the
// abort and its parent can see it.
void on_abort(int signal_number) {
    save_current_input("the program was aborted");
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Polls the reading thread's time, so that an input that never ends is reported too; one that
// ends is measured exactly when it does.
void watch_time(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::int64_t started = input_started.load();
        // The watchdog steps in at 4 s of the reading thread's time. An input that ends between 1
        // s and 4 s is left to read_one(), which reports its exact time and lets the run go on.
        if (started >= 0 && reading_time() - started > 4 * time_limit_nanoseconds) {
            save_current_input("the input ran past 1 s and did not end");
            // Leaves without destructors or exit handlers, since the reading thread is still
            // inside the reader. The code 3 differs from the 0, 1 and 2 that run_target() returns.
            std::_Exit(3);
        }
    }
}

// Prints bytes as C++ source that gives the same bytes back; the sv suffix keeps zero bytes inside
// the literal.
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    // The bytes 0x01 and 'a' become "\x01" "a"sv, since \x01a would read as one escape, while 0x01
    // and 'g' can stay together as "\x01g".
    bool after_escape = false;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        const bool hex_digit = std::isxdigit(value) != 0;
        if (value == '"' || value == '\\') {
            out += '\\';
            out += byte;
        } else if (value == '\n') {
            out += "\\n";
        } else if (value >= 0x20 && value < 0x7F) {
            // A hexadecimal escape would take a following digit in: the literal goes on apart.
            out += after_escape && hex_digit ? "\" \"" : "";
            out += byte;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", value);
            out += escaped;
            after_escape = true;
            // Skips the reset below, so that the next byte knows it follows an escape.
            continue;
        }
        after_escape = false;
    }
    return out + "\"sv";
}

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string.
std::string read_whole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const FuzzTarget* find_target(std::string_view name) {
    for (const FuzzTarget& target : registered_targets()) {
        if (target.name == name) {
            return &target;
        }
    }
    return nullptr;
}

// The fields that are set choose the mode: main() looks at list first, then literal, then the two
// corpus-making folders, and otherwise runs the target.
struct Options {
    std::optional<fs::path> make_corpus;
    // Prints the real corpus of these repositories into this folder.
    std::optional<fs::path> make_real_corpus;
    std::vector<fs::path> repositories;
    std::optional<fs::path> corpus;
    std::optional<std::string> target;
    std::optional<std::uint64_t> inputs;
    // When given, this decides the end of the run and the number of inputs is ignored.
    std::optional<double> seconds;
    std::optional<std::uint64_t> seed;
    std::optional<fs::path> failures;
    std::optional<fs::path> literal;
    // Reads only this input, such as one the failure folder kept.
    std::optional<fs::path> input;
    bool list = false;
};

struct Tally {
    std::uint64_t inputs = 0;
    // Inputs accepted without a fault; refused and failed ones show up in the total only.
    std::uint64_t parsed = 0;
    int failures = 0;
};

// Reads one input under the limits; false when it failed.
bool read_one(const FuzzTarget& target, const std::string& bytes, Tally& tally,
              std::string_view origin) {
    // Reset first, or an input could not be saved once an earlier one had been.
    input_saved = false;
    current_input = &bytes;
    // The base is taken before the watch is switched on, so the hook never compares with the base
    // of the previous input.
    live_bytes_at_start = live_bytes.load();
    allocation_watched = true;
    const std::int64_t started = reading_time();
    input_started = started;
    std::optional<std::string> fault;
    bool parsed = false;
    // BrokenPromise derives from std::runtime_error, so its handler must stand before the one for
    // std::exception, which would otherwise catch it.
    try {
        parsed = target.read(bytes);
    } catch (const BrokenPromise& broken) {
        fault = std::string("a promise of the reader is broken: ") + broken.what();
    } catch (const std::exception& escaped) {
        fault = std::string("an exception escaped the reader: ") + escaped.what();
    } catch (...) {
        fault = "an exception of an unknown type escaped the reader";
    }
    const std::int64_t spent = reading_time() - started;
    // From here on the driver's own work, such as saving the input, is charged to no input.
    input_started = -1;
    allocation_watched = false;
    // A fault already found is kept; slowness is reported only for an input that had none.
    if (!fault && spent > time_limit_nanoseconds) {
        fault = "the input ran for " + std::to_string(spent / 1'000'000) + " ms, past 1 s";
    }
    ++tally.inputs;
    tally.parsed += parsed && !fault ? 1 : 0;
    if (fault) {
        ++tally.failures;
        save_current_input((*fault + " (" + std::string(origin) + ")").c_str());
        // Only the first three failures, and only inputs up to 2048 bytes, are printed as source,
        // which keeps the log readable.
        if (tally.failures <= 3 && bytes.size() <= 2048) {
            std::cerr << "  as a regression row: {\"...\", " << literal(bytes) << "},\n";
        }
    }
    // The string belongs to the caller and may be gone after the return, so the hooks and handlers
    // must not find it any more.
    current_input = nullptr;
    return !fault;
}

std::vector<std::string> load_corpus(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code a missing folder yields no entries instead of an exception, and
    // run_target() then reports an empty corpus.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // Directory order varies between file systems. The mutations draw from this list, so without
    // the sort one seed could give different inputs on different machines.
    std::ranges::sort(files);
    std::vector<std::string> corpus;
    for (const fs::path& file : files) {
        corpus.push_back(read_whole(file));
    }
    return corpus;
}

int run_target(const FuzzTarget& target, const Options& options) {
    // The name is a string_view that need not end in a zero, so its length is passed. The buffer
    // is zeroed and its last byte is never written, which keeps the text terminated.
    std::strncpy(target_name, target.name.data(),
                 std::min(target.name.size(), sizeof target_name - 1));
    if (options.failures) {
        // The folder has to exist before the first input, because save_current_input() only opens
        // a file in it. The absolute path keeps the printed location valid from any working
        // directory.
        fs::create_directories(*options.failures);
        const std::string folder = fs::absolute(*options.failures).string();
        std::strncpy(failure_folder, folder.c_str(), sizeof failure_folder - 1);
    }
    running_corpus = *options.corpus / target.name;
    const std::vector<std::string> corpus = load_corpus(running_corpus);
    if (corpus.empty()) {
        std::cerr << "fuzz " << target.name << ": no corpus in " << *options.corpus / target.name
                  << "\n";
        // Returns 2 when the run cannot start, as opposed to 1 when an input failed.
        return 2;
    }
    // A fixed seed per target unless one is given, so that a bounded run reads the same
    // inputs every time.
    const std::uint64_t seed = options.seed.value_or(input_hash(target.name));
    Random random(seed);
    Tally tally;
    // Reads this input alone, without regression rows, corpus or mutations; the corpus must still
    // exist, since it was checked above.
    if (options.input) {
        read_one(target, read_whole(*options.input), tally, options.input->string());
        return tally.failures == 0 ? 0 : 1;
    }
    const auto wall_start = Clock::now();
    for (const RegressionRow& row : target.regressions) {
        read_one(target, std::string(row.bytes), tally, "regression row");
    }
    for (const std::string& input : corpus) {
        read_one(target, input, tally, "corpus input");
    }
    // Taken before the mutations so that the summary can tell them apart: 12 inputs with 10 parsed
    // here and 112 with 60 at the end make 100 mutated inputs, 50% of them parsed.
    const std::uint64_t kept = tally.inputs;
    const std::uint64_t parsed_unmutated = tally.parsed;
    // Counted from before the regression rows, so the time spent on them and on the corpus is part
    // of the seconds given.
    const auto deadline =
        wall_start + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(options.seconds.value_or(0)));
    const std::uint64_t mutated_inputs = options.inputs.value_or(target.bounded_inputs);
    for (std::uint64_t index = 0; tally.failures < failures_kept; ++index) {
        if (options.seconds ? Clock::now() >= deadline : index >= mutated_inputs) {
            break;
        }
        // The generator moves on with every input, so a mutated one comes back only by running
        // from its seed up to its index with the same corpus; the origin text below names both.
        const std::string input = mutated_input(corpus, target, random);
        read_one(target, input, tally,
                 "seed " + std::to_string(seed) + ", mutated input " + std::to_string(index));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - wall_start).count();
    // How far the mutations reach: an input refused at the first check tries little else.
    const std::uint64_t mutated = tally.inputs - kept;
    const std::uint64_t mutated_parsed = tally.parsed - parsed_unmutated;
    // Seconds are cut to one decimal, 12.37 to 12.3, and the percentage avoids a division by zero
    // when nothing was mutated.
    std::cout << "fuzz " << target.name << ": " << tally.inputs << " inputs ("
              << target.regressions.size() << " regression rows, " << corpus.size()
              << " corpus inputs, " << mutated << " mutated, seed " << seed << ") in "
              << static_cast<int>(seconds * 10) / 10.0 << " s; " << tally.parsed
              << " parsed, the others refused; "
              << (mutated == 0 ? 0 : mutated_parsed * 100 / mutated) << "% of the mutated inputs ("
              << mutated_parsed << ") parsed; " << tally.failures << " failed\n";
    return tally.failures == 0 ? 0 : 1;
}

// Returns nothing for an unknown option or one whose value is missing, and main() then prints the
// usage.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool has_value = index + 1 < argc;
        // The only option without a value, so it is tested before the check that another argument
        // follows.
        if (argument == "--list") {
            options.list = true;
        } else if (!has_value) {
            return std::nullopt;
        } else if (argument == "--make-corpus") {
            // Moves on to the value, here and below, so that the loop does not take it for an
            // option.
            options.make_corpus = argv[++index];
        } else if (argument == "--make-real-corpus") {
            options.make_real_corpus = argv[++index];
        } else if (argument == "--repository") {
            options.repositories.emplace_back(argv[++index]);
        } else if (argument == "--corpus") {
            options.corpus = argv[++index];
        } else if (argument == "--target") {
            options.target = argv[++index];
        } else if (argument == "--inputs") {
            options.inputs = std::stoull(argv[++index]);
        } else if (argument == "--seconds") {
            options.seconds = std::stod(argv[++index]);
        } else if (argument == "--seed") {
            options.seed = std::stoull(argv[++index]);
        } else if (argument == "--failures") {
            options.failures = argv[++index];
        } else if (argument == "--input") {
            options.input = argv[++index];
        } else if (argument == "--literal") {
            options.literal = argv[++index];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

int make_corpus(const Options& options) {
    test::prepare_test_environment();
    for (const FuzzTarget& target : registered_targets()) {
        if (options.target && target.name != *options.target) {
            continue;
        }
        const fs::path folder = *options.make_corpus / target.name;
        // Starts from an empty folder, so that inputs of an earlier run do not linger.
        fs::remove_all(folder);
        fs::create_directories(folder);
        target.make_corpus(CorpusWriter(folder));
        // A target without kept real inputs has no such folder; the error code turns that into an
        // empty listing.
        std::error_code error;
        for (const auto& entry :
             fs::directory_iterator(fs::path(CORVANE_FUZZ_REAL_CORPUS) / target.name, error)) {
            // copy_file() throws if the destination exists, so a kept input with the name of a
            // fixture's input ends the whole run with an error rather than replacing it.
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
        std::cout << "corpus " << target.name << ": "
                  << std::distance(fs::directory_iterator(folder), fs::directory_iterator())
                  << " inputs\n";
    }
    return 0;
}

// Each repository's inputs are named after it: its folder's name without a leading dot.
int make_real_corpus(const Options& options) {
    test::prepare_test_environment();
    constexpr std::uintmax_t largest = 32 * 1024;
    for (const FuzzTarget& target : registered_targets()) {
        if (target.make_real_corpus == nullptr ||
            (options.target && target.name != *options.target)) {
            continue;
        }
        const fs::path folder = *options.make_real_corpus / target.name;
        // Unlike in make_corpus(), the folder is not emptied: inputs of earlier runs stay, and are
        // measured and counted below as well.
        fs::create_directories(folder);
        for (const fs::path& repository : options.repositories) {
            // A path such as "/work/app/" has an empty file name, so the name comes from its
            // parent path, "app". starts_with() then counts as 0 or 1 in substr(), which turns
            // ".config" into the prefix "config-".
            std::string name = fs::absolute(repository).lexically_normal().filename().string();
            if (name.empty()) {
                name = fs::absolute(repository).parent_path().filename().string();
            }
            target.make_real_corpus(CorpusWriter(folder, name.substr(name.starts_with('.')) + "-"),
                                    repository);
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            // Removes every input past 32768 bytes, whichever repository or run it came from.
            if (entry.file_size() > largest) {
                std::cout << "left out " << entry.path() << ": " << entry.file_size()
                          << " bytes, past " << largest << "\n";
                fs::remove(entry.path());
            }
        }
        std::cout << "real corpus " << target.name << ": "
                  << std::distance(fs::directory_iterator(folder), fs::directory_iterator())
                  << " inputs\n";
    }
    return 0;
}

}  // namespace
}  // namespace corvane::fuzz

// Picks one mode from the options and turns its outcome into the exit code: 0 for success, 1 for a
// failed input or a corpus that could not be made, 2 for a wrong call, an unknown target or an
// empty corpus.
int main(int argc, char** argv) {
    using namespace corvane::fuzz;
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options || (!options->list && !options->literal && !options->make_corpus &&
                     !options->make_real_corpus && (!options->corpus || !options->target))) {
        std::cerr << "usage: corvane_fuzz --list\n"
                     "       corvane_fuzz --make-corpus FOLDER [--target NAME]\n"
                     "       corvane_fuzz --make-real-corpus FOLDER --repository PATH..."
                     " [--target NAME]\n"
                     "       corvane_fuzz --corpus FOLDER --target NAME [--inputs N | --seconds S]"
                     " [--seed N] [--failures FOLDER] [--input FILE]\n"
                     "       corvane_fuzz --literal FILE\n";
        return 2;
    }
    if (options->list) {
        for (const FuzzTarget& target : registered_targets()) {
            std::cout << target.name << "\n";
        }
        return 0;
    }
    if (options->literal) {
        std::cout << literal(read_whole(*options->literal)) << "\n";
        return 0;
    }
    // The limits below are not installed for corpus making, so git and the fixtures may take as
    // long and as much memory as they need.
    if (options->make_corpus || options->make_real_corpus) {
        try {
            return options->make_corpus ? make_corpus(*options) : make_real_corpus(*options);
        } catch (const std::exception& failed) {
            std::cerr << "the corpus could not be made: " << failed.what() << "\n";
            return 1;
        }
    }
    const FuzzTarget* target = find_target(*options->target);
    if (target == nullptr) {
        std::cerr << "no fuzz target " << *options->target << "\n";
        return 2;
    }
    // Taken on this thread because it is the one that reads, and before the watchdog starts, which
    // measures this clock and not its own.
    pthread_getcpuclockid(pthread_self(), &reading_clock);
    __sanitizer_install_malloc_and_free_hooks(allocated, freed);
    // Covers reports by the sanitizers. The abort that follows them also reaches on_abort(), which
    // finds the input already saved.
    __sanitizer_set_death_callback([] { save_current_input("a sanitizer stopped the program"); });
    ::signal(SIGABRT, on_abort);
    // Its destructor asks the watchdog to stop and joins it after run_target() has returned; the
    // thread notices at its next wake-up, about 50 ms later at most.
    std::jthread watchdog(watch_time);
    return run_target(*target, *options);
}
