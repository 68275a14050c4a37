/*
 * Decides whether a PDF can be read by running a helper process on it and turning the way it ends
 * into an outcome. probePdf blocks until then, with a processor limit set in the child and a wall
 * clock bound kept by the parent. Only a normal exit with code 0 or 2 gives anything but
 * unreadable. The choice of program is shared under a mutex, which is released before the helper
 * starts.
 */
#include "previews/pdf_probe.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <csignal>

#include "platform/helper_path.h"

namespace corvane::previews {

namespace {

// A helper that waits without using the processor (it never should) is stopped after this.
constexpr int wallClockBoundMilliseconds = 60'000;
constexpr std::uint64_t bytesPerExtraSecond = 16ULL * 1024 * 1024;

QMutex programMutex;
std::optional<QString> chosenProgram;
// Tells a choice of no program, which makes a probe unreadable, from no choice at all, which looks
// beside the application.
bool programChosen = false;

std::optional<QString> probeProgram() {
    QMutexLocker lock(&programMutex);
    if (programChosen) {
        return chosenProgram;
    }
    return platform::helperProgramPath(QCoreApplication::applicationDirPath(),
                                       QStringLiteral("corvane-pdf-probe"));
}

}  // namespace

void setPdfProbeProgram(std::optional<QString> program) {
    QMutexLocker lock(&programMutex);
    chosenProgram = std::move(program);
    programChosen = true;
}

PdfProbeOutcome probePdf(const QString& file, std::uint64_t size) {
    const std::optional<QString> program = probeProgram();
    if (!program) {
        return PdfProbeOutcome::unreadable;
    }
    // The division rounds down: an empty file gets 1 second, one of 40 MiB gets 1 + 2 = 3.
    const rlim_t seconds = static_cast<rlim_t>(1 + size / bytesPerExtraSecond);
    QProcess process;
    process.setProgram(*program);
    process.setArguments({file});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([seconds] {
        // SIGXCPU at the limit ends the helper, SIGKILL a second later; it also ends with the
        // thread that waits for it.
        const rlimit processor{seconds, seconds + 1};
        ::setrlimit(RLIMIT_CPU, &processor);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start();
    if (!process.waitForStarted()) {
        return PdfProbeOutcome::unreadable;
    }
    if (!process.waitForFinished(wallClockBoundMilliseconds)) {
        process.kill();
        // Collects the killed process before the QProcess is destroyed.
        process.waitForFinished();
        return PdfProbeOutcome::unreadable;
    }
    // A helper ended by a signal, such as SIGXCPU at the processor limit, has no meaningful exit
    // code, so this comes before the switch.
    if (process.exitStatus() != QProcess::NormalExit) {
        return PdfProbeOutcome::unreadable;
    }
    switch (process.exitCode()) {
        case 0:
            return PdfProbeOutcome::readable;
        case 2:
            return PdfProbeOutcome::locked;
        default:
            return PdfProbeOutcome::unreadable;
    }
}

}  // namespace corvane::previews
