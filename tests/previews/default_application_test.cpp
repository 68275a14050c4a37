/*
 * Checks the rule that decides which files may be handed to the desktop's default application. A
 * table pairs a path and its bytes with the expected answer, and one loop puts each row to two
 * entry points: opensWithDefaultApplication, given name and bytes directly, and
 * store::openableByDesktop, given only the path of a real file holding those bytes. Both must give
 * the row's answer, so the two cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "previews/default_application.h"
#include "store/external_tool_settings.h"
#include "support/temp_dir.h"

namespace corvane::previews {
namespace {

// Only inert kinds go to the desktop's default application, judged by the name the desktop
// goes by and by the first bytes: a program, script, launcher or playlist never does, whatever
// it is called. One list decides for a preview's bytes and for a file on disk alike.
TEST(OpensWithDefaultApplication, OneListForPreviewsAndFilesOnlyInertKindsWhoseBytesAgree) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; a plain literal would be read as a C string and end at
    // the first of them, losing IHDR.
    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
    // A 64-bit little-endian ELF header of an executable (type 2 at offset 16).
    const std::string elf =
        "\x7f"
        "ELF\x02\x01\x01\0"s +
        std::string(8, '\0') + "\x02\0"s + std::string(46, '\0');
    const std::string pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"s;
    // Serves the .docx, .ods and .docm rows alike, so there only the name can make the answer
    // differ.
    const std::string zip = "PK\x03\x04\x14\0\0\0\x08\0"s;
    const std::string launcher = "[Desktop Entry]\nType=Application\nExec=sh -c 'id'\n";
    // Used for radio.pls and again for song.mp3, where a name of an accepted kind must not carry a
    // playlist through.
    const std::string shoutcast =
        "[playlist]\nFile1=http://example.invalid/a.mp3\n"
        "NumberOfEntries=1\nVersion=2\n";
    const std::string m3u = "#EXTM3U\n#EXTINF:1,a\nhttp://example.invalid/a.mp3\n";
    struct Case {
        const char* path;
        std::string header;
        bool opens;
    };
    // Rows sharing a name show that the bytes count too: art/logo.png opens with the PNG bytes and
    // is refused with the ELF ones. In the clip.mp4 row the literal is split because \x18 would
    // otherwise take the f of ftyp as another hex digit; its length is 4 + 8 = 12.
    const Case cases[] = {
        {"art/logo.png", png, true},
        {"docs/manual.pdf", pdf, true},
        {"notes.txt", "plain words\n", true},
        {"README", "Plain words only.\n", true},
        {"CHANGELOG", "1.0: first release.\n", true},
        {"LICENSE", "Permission is granted.\n", true},
        {"media/clip.mp4",
         std::string("\0\0\0\x18"
                     "ftypmp42",
                     12),
         true},
        {"media/song.mp3", "ID3\x04\0\0\0\0\0\0"s, true},
        {"report.docx", zip, true},
        {"sheet.ods", zip, true},
        {"art/logo.png", elf, false},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", false},
        {"tool", elf, false},
        {"libthing.so", elf, false},
        {"run.sh", "echo hi\n", false},
        {"script", "#!/bin/sh\nid\n", false},
        {"launcher.desktop", launcher, false},
        {"launcher", launcher, false},
        {"page.html", "<html><body>hi</body></html>", false},
        {"page.htm", "<!DOCTYPE html>", false},
        {"icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false},
        {"macros.docm", zip, false},
        {"setup.exe", "MZ\x90\0"s, false},
        {"setup.msi", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"s, false},
        {"package.deb", "!<arch>\ndebian-binary   ", false},
        {"app.flatpakref", "[Flatpak Ref]\nName=org.example.App\n", false},
        {"site.url", "[InternetShortcut]\nURL=file:///bin/sh\n", false},
        {"page.php", "<?php system('id'); ?>\n", false},
        {"tool.tcl", "exec id\n", false},
        {"run.vbs", "CreateObject(\"WScript.Shell\").Run \"calc\"\n", false},
        {"run.bat", "@echo off\r\ncalc\r\n", false},
        {"script.py", "print(1)\n", false},
        {"data.qqq", "\0\1\2"s, false},
        {"radio.pls", shoutcast, false},
        {"song.mp3", shoutcast, false},
        {"show.asx",
         "<asx version=\"3.0\"><entry><ref href=\"http://example.invalid/a\"/>"
         "</entry></asx>\n",
         false},
        {"list.m3u", m3u, false},
        {"list.m3u8", m3u, false},
        {"list.xspf",
         "<?xml version=\"1.0\"?>\n<playlist version=\"1\" "
         "xmlns=\"http://xspf.org/ns/0/\"/>\n",
         false},
        {"list.wpl", "<?wpl version=\"1.0\"?>\n<smil></smil>\n", false},
        {"stream.ram", "http://example.invalid/a.ra\n", false},
    };
    test::TempDir folder("corvane-default-application");
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        EXPECT_EQ(opensWithDefaultApplication(QString::fromUtf8(each.path), each.header),
                  each.opens);
        // Only the last path component is kept, so art/logo.png becomes logo.png directly in the
        // folder and no subfolder has to exist.
        const std::filesystem::path file = folder / std::filesystem::path(each.path).filename();
        test::write_file(file, each.header);
        EXPECT_EQ(store::openableByDesktop(QString::fromStdString(file.string())), each.opens);
        // Some rows share a file name, such as the two for notes.txt, so each starts without the
        // previous row's file.
        std::filesystem::remove(file);
    }
}

}  // namespace
}  // namespace corvane::previews
