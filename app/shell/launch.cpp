#include "shell/launch.h"

#include <QFileInfo>
#include <QVariant>

#include <cstdint>

namespace corvane::shell {

namespace {

std::optional<QString> pathSwitch(const QString& name,
                                  const std::optional<QString>& environmentValue,
                                  const settings::BackgroundSyncedSettings& settings) {
    if (environmentValue && !environmentValue->isEmpty()) {
        return environmentValue;
    }
    const QString stored = settings.value(name).toString().trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> displayNumber(const QString& text) {
    qsizetype start = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        start = 1;
    }
    if (start == text.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (qsizetype index = start; index < text.size(); ++index) {
        const QChar digit = text.at(index);
        if (digit < u'0' || digit > u'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(digit.unicode() - u'0');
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
                                            const settings::BackgroundSyncedSettings& settings) {
    return pathSwitch(QStringLiteral("CORVANE_REPOSITORY_PATH"), environmentValue, settings);
}

std::optional<QString> screenshotCaptureRequestSwitch(
    const std::optional<QString>& environmentValue,
    const settings::BackgroundSyncedSettings& settings) {
    return pathSwitch(QStringLiteral("CORVANE_SCREENSHOT_CAPTURE_REQUEST"), environmentValue,
                      settings);
}

std::optional<std::uint32_t> screenshotDisplaySwitch(
    const std::optional<QString>& environmentValue,
    const settings::BackgroundSyncedSettings& settings) {
    if (environmentValue) {
        return displayNumber(*environmentValue);
    }
    const QVariant stored = settings.value(QStringLiteral("CORVANE_SCREENSHOT_DISPLAY_ID"));
    if (!stored.isValid()) {
        return std::nullopt;
    }
    return displayNumber(stored.toString());
}

std::optional<QString> launchRepositoryPath(const std::optional<QString>& environmentPath,
                                            const QStringList& arguments) {
    if (environmentPath && !environmentPath->isEmpty() && QFileInfo::exists(*environmentPath)) {
        return environmentPath;
    }
    // A file is not enough for the argument: only a folder is taken.
    if (arguments.size() >= 2 && !arguments.at(1).isEmpty() && QFileInfo(arguments.at(1)).isDir()) {
        return arguments.at(1);
    }
    return std::nullopt;
}

}  // namespace corvane::shell
