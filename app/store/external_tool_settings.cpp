#include "store/external_tool_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#include "previews/default_application.h"

namespace corvane::store {

namespace {

QString stringValue(const settings::BackgroundSyncedSettings& settings, const char* key,
                    const QString& fallback) {
    const QVariant value = settings.value(QLatin1String(key));
    return value.isValid() ? value.toString() : fallback;
}

// The git that diff and merge tools run when the settings name none: the platform's own.
std::string builtInGit(client::PlatformProfile profile) {
    client::GitDiscoveryEnvironment environment = client::GitDiscoveryEnvironment::current();
    environment.profile = profile;
    if (profile == client::PlatformProfile::macOS) {
        environment.searchPath.clear();
        environment.knownLocations = {"/Library/Developer/CommandLineTools/usr/bin/git",
                                      "/Applications/Xcode.app/Contents/Developer/usr/bin/git"};
    }
    return client::defaultGitExecutablePath(environment)
        .value_or(environment.knownLocations.front());
}

// The git the user chose in the settings, when it still names an executable file.
std::optional<std::string> chosenGit(const settings::BackgroundSyncedSettings& settings) {
    const QString chosen = settings.value(QStringLiteral("Corvane.gitExecutable")).toString();
    const QFileInfo info(chosen);
    if (chosen.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isExecutable()) {
        return std::nullopt;
    }
    return chosen.toStdString();
}

// A key's value in a group of a freedesktop key file (a desktop entry, a default-application
// list), its escapes decoded. Such files are read by hand: an INI reader takes quotes,
// semicolons and commas for its own syntax and changes an Exec line that quotes its program.
std::optional<QString> keyFileValue(const QString& path, const QString& group, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool inGroup = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inGroup || line.startsWith(u'#') || equals < 0 || line.left(equals).trimmed() != key) {
            continue;
        }
        const QString raw = line.mid(equals + 1).trimmed();
        QString value;
        for (qsizetype index = 0; index < raw.size(); ++index) {
            if (raw[index] != u'\\' || index + 1 == raw.size()) {
                value += raw[index];
                continue;
            }
            // The string escapes go; any other backslash stays for the Exec line's own quoting.
            const QChar escaped = raw[++index];
            if (escaped == u's') {
                value += u' ';
            } else if (escaped == u'n') {
                value += u'\n';
            } else if (escaped == u't') {
                value += u'\t';
            } else if (escaped == u'r') {
                value += u'\r';
            } else if (escaped == u'\\') {
                value += u'\\';
            } else {
                value += u'\\';
                value += escaped;
            }
        }
        return value;
    }
    return std::nullopt;
}

// The desktop entry that handles plain text, by the freedesktop default-application lists in
// the order of their precedence.
QString plainTextHandlerEntry() {
    QStringList lists;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        lists << folder + QStringLiteral("/mimeapps.list");
    }
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        lists << folder + QStringLiteral("/mimeapps.list")
              << folder + QStringLiteral("/defaults.list");
    }
    for (const QString& list : lists) {
        if (!QFileInfo(list).isFile()) {
            continue;
        }
        for (const char* group : {"Default Applications", "Added Associations"}) {
            const QStringList entries =
                keyFileValue(list, QLatin1String(group), QStringLiteral("text/plain"))
                    .value_or(QString())
                    .split(QLatin1Char(';'));
            for (const QString& entry : entries) {
                if (!entry.trimmed().isEmpty() &&
                    !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry.trimmed())
                         .isEmpty()) {
                    return entry.trimmed();
                }
            }
        }
    }
    return {};
}

bool isLineBreak(char32_t character) {
    return character == U'\n' || character == U'\r' || character == U'\v' || character == U'\f' ||
           character == 0x85 || character == 0x2028 || character == 0x2029;
}

