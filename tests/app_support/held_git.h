#pragma once

#include <filesystem>
#include <string>

#include "support/proc_scan.h"
#include "support/temp_dir.h"

namespace corvane::test {

// A git that holds the next run of `command` ("git status" unless told) after `arm()` until
// `release()`, and passes every other command, and every run before the arming, to the real
// git. The stand-in's own path marks its processes, so a scan finds what is left of it.
class HeldGit {
  public:
    explicit HeldGit(const std::string& command = "status") {
        write_file(m_script,
                   "#!/bin/sh\nfor a in \"$@\"; do\n"
                   "  if [ \"$a\" = " + command + " ] && mv '" + (m_tools / "armed").string() + "' '" +
                       (m_tools / "taken").string() + "' 2>/dev/null; then\n"
                   "    echo $$ > '" + (m_tools / "held").string() + "'\n"
                   "    while [ -e '" + (m_tools / "gate").string() + "' ]; do sleep 0.02; done\n"
                   "  fi\ndone\nexec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
        write_file(m_tools / "gate", "");
    }

    std::string path() const { return m_script.string(); }
    void arm() const { write_file(m_tools / "armed", ""); }
    bool isHolding() const { return std::filesystem::exists(m_tools / "held"); }
    void release() const { std::filesystem::remove(m_tools / "gate"); }
    // The stand-in processes still running (the shell and what it started).
    std::size_t runningProcesses() const { return processes_with_argument(path()).size(); }

  private:
    TempDir m_tools{"corvane-held-git"};
    std::filesystem::path m_script = m_tools / "git";
};

}  // namespace corvane::test
