#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/proc_scan.h"
#include "support/temp_dir.h"

namespace corvane::test {

// A git that holds the next run of `command` ("git status" unless told) after `arm()`, or every
// run after `armEveryRun()`, until `release()`, and passes every other command, and every run
// before the arming, to the real git. A held run waits before git starts, or, with
// `Hold::afterRun`, after git has run and before its output is passed on, so that the answer is
// older than what happens while it is held. The stand-in's own path marks its processes, so a
// scan finds what is left of it.
class HeldGit {
  public:
    enum class Hold { beforeRun, afterRun };

    explicit HeldGit(const std::string& command = "status", Hold hold = Hold::beforeRun) {
        const auto quoted = [this](const char* name) {
            return "'" + (m_tools / name).string() + "'";
        };
        const std::string wait = "    echo $$ >> " + quoted("held") + "\n    while [ -e " +
                                 quoted("gate") + " ]; do sleep 0.02; done\n";
        const std::string output = "'" + (m_tools / "out.").string() + "'$$";
        const std::string errors = "'" + (m_tools / "err.").string() + "'$$";
        const std::string held = hold == Hold::beforeRun
                                     ? wait
                                     : "    git \"$@\" > " + output + " 2> " + errors +
                                           "; code=$?\n" + wait + "    cat " + output + "; cat " +
                                           errors + " >&2; exit $code\n";
        write_file(m_script, "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = " + command +
                                 " ] && { [ -e " + quoted("every") + " ] || mv " + quoted("armed") +
                                 " " + quoted("taken") + " 2>/dev/null; }; then\n" + held +
                                 "  fi\ndone\nexec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
        write_file(m_tools / "gate", "");
    }

    std::string path() const { return m_script.string(); }
    void arm() const { write_file(m_tools / "armed", ""); }
    void armEveryRun() const { write_file(m_tools / "every", ""); }
    bool isHolding() const { return std::filesystem::exists(m_tools / "held"); }
    // How many runs were held so far.
    std::size_t heldRuns() const {
        std::ifstream held(m_tools / "held");
        return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(held),
                                                   std::istreambuf_iterator<char>(), '\n'));
    }
    void release() const { std::filesystem::remove(m_tools / "gate"); }
    // The stand-in processes still running (the shell and what it started).
    std::size_t runningProcesses() const { return processes_with_argument(path()).size(); }

  private:
    TempDir m_tools{"corvane-held-git"};
    std::filesystem::path m_script = m_tools / "git";
};

}  // namespace corvane::test
