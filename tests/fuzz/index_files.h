#pragma once

#include <span>
#include <string>

#include "fuzz/fuzz.h"

// Real index files for the index readers' targets, and the changes that know their layout.
namespace corvane::fuzz {

// Every version git writes (2, 3 with extended flags, 4 with prefix-compressed paths), with the
// extensions git adds (cache tree, resolve-undo, untracked cache, end of entries and offset
// table, split index with its shared index beside the inputs, sparse directories), conflict
// stages, a submodule, a symbolic link and a path longer than the length field holds.
void make_index_corpus(const CorpusWriter& corpus);

// One field of the header, an entry or an extension set to a boundary, a path byte or flag
// changed, or an extension's signature swapped or repeated.
void mutate_index_structure(std::string& bytes, Random& random);

// Recomputes the trailing checksum in half the cases, so that the readers that check it also
// read past it.
void fix_index_checksum_at_random(std::string& bytes, Random& random);

// Index files that once broke the index readers, read by both of their targets.
extern const std::span<const RegressionRow> index_regressions;

}  // namespace corvane::fuzz
