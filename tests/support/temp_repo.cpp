/*
 * Drives the git program as a child process to build throwaway repositories. git_result runs it in
 * a given folder and hands back the outcome as it is; git turns a non-zero exit code into an
 * exception. TempRepo's methods pass their own path to these two, so a step that fails throws at
 * once, except in merge, where failure is an answer. Nothing here sets an author, so the commits
 * need an identity from git's configuration or environment.
 */
#include "support/temp_repo.h"

#include <stdexcept>

namespace corvane::test {
namespace {

std::vector<std::string> git_argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Git ends the ids and branch names it prints with a newline, which must go before they are
// compared or passed back as arguments. "abc\r\n" gives "abc", and "\n" gives an empty string.
std::string trim_newline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

ProcessResult git_result(const std::filesystem::path& dir, const std::vector<std::string>& args,
                         std::string_view input) {
    ProcessOptions options;
    options.cwd = dir;
    options.input = std::string(input);
    return run_process(git_argv(args), options);
}

std::string git(const std::filesystem::path& dir, const std::vector<std::string>& args,
                std::string_view input) {
    ProcessResult result = git_result(dir, args, input);
    if (result.exit_code != 0) {
        std::string command = "git";
        for (const auto& arg : args) {
            command += " " + arg;
        }
        throw std::runtime_error(command + " failed with " + std::to_string(result.exit_code) +
                                 ": " + result.err);
    }
    return result.out;
}

TempRepo::TempRepo() : TempRepo(Options{}) {}

TempRepo::TempRepo(Options options) : m_dir("corvane-repo") {
    // One level below the temporary folder: m_dir owns and removes everything, m_path only names
    // the repository inside it.
    m_path = m_dir.path() / (options.bare ? "repo.git" : "repo");
    std::filesystem::create_directories(m_path);
    std::vector<std::string> args{"init", "--quiet", "--initial-branch=" + options.initial_branch};
    if (options.bare) {
        args.push_back("--bare");
    }
    // The qualifier is needed, as the plain name would find the member function, which takes no
    // folder.
    test::git(m_path, args);
}

TempRepo::TempRepo(TempDir dir, std::filesystem::path path)
    : m_dir(std::move(dir)), m_path(std::move(path)) {}

TempRepo TempRepo::clone(const std::string& origin, const std::vector<std::string>& extra) {
    TempDir dir("corvane-clone");
    std::vector<std::string> args{"clone", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(origin);
    // A fixed target name makes the clone's path known whatever the origin is called.
    args.push_back("repo");
    test::git(dir.path(), args);
    // Taken before dir is moved away, since the path of a moved-from folder can't be relied on.
    std::filesystem::path path = dir.path() / "repo";
    return TempRepo(std::move(dir), std::move(path));
}

std::string TempRepo::git(const std::vector<std::string>& args, std::string_view input) const {
    return test::git(m_path, args, input);
}

ProcessResult TempRepo::git_result(const std::vector<std::string>& args,
                                   std::string_view input) const {
    return test::git_result(m_path, args, input);
}

void TempRepo::write(const std::filesystem::path& relative, std::string_view bytes) const {
    write_file(m_path / relative, bytes);
}

std::string TempRepo::read(const std::filesystem::path& relative) const {
    return read_file(m_path / relative);
}

void TempRepo::remove(const std::filesystem::path& relative) const {
    std::filesystem::remove_all(m_path / relative);
}

// --file=- reads the message from standard input, so line breaks or a leading dash need no care.
// --allow-empty lets an unchanged tree be committed too.
std::string TempRepo::commit_all(std::string_view message) const {
    git({"add", "--all"});
    git({"commit", "--quiet", "--allow-empty", "--file=-"}, message);
    return head();
}

// Commits whatever was staged earlier as well. Without --allow-empty, writing the bytes the file
// already has, with nothing else staged, makes git fail and this throw.
std::string TempRepo::commit_file(const std::filesystem::path& relative, std::string_view bytes,
                                  std::string_view message) const {
    write(relative, bytes);
    git({"add", "--", relative.string()});
    git({"commit", "--quiet", "--file=-"}, message);
    return head();
}

std::string TempRepo::commit_empty(std::string_view message) const {
    git({"commit", "--quiet", "--allow-empty", "--file=-"}, message);
    return head();
}

// --end-of-options keeps a revision with a leading dash from being read as an option. For an
// annotated tag this gives the tag object's id, not the commit's.
std::string TempRepo::rev_parse(std::string_view revision) const {
    return trim_newline(git({"rev-parse", "--verify", "--end-of-options", std::string(revision)}));
}

void TempRepo::create_branch(std::string_view name, std::string_view start) const {
    git({"branch", std::string(name), std::string(start)});
}

void TempRepo::checkout(std::string_view name) const {
    git({"checkout", "--quiet", std::string(name)});
}

// --no-ff forces a merge commit even where a fast-forward would do. False stands for every
// non-zero exit, so an unknown branch looks like a conflict.
bool TempRepo::merge(std::string_view branch, std::string_view message) const {
    return git_result({"merge", "--no-ff", "-m", std::string(message), std::string(branch)})
               .exit_code == 0;
}

// Both branches replace the single line "base", one with "theirs" and one with "ours", so git
// can't combine them. HEAD must be on a branch, as symbolic-ref fails when it is detached, and
// conflict-theirs must not exist yet, which allows one call per repository.
void TempRepo::make_conflict(const std::filesystem::path& relative) const {
    const std::string current = trim_newline(git({"symbolic-ref", "--short", "HEAD"}));
    commit_file(relative, "base\n", "base for conflict");
    git({"checkout", "--quiet", "-b", "conflict-theirs"});
    commit_file(relative, "theirs\n", "theirs");
    checkout(current);
    commit_file(relative, "ours\n", "ours");
    if (merge("conflict-theirs")) {
        throw std::runtime_error("expected a conflict in " + relative.string());
    }
}

}  // namespace corvane::test
