/*
 * Settles what a start opens and which display or request file a screenshot run uses. A launch
 * switch is looked up in the environment first, then in the command line's pairs, then in the
 * stored settings. The repository path found that way is only text until it is checked on disk and
 * resolved, and a start that hands its folder over takes the same path without the settings. Apart
 * from this, Qt's slow first reads are started on other threads. The environment's values are
 * passed in by the caller, not read here.
 */
#include "shell/launch.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QMimeDatabase>
#include <QThreadPool>
#include <QVariant>

#include <cstdint>

namespace corvane::shell {

namespace {

// A `-NAME value` pair on the command line stands above the stored setting, as the user default
// of a launch switch.
std::optional<QString> userDefault(const QString& name, const CommandLine& commandLine,
                                   const settings::BackgroundSyncedSettings& settings) {
    const auto given = commandLine.switchValues.constFind(name);
    // Asks whether the pair is there, not whether it has text: an empty value on the command line
    // still hides the stored setting.
    if (given != commandLine.switchValues.constEnd()) {
        return *given;
    }
    const QVariant stored = settings.value(name);
    // None, when nothing is stored, stays distinct from a stored empty text.
    if (!stored.isValid()) {
        return std::nullopt;
    }
    return stored.toString();
}

std::optional<QString> pathSwitch(const QString& name,
                                  const std::optional<QString>& environmentValue,
                                  const CommandLine& commandLine,
                                  const settings::BackgroundSyncedSettings& settings) {
    if (environmentValue && !environmentValue->isEmpty()) {
        return environmentValue;
    }
    // A blank value on the command line ends as none: it has already hidden the stored setting,
    // and trimming leaves nothing of it.
    const QString stored = userDefault(name, commandLine, settings).value_or(QString()).trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    return std::nullopt;
}

// "7" and "+7" give 7 and "-0" gives 0, while "-1", " 7", "7a" and "4294967296" give none.
std::optional<std::uint32_t> displayNumber(const QString& text) {
    qsizetype start = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        start = 1;
    }
    // Catches both the empty text (0 of 0 characters) and a sign with nothing after it (1 of 1).
    if (start == text.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (qsizetype index = start; index < text.size(); ++index) {
        const QChar digit = text.at(index);
        // Only the ASCII digits pass; QChar::isDigit would let in the digits of other scripts,
        // which the subtraction below would turn into wrong values.
        if (digit < u'0' || digit > u'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(digit.unicode() - u'0');
        // Checked after each digit, so the value never exceeds 4294967295 before it is multiplied.
        // Ten times that plus nine fits easily in 64 bits, so a long run of digits cannot wrap
        // round to a small number.
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<QString> repositoryPathSwitch(const std::optional<QString>& environmentValue,
                                            const CommandLine& commandLine,
                                            const settings::BackgroundSyncedSettings& settings) {
    return pathSwitch(QStringLiteral("CORVANE_REPOSITORY_PATH"), environmentValue, commandLine,
                      settings);
}

std::optional<QString> screenshotCaptureRequestSwitch(
    const std::optional<QString>& environmentValue, const CommandLine& commandLine,
    const settings::BackgroundSyncedSettings& settings) {
    return pathSwitch(QStringLiteral("CORVANE_SCREENSHOT_CAPTURE_REQUEST"), environmentValue,
                      commandLine, settings);
}

std::optional<std::uint32_t> screenshotDisplaySwitch(
    const std::optional<QString>& environmentValue, const CommandLine& commandLine,
    const settings::BackgroundSyncedSettings& settings) {
    if (environmentValue) {
        return displayNumber(*environmentValue);
    }
    const std::optional<QString> stored =
        userDefault(QStringLiteral("CORVANE_SCREENSHOT_DISPLAY_ID"), commandLine, settings);
    if (!stored) {
        return std::nullopt;
    }
    return displayNumber(*stored);
}

std::optional<store::RepositoryPath> launchRepositoryPath(
    const std::optional<QString>& environmentPath, const std::optional<QString>& folder) {
    // Existence is tested before the path is resolved: with "/gone" in the environment and the
    // folder "/work" on the command line, "/work" is opened if it is a folder.
    if (environmentPath && !environmentPath->isEmpty() && QFileInfo::exists(*environmentPath)) {
        return store::RepositoryPath::resolve(*environmentPath);
    }
    // A file is not enough for the argument: only a folder is taken.
    if (folder && !folder->isEmpty() && QFileInfo(*folder).isDir()) {
        return store::RepositoryPath::resolve(*folder);
    }
    return std::nullopt;
}

std::optional<QString> handedOverFolder(const std::optional<QString>& environmentPath,
                                        const CommandLine& commandLine) {
    std::optional<QString> switched = environmentPath;
    if (!switched || switched->isEmpty()) {
        // A missing pair gives an empty text here, which launchRepositoryPath passes over in
        // favour of the folder argument.
        switched =
            commandLine.switchValues.value(QStringLiteral("CORVANE_REPOSITORY_PATH")).trimmed();
    }
    const std::optional<store::RepositoryPath> path =
        launchRepositoryPath(switched, commandLine.folder);
    if (!path) {
        return std::nullopt;
    }
    return path->text();
}

std::jthread readStartupCachesOffMainThread() {
    // The results are thrown away: the calls are made for what Qt loads and keeps on their first
    // use.
    QThreadPool::globalInstance()->start([] {
        QImageReader::supportedImageFormats();
        QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.txt"));
    });
    // A jthread joins when it is destroyed, so the caller must keep the one returned; dropping it
    // at once would make the caller wait for the whole font read.
    return std::jthread([] { QFontDatabase::families(); });
}

}  // namespace corvane::shell
