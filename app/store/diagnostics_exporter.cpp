/*
 * Builds the diagnostics report as JSON and writes it as a folder holding a single report.json.
 * report turns an input into the document, leaving out sections whose data is absent and, unless
 * asked for, command lines, output and sample paths. refusal tells in advance why a destination
 * cannot be used; exportReport tests the destination again itself and throws std::system_error on
 * failure. The folder is built under a temporary name beside the destination and then renamed into
 * place, so a half-written report does not appear there.
 */
#include "store/diagnostics_exporter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/application_version.h"
#include "text/localized_text.h"

namespace corvane::store {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// QJsonValue has no constructor for unsigned 64-bit integers, and passing one directly would be
// ambiguous, hence the cast.
QJsonValue number(std::uint64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// These words are part of the report's format, so changing one changes what readers of a report
// have to expect.
QString outcomeWord(bindings::GitCommandOutcome outcome) {
    switch (outcome) {
        case bindings::GitCommandOutcome::succeeded:
            return QStringLiteral("succeeded");
        case bindings::GitCommandOutcome::failed:
            return QStringLiteral("failed");
        case bindings::GitCommandOutcome::cancelled:
            return QStringLiteral("cancelled");
        case bindings::GitCommandOutcome::timedOut:
            return QStringLiteral("timed_out");
        case bindings::GitCommandOutcome::truncated:
            return QStringLiteral("truncated");
    }
    // Reached only by a value outside the enumeration. With no default in the switch, a compiler
    // can warn when a new outcome is left out.
    return QStringLiteral("failed");
}

// Keeps the errno value as the error code, from which the caller makes its message, and puts the
// path into what().
[[noreturn]] void fail(int error, const QString& path) {
    throw std::system_error(error, std::generic_category(), QFile::encodeName(path).toStdString());
}

// A report is small; anything much larger at its name is no report of ours.
constexpr qint64 largestReport = 256 * 1024 * 1024;

// Whether the folder holds a report this exporter wrote: a regular report.json whose document
// carries the report's own fields.
bool holdsOwnReport(const QString& path) {
    struct stat folder {};
    struct stat report {};
    const QString reportPath = path + QStringLiteral("/report.json");
    // lstat does not follow links, so a link to a report folder, or a link named report.json, does
    // not count as a report. Type and size are tested before the file is opened, so nothing huge
    // is read into memory.
    if (::lstat(QFile::encodeName(path).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        ::lstat(QFile::encodeName(reportPath).constData(), &report) != 0 ||
        !S_ISREG(report.st_mode) || report.st_size > largestReport) {
        return false;
    }
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Text that is not JSON parses to a null document, whose object is empty, so the tests below
    // fail and the answer is false.
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    // The types of the fields are tested, not their values, so a report with another schema
    // version is recognised too.
    return document.value(QStringLiteral("schemaVersion")).isDouble() &&
           document.value(QStringLiteral("applicationVersion")).isString() &&
           document.value(QStringLiteral("generatedAt")).isString();
}

// Whether the folder is a bundle this exporter wrote: a real folder whose only entry is its
// report.
bool isEarlierBundle(const QString& path) {
    // Hidden and system entries are listed as well, so a dot file or a broken link beside the
    // report is noticed. A folder with report.json and notes.txt is not a bundle, and an export
    // will not replace it.
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return entries == QStringList{QStringLiteral("report.json")} && holdsOwnReport(path);
}

void rename(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        // errno is read straight after the failed call, before anything else can change it. The
        // error names the destination, not the temporary folder.
        fail(errno, to);
    }
}

}  // namespace

// Gives the version with the build in brackets, as in "1.2 (34)".
QString DiagnosticsExporter::applicationVersion() {
    return platform::applicationVersion() + QStringLiteral(" (") + platform::applicationBuild() +
           u')';
}

// The first 8 bytes of the SHA-256 digest, written as 16 hex digits. The same path gives the same
// value each time, so reports of one repository can be matched without the path being in them.
QString DiagnosticsExporter::anonymousID(const QString& path) {
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

// The counts overlap, as a file can be staged and unstaged at once. With one file staged, one
// unstaged and one both, changedFiles is 3 while stagedFiles and unstagedFiles are 2 each.
QJsonObject DiagnosticsExporter::statusSummary(const bindings::StatusSnapshot& snapshot) {
    qint64 staged = 0;
    qint64 unstaged = 0;
    qint64 conflicted = 0;
    for (const bindings::FileChange& change : snapshot.files) {
        staged += change.isStaged ? 1 : 0;
        unstaged += change.isUnstaged ? 1 : 0;
        conflicted += change.isConflicted ? 1 : 0;
    }
    return QJsonObject{
        {QStringLiteral("changedFiles"), static_cast<qint64>(snapshot.files.size())},
        {QStringLiteral("stagedFiles"), staged},
        {QStringLiteral("unstagedFiles"), unstaged},
        {QStringLiteral("conflictedFiles"), conflicted},
        {QStringLiteral("hasUpstream"), snapshot.upstream.has_value()},
        {QStringLiteral("ahead"), static_cast<qint64>(snapshot.ahead)},
        {QStringLiteral("behind"), static_cast<qint64>(snapshot.behind)},
        {QStringLiteral("isFsmonitorDegraded"), snapshot.isFsmonitorDegraded},
    };
}

// Builds the document without touching the destination. A key that is missing means the value was
// not known, which differs from false or zero.
QJsonObject DiagnosticsExporter::report(const Input& input) {
    QJsonObject report{
        {QStringLiteral("schemaVersion"), 3},
        {QStringLiteral("generatedAt"),
         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
        {QStringLiteral("applicationVersion"), applicationVersion()},
        {QStringLiteral("operatingSystem"), QSysInfo::prettyProductName() + QStringLiteral(" (") +
                                                QSysInfo::kernelType() + u' ' +
                                                QSysInfo::kernelVersion() + u')'},
        {QStringLiteral("activeGitProcesses"), number(input.activeGitProcesses)},
        {QStringLiteral("includesSensitiveContent"), input.includeSensitiveContent},
        {QStringLiteral("cache"),
         QJsonObject{
             {QStringLiteral("entryCount"), static_cast<qint64>(input.cacheUsage.entryCount)},
             {QStringLiteral("bytes"), static_cast<qint64>(input.cacheUsage.bytes)},
             {QStringLiteral("budgetBytes"), static_cast<qint64>(input.cacheUsage.budgetBytes)}}},
    };
    // The ID comes from the common directory, which linked worktrees share, so reports from two
    // worktrees of one repository carry the same ID.
    if (input.repositoryInfo) {
        QJsonObject repository{
            {QStringLiteral("anonymousID"),
             anonymousID(text(input.repositoryInfo->commonDirectory))},
            {QStringLiteral("gitVersion"), text(input.repositoryInfo->gitVersion)},
            {QStringLiteral("isBare"), input.repositoryInfo->isBare},
            {QStringLiteral("isLinkedWorktree"), input.repositoryInfo->isLinkedWorktree},
            {QStringLiteral("worktreeCount"), static_cast<qint64>(input.worktreeCount)},
            {QStringLiteral("submoduleCount"), static_cast<qint64>(input.submoduleCount)},
        };
        if (input.lfsAvailable) {
            repository.insert(QStringLiteral("lfsAvailable"), *input.lfsAvailable);
        }
        report.insert(QStringLiteral("repository"), repository);
    }
    if (input.snapshot) {
        report.insert(QStringLiteral("status"), statusSummary(*input.snapshot));
    }
    QJsonArray commands;
    // Takes entries from the front of the log, up to maximumCommands or the length of the log,
    // whichever is smaller. An empty log still gives an empty commands array.
    const std::size_t listed =
        std::min<std::size_t>(input.commandLog.size(), static_cast<std::size_t>(maximumCommands));
    for (std::size_t index = 0; index < listed; ++index) {
        const bindings::GitCommandLogEntry& entry = input.commandLog[index];
        QJsonObject command{
            {QStringLiteral("source"), text(entry.source)},
            {QStringLiteral("startedAtMilliseconds"), number(entry.startedAtMilliseconds)},
            {QStringLiteral("durationMilliseconds"), number(entry.durationMilliseconds)},
            {QStringLiteral("outcome"), outcomeWord(entry.outcome)},
            {QStringLiteral("stdoutBytes"), number(entry.stdoutBytes)},
            {QStringLiteral("stderrBytes"), number(entry.stderrBytes)},
        };
        // A command without an exit code has no such key, so it cannot be mistaken for one that
        // ended with 0.
        if (entry.exitCode) {
            command.insert(QStringLiteral("exitCode"), *entry.exitCode);
        }
        // Command lines and output can hold paths, addresses and file content, so they go in only
        // when the user chose to include them. Sizes, times and the outcome are there either way.
        if (input.includeSensitiveContent) {
            command.insert(QStringLiteral("command"), text(entry.displayCommand));
            command.insert(QStringLiteral("stdout"), text(entry.stdout_));
            command.insert(QStringLiteral("stderr"), text(entry.stderr_));
        }
        commands.append(command);
    }
    report.insert(QStringLiteral("commands"), commands);
    QJsonObject refresh;
    if (input.automaticRefreshEnabled) {
        refresh.insert(QStringLiteral("automaticRefreshEnabled"), *input.automaticRefreshEnabled);
    }
    if (input.applicationActive) {
        refresh.insert(QStringLiteral("applicationActive"), *input.applicationActive);
    }
    if (input.refreshInFlight) {
        refresh.insert(QStringLiteral("refreshInFlight"), *input.refreshInFlight);
    }
    if (input.pendingRefreshScope) {
        refresh.insert(QStringLiteral("pendingScope"),
                       static_cast<qint64>(*input.pendingRefreshScope));
    }
    if (input.monitor) {
        // A copy, because the input is const and the sample paths are removed below when sensitive
        // content is left out.
        monitor::RepositoryMonitorDiagnostics monitor = *input.monitor;
        if (!input.includeSensitiveContent) {
            for (monitor::RepositoryMonitorDiagnostics::EventBatch& batch : monitor.recentBatches) {
                batch.samplePaths.reset();
            }
        }
        // The monitor gives its JSON as text. It is parsed again so that it sits in the report as
        // an object, not as a quoted string.
        refresh.insert(
            QStringLiteral("monitor"),
            QJsonDocument::fromJson(QByteArray::fromStdString(monitor.toJson())).object());
    }
    report.insert(QStringLiteral("refresh"), refresh);
    return report;
}

// The path is made absolute and cleaned first, so a trailing slash or a ".." does not change the
// answer.
bool DiagnosticsExporter::isEarlierReport(const QString& path) {
    return isEarlierBundle(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Returns the message to show, or nothing when the destination can be used. It writes nothing, and
// exportReport does not rely on it having been called.
std::optional<QString> DiagnosticsExporter::refusal(const QString& destination) {
    const QFileInfo target(QDir::cleanPath(QFileInfo(destination).absoluteFilePath()));
    const QString folder = target.path();
    if (!QFileInfo(folder).isDir()) {
        return text::LocalizedText::diagnosticsExportMissingFolder(folder);
    }
    // A report written into an earlier one would make that one a folder that is no longer a
    // report, which no later export may replace.
    for (QDir ancestor(folder);;) {
        // Uses the looser holdsOwnReport, as a report folder that has gained other entries still
        // counts here. The walk begins at the destination's parent and ends at the root, where
        // cdUp fails.
        if (holdsOwnReport(ancestor.path())) {
            return text::LocalizedText::diagnosticsExportInsideReport(ancestor.path());
        }
        if (!ancestor.cdUp()) {
            break;
        }
    }
    // exists() follows links and is false for a broken one, so links are asked about separately;
    // otherwise a dangling link would pass as a free name.
    if ((target.exists() || target.isSymLink()) && !isEarlierBundle(target.filePath())) {
        return text::LocalizedText::diagnosticsExportExists(target.filePath());
    }
    return std::nullopt;
}

// The document is encoded before anything is created on disk. The order after that matters: test
// the destination, write the new bundle in full, and only then move an earlier one out of the way.
void DiagnosticsExporter::exportReport(const Input& input, const QString& destination) {
    const QByteArray encoded = QJsonDocument(report(input)).toJson(QJsonDocument::Indented);
    const QFileInfo target(QDir::cleanPath(QFileInfo(destination).absoluteFilePath()));
    const QString path = target.filePath();
    const bool replaces = target.exists() || target.isSymLink();
    // Tested here as well, since something else may have appeared at the destination after refusal
    // was asked.
    if (replaces && !isEarlierBundle(path)) {
        fail(EEXIST, path);
    }
    if (!target.dir().exists()) {
        fail(ENOENT, target.path());
    }
    // QTemporaryDir makes the folder readable by its owner only.
    QTemporaryDir staging(target.path() + QStringLiteral("/.") + target.fileName() +
                          QStringLiteral(".XXXXXX"));
    // The folder is made beside the destination so that both are on one file system, where a
    // rename can move a whole folder in one step.
    if (!staging.isValid()) {
        fail(EACCES, target.path());
    }
    QSaveFile file(staging.filePath(QStringLiteral("report.json")));
    if (!file.open(QIODevice::WriteOnly)) {
        fail(EIO, file.fileName());
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile puts the file under its real name only on commit. A short write or a failed commit
    // throws here, before the destination has been touched.
    if (file.write(encoded) != encoded.size() || !file.commit()) {
        fail(EIO, file.fileName());
    }
    if (!replaces) {
        rename(staging.path(), path);
        // Switched off only after the rename succeeded; if it throws, the temporary folder is
        // still removed with its content.
        staging.setAutoRemove(false);
        return;
    }
    // The earlier bundle steps aside until the new one is in place, so that a failed rename
    // leaves one of them whole at the destination.
    QTemporaryDir aside(target.path() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".old.XXXXXX"));
    if (!aside.isValid()) {
        fail(EACCES, target.path());
    }
    // Placed inside the second temporary folder, which keeps its automatic removal, so the earlier
    // bundle is deleted with it when the function returns after a successful swap.
    const QString earlier = aside.filePath(QStringLiteral("bundle"));
    // Needed because a rename cannot replace a folder that is not empty, and an earlier bundle
    // holds its report.
    rename(path, earlier);
    try {
        rename(staging.path(), path);
    } catch (...) {
        // Puts the earlier bundle back before the error is passed on, so it is no longer inside
        // the folder that is about to be removed.
        rename(earlier, path);
        throw;
    }
    staging.setAutoRemove(false);
}

}  // namespace corvane::store
