#include "git/runtime.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "git/command.h"

namespace corvane::core::runtime {

namespace {

constexpr std::string_view VERSION_PREFIX = "git version ";

std::string version_text(const VersionTriplet& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

Result<GitRuntimeInfo> runtime_info_of(const command::GitCommandRunner& runner) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        folder = "/";
    }
    // No session runs this check; the first to open lists it with its own runs.
    auto output = runner.logging_process_runs().run(command::Initiator::automatic, folder,
                                                    {"--version"}, std::nullopt, true, {0});
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    const std::string decoded = text::decode_lossy(output->stdout_bytes);
    std::string_view version = text::trim_whitespace(decoded);
    if (version.size() >= VERSION_PREFIX.size() && version.starts_with(VERSION_PREFIX)) {
        version.remove_prefix(VERSION_PREFIX.size());
    }
    auto triplet = parse_version_triplet(version);
    if (!triplet) {
        return std::unexpected(std::move(triplet.error()));
    }
    GitRuntimeInfo info;
    info.executable = text::decode_lossy(runner.executable().native());
    info.version = std::string(version);
    info.minimum_version = version_text(MINIMUM_GIT_VERSION);
    info.is_compatible = triplet->major > MINIMUM_GIT_VERSION.major ||
                         (triplet->major == MINIMUM_GIT_VERSION.major &&
                          triplet->minor >= MINIMUM_GIT_VERSION.minor);
    return info;
}

}  // namespace

Result<GitRuntimeInfo> git_runtime_info() {
    return git_runtime_info_at(
        command::default_git_executable(command::running_platform()).string());
}

Result<GitRuntimeInfo> git_runtime_info_at(const std::string& executable) {
    auto runner = command::GitCommandRunner::with_executable(executable);
    if (!runner) {
        return std::unexpected(std::move(runner.error()));
    }
    return runtime_info_of(*runner);
}

Result<VersionTriplet> parse_version_triplet(std::string_view version) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = version.find('.', start);
        pieces.push_back(version.substr(start, dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    VersionTriplet triplet;
    auto major = parse_version_component(pieces[0], version);
    if (!major) {
        return std::unexpected(std::move(major.error()));
    }
    triplet.major = *major;
    auto minor =
        parse_version_component(pieces.size() > 1 ? pieces[1] : std::string_view(), version);
    if (!minor) {
        return std::unexpected(std::move(minor.error()));
    }
    triplet.minor = *minor;
    if (pieces.size() > 2) {
        auto patch = parse_version_component(pieces[2], version);
        if (!patch) {
            return std::unexpected(std::move(patch.error()));
        }
        triplet.patch = *patch;
    }
    return triplet;
}

Result<std::uint32_t> parse_version_component(std::string_view piece, std::string_view version) {
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') {
        ++digits;
    }
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + digits, value);
    if (digits == 0 || error != std::errc() || end != piece.data() + digits) {
        return std::unexpected(GitCoreError::InvalidOperation{
            "Git returned an unsupported version string: " + std::string(version)});
    }
    return value;
}

}  // namespace corvane::core::runtime