bool isSafeInCommandLine(char32_t character) {
    if (character == U'/' || character == U'.' || character == U'_' || character == U'-' ||
        character == U'=' || character == U':') {
        return true;
    }
    const QChar::Category category = QChar::category(character);
    return QChar::isLetterOrNumber(character) || category == QChar::Mark_NonSpacing ||
           category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

// Characters that would hide, reorder or break the line the user reads: controls, format
// characters (the bidirectional marks, embeddings, overrides and isolates among them), line and
// paragraph separators and the invisible spaces.
bool hidesCommandText(char32_t character) {
    const QChar::Category category = QChar::category(character);
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
           character == 0x200B || character == 0x3164 || character == 0x115F ||
           character == 0x1160 || character == 0xFFA0;
}

QString hexEscape(char32_t value, int digits) {
    return QString::number(static_cast<uint>(value), 16)
        .toUpper()
        .rightJustified(digits, QLatin1Char('0'));
}

// A word that holds characters the line cannot show as they are, in the shell's $'...' form:
// it names the same bytes, and every hidden character is spelled out.
QString ansiQuoted(const std::string& word) {
    QString shown = QStringLiteral("$'");
    const QByteArray bytes = QByteArray::fromStdString(word);
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes) {
        // Not UTF-8: every byte outside ASCII is named by its value.
        for (const char byte : word) {
            const auto value = static_cast<unsigned char>(byte);
            if (value == '\\' || value == '\'') {
                shown += QLatin1Char('\\');
                shown += QLatin1Char(byte);
            } else if (value < 0x20 || value >= 0x7F) {
                shown += QLatin1String("\\x") + hexEscape(value, 2);
            } else {
                shown += QLatin1Char(byte);
            }
        }
        return shown + QLatin1Char('\'');
    }
    for (const uint scalar : decoded.toUcs4()) {
        const char32_t character = scalar;
        if (character == U'\\' || character == U'\'') {
            shown += QLatin1Char('\\');
            shown += QLatin1Char(static_cast<char>(character));
        } else if (character == U'\n') {
            shown += QLatin1String("\\n");
        } else if (character == U'\t') {
            shown += QLatin1String("\\t");
        } else if (character == U'\r') {
            shown += QLatin1String("\\r");
        } else if (character < 0x20 || character == 0x7F) {
            shown += QLatin1String("\\x") + hexEscape(character, 2);
        } else if (hidesCommandText(character)) {
            shown += character > 0xFFFF ? QLatin1String("\\U") + hexEscape(character, 8)
                                        : QLatin1String("\\u") + hexEscape(character, 4);
        } else {
            shown += QString::fromUcs4(&character, 1);
        }
    }
    return shown + QLatin1Char('\'');
}

QString quoted(const std::string& bytes) {
    if (bytes.empty()) {
        return QStringLiteral("''");
    }
    const QString word = QString::fromUtf8(QByteArray::fromStdString(bytes));
    const QList<uint> scalars = word.toUcs4();
    if (word.toUtf8().toStdString() != bytes ||
        std::any_of(scalars.begin(), scalars.end(), [](uint scalar) {
            return scalar < 0x20 || scalar == 0x7F || hidesCommandText(scalar);
        })) {
        return ansiQuoted(bytes);
    }
    if (std::all_of(scalars.begin(), scalars.end(),
                    [](uint scalar) { return isSafeInCommandLine(scalar); })) {
        return word;
    }
    QString escaped = word;
    escaped.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

}  // namespace

std::optional<ExternalEditorPreset> ExternalToolSettings::presetFromRawValue(const QString& raw) {
    if (raw == u"system") {
        return ExternalEditorPreset::system;
    }
    if (raw == u"xcode") {
        return ExternalEditorPreset::xcode;
    }
    if (raw == u"visualStudioCode") {
        return ExternalEditorPreset::visualStudioCode;
    }
    if (raw == u"custom") {
        return ExternalEditorPreset::custom;
    }
    return std::nullopt;
}

