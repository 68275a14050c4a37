#pragma once

#include <string>

namespace corvane::test {

// A PDF of a few hundred bytes whose page tree lists itself among its own kids, with a correct
// cross-reference table: a reader that walks the tree without noticing never finishes.
std::string selfReferencingPdf();

// Bytes that start like a PDF and are nothing of the kind.
std::string garbagePdf();

}  // namespace corvane::test
