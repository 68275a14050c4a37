#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::shell {

// What the program was asked for on its command line: the launch switches as `-NAME value`
// pairs (or bare, for the on/off ones), Qt's own options, at most one folder, or a request for
// the usage or the version.
struct CommandLine {
    enum class Request { start, help, version, error };
    Request request = Request::start;
    // The folder to open: the first argument that is no option.
    std::optional<QString> folder;
    // The value given after each launch switch that takes one, by the switch's name.
    QHash<QString, QString> switchValues;
    // For an error: what is wrong, and the argument it is wrong with.
    enum class Fault { none, unknownOption, missingValue, extraArgument };
    Fault fault = Fault::none;
    QString faultyArgument;

    bool operator==(const CommandLine&) const = default;
};

// Reads the arguments, the program's name first. Qt's options are passed over (the application
// object takes them); "--" ends the options.
CommandLine readCommandLine(const QStringList& arguments);

// The usage that `--help` prints.
QString commandLineUsage(const QString& programName);

// The message an unusable command line prints, in the catalog's words.
QString commandLineFault(const CommandLine& commandLine, const QString& programName);

}  // namespace corvane::shell
