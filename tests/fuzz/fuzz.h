#pragma once

// Seeded mutations of real inputs through the readers of repository files and of git's
// output. A target is a plain function over one input's bytes: it runs the reader and checks
// that the reader either parsed the bytes into a result that keeps the reader's own promises
// or gave its error value. The driver (fuzz_main.cpp) stops an input that runs past a second
// or allocates more than 256 MiB, and the sanitizers stop one that reads out of bounds or
// overflows.

#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "git/error.h"

namespace corvane::fuzz {

using Random = std::mt19937_64;

// An input that once broke its reader, kept so that every run reads it again.
struct RegressionRow {
    std::string_view fault;
    std::string_view bytes;
};

// Where a target's corpus-making function writes the real inputs it made; each input's name
// begins with the writer's prefix.
class CorpusWriter {
  public:
    explicit CorpusWriter(std::filesystem::path folder, std::string prefix = {})
        : m_folder(std::move(folder)), m_prefix(std::move(prefix)) {}
    void add(std::string_view name, std::string_view bytes) const;
    // A file the reader needs beside its inputs; not an input itself.
    void add_beside(std::string_view name, std::string_view bytes) const;
    const std::filesystem::path& folder() const { return m_folder; }

  private:
    std::filesystem::path m_folder;
    std::string m_prefix;
};

struct FuzzTarget {
    std::string_view name;
    // Makes the corpus: real inputs, such as the bytes git printed for fixture repositories.
    void (*make_corpus)(const CorpusWriter& corpus);
    // Prints the inputs git makes for a repository of someone's real work, which are kept with
    // the sources (fuzz/corpus/<target>/) and join the corpus beside the fixtures' inputs; the
    // inputs stay small, so that the mutations of each are quick to read.
    void (*make_real_corpus)(const CorpusWriter& corpus,
                             const std::filesystem::path& repository) = nullptr;
    // Reads one input: true when the reader parsed it, false when it refused it with its error
    // value. A broken promise goes through require().
    bool (*read)(std::string_view bytes);
    // The bytes this format splits at, inserted by the mutations beside NUL and line feeds.
    std::string_view separators = {};
    // A change that knows the format's lengths, offsets and checksums, so that mutations
    // reach past the first check; chosen as often as all the generic ones together.
    void (*mutate_structure)(std::string& bytes, Random& random) = nullptr;
    // Applied to every input after its mutations.
    void (*finish)(std::string& bytes, Random& random) = nullptr;
    std::span<const RegressionRow> regressions = {};
    // The seeded inputs of a bounded run, within its share of the suite's time.
    std::uint64_t bounded_inputs = 30000;
};

// Targets register themselves from their own source file.
struct TargetRegistration {
    explicit TargetRegistration(const FuzzTarget& target);
};
std::span<const FuzzTarget> registered_targets();

// The running target's corpus folder. Files that a reader needs beside its input (a shared
// index) lie in its "beside" folder.
const std::filesystem::path& corpus_folder();

// A promise of the reader that the input broke.
class BrokenPromise : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline void require(bool condition, std::string_view promise) {
    if (!condition) {
        throw BrokenPromise(std::string(promise));
    }
}

// A reader's error must be of the reader's own kind and have a message.
template <class... Kinds>
void require_own_error(const core::GitCoreError& error) {
    require((error.is<Kinds>() || ...),
            "the error is not one of the reader's own kinds: " + error.message());
    require(!error.message().empty(), "the error has no message");
}

// The value of a reader's result, or null when the reader refused the input with one of its
// own errors.
template <class... Kinds, class T>
const T* parsed_or_refused(const core::Result<T>& result) {
    if (result) {
        return &*result;
    }
    require_own_error<Kinds...>(result.error());
    return nullptr;
}

// A field of a binary format set to one of the values that a length or count check must
// survive: 0, 1, the largest, one past `end` (the bytes that are left) or a random one.
std::uint64_t boundary_value(Random& random, std::uint64_t end, std::uint64_t largest);

// The n-byte field at `offset` of `bytes`, in either byte order, written when it fits.
void write_big_endian(std::string& bytes, std::size_t offset, std::size_t size,
                      std::uint64_t value);
void write_little_endian(std::string& bytes, std::size_t offset, std::size_t size,
                         std::uint64_t value);
std::uint64_t read_little_endian(std::string_view bytes, std::size_t offset, std::size_t size);

// The records of a listing ended by `separator`, for targets whose reader takes one at a time.
std::vector<std::string_view> split_at(std::string_view bytes, char separator);

}  // namespace corvane::fuzz
