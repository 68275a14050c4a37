/*
 * Runs `ArchivePreviewQuery` against archives made on the spot and checks its listings, the files
 * it unpacks and its errors. Archives come from libzip through `write_zip`, from the `zip`
 * program, or from a finished archive whose bytes are then edited to hold what the writers would
 * not produce. For archives that are accepted, `zipinfo` and `unzip` often supply the expected
 * result; for refused ones the tests mostly compare the whole error and look for leftovers on
 * disk. An archive has to be in its final state before the query reads it, and an extraction needs
 * a destination that does not exist yet. Two tests set the umask, which is shared by the whole
 * process, and put it back after unpacking.
 */
#include "repository/archive_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace corvane::core::archive_preview {
namespace {

namespace fs = std::filesystem;

// Builds the whole error value, so a comparison covers the kind of error as well as its exact
// text.
GitCoreError operation_error(std::string text) {
    return GitCoreError::InvalidOperation{std::move(text)};
}

// One entry for `write_zip`. The last two constructor arguments have defaults, so `{"a.txt", "x"}`
// is enough for an ordinary file. A name that ends in a slash, such as `docs/`, stands for a
// folder and is expected back as one in the listing.
struct Item {
    Item(std::string name_, std::string data_, std::optional<std::uint32_t> unix_mode_ = {},
         bool encrypted_ = false)
        : name(std::move(name_)),
          data(std::move(data_)),
          unix_mode(unix_mode_),
          encrypted(encrypted_) {}

    std::string name;
    std::string data;
    // Unix file type and permission bits for the external attributes.
    std::optional<std::uint32_t> unix_mode;
    bool encrypted = false;
};

// Has to return void, because the ASSERT macros leave the function with a bare return. Such a
// return ends this helper and not the test that called it.
void write_zip(const fs::path& path, const std::vector<Item>& items) {
    int code = 0;
    // ZIP_TRUNCATE drops what the file held before. The table tests write `named.zip` and
    // `crafted.zip` again for each row, and without it the entries of earlier rows would still be
    // there.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const Item& item : items) {
        // The final 0 leaves the buffer owned by the item. libzip reads it when the archive is
        // closed, so `items` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
        // The name has to reach the archive byte for byte: the row with `bad\xff.txt` depends on
        // its 0xFF byte, which is not valid UTF-8.
        const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << item.name << ": " << zip_strerror(archive);
        if (item.unix_mode) {
            // Unix modes sit in the upper 16 bits of the external attributes. `S_IFLNK | 0777` is
            // 0xA1FF and is stored as 0xA1FF0000, and ZIP_OPSYS_UNIX tells readers to take those
            // bits as a Unix mode.
            ASSERT_EQ(zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                                       *item.unix_mode << 16),
                      0);
        }
        if (item.encrypted) {
            // The password plays no part in the result: the query is given none, and the row that
            // uses this expects a refusal at listing.
            ASSERT_EQ(zip_file_set_encryption(archive, index, ZIP_EM_TRAD_PKWARE, "secret"), 0);
        }
    }
    // libzip writes the file here and not while entries are added, so the archive cannot be read
    // or patched before this call succeeds.
    ASSERT_EQ(zip_close(archive), 0);
}

// Replaces every occurrence of `from` in the archive's bytes, in its local and central records.
void patch_bytes(const fs::path& archive, const std::string& from, const std::string& to) {
    // `to` must be as long as `from`, since the name lengths and offsets in the records are not
    // adjusted; `samX.txt` and `same.txt` both have 8 bytes. If `from` does not occur, the file is
    // written back unchanged.
    std::string bytes = test::read_file(archive);
    // The search resumes at the start of the replacement and not behind it, so `to` must not
    // contain `from`, or the loop would not end.
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
        bytes.replace(at, from.size(), to);
    }
    test::write_file(archive, bytes);
}

// Puts back the slash that `ArchiveEntry` leaves off a folder's path, so `docs` becomes `docs/` as
// `zipinfo -1` prints it. The archive's order is kept and is part of the comparison.
std::vector<std::string> listed_paths(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::string> paths;
    for (const ArchiveEntry& entry : entries) {
        paths.push_back(entry.path + (entry.directory ? "/" : ""));
    }
    return paths;
}

