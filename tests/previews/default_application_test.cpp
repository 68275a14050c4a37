#include <gtest/gtest.h>

#include <string>

#include "previews/default_application.h"

namespace corvane::previews {
namespace {

// Only inert kinds go to the desktop's default application, judged by the name the desktop
// goes by and by the first bytes: a program, script or launcher never does, whatever it is
// called.
TEST(OpensWithDefaultApplication, OnlyInertKindsWhoseBytesAgree) {
    using namespace std::string_literals;
    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
    const std::string elf = "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0"s;
    const std::string pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"s;
    const std::string zip = "PK\x03\x04\x14\0\0\0\x08\0"s;
    struct Case {
        const char* path;
        std::string header;
        bool opens;
    };
    const Case cases[] = {
        {"art/logo.png", png, true},
        {"docs/manual.pdf", pdf, true},
        {"notes.txt", "plain words\n", true},
        {"media/clip.mp4", std::string("\0\0\0\x18" "ftypmp42", 12), true},
        {"media/song.mp3", "ID3\x04\0\0\0\0\0\0"s, true},
        {"report.docx", zip, true},
        {"sheet.ods", zip, true},
        {"art/logo.png", elf, false},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", false},
        {"tool", elf, false},
        {"libthing.so", elf, false},
        {"run.sh", "echo hi\n", false},
        {"launcher.desktop", "[Desktop Entry]\nExec=sh\n", false},
        {"page.html", "<html><body>hi</body></html>", false},
        {"page.htm", "<!DOCTYPE html>", false},
        {"icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false},
        {"macros.docm", zip, false},
        {"setup.exe", "MZ\x90\0"s, false},
        {"script.py", "print(1)\n", false},
        {"data.qqq", "\0\1\2"s, false},
        {"README", "plain words\n", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        EXPECT_EQ(opensWithDefaultApplication(QString::fromUtf8(each.path), each.header),
                  each.opens);
    }
}

}  // namespace
}  // namespace corvane::previews
