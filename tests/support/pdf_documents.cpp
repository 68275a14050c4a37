#include "support/pdf_documents.h"

#include <cstdio>
#include <vector>

namespace corvane::test {

namespace {

// The objects, numbered from 1, with a correct cross-reference table.
std::string pdfOf(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

std::string stream(const std::string& dictionary, const std::string& content) {
    return "<< " + dictionary + " /Length " + std::to_string(content.size()) + " >>\nstream\n" +
           content + "\nendstream";
}

}  // namespace

std::string selfReferencingPdf() {
    return pdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [2 0 R 2 0 R 2 0 R 3 0 R] /Count 4 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    });
}

std::string nestedFormsPdf() {
    constexpr int levels = 40;
    constexpr int firstForm = 5;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /XObject << /X " +
            std::to_string(firstForm) + " 0 R >> >> >>",
        stream("", "/X Do"),
    };
    for (int level = 0; level < levels; ++level) {
        const bool last = level + 1 == levels;
        const std::string resources = last ? ""
                                           : "/Resources << /XObject << /X " +
                                                 std::to_string(firstForm + level + 1) +
                                                 " 0 R >> >>";
        objects.push_back(stream("/Subtype /Form /BBox [0 0 100 100] " + resources,
                                 last ? "0 0 m 100 100 l S" : "0 0 m 100 100 l S\n/X Do /X Do"));
    }
    return pdfOf(objects);
}

std::string garbagePdf() {
    std::string bytes = "%PDF-1.7\n";
    for (int index = 0; index < 4096; ++index) {
        bytes.push_back(static_cast<char>((index * 7919 + 13) % 251));
    }
    return bytes;
}

}  // namespace corvane::test