ExternalEditorPreset ExternalToolSettings::editorPreset() const {
    return presetFromRawValue(stringValue(m_settings, externalEditorPresetKey, QString()))
        .value_or(ExternalEditorPreset::system);
}

std::vector<std::string> ExternalToolSettings::parseArgumentLines(const QString& text) {
    std::vector<std::string> arguments;
    QString piece;
    const QList<uint> scalars = text.toUcs4();
    for (const uint scalar : scalars) {
        if (isLineBreak(scalar)) {
            if (!piece.isEmpty()) {
                arguments.push_back(piece.toStdString());
                piece.clear();
            }
            continue;
        }
        const char32_t character = scalar;
        piece += QString::fromUcs4(&character, 1);
    }
    if (!piece.isEmpty()) {
        arguments.push_back(piece.toStdString());
    }
    return arguments;
}

std::vector<ExternalEditorPreset> ExternalToolSettings::offeredPresets(
    client::PlatformProfile profile) {
    if (profile == client::PlatformProfile::macOS) {
        return {ExternalEditorPreset::system, ExternalEditorPreset::xcode,
                ExternalEditorPreset::visualStudioCode, ExternalEditorPreset::custom};
    }
    return {ExternalEditorPreset::system, ExternalEditorPreset::visualStudioCode,
            ExternalEditorPreset::custom};
}

namespace {

// Visual Studio Code's command as the user's search path finds it (a package, a snap or a
// folder of their own), by its absolute path; empty when it is not installed.
std::string visualStudioCodeProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("code")).toStdString();
}

// Where none is installed the request names the usual place, and the launch says it is missing.
std::string visualStudioCode() {
    const std::string found = visualStudioCodeProgram();
    return found.empty() ? std::string("/usr/bin/code") : found;
}

}  // namespace

bool ExternalToolSettings::isInstalled(ExternalEditorPreset preset) {
    switch (preset) {
        case ExternalEditorPreset::system:
        case ExternalEditorPreset::custom:
            return true;
        case ExternalEditorPreset::xcode:
            return false;
        case ExternalEditorPreset::visualStudioCode:
            return !visualStudioCodeProgram().empty();
    }
    return false;
}

std::vector<std::string> ExternalToolSettings::desktopEntryCommand(const QString& exec) {
    // Words split at unquoted blanks; inside double quotes a backslash escapes the next
    // character.
    std::vector<QString> words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype index = 0; index < exec.size(); ++index) {
        const QChar character = exec[index];
        if (quoted) {
            if (character == u'\\' && index + 1 < exec.size()) {
                word += exec[++index];
            } else if (character == u'"') {
                quoted = false;
            } else {
                word += character;
            }
        } else if (character == u'"') {
            quoted = true;
            inWord = true;
        } else if (character == u' ' || character == u'\t') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += character;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    std::vector<std::string> command;
    bool namesFile = false;
    for (const QString& piece : words) {
        if (piece == u"%f" || piece == u"%F" || piece == u"%u" || piece == u"%U") {
            if (!namesFile) {
                command.push_back("{file}");
                namesFile = true;
            }
            continue;
        }
        // Other field codes (icon, name, entry location) stand for nothing a file needs.
        if (piece.size() == 2 && piece[0] == u'%' && piece[1] != u'%') {
            continue;
        }
        QString literal = piece;
        literal.replace(QStringLiteral("%%"), QStringLiteral("%"));
        command.push_back(literal.toStdString());
    }
    if (!command.empty() && !namesFile) {
        command.push_back("{file}");
    }
    return command;
}

ResolvedExternalTool ExternalToolSettings::desktopTextEditor() {
    const QString entry = plainTextHandlerEntry();
    if (entry.isEmpty()) {
        return {{}, {"{file}"}};
    }
    const QString exec =
        keyFileValue(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry),
                     QStringLiteral("Desktop Entry"), QStringLiteral("Exec"))
            .value_or(QString());
    std::vector<std::string> command = desktopEntryCommand(exec);
    if (command.empty()) {
        return {{}, {"{file}"}};
    }
    QString program = QString::fromStdString(command.front());
    if (!QFileInfo(program).isAbsolute()) {
        program = QStandardPaths::findExecutable(program);
    }
    return {program.toStdString(), {command.begin() + 1, command.end()}};
}

