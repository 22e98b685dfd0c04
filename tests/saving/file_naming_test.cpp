/*
 * Checks how an address becomes the path of a file that can be created in a given folder: the name
 * is taken from the decoded address, stripped of characters a name may not hold, shortened if
 * needed and numbered until it is free. The naming calls only choose a path. A name counts as
 * taken once something exists under it on disk, so a caller creates the file before asking for the
 * next name. Each test that touches the disk works in its own temporary folder.
 */
#include "saving/file_naming.h"

#include "platform/shell/path_functions.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(FileNamingTest, MakeValidFileNameReplacesIllegalCharacters)
{
    struct Row {
        std::string name;
        bool replaceDots;
        std::string expected;
    };
    // Replacements depend on the character: colon and asterisk become blanks, a slash a hyphen,
    // the other illegal ones an underscore. A control or formatting character gives one underscore
    // however many bytes encode it, so the three bytes of U+202E shrink to one. Its literal is
    // split in two because the f of "fig" would otherwise be read as another hex digit of the
    // escape.
    const Row rows[] = {
        {"a:b*c", false, "a b c"},
        {"a\\b?c\"d<e>f|g", false, "a_b_c_d_e_f_g"},
        {"dir/file.gif", false, "dir-file.gif"},
        {"my.page.title", true, "my_page_title"},
        {"my.page.title", false, "my.page.title"},
        {" lead and trail. ", false, " lead and trail. "}, // blanks and dots pass through
        {"\xE4\xB8\xAD\xE6\x96\x87.gif", false, "\xE4\xB8\xAD\xE6\x96\x87.gif"}, // UTF-8 untouched
        {"", true, ""},
        // Controls and bidirectional formatting: a name shows what it is.
        {"a\nb\rc\td\x1b\x7f.gif", false, "a_b_c_d__.gif"},
        {"photo\xE2\x80\xAE" "fig.exe", false, "photo_fig.exe"},          // U+202E
        {"x\xE2\x81\xA6y\xE2\x80\x8Fz\xD8\x9Cw\xC2\x85.gif", false, "x_y_z_w_.gif"},
        {"\xE2\x80\x9Cquoted\xE2\x80\x9D \xC2\xA0nbsp", false, "\xE2\x80\x9Cquoted\xE2\x80\x9D \xC2\xA0nbsp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MakeValidFileName(row.name, row.replaceDots), row.expected);
    }
}

// Every naming example, each in a fresh folder holding `existing` first.
TEST(FileNamingTest, SavePathsFromAddresses)
{
    struct Row {
        const char* what;
        std::string url;
        std::string extension;
        std::vector<std::string> existing; // names taken before; a trailing "/" makes a folder
        std::string expected;              // the name made, or "fail"
    };
    // Escapes are decoded before the name is cut out, so an encoded separator works like a plain
    // one: "..%2F..%2Fetc%2Fpasswd" becomes "../../etc/passwd" and yields "passwd", and
    // "a%3Ab.gif" becomes "a:b.gif" and yields "b.gif". A given extension replaces the address's
    // own, as "show.php" with ".gif" gives "show.gif"; an empty one keeps it. Where no usable name
    // remains, "unnamed" takes its place.
    const Row rows[] = {
        {"plain", "http://h/img/logo.gif", "", {}, "logo.gif"},
        {"taken once", "http://other/logo.gif", "", {"logo.gif"}, "logo1.gif"},
        {"taken twice", "http://h/logo.gif", "", {"logo.gif", "logo1.gif"}, "logo2.gif"},
        {"a folder counts as taken", "http://h/logo.gif", "", {"logo.gif/"}, "logo1.gif"},
        {"query never reaches the name", "http://h/show.asp?id=7", ".htm", {}, "show.htm"},
        {"fragment neither", "http://h/doc.html#part", ".htm", {}, "doc.htm"},
        {"empty path", "http://h", ".htm", {}, "unnamed.htm"},
        {"unnamed taken", "http://h", ".htm", {"unnamed.htm"}, "unnamed1.htm"},
        {"trailing slash stays and becomes a hyphen", "http://h/dir/", "", {}, "dir-"},
        {"encoded blank", "http://h/a%20b.gif", "", {}, "a b.gif"},
        {"encoded ? ends the path", "http://h/a%3Fb.gif", "", {}, "a"},
        {"encoded colon separates", "http://h/a%3Ab.gif", "", {}, "b.gif"},
        {"lone %", "http://h/a.gif%", "", {}, "unnamed"},
        {"lone % for a frame", "http://h/a.gif%", ".htm", {}, "unnamed.htm"},
        {"blank after the last dot: no extension", "http://h/my%20file.tar%20gz", ".htm", {},
         "my file.tar gz.htm"},
        {"extension replaced", "http://h/show.php", ".gif", {}, "show.gif"},
        {"no scheme", "images/a.gif", "", {}, "unnamed"},
        {"file address", "file:///home/a/b.gif", "", {}, "b.gif"},
        // A name never leaves the folder.
        {"dot-dot", "http://h/a/..", "", {}, "unnamed"},
        {"encoded dot-dot", "http://h/%2E%2E", ".htm", {}, "unnamed.htm"},
        {"only dots", "http://h/...", "", {}, "unnamed"},
        {"single dot", "file:///tmp/.", "", {}, "unnamed"},
        {"encoded separators", "http://h/..%2F..%2Fetc%2Fpasswd", "", {}, "passwd"},
        {"encoded backslashes", "http://h/x%5C..%5C..%5Cevil.gif", "", {}, "evil.gif"},
        {"encoded line break and right-to-left override", "http://h/a%0Ab%E2%80%AEfig.exe", "", {},
         "a_b_fig.exe"},
        // A name is text: bytes that are no UTF-8, and NUL, keep their escapes.
        {"bytes that are no UTF-8", "http://h/%FF%FE.gif", "", {}, "%FF%FE.gif"},
        {"encoded NUL", "http://h/a%00b.gif", "", {}, "a%00b.gif"},
        {"UTF-8 decoded", "http://h/caf%C3%A9.gif", "", {}, "caf\xC3\xA9.gif"},
        {"an address longer than 2083 characters", "http://h/" + std::string(3000, 'd') + "/logo.gif?" +
         std::string(3000, 'q'), "", {}, "logo.gif"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ": " + row.url);
        // A new folder for each row keeps files of one example from pushing the next to a higher
        // number.
        TempDir dir;
        for (const std::string& name : row.existing) {
            // The trailing slash only marks the entry as a folder and is cut off before the folder
            // is made.
            if (name.back() == '/')
                std::filesystem::create_directory(dir / name.substr(0, name.size() - 1));
            else
                WriteFileBytes(dir / name, "");
        }
        // A marker value, so that a failed call can be shown to leave the caller's path as it was.
        std::string path = "untouched";
        const bool made = MakeSavePath(row.url, dir.Path().string(), path, row.extension);
        if (row.expected == "fail") {
            EXPECT_FALSE(made);
            EXPECT_EQ(path, "untouched");
            continue;
        }
        ASSERT_TRUE(made);
        // This is the check that a name stays in its folder: a separator or a dot-dot left in it
        // would give the path a different parent.
        EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.Path());
        EXPECT_EQ(std::filesystem::path(path).filename().string(), row.expected);
    }
}