TEST(ArchivePreviewQuery, ListsAndUnpacksWhatZipAndUnzipSee) {
    test::TempDir dir;
    // Fixes the expected modes at 0644 for files and 0755 for folders, whatever umask the tests
    // were started with. The `unzip` child process inherits it too.
    const mode_t umask = ::umask(022);
    test::write_file(dir / "tree/readme.txt", "hello\n");
    test::write_file(dir / "tree/docs/guide.md", std::string(300000, 'g'));
    std::string binary;
    for (int index = 0; index < 70000; ++index) {
        // Gives bytes from 0 to 250 in a pattern that repeats after 251: 0, 138, 25 and so on.
        // They include NUL and values above 127, and the largest product, 69999 * 7919, still fits
        // in an int.
        binary.push_back(static_cast<char>(index * 7919 % 251));
    }
    test::write_file(dir / "tree/docs/deep/data.bin", binary);
    fs::create_directories(dir / "tree/empty");
    struct Row {
        const char* name;
        std::vector<std::string> options;
    };
    // The same tree goes through three record layouts: the defaults of `zip`, Zip64 records forced
    // by `-fz`, and sizes placed behind the data by `-fd`.
    for (const Row& row :
         {Row{"plain", {}}, Row{"zip64", {"-fz"}}, Row{"data descriptors", {"-fd"}}}) {
        const fs::path archive = dir / (std::string(row.name) + ".zip");
        // `zip` runs inside the tree so that the stored names are relative to it. With names from
        // further up, the paths compared below would not exist under the destination.
        std::vector<std::string> zip = {"sh", "-c",
                                        "cd '" + (dir / "tree").string() + "' && zip -q -r " +
                                            (row.options.empty() ? "" : row.options[0] + " ") +
                                            "'" + archive.string() + "' ."};
        ASSERT_EQ(test::run_process(zip).exit_code, 0) << row.name;
        ArchivePreviewQuery query(archive);
        auto entries = query.list();
        ASSERT_TRUE(entries) << row.name << ": " << entries.error();
        EXPECT_EQ(listed_paths(*entries),
                  test::lines_of(test::run_process({"zipinfo", "-1", archive.string()}).out))
            << row.name;

        const fs::path ours = dir / (std::string(row.name) + "-ours");
        const fs::path theirs = dir / (std::string(row.name) + "-unzip");
        auto written = query.extract(ours);
        ASSERT_TRUE(written) << row.name << ": " << written.error();
        // The result counts the bytes of file contents: 6 + 300000 + 70000 = 370006. Folders add
        // nothing.
        EXPECT_EQ(*written, 6u + 300000u + 70000u);
        ASSERT_EQ(
            test::run_process({"unzip", "-q", archive.string(), "-d", theirs.string()}).exit_code,
            0);
        for (const char* file : {"readme.txt", "docs/guide.md", "docs/deep/data.bin"}) {
            EXPECT_EQ(test::read_file(ours / file), test::read_file(theirs / file))
                << row.name << " " << file;
            // The user's usual modes, as the umask says, and as unzip's own are.
            EXPECT_EQ(fs::status(ours / file).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read);
        }
        // No file lies below `empty`, so it can come only from its own folder entry and not as the
        // parent of something else.
        EXPECT_TRUE(fs::is_directory(ours / "empty"));
        EXPECT_EQ(fs::status(ours / "empty").permissions() & fs::perms::all,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec);
    }
    ::umask(umask);
}

// Every file and folder under the folder, as paths relative to it, with its stat.
std::map<std::string, struct stat> tree_of(const fs::path& folder) {
    // Keyed by relative path and sorted, so two trees can be compared whatever order the directory
    // iterator visits them in.
    std::map<std::string, struct stat> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        // Uses `lstat` so that a symbolic link would show up as a link and not as the file it
        // points to.
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0) << entry.path();
        tree.emplace(fs::relative(entry.path(), folder).string(), status);
    }
    return tree;
}

