#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::client {

// The platform whose rules discovery follows. The running program uses the Linux rules; the
// macOS rules (developer-tools locations, no /usr/bin forwarding stub) stay testable.
enum class PlatformProfile { linuxDesktop, macOS };

// Everything discovery reads of the process and the system, so that tests can hand it a fake
// search path and a fake login shell.
struct GitDiscoveryEnvironment {
    PlatformProfile profile = PlatformProfile::linuxDesktop;
    bool isSandboxed = false;
    // The git the user chose in the settings.
    std::optional<std::string> configuredExecutable;
    // `SHELL`, and the shell of the user's passwd entry.
    std::optional<std::string> shell;
    std::optional<std::string> accountShell;
    // `PATH`.
    std::string searchPath;
    // The platform's own git locations, in the order they are preferred.
    std::vector<std::string> knownLocations;
    // How long the login shell may take, and how long it gets after the request to terminate.
    std::chrono::milliseconds shellTimeout{5000};
    std::chrono::milliseconds terminationGrace{1000};

    static GitDiscoveryEnvironment current(std::optional<std::string> configuredExecutable = {});
};

struct GitExecutableDiscovery {
    // The git executables that can be offered, each once, in the order of preference. Runs the
    // blocking work on a background thread.
    static QCoro::Task<std::vector<std::string>> discover(GitDiscoveryEnvironment environment);
    static std::vector<std::string> discoverNow(const GitDiscoveryEnvironment& environment);
    static bool isDeveloperToolsGit(PlatformProfile profile, std::string_view path);
    // What the user's login shell answers for git; empty when it cannot be run, prints no
    // UTF-8 or says nothing in time. A shell that does not end is stopped with its whole process
    // group and reaped.
    static std::string shellWhichOutput(const GitDiscoveryEnvironment& environment);
};

// The git used when none is chosen: the first on the search path, else the first known
// location that is an executable file (Linux); the first known location (macOS).
std::optional<std::string> defaultGitExecutablePath(const GitDiscoveryEnvironment& environment);

// What could be verified about an executable. Linux has no code signatures: a status of `valid`
// says only that the file is a regular executable file, and no signing identity is ever
// reported; ownership and the owning package are told as they are.
struct ExecutableSignatureInfo {
    enum class Status { valid, unsignedCode, invalid };

    Status status = Status::invalid;
    std::optional<std::string> signingIdentifier;
    std::optional<std::string> teamIdentifier;
    // 0 when the checks passed, else the error number of the failed check.
    std::int32_t statusCode = 0;
    // Owned by root and writable by nobody else, so no other user can have replaced it.
    bool isRootOwnedAndProtected = false;
    // The Debian package that installed the file, when dpkg knows it.
    std::optional<std::string> owningPackage;

    bool operator==(const ExecutableSignatureInfo&) const = default;

    // Blocking: asks dpkg.
    static ExecutableSignatureInfo check(const std::string& path);
};

const QUrl& gitInstallationGuideURL();

}  // namespace corvane::client
