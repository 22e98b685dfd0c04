/*
 * Checks PathRelativePathTo and PathIsRelative, in narrow and wide form, on paths given purely as
 * text: none of them is created on disk. The result of the first leads from the folder that holds
 * `from`, not from the file itself, and a refusal has to leave the caller's string alone.
 */
#include "platform/shell/relative_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathRelativePathTo, LeadsFromAFileToAFile)
{
    struct Row {
        const char* from;
        const char* to;
        const char* expected; // nullptr when there is no relative path
    };
    // The last name of `from` is a file and drops out first: /x/a/b/page.htm starts in /x/a/b,
    // which shares /x with /x/c/d.gif, so two steps up and then c/d.gif.
    const Row rows[] = {
        {"/x/page.htm", "/x/page_files/logo.gif", "./page_files/logo.gif"},
        // A frame document inside the companion folder and a resource beside it.
        {"/x/page_files/frame.htm", "/x/page_files/logo.gif", "./logo.gif"},
        {"/x/page_files/frame.htm", "/x/page.htm", "../page.htm"},
        {"/x/a/b/page.htm", "/x/c/d.gif", "../../c/d.gif"},
        {"/page.htm", "/x/y.gif", "./x/y.gif"},
        {"/x/page.htm", "/y.gif", "../y.gif"},
        {"/x/page.htm", "/x/page.htm", "./page.htm"},
        // Dots and doubled slashes are resolved by their text.
        {"/x/./a/../page.htm", "/x//files/a.gif", "./files/a.gif"},
        {"/x/page.htm", "/x/sub/../a.gif", "./a.gif"},
        {"/x/page.htm", "/x/./a.gif", "./a.gif"},
        {"/x/page.htm", "/x/files/..", "."},
        // Names with blanks and non-ASCII characters are kept as they are.
        {"/home/u/my page.htm", "/home/u/my page_files/caf\xc3\xa9.gif",
         "./my page_files/caf\xc3\xa9.gif"},
        // Letter case counts on POSIX.
        {"/X/page.htm", "/x/a.gif", "../x/a.gif"},
        // No common root.
        {"x/page.htm", "/x/a.gif", nullptr},
        {"/x/page.htm", "a.gif", nullptr},
        {"", "/x/a.gif", nullptr},
        {"/x/page.htm", "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
        // A known value in the output lets the refused rows show that nothing was written to it.
        std::string relative = "untouched";
        const bool ok = PathRelativePathTo(relative, row.from, row.to);
        if (!row.expected) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(relative, "untouched");
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(relative, row.expected);
    }
}

TEST(PathRelativePathTo, WideTextGoesThroughUtf8)
{
    std::wstring relative;
    ASSERT_TRUE(PathRelativePathTo(relative, L"/x/p\u00e4ge.htm", L"/x/p\u00e4ge_files/\u65e5.gif"));
    EXPECT_EQ(relative, L"./p\u00e4ge_files/\u65e5.gif");
    EXPECT_FALSE(PathRelativePathTo(relative, L"x.htm", L"/y.gif"));
}

TEST(PathRelativePathTo, RefusesAResultLongerThanAPath)
{
    // The path has PATH_MAX + 7 characters; from /x it would need "../" in place of its first
    // slash, PATH_MAX + 9 in all.
    const std::string deep = "/" + std::string(PATH_MAX, 'a') + "/b.gif";
    std::string relative = "untouched";
    EXPECT_FALSE(PathRelativePathTo(relative, "/x/page.htm", deep));
    EXPECT_EQ(relative, "untouched");
}

TEST(PathIsRelative, IsTrueUnlessThePathStartsWithASlash)
{
    // Only a leading slash makes a path absolute: the empty path, a backslash and a drive letter
    // all count as relative.
    const std::pair<const char*, bool> rows[] = {
        {"", true}, {"a/b", true}, {"./a", true}, {"../a", true}, {"\\a", true},
        {"c:/a", true}, {"/", false}, {"/a/b", false}, {"//host/a", false},
    };
    for (const auto& [path, expected] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PathIsRelative(std::string_view(path)), expected);
        // Widening char by char is enough here because the rows hold ASCII only.
        EXPECT_EQ(PathIsRelative(std::wstring(path, path + std::char_traits<char>::length(path))),
                  expected);
    }
}

} // namespace