// The modification time `unzip -Z -T` gives an entry ("yyyymmdd.hhmmss", local time).
std::map<std::string, std::time_t> zipinfo_times(const fs::path& archive) {
    std::map<std::string, std::time_t> times;
    for (const std::string& line :
         test::lines_of(test::run_process({"unzip", "-Z", "-T", "-s", archive.string()}).out)) {
        std::istringstream fields(line);
        std::string permissions, version, system, size, kind, method, stamp;
        // An entry line has seven fields before the name, the last shaped like `20210304.050607`:
        // 15 characters with a dot at index 8. Heading and total lines do not fit this and are
        // skipped.
        if (!(fields >> permissions >> version >> system >> size >> kind >> method >> stamp) ||
            stamp.size() != 15 || stamp[8] != '.') {
            continue;
        }
        std::string name;
        // Takes the rest of the line, so a name that contains spaces stays whole. It still begins
        // with the space that separates it from the stamp, which `substr(1)` removes below.
        std::getline(fields, name);
        std::tm local{};
        // `tm` counts years from 1900 and months from 0, so `20210304` becomes year 121 and month
        // 2.
        local.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
        local.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
        local.tm_mday = std::stoi(stamp.substr(6, 2));
        local.tm_hour = std::stoi(stamp.substr(9, 2));
        local.tm_min = std::stoi(stamp.substr(11, 2));
        local.tm_sec = std::stoi(stamp.substr(13, 2));
        // Lets `mktime` work out whether daylight saving applied on that date. A fixed 0 would put
        // summer times an hour off in zones that have it.
        local.tm_isdst = -1;
        times.emplace(name.substr(1), std::mktime(&local));
    }
    return times;
}

// An archive that zip made of a script, a private file, a folder, and names with a colon, a
// backslash, a Latin-1 byte and only their case to tell them apart, unpacked under umask 022:
// the same names, bytes and modification times as unzip's; each file's read and write bits,
// never an execute bit; folders 0755.
TEST(ArchivePreviewQuery, UnpacksModesAndTimesAsTheRulingKeepsThem) {
    test::TempDir dir;
    const mode_t umask = ::umask(022);
    const fs::path source = dir / "source";
    struct File {
        std::string name;
        mode_t mode;
        std::time_t modified;
    };
    // An odd second in each: the DOS time of an entry holds even seconds only.
    const std::vector<File> files = {
        {"script.sh", 0755, 1614834367},         {"private.txt", 0600, 1500000001},
        {"folder/inside.txt", 0644, 1400000003}, {"c:notes.txt", 0644, 1300000005},
        {"a\\b.txt", 0644, 1200000007},          {"caf\xe9.txt", 0644, 1100000009},
        {"Readme.txt", 0644, 1000000011},        {"README.txt", 0640, 1000000013},
    };
    for (const File& file : files) {
        test::write_file(source / file.name, "bytes of " + file.name + "\n");
        // Sets the mode explicitly, because the mode a file is created with is cut down by the
        // umask.
        ASSERT_EQ(::chmod((source / file.name).c_str(), file.mode), 0);
        const timespec times[2] = {{file.modified, 0}, {file.modified, 0}};
        // Comes after the contents are written, as writing would set the modification time to now.
        ASSERT_EQ(::utimensat(AT_FDCWD, (source / file.name).c_str(), times, 0), 0);
    }
    const fs::path archive = dir / "made.zip";
    ASSERT_EQ(
        test::run_process({"zip", "-q", "-r", archive.string(), "."}, {.cwd = source}).exit_code,
        0);
    const fs::path ours = dir / "ours";
    const fs::path theirs = dir / "theirs";
    ArchivePreviewQuery query(archive);
    auto written = query.extract(ours);
    ASSERT_TRUE(written) << written.error();
    ASSERT_EQ(test::run_process({"unzip", "-q", archive.string(), "-d", theirs.string()}).exit_code,
              0);
    ::umask(umask);

    const std::map<std::string, struct stat> made = tree_of(ours);
    const std::map<std::string, struct stat> unzipped = tree_of(theirs);
    std::vector<std::string> names;
    std::vector<std::string> unzipped_names;
    for (const auto& [name, status] : made) {
        names.push_back(name);
    }
    for (const auto& [name, status] : unzipped) {
        unzipped_names.push_back(name);
    }
    EXPECT_EQ(names, unzipped_names);
    // The eight files and the one folder, `folder`, make nine names.
    EXPECT_EQ(names.size(), files.size() + 1);
    const std::map<std::string, std::time_t> listed = zipinfo_times(archive);
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(made.contains(file.name));
        ASSERT_TRUE(unzipped.contains(file.name));
        const struct stat& ours_status = made.at(file.name);
        const struct stat& theirs_status = unzipped.at(file.name);
        EXPECT_EQ(test::read_file(ours / file.name), test::read_file(theirs / file.name));
        EXPECT_TRUE(S_ISREG(ours_status.st_mode));
        // Drops the execute bits and then what the umask takes away: 0755 becomes 0644, while 0600
        // and 0640 stay as they are.
        EXPECT_EQ(ours_status.st_mode & 07777, file.mode & 0666 & ~mode_t{022});
        // The mode `unzip` gave is masked in the same way first, since it may carry execute bits
        // that the query leaves out.
        EXPECT_EQ(ours_status.st_mode & 07777, theirs_status.st_mode & 0666 & ~mode_t{022});
        EXPECT_EQ(ours_status.st_mode & 0111, 0u);
        // The time is checked against three sources: the file `unzip` wrote, the time set on the
        // original, and the time `unzip` lists for the entry.
        EXPECT_EQ(ours_status.st_mtim.tv_sec, theirs_status.st_mtim.tv_sec);
        EXPECT_EQ(ours_status.st_mtim.tv_sec, file.modified);
        ASSERT_TRUE(listed.contains(file.name));
        EXPECT_EQ(ours_status.st_mtim.tv_sec, listed.at(file.name));
    }
    ASSERT_TRUE(made.contains("folder"));
    EXPECT_TRUE(S_ISDIR(made.at("folder").st_mode));
    EXPECT_EQ(made.at("folder").st_mode & 07777, 0755u);
}

