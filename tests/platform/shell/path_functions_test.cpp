/*
 * Checks the path helpers mostly as work on strings, with tables of inputs and expected results;
 * only the last test makes files. Some helpers edit the string they are given, and return false
 * and leave it alone when there is nothing to do or the result would be too long. Others return an
 * offset into the path, which the tests turn into text with substr.
 */
#include "platform/shell/path_functions.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct Row {
    std::string input;
    std::string expected;
};

TEST(PathFunctionsTest, StripAndRemoveFileSpec)
{
    const Row strip[] = {
        {"/a/b.gif", "b.gif"},
        {"b.gif", "b.gif"},
        {"/a/b/", "b/"},   // a trailing separator stays with the last component
        {"/a//", "a//"},
        {"/", "/"},
        {"", ""},
    };
    for (const Row& row : strip) {
        SCOPED_TRACE(row.input);
        // A copy, because the helper edits its argument in place and the row is const.
        std::string path = row.input;
        shell::PathStripPath(path);
        EXPECT_EQ(path, row.expected);
    }

    // The separator before the last component goes too, also when doubled, except where it is the
    // root: "/a" becomes "/" and not an empty string.
    const Row removeSpec[] = {
        {"/a/b", "/a"},
        {"/a", "/"},
        {"a", ""},
        {"a/b", "a"},
        {"/a//b", "/a"},
    };
    for (const Row& row : removeSpec) {
        SCOPED_TRACE(row.input);
        std::string path = row.input;
        EXPECT_TRUE(shell::PathRemoveFileSpec(path));
        EXPECT_EQ(path, row.expected);
    }
    // An empty path and the root have no last component to take off, so the call returns false and
    // the string stays.
    for (std::string path : {std::string(), std::string("/")}) {
        const std::string before = path;
        EXPECT_FALSE(shell::PathRemoveFileSpec(path));
        EXPECT_EQ(path, before);
    }
}

TEST(PathFunctionsTest, Extensions)
{
    struct ExtRow {
        std::string path;
        std::string extension;   // what PathFindExtension points at
        std::string added;       // PathAddExtension(path, ".htm"), or unchanged
    };
    const ExtRow rows[] = {
        {"/f/logo.gif", ".gif", "/f/logo.gif"},
        {"/f/a.tar.gz", ".gz", "/f/a.tar.gz"},
        {"/f/noext", "", "/f/noext.htm"},
        {"/f/my file.tar gz", "", "/f/my file.tar gz.htm"}, // blank after the dot
        {"/f.d/name", "", "/f.d/name.htm"},   // dots of folders do not count
        {"/f/trail.", ".", "/f/trail."},
        {"/f/.hidden", ".hidden", "/f/.hidden"},
    };
    for (const ExtRow& row : rows) {
        SCOPED_TRACE(row.path);
        // With no extension the offset is the length of the path, so substr gives an empty string.
        EXPECT_EQ(row.path.substr(shell::PathFindExtension(row.path)), row.extension);
        std::string added = row.path;
        // An extension is added only where there was none. A lone dot at the end counts as one, so
        // "/f/trail." stays as it is.
        EXPECT_EQ(shell::PathAddExtension(added, ".htm"), row.extension.empty());
        EXPECT_EQ(added, row.added);
        std::string removed = row.path;
        shell::PathRemoveExtension(removed);
        // For "/f/a.tar.gz", 11 characters less the 3 of ".gz" leave "/f/a.tar": one extension
        // goes, not both.
        EXPECT_EQ(removed, row.path.substr(0, row.path.size() - row.extension.size()));
    }
    std::string path = "/f/x";
    EXPECT_FALSE(shell::PathAddExtension(path, ""));
    EXPECT_EQ(path, "/f/x");
}

TEST(PathFunctionsTest, TooLongResultsFailAndChangeNothing)
{
    // One character below the limit, so the path itself fits, but the 4 of ".htm" would take it 3
    // over.
    std::string noExt = "/" + std::string(shell::MaxPathLength() - 2, 'a');
    const std::string before = noExt;
    EXPECT_FALSE(shell::PathAddExtension(noExt, ".htm"));
    EXPECT_EQ(noExt, before);
}

TEST(PathFunctionsTest, FindNextComponentStepsThroughThePrefixes)
{
    const std::string path = "/web/news_files";
    std::vector<std::string> prefixes;
    // Each offset is where the next component starts, and is passed back in to go on: 1, 5, then
    // 15, the end of the path. The call made at the end gives npos, so the whole path is among the
    // prefixes.
    for (std::size_t at = shell::PathFindNextComponent(path, 0); at != std::string::npos;
         at = shell::PathFindNextComponent(path, at))
        prefixes.push_back(path.substr(0, at));
    EXPECT_EQ(prefixes, (std::vector<std::string>{"/", "/web/", "/web/news_files"}));

    EXPECT_EQ(shell::PathFindNextComponent("", 0), std::string::npos);
    // Separators in a row are passed over together, so the answer is the index of "b".
    EXPECT_EQ(shell::PathFindNextComponent("a//b", 0), 3u);
}

TEST(PathFunctionsTest, SplitPath)
{
    struct SplitRow {
        std::string path, folder, name, extension;
    };
    // A blank after the dot does not matter here: "a b.c d" has the extension ".c d", whereas
    // PathFindExtension finds none in such a name.
    const SplitRow rows[] = {
        {"/web/news.htm", "/web/", "news", ".htm"},
        {"/web/my.page.htm", "/web/", "my.page", ".htm"},
        {"/web/noext", "/web/", "noext", ""},
        {"news.htm", "", "news", ".htm"},
        {"/web.d/x", "/web.d/", "x", ""},
        {"/w/a b.c d", "/w/", "a b", ".c d"},
    };
    for (const SplitRow& row : rows) {
        SCOPED_TRACE(row.path);
        // Filled beforehand to show that the drive is emptied and not merely left alone.
        std::string drive = "junk", folder, name, extension;
        shell::_splitpath(row.path, &drive, &folder, &name, &extension);
        EXPECT_EQ(drive, "");
        EXPECT_EQ(folder, row.folder);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(extension, row.extension);
        // The parts keep their separator and dot, so joining them gives back the path.
        EXPECT_EQ(folder + name + extension, row.path);
    }
    shell::_splitpath("/a/b.c", nullptr, nullptr, nullptr, nullptr); // null outputs are allowed
}

TEST(PathFunctionsTest, FileExistsCountsFilesFoldersAndDanglingLinks)
{
    testing_support::TempDir dir;
    testing_support::WriteFileBytes(dir / "file", "x");
    std::filesystem::create_directory(dir / "folder");
    // The link points to a name that is never created, so a check that followed it would find
    // nothing; the link itself must count.
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "link").c_str()), 0);
    EXPECT_TRUE(shell::PathFileExists(dir / "file"));
    EXPECT_TRUE(shell::PathFileExists(dir / "folder"));
    EXPECT_TRUE(shell::PathFileExists(dir / "link"));
    EXPECT_FALSE(shell::PathFileExists(dir / "nowhere"));
    EXPECT_FALSE(shell::PathFileExists(""));
}

} // namespace
