#pragma once

#include <string>

namespace corvane::test {

// A PDF of a few hundred bytes whose page tree lists itself among its own kids, with a correct
// cross-reference table: a reader that walks the tree without noticing never finishes.
std::string selfReferencingPdf();

// A PDF of 7.5 KB that opens at once and whose one page never finishes drawing: it draws a
// form that draws the next form twice, forty levels deep.
std::string nestedFormsPdf();

// Bytes that start like a PDF and are nothing of the kind.
std::string garbagePdf();

}  // namespace corvane::test