// Names that are ordinary on Linux are listed as unzip lists them and extracted as unzip
// extracts them; the visible form stands for bytes that are not UTF-8.
TEST(ArchivePreviewQuery, ListsAndUnpacksEveryNameThatFitsTheFolder) {
    test::TempDir dir;
    // `listed` holds names as the archive spells them, with a byte such as 0xFF shown as `\xFF`.
    // `extracted` holds the resulting paths below the destination, so `a//b.txt` is expected at
    // `a/b.txt` and `a/../b.txt` at `b.txt`.
    struct Row {
        const char* name;
        std::vector<Item> items;
        std::vector<std::string> listed;
        std::vector<std::string> extracted;
    };
    const std::vector<Row> rows = {
        {"colon", {{"c:notes.txt", "x"}}, {"c:notes.txt"}, {"c:notes.txt"}},
        {"backslash", {{"a\\b.txt", "x"}}, {"a\\b.txt"}, {"a\\b.txt"}},
        {"not UTF-8", {{"bad\xff.txt", "x"}}, {"bad\\xFF.txt"}, {"bad\xff.txt"}},
        {"case only",
         {{"Read.me", "1"}, {"read.ME", "2"}},
         {"Read.me", "read.ME"},
         {"Read.me", "read.ME"}},
        {"folder and file differing in case",
         {{"Docs/", ""}, {"docs", "x"}},
         {"Docs/", "docs"},
         {"Docs", "docs"}},
        {"file beside a folder differing in case",
         {{"a", "x"}, {"A/b.txt", "y"}},
         {"a", "A/b.txt"},
         {"a", "A/b.txt"}},
        {"two slashes", {{"a//b.txt", "x"}}, {"a//b.txt"}, {"a/b.txt"}},
        {"lone dot", {{"./a.txt", "x"}}, {"./a.txt"}, {"a.txt"}},
        {"parent inside", {{"a/../b.txt", "x"}}, {"a/../b.txt"}, {"b.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path archive = dir / "named.zip";
        write_zip(archive, row.items);
        ArchivePreviewQuery query(archive);
        auto entries = query.list();
        ASSERT_TRUE(entries) << entries.error();
        EXPECT_EQ(listed_paths(*entries), row.listed);
        const fs::path out = dir / "out";
        auto written = query.extract(out);
        ASSERT_TRUE(written) << written.error();
        for (const std::string& path : row.extracted) {
            // Checks that the path exists without following a link; the contents are not compared
            // here.
            EXPECT_TRUE(fs::exists(fs::symlink_status(out / path))) << path;
        }
        // The next row extracts to the same place, and an extraction into an existing folder is
        // refused.
        fs::remove_all(out);
    }
}

TEST(ArchivePreviewQuery, RefusesWhatWouldLandOutsideTheFolderOrOnAnotherEntry) {
    test::TempDir dir;
    // Rows with `refusedWhenListing` false must still list in full and fail only on extraction,
    // since their names make trouble only once there is a folder to put them in. The others give
    // the same error from both calls.
    struct Row {
        const char* name;
        std::vector<Item> items;
        // Refused already when listing: no extraction could take it.
        bool refusedWhenListing;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"parent folder",
         {{"../evil.txt", "x"}},
         false,
         "ZIP entry \"../evil.txt\" would land outside the chosen folder"},
        {"inner parent folder",
         {{"a/../../evil.txt", "x"}},
         false,
         "ZIP entry \"a/../../evil.txt\" would land outside the chosen folder"},
        {"absolute",
         {{"/etc/evil", "x"}},
         false,
         "ZIP entry \"/etc/evil\" would land outside the chosen folder"},
        // Written as "samX.txt" and renamed in the records: the writer refuses a repeated name.
        {"the same name twice",
         {{"same.txt", "1"}, {"samX.txt", "2"}},
         false,
         "ZIP entries \"same.txt\" and \"same.txt\" would be the same file in the chosen folder"},
        {"the same file by two names",
         {{"a/b.txt", "1"}, {"a/./b.txt", "2"}},
         false,
         "ZIP entries \"a/b.txt\" and \"a/./b.txt\" would be the same file in the chosen folder"},
        {"file used as folder",
         {{"a", "x"}, {"a/b.txt", "y"}},
         false,
         "ZIP entries \"a\" and \"a/b.txt\" would be the same file in the chosen folder"},
        {"folder and file",
         {{"docs/", ""}, {"docs", "x"}},
         false,
         "ZIP entries \"docs\" and \"docs\" would be the same file in the chosen folder"},
        {"the folder itself",
         {{".", "x"}},
         false,
         "ZIP entry \".\" would replace the chosen folder itself"},
        {"symbolic link",
         {{"link", "/etc/passwd", S_IFLNK | 0777}},
         true,
         "ZIP contains a symlink or special file"},
        {"pipe", {{"pipe", "", S_IFIFO | 0644}}, true, "ZIP contains a symlink or special file"},
        {"encrypted",
         {{"secret.txt", "x", std::nullopt, true}},
         true,
         "Encrypted ZIP files are not supported"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path archive = dir / "crafted.zip";
        write_zip(archive, row.items);
        patch_bytes(archive, "samX.txt", "same.txt");
        ArchivePreviewQuery query(archive);
        if (row.refusedWhenListing) {
            EXPECT_EQ(query.list().error(), operation_error(row.message));
        } else {
            auto entries = query.list();
            ASSERT_TRUE(entries) << entries.error();
            EXPECT_EQ(entries->size(), row.items.size());
        }
        EXPECT_EQ(query.extract(dir / "out").error(), operation_error(row.message));
        // Some rows hold an entry that could be written before the bad one, such as `a/b.txt`
        // before `a/./b.txt`. Even then no destination may be left.
        EXPECT_FALSE(fs::exists(dir / "out"));
        // This is where both parent rows would end up: `out/../evil.txt` and
        // `out/a/../../evil.txt` both resolve to `evil.txt` beside `out`.
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    }
    // Regular files and folders with permission bits pass.
    write_zip(dir / "fine.zip", {{"bin/tool", "#!", S_IFREG | 0755}, {"share/", "", S_IFDIR}});
    auto fine = ArchivePreviewQuery(dir / "fine.zip").list();
    ASSERT_TRUE(fine) << fine.error();
    // The size is that of the contents, 2 for `#!`, and the folder is reported without its
    // trailing slash.
    EXPECT_EQ(*fine, (std::vector<ArchiveEntry>{{"bin/tool", 2, false}, {"share", 0, true}}));
}

TEST(ArchivePreviewQuery, LimitsTheEntryCount) {
    test::TempDir dir;
    std::vector<Item> items;
    for (int index = 0; index < 20001; ++index) {
        items.push_back({"f" + std::to_string(index), ""});
    }
    write_zip(dir / "over.zip", items);
    // Dropping one of the 20001 items leaves exactly 20000, which must still list. The two
    // archives pin the limit from both sides.
    items.pop_back();
    write_zip(dir / "limit.zip", items);
    auto limit = ArchivePreviewQuery(dir / "limit.zip").list();
    ASSERT_TRUE(limit) << limit.error();
    EXPECT_EQ(limit->size(), 20000u);
    EXPECT_EQ(ArchivePreviewQuery(dir / "over.zip").list().error(),
              operation_error("ZIP exceeds 20,000 entries"));
}

// Overwrites `size` bytes at `at`, lowest byte first: 20001 is 0x4E21, so a two-byte field gets 21
// and then 4E. Bits that do not fit are dropped, and the range must lie inside `bytes`.
void set_little_endian(std::string& bytes, std::size_t at, std::size_t size, std::uint64_t value) {
    for (std::size_t index = 0; index < size; ++index, value >>= 8) {
        bytes[at + index] = static_cast<char>(value & 0xff);
    }
}

// The reader would list "evil" for a name that holds a NUL, and would read a whole directory
// of any length before it counts the entries.
TEST(ArchivePreviewQuery, RefusesNulNamesAndLongDirectoriesFromTheRecordsThemselves) {
    test::TempDir dir;
    const fs::path nul_name = dir / "nul.zip";
    // The writer takes names as C strings, which end at a NUL, so an X holds the place until the
    // bytes are patched.
    write_zip(nul_name, {{"fine.txt", "a"}, {"evilXtxt", "x"}});
    // The length is given because a plain literal would stop at the NUL. `evil`, the NUL and `txt`
    // make 8 bytes, the same as the name they replace.
    patch_bytes(nul_name, "evilXtxt", std::string("evil\0txt", 8));
    ArchivePreviewQuery nul_query(nul_name);
    EXPECT_EQ(nul_query.list().error(), operation_error("ZIP contains an unsafe path"));
    EXPECT_EQ(nul_query.extract(dir / "out").error(),
              operation_error("ZIP contains an unsafe path"));
    EXPECT_FALSE(fs::exists(dir / "out"));

    // A count far beyond what the directory holds is refused by its number alone; the reader
    // would call such an archive inconsistent.
    const fs::path counted = dir / "counted.zip";
    write_zip(counted, {{"a.txt", "a"}});
    std::string bytes = test::read_file(counted);
    // Searches from the back, so the same four bytes occurring earlier in the file would not be
    // mistaken for the end record.
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    // Offsets 8 and 10 of the end record hold the entry count for this disk and for the whole
    // archive. Both are set, so they agree with each other and only disagree with the directory.
    set_little_endian(bytes, end + 8, 2, 20001);
    set_little_endian(bytes, end + 10, 2, 20001);
    test::write_file(counted, bytes);
    EXPECT_EQ(ArchivePreviewQuery(counted).list().error(),
              operation_error("ZIP exceeds 20,000 entries"));

    const fs::path zip64 = dir / "zip64.zip";
    test::write_file(dir / "tree/a.txt", "a");
    ASSERT_EQ(test::run_process({"sh", "-c",
                                 "cd '" + (dir / "tree").string() + "' && zip -q -fz '" +
                                     zip64.string() + "' a.txt"})
                  .exit_code,
              0);
    bytes = test::read_file(zip64);
    const std::size_t zip64_end = bytes.rfind(std::string("PK\x06\x06", 4));
    ASSERT_NE(zip64_end, std::string::npos);
    // The Zip64 end record has the same two counts as 8-byte fields at offsets 24 and 32. 1 << 20
    // is 1048576, more than the two-byte fields of the ordinary record can express.
    set_little_endian(bytes, zip64_end + 24, 8, 1u << 20);
    set_little_endian(bytes, zip64_end + 32, 8, 1u << 20);
    test::write_file(zip64, bytes);
    EXPECT_EQ(ArchivePreviewQuery(zip64).list().error(),
              operation_error("ZIP exceeds 20,000 entries"));
}

// The reader weighs every end record in the archive's tail against the others, reading the
// whole directory again for each: an archive that ends in more copies of its end record than
// its tail holds took seconds to open, minutes with a larger directory. Two end records, as an
// archive stored at the end of another has, still list.
TEST(ArchivePreviewQuery, RefusesRepeatedEndRecords) {
    test::TempDir dir;
    write_zip(dir / "base.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    const std::string bytes = test::read_file(dir / "base.zip");
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    // An end record without a comment is 22 bytes long. This confirms that everything from `end`
    // on is that one record, which the lambda below relies on.
    ASSERT_EQ(end + 22, bytes.size());
    const auto with_end_records = [&](std::size_t count) {
        std::string out = bytes.substr(0, end);
        for (std::size_t index = 0; index < count; ++index) {
            out += bytes.substr(end);
        }
        return out;
    };
    test::write_file(dir / "two.zip", with_end_records(2));
    // 3700 copies of 22 bytes make 81400 bytes. An end record starts at most 65557 bytes before
    // the end of a file, 22 plus the longest comment of 65535, so the copies reach past that tail.
    test::write_file(dir / "many.zip", with_end_records(3700));
    const auto two = ArchivePreviewQuery(dir / "two.zip").list();
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(two->size(), 2u);
    EXPECT_EQ(ArchivePreviewQuery(dir / "many.zip").list().error(),
              operation_error("ZIP repeats its end record"));
}

TEST(ArchivePreviewQuery, ASizeThatLiesLeavesNoDestination) {
    test::TempDir dir;
    const fs::path archive = dir / "lying.zip";
    write_zip(archive, {{"first.txt", "first\n"}, {"data.txt", std::string(1000, 'd')}});
    // Shrink the uncompressed size of the last central-directory record to 10 bytes.
    std::string bytes = test::read_file(archive);
    // The last central record belongs to `data.txt`, the second entry, so `first.txt` stays intact
    // and can be unpacked before the mismatch comes up.
    const std::size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    // The uncompressed size is a four-byte field at offset 24. 1000 is E8 03 00 00, so changing
    // the two low bytes is enough to make it 10.
    bytes[central + 24] = 10;
    bytes[central + 25] = 0;
    test::write_file(archive, bytes);
    ArchivePreviewQuery query(archive);
    auto entries = query.list();
    ASSERT_TRUE(entries) << entries.error();
    // Listing reports the size the directory states and does not read the data, so the mismatch
    // shows only on extraction.
    EXPECT_EQ(entries->back().size, 10u);
    auto extracted = query.extract(dir / "out");
    ASSERT_FALSE(extracted);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(ArchivePreviewQuery, LeavesAnExistingDestinationAloneAndStaysCancelled) {
    test::TempDir dir;
    write_zip(dir / "a.zip", {{"a.txt", "a"}});
    test::write_file(dir / "existing/keep.txt", "keep");
    ArchivePreviewQuery query(dir / "a.zip");
    EXPECT_TRUE(query.extract(dir / "existing").error().is<GitCoreError::Io>());
    EXPECT_EQ(test::read_file(dir / "existing/keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(dir / "existing/a.txt"));
    EXPECT_TRUE(query.extract(dir / "missing-parent/out").error().is<GitCoreError::Io>());
    EXPECT_TRUE(ArchivePreviewQuery(dir / "no-such.zip").list().error().is<GitCoreError::Io>());
    // A file that can be read but is no archive gives `InvalidOperation`, whereas a missing one
    // gives `Io`.
    test::write_file(dir / "junk.zip", "not an archive");
    const auto junk = ArchivePreviewQuery(dir / "junk.zip").list();
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().is<GitCoreError::InvalidOperation>()) << junk.error();

    // The first cancel reports true and a repeated one false. After it, the same query refuses
    // both calls although its archive is valid, and no destination is made.
    EXPECT_TRUE(query.cancel());
    EXPECT_FALSE(query.cancel());
    EXPECT_EQ(query.list().error(), GitCoreError::CommandCancelled{"ZIP preview"});
    EXPECT_EQ(query.extract(dir / "after").error(), GitCoreError::CommandCancelled{"ZIP preview"});
    EXPECT_FALSE(fs::exists(dir / "after"));
}

}  // namespace
}  // namespace corvane::core::archive_preview
