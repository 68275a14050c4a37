#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz.h"
#include "support/temp_repo.h"

// The fixture repositories the corpus is printed from, each made once per corpus run.
namespace corvane::fuzz {

// A history with merges, branches, lightweight and annotated tags, renames, a binary file,
// names and messages that are not UTF-8 or hold separators, a remote it is ahead of and
// behind, two stashes, linked worktrees (locked, detached and gone) and a submodule; its
// working tree has staged, unstaged, renamed, deleted, untracked and ignored changes.
const test::TempRepo& rich_repository();

// A merge stopped on conflicts of every kind git lists, beside untracked files.
const test::TempRepo& conflicted_repository();

// Names that matter to readers of listings: with spaces, tabs, line feeds, quotes, bytes that
// are not UTF-8 and characters outside the Basic Multilingual Plane.
const std::vector<std::string>& awkward_names();

// Adds git's blame in `format` ("--line-porcelain", "--incremental") of the rich repository's
// files: one changed on two branches, one renamed, one with a tab in its name, and the working
// file.
void add_blames(const CorpusWriter& corpus, std::string_view format);

// Runs git in the repository with the arguments and returns its standard output.
std::string printed(const test::TempRepo& repository, const std::vector<std::string>& arguments);
std::string printed_in(const std::filesystem::path& repository,
                       const std::vector<std::string>& arguments);

}  // namespace corvane::fuzz
