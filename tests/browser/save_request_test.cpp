// The save request's pure pieces: the name proposed for a page, the type
// lists, and the path saved for a chosen name.
#include "browser/save_request.h"

#include "platform/html/html_document.h"

#include <gtest/gtest.h>

namespace {

TEST(GetDefaultFileName, TheTitleMadeAValidFileNameDotsIncluded)
{
    struct Row {
        const wchar_t* html;
        const char* expected;
    };
    const Row rows[] = {
        {L"<title>Weather: today/tomorrow</title>", "Weather  today-tomorrow"},  // ':' a space, '/' a dash
        {L"<title>notes 2.1</title>", "notes 2_1"},                               // no extension of its own
        {L"<title>a*b?c\"d&lt;e&gt;f|g\\h</title>", "a b_c_d_e_f_g_h"},
        {L"<title></title>", "Untitled"},
        {L"<p>no title at all</p>", "Untitled"},
        {L"<title>caf\u00e9</title>", "caf\xc3\xa9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        auto document = QueryInterfaceAs<IHTMLDocument2>(HtmlDocument::Parse(row.html, "http://example.test/"));
        ASSERT_TRUE(document);
        EXPECT_EQ(GetDefaultFileName(*document), row.expected);
    }
}

// A list with its zeros, from a literal.
template <std::size_t N>
std::string List(const char (&text)[N])
{
    return std::string(text, N - 1);
}

TEST(TypeLists, OneTypeEachAndALocalFilesOwn)
{
    EXPECT_EQ(OneTypeFilter(kWebArchiveTypeLabel, kWebArchiveTypePattern),
              List("Web Archive, single file(*.mht)\0*.mht\0\0"));
    EXPECT_EQ(OwnTypeFilter(".txt"), List("(*.txt)\0*.txt\0\0"));
    EXPECT_EQ(OwnTypeFilter(""), List("(*)\0*\0\0"));
}

TEST(StampedSavePath, TheStampGoesBeforeTheExtension)
{
    struct Row {
        std::string chosen, stamp, extension, expected;
    };
    const Row rows[] = {
        {"/w/page", "27 March 2004", ".htm", "/w/page27 March 2004.htm"},
        {"/w/page.htm", "27 March 2004", ".htm", "/w/page27 March 2004.htm"},  // typed with its extension
        {"/w/page.html", " (27 March 2004, 14h 3m 5s)", ".htm", "/w/page (27 March 2004, 14h 3m 5s).html"},
        {"/w/page.html", "", ".htm", "/w/page.html"},  // kept as typed
        {"/w/page", "", ".mht", "/w/page.mht"},
        {"/w.d/page", "0h 0m 7s", ".htm", "/w.d/page0h 0m 7s.htm"},  // a dot in a folder is no extension
        {"/w/report", "", "", "/w/report"},            // a local file without an extension
        {"/w/notes.md", "", ".txt", "/w/notes.md"},    // a local copy keeps the extension typed
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chosen + " + " + row.stamp);
        EXPECT_EQ(StampedSavePath(row.chosen, row.stamp, row.extension), row.expected);
    }
}

} // namespace
