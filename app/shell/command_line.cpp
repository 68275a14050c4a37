/*
 * Turns the program's arguments into one CommandLine in a single pass from left to right, and
 * turns a fault in it into the text to print. Each argument is sorted with the name tables into a
 * folder, a launch switch or a Qt option. The pass stops at the first request for help or the
 * version, or at the first fault. A fault is returned in a fresh result, so the folder and switch
 * values read before it are dropped. The caller then passes that result on to get the message.
 */
#include "shell/command_line.h"

#include <array>
#include <string_view>

#include "text/localized_text.h"

namespace corvane::shell {

using text::LocalizedText;

namespace {

// The launch switches that take a value, and those that are on by their name alone.
constexpr std::array<std::u16string_view, 4> valueSwitches{
    u"CORVANE_REPOSITORY_PATH", u"CORVANE_SCREENSHOT_CAPTURE_REQUEST",
    u"CORVANE_SCREENSHOT_DISPLAY_ID", u"CORVANE_SCREENSHOT_FILE_INSPECTION"};
constexpr std::array<std::u16string_view, 3> onOffSwitches{
    u"CORVANE_SCREENSHOT_MODE", u"CORVANE_SCREENSHOT_OPEN_SYNC",
    u"CORVANE_SCREENSHOT_REPOSITORY_LIBRARY"};
// A user default given as a pair may follow an on/off switch; only these words are taken as its
// value, so that a folder after the switch stays the folder.
constexpr std::array<std::u16string_view, 6> onOffValues{u"1",  u"0",    u"YES",
                                                         u"NO", u"true", u"false"};

// The options the application object reads (its own and the X11 platform's), with or without a
// value after them.
constexpr std::array<std::u16string_view, 12> qtValueOptions{
    u"platform",        u"platformpluginpath", u"platformtheme", u"plugin",
    u"qwindowgeometry", u"qwindowicon",        u"qwindowtitle",  u"session",
    u"style",           u"stylesheet",         u"display",       u"name"};
// These never take the argument after them: in "-reverse /work", "/work" is still the folder.
constexpr std::array<std::u16string_view, 6> qtFlagOptions{
    u"reverse", u"widgetcount", u"sync", u"nograb", u"dograb", u"qmljsdebugger"};

// The match is exact and minds case: "yes" is not among the on/off values, so after an on/off
// switch it is read as the folder.
template <std::size_t N>
bool among(const std::array<std::u16string_view, N>& names, QStringView name) {
    for (const std::u16string_view candidate : names) {
        if (name == QStringView(candidate.data(), static_cast<qsizetype>(candidate.size()))) {
            return true;
        }
    }
    return false;
}

CommandLine failed(CommandLine::Fault fault, const QString& argument) {
    CommandLine commandLine;
    commandLine.request = CommandLine::Request::error;
    commandLine.fault = fault;
    commandLine.faultyArgument = argument;
    return commandLine;
}

}  // namespace

CommandLine readCommandLine(const QStringList& arguments) {
    CommandLine commandLine;
    bool optionsEnded = false;
    // The program's name at index 0 is skipped. A list with nothing after it, or an empty one,
    // gives a plain start.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // An empty argument or a lone "-" counts as a folder, and so does everything after "--":
        // "-- -work" asks for the folder "-work".
        const bool option = !optionsEnded && argument.size() > 1 && argument.front() == u'-';
        if (!option) {
            if (commandLine.folder) {
                return failed(CommandLine::Fault::extraArgument, argument);
            }
            commandLine.folder = argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once, so what follows is not checked: "--help --bogus" shows the help, while
        // "--bogus --help" is a fault.
        if (argument == u"--help" || argument == u"-h" || argument == u"-help") {
            commandLine.request = CommandLine::Request::help;
            return commandLine;
        }
        if (argument == u"--version" || argument == u"-version") {
            commandLine.request = CommandLine::Request::version;
            return commandLine;
        }
        // Only one hyphen comes off, so a launch switch written with two matches neither switch
        // table and ends as an unknown option.
        const QStringView name = QStringView(argument).mid(1);
        if (among(valueSwitches, name)) {
            if (index + 1 >= arguments.size()) {
                return failed(CommandLine::Fault::missingValue, argument);
            }
            // The next argument is the value even when it starts with a hyphen. Stepping the index
            // over it keeps it from being read again as a folder or option. A switch given twice
            // keeps its last value.
            commandLine.switchValues.insert(name.toString(), arguments.at(++index));
            continue;
        }
        if (among(onOffSwitches, name)) {
            if (index + 1 < arguments.size() && among(onOffValues, arguments.at(index + 1))) {
                commandLine.switchValues.insert(name.toString(), arguments.at(++index));
            }
            // A bare switch leaves no entry in switchValues; only one with a value word after it
            // does.
            continue;
        }
        // Qt reads its options with one hyphen or two, and a value after "=" or as the next
        // argument.
        QStringView qtName = name.startsWith(u'-') ? name.mid(1) : name;
        // "--style=fusion" is cut to "style" with its value attached, so the next argument is left
        // alone; "-style fusion" has no "=" and uses up the next argument.
        const qsizetype equals = qtName.indexOf(u'=');
        const bool valueAttached = equals >= 0;
        if (valueAttached) {
            qtName = qtName.left(equals);
        }
        if (among(qtValueOptions, qtName)) {
            if (!valueAttached) {
                if (index + 1 >= arguments.size()) {
                    return failed(CommandLine::Fault::missingValue, argument);
                }
                ++index;
            }
            continue;
        }
        // A value after "=" was cut off above, so a flag written with one passes here too.
        if (among(qtFlagOptions, qtName)) {
            continue;
        }
        return failed(CommandLine::Fault::unknownOption, argument);
    }
    return commandLine;
}

QString commandLineUsage(const QString& programName) {
    return LocalizedText::launchUsage(programName);
}

QString commandLineFault(const CommandLine& commandLine, const QString& programName) {
    switch (commandLine.fault) {
        case CommandLine::Fault::unknownOption:
            return LocalizedText::launchUnknownOption(programName, commandLine.faultyArgument);
        case CommandLine::Fault::missingValue:
            return LocalizedText::launchMissingValue(programName, commandLine.faultyArgument);
        case CommandLine::Fault::extraArgument:
            return LocalizedText::launchExtraArgument(programName, commandLine.faultyArgument);
        case CommandLine::Fault::none:
            break;
    }
    // Reached when there is no fault: the message is empty.
    return QString();
}

}  // namespace corvane::shell