TEST(FileNamingTest, AllNumberedNamesTakenFails)
{
    TempDir dir;
    WriteFileBytes(dir / "x.gif", "");
    // With "x.gif" this takes 10000 names, the plain one and the numbers 1 to 9999, beyond which
    // no further number is tried.
    for (int n = 1; n <= 9999; ++n) WriteFileBytes(dir / ("x" + std::to_string(n) + ".gif"), "");
    std::string path = "untouched";
    EXPECT_FALSE(MakeSavePath("http://h/x.gif", dir.Path().string(), path, ""));
    EXPECT_EQ(path, "untouched");

    // One gap in the middle must still be found, whatever number the search begins with, because
    // it is the only free name left.
    std::filesystem::remove(dir / "x5000.gif");
    ASSERT_TRUE(MakeSavePath("http://h/x.gif", dir.Path().string(), path, ""));
    EXPECT_EQ(path, dir / "x5000.gif");
}

// A page naming one file many times gets the numbers in order; a name
// whose file went again (a failed fetch removes it) is the next one given,
// and an emptied folder starts over at 1.
TEST(FileNamingTest, ManyItemsOfOneNameTakeTheNumbersInOrder)
{
    TempDir dir;
    const std::string folder = dir.Path().string();
    // Only asks for a name and creates nothing. The address ends in .php, and the extension passed
    // in turns "image.php" into "image.gif" before numbering.
    auto next = [&] {
        std::string path;
        EXPECT_TRUE(MakeSavePath("http://h/image.php", folder, path, ".gif"));
        return std::filesystem::path(path).filename().string();
    };
    EXPECT_EQ(next(), "image.gif");
    WriteFileBytes(dir / "image.gif", "");
    for (int n = 1; n <= 300; ++n) {
        const std::string name = next();
        ASSERT_EQ(name, "image" + std::to_string(n) + ".gif");
        // Creating the file is what takes the name; without it the next call would return the same
        // number again.
        WriteFileBytes(dir / name, "");
    }
    std::filesystem::remove(dir / "image300.gif");
    EXPECT_EQ(next(), "image300.gif");
    EXPECT_EQ(next(), "image300.gif"); // not made yet: still free

    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove(entry);
    // The plain name has to be taken again for a number to be needed at all. The answer is then 1,
    // not 301, so numbers given out earlier do not count once their files are gone.
    WriteFileBytes(dir / "image.gif", "");
    EXPECT_EQ(next(), "image1.gif");
}