ResolvedExternalTool ExternalToolSettings::resolvedTool(ExternalToolKind kind) const {
    const bool macOS = m_profile == client::PlatformProfile::macOS;
    if (kind == ExternalToolKind::editor) {
        // The file is always named by its absolute path, which never starts with "-"; the
        // desktop opener and the editors take it as their last word.
        const std::string opener = macOS ? "/usr/bin/open" : desktopOpener;
        switch (editorPreset()) {
            case ExternalEditorPreset::system:
                // The text editor, never the handler of the file's own type, which for a
                // script or a launcher would run it.
                return macOS ? ResolvedExternalTool{opener, {"-t", "--", "{file}"}}
                             : desktopTextEditor();
            case ExternalEditorPreset::xcode:
                return {"/usr/bin/open", {"-b", "com.apple.dt.Xcode", "--", "{file}"}};
            case ExternalEditorPreset::visualStudioCode:
                return macOS ? ResolvedExternalTool{opener,
                                                    {"-b", "com.microsoft.VSCode", "--", "{file}"}}
                             : ResolvedExternalTool{visualStudioCode(), {"--", "{file}"}};
            case ExternalEditorPreset::custom:
                return {
                    stringValue(m_settings, externalEditorExecutableKey, QString()).toStdString(),
                    parseArgumentLines(stringValue(
                        m_settings, externalEditorArgumentsKey,
                        macOS ? QStringLiteral("-t\n--\n{file}") : QStringLiteral("{file}")))};
        }
    }
    const bool diff = kind == ExternalToolKind::diff;
    const QString stored =
        stringValue(m_settings, diff ? externalDiffExecutableKey : externalMergeExecutableKey,
                    QString())
            .trimmed();
    const QString arguments =
        stringValue(m_settings, diff ? externalDiffArgumentsKey : externalMergeArgumentsKey,
                    diff ? QStringLiteral("difftool\n--no-prompt\n--\n{file}")
                         : QStringLiteral("mergetool\n--no-prompt\n--\n{file}"));
    if (!stored.isEmpty()) {
        return {stored.toStdString(), parseArgumentLines(arguments)};
    }
    // Git's difftool and mergetool run with the git the user chose for everything else.
    const std::optional<std::string> chosen = macOS ? std::nullopt : chosenGit(m_settings);
    return {chosen.value_or(builtInGit(m_profile)), parseArgumentLines(arguments)};
}

bool ExternalToolSettings::runsGitsTool(ExternalToolKind kind) const {
    if (kind == ExternalToolKind::editor) {
        return false;
    }
    return stringValue(m_settings,
                       kind == ExternalToolKind::diff ? externalDiffExecutableKey
                                                      : externalMergeExecutableKey,
                       QString())
        .trimmed()
        .isEmpty();
}

QString commandLineText(const std::vector<std::string>& words) {
    QStringList shown;
    for (const std::string& word : words) {
        shown.push_back(quoted(word));
    }
    return shown.join(QLatin1Char(' '));
}

bool openableByDesktop(const QString& absolutePath) {
    const QFileInfo info(absolutePath);
    if (info.isSymLink() || !info.isFile() ||
        info.permissions().testAnyFlags(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) {
        return false;
    }
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Enough for every signature the type database looks for near the start of a file.
    constexpr qint64 headerBytes = 16384;
    const QByteArray header = file.read(headerBytes);
    return previews::opensWithDefaultApplication(
        info.fileName(),
        std::string_view(header.constData(), static_cast<std::size_t>(header.size())));
}

}  // namespace corvane::store