TEST(FileNamingTest, OverlongNamesAreShortenedKeepingTheirExtension)
{
    TempDir dir;
    const std::size_t limit = shell::MaxNameLength();
    // With its extension this name is limit + 54 bytes long. The base is cut to limit - 4 so that
    // ".gif" survives and the result is exactly the limit.
    const std::string longBase(limit + 50, 'a');
    std::string path;
    ASSERT_TRUE(MakeSavePath("http://h/" + longBase + ".gif", dir.Path().string(), path, ""));
    std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(name.size(), limit);
    EXPECT_EQ(name.substr(name.size() - 4), ".gif");
    // Shows that the file system accepts a name of this length, and takes the name so that the
    // next call has to number it.
    ASSERT_TRUE(CreateEmptyFile(path));

    // The numbered variant fits as well.
    ASSERT_TRUE(MakeSavePath("http://h/" + longBase + ".gif", dir.Path().string(), path, ""));
    name = std::filesystem::path(path).filename().string();
    // The number needs room too: the name must end in the five characters "1.gif", so the base
    // gives up at least one more byte instead of the name growing past the limit.
    EXPECT_LE(name.size(), limit);
    EXPECT_EQ(name.substr(name.size() - 5), "1.gif");
    EXPECT_TRUE(CreateEmptyFile(path));

    // Multibyte characters are not cut in half: every name is valid UTF-8.
    std::string wide;
    // Each round adds one character that decodes to three bytes, so the decoded base is three
    // times the limit.
    for (std::size_t i = 0; i < limit; ++i) wide += "%E4%B8%AD";
    ASSERT_TRUE(MakeSavePath("http://h/" + wide + ".png", dir.Path().string(), path, ""));
    name = std::filesystem::path(path).filename().string();
    // Without the four bytes of ".png" the rest must be whole three-byte characters. With a limit
    // of 255, for example, 251 bytes remain for the base, 83 characters fill 249 of them, and the
    // name is 253 bytes long.
    EXPECT_EQ((name.size() - 4) % 3, 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    EXPECT_TRUE(CreateEmptyFile(path));
}

// An existing file is emptied, not refused, so a path should come from the naming calls if its
// content matters. A missing parent folder is not created, and a folder cannot be opened as a
// file.
TEST(FileNamingTest, CreateEmptyFileTruncatesOrFails)
{
    TempDir dir;
    WriteFileBytes(dir / "page.htm", "old content");
    EXPECT_TRUE(CreateEmptyFile(dir / "page.htm"));
    EXPECT_EQ(std::filesystem::file_size(dir / "page.htm"), 0u);
    EXPECT_TRUE(CreateEmptyFile(dir / "new.htm"));
    EXPECT_TRUE(std::filesystem::exists(dir / "new.htm"));
    EXPECT_FALSE(CreateEmptyFile(dir / "missing/x.htm"));
    EXPECT_FALSE(CreateEmptyFile(dir.Path().string())); // a folder
}

TEST(FileNamingTest, MakeUniquePathKeepsAFreePath)
{
    TempDir dir;
    std::string path = dir / "free.gif";
    EXPECT_TRUE(MakeUniquePath(path));
    EXPECT_EQ(path, dir / "free.gif");
    WriteFileBytes(dir / "noext", "");
    // The path is both input and result. The number normally goes before the extension; with none
    // it goes at the end, so "noext" becomes "noext1".
    path = dir / "noext";
    EXPECT_TRUE(MakeUniquePath(path));
    EXPECT_EQ(path, dir / "noext1");
}

} // namespace
