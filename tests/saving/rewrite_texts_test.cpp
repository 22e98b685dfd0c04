/*
 * Checks the texts and helpers from which the patterns and formats that rewrite links in saved
 * HTML are put together. The first three tests take them singly: the prepared texts against their
 * stored bytes, then the escaping of an address for a pattern and of a value for a format. The
 * last joins them: AddAlternative gathers addresses into one alternation, prepared pieces go
 * around it, and ReplaceInTagsHolding must leave the same text as a plain boost::regex_replace.
 */
#include "saving/rewrite_texts.h"

#include "platform/com/text.h"
#include "saving/rewrite_texts_data.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(RewriteTexts, AreStoredUnreadableAndPreparedOnce)
{
    // Each stored form, its bytes rotated back, is the prepared text; as
    // stored it holds no readable piece of it.
    struct Row {
        RewriteText which;
        const unsigned char* stored;
        std::size_t size;
    };
    using namespace rewrite_texts_data;
    const Row rows[] = {
        {RewriteText::kEscapePattern, kStoredEscapePattern, sizeof kStoredEscapePattern},
        {RewriteText::kEscapeFormat, kStoredEscapeFormat, sizeof kStoredEscapeFormat},
        {RewriteText::kFormatEscapePattern, kStoredFormatEscapePattern, sizeof kStoredFormatEscapePattern},
        {RewriteText::kFormatEscapeFormat, kStoredFormatEscapeFormat, sizeof kStoredFormatEscapeFormat},
        {RewriteText::kTagMiddlePiece, kStoredTagMiddlePiece, sizeof kStoredTagMiddlePiece},
        {RewriteText::kTagClosingPiece, kStoredTagClosingPiece, sizeof kStoredTagClosingPiece},
        {RewriteText::kLinkOpeningPiece, kStoredLinkOpeningPiece, sizeof kStoredLinkOpeningPiece},
        {RewriteText::kLinkClosingPiece, kStoredLinkClosingPiece, sizeof kStoredLinkClosingPiece},
    };
    PrepareRewriteTexts();
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.which));
        const std::wstring& text = GetRewriteText(row.which);
        ASSERT_FALSE(text.empty());
        // The stored forms are UTF-16LE whatever the width of wchar_t, so the text is turned into
        // those bytes before it is compared.
        const std::string plain = ToUtf16LeBytes(text);
        const std::string stored(reinterpret_cast<const char*>(row.stored), row.size);
        ASSERT_EQ(stored.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const unsigned char p = static_cast<unsigned char>(plain[i]);
            // Each byte is rotated left by three: 'a' is 0x61, its low five bits move up to 0x08,
            // its top three come round as 0x03, and 0x0B is stored. A zero byte, such as the high
            // half of an ASCII character, stays zero.
            ASSERT_EQ(static_cast<unsigned char>(stored[i]), static_cast<unsigned char>((p << 3) | (p >> 5)));
        }
        // Not one character of the text stands as it is in the stored form.
        EXPECT_EQ(stored.find(plain.substr(0, 2)), std::string::npos);
    }
    // A second call changes nothing.
    const std::wstring opening = GetRewriteText(RewriteText::kLinkOpeningPiece);
    PrepareRewriteTexts();
    EXPECT_EQ(GetRewriteText(RewriteText::kLinkOpeningPiece), opening);
    EXPECT_NE(opening.find(L"(?i:src|href|"), std::wstring::npos);

    // Every piece compiles when assembled as the replacers assemble them.
    const std::wstring alternation = EscapeForPattern(L"a.gif", false);
    EXPECT_NO_THROW(boost::wregex(opening + alternation + GetRewriteText(RewriteText::kLinkClosingPiece),
                                  boost::regex::perl));
    const boost::wregex tag(L"(<[[:blank:]]*[aA]" + GetRewriteText(RewriteText::kTagMiddlePiece) +
                                alternation + GetRewriteText(RewriteText::kTagClosingPiece),
                            boost::regex::perl);
    // The formats name groups by number, so the counts are fixed: seven here, eight for the link
    // pattern below. Escaped addresses must add no capturing group, or the numbers after them
    // would shift.
    EXPECT_EQ(tag.mark_count(), 7u);
    const boost::wregex link(opening + alternation + GetRewriteText(RewriteText::kLinkClosingPiece),
                             boost::regex::perl);
    EXPECT_EQ(link.mark_count(), 8u);
}

// regex_match has to take the whole string, so a mismatch may be a mere prefix or have one
// character too many. For a relative address the leading dots and slashes become a class that
// matches a run of them of whatever length, even none: ../img/a.gif also matches img/a.gif, but
// not x/img/a.gif. Slashes further in stay as written, so a backslash there does not match a
// forward slash.
TEST(EscapeForPattern, MakesEveryAddressMatchItselfOnly)
{
    struct Row {
        const wchar_t* url;
        bool relative;
        const wchar_t* matches;     // must match as a whole
        const wchar_t* mismatches;  // must not match
    };
    const Row rows[] = {
        {L"http://h/a.gif", false, L"http://h/a.gif", L"http://h/aXgif"},
        {L"a.php?x=$1&y=(2)|[3]{4}^+*\\z", false, L"a.php?x=$1&y=(2)|[3]{4}^+*\\z", L"a.php"},
        {L"../img/a.gif", true, L"../img/a.gif", L"x/img/a.gif"},
        {L"../img/a.gif", true, L"./img/a.gif", L"img/aXgif"},
        {L"../img/a.gif", true, L"/img/a.gif", L"../img/a.gifs"},
        {L"../img/a.gif", true, L"img/a.gif", L""},
        {L"..\\img\\a.gif", true, L"\\img\\a.gif", L"img/a.gif"},
        {L"caf\u00e9 (1).gif", false, L"caf\u00e9 (1).gif", L"caf\u00e9 1.gif"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.url) + " / " + Narrow(row.matches));
        const boost::wregex pattern(EscapeForPattern(row.url, row.relative), boost::regex::perl);
        EXPECT_TRUE(boost::regex_match(std::wstring(row.matches), pattern));
        EXPECT_FALSE(boost::regex_match(std::wstring(row.mismatches), pattern));
    }
    EXPECT_EQ(EscapeForPattern(L"../img/a.gif", true), L"[\\.\\\\/]*img/a\\.gif");
    // Nothing fixed is left after the run, so this pattern matches empty text as well.
    EXPECT_EQ(EscapeForPattern(L"./", true), L"[\\.\\\\/]*");
}

TEST(EscapeForFormat, MakesEveryValueComeOutLiterally)
{
    const wchar_t* values[] = {
        L"./page_files/logo.gif",
        L"$1 $& $0 \\1 \\n \\u \\L",
        L"(?1yes:no) (a) :b: ?c",
        L"http://h/a.php?x=(1):$y\\z&w=1",
        L"",
    };
    // The pattern has no groups, so a $1 taken as a reference would come out empty and the
    // comparison would fail. The brackets around X show that the surroundings stay, and for the
    // empty value the result is [].
    const boost::wregex anything(L"X", boost::regex::perl);
    for (const wchar_t* value : values) {
        SCOPED_TRACE(Narrow(value));
        EXPECT_EQ(boost::regex_replace(std::wstring(L"[X]"), anything, EscapeForFormat(value),
                                       boost::format_all),
                  L"[" + std::wstring(value) + L"]");
    }
}

TEST(ReplaceInTagsHolding, GivesWhatOneReplaceAllOverTheTextGives)
{
    struct Value {
        const wchar_t* text;
        bool relative;
    };
    struct Row {
        const char* what;
        bool anchors;  // the anchor pattern, else the resource pattern
        std::vector<Value> values;
        const wchar_t* html;
        bool changes;  // the text is rewritten at all
    };
    const Row rows[] = {
        {"every quoting style, several tags", false, {{L"http://h/a.gif", false}, {L"a.gif", true}},
         L"x a.gif <img src=\"a.gif\"><IMG SRC='http://h/a.gif' alt=x><img width=1 src = ./a.gif>", true},
        {"a quoted \">\" before the link, the address as text and in a comment", false, {{L"a.gif", true}},
         L"<img alt=\"x>y\" src=\"a.gif\"><p>a.gif</p><!-- <img src=a.gif> --><img src=a.gif>", true},
        {"an unquoted value right before the next tag, and at the end of the text", false,
         {{L"a.gif", true}}, L"<img src=a.gif<b><img src=a.gif>a.gif<img src=a.gif", true},
        {"a \"<\" inside a quoted value", false, {{L"a.gif", true}},
         L"<img alt=\"<b\" src=a.gif><img alt='<' src=a.gif><img src=a.gif alt='<'><img src=a.gif>", true},
        {"two links in one tag: only the first is rewritten", false, {{L"a.gif", false}, {L"b/a.gif", true}},
         L"<img src=a.gif lowsrc=b/a.gif><img lowsrc=../b/a.gif src=a.gif>", true},
        {"a literal holding \"<\" searches the whole text", false, {{L"a<b.gif", false}},
         L"<img src=\"a<b.gif\"><img src=a.gif>", true},
        {"an empty relative literal searches the whole text", false, {{L"./", true}},
         L"<a href=\"./\"><img src=\"\"><img src=../>", true},
        {"no tag holds the address", false, {{L"c.gif", false}}, L"<img src=a.gif>c.gif", false},
        {"anchors", true, {{L"http://h/p.htm", false}, {L"../p.htm", true}},
         L"<a href=p.htm>p.htm</a><A title='a>b' HREF=\"./p.htm\"><area href=p.htm><a href=x.htm>", true},
    };
    // Groups 1, 2, 7 and 8 are put back when they took part in the match, groups 3 and 6 give
    // nothing, and group 4 writes "L" and a space.
    const std::wstring format = L"(?1$1)(?2$2)(?3)(?4\"L\" )(?6)(?7$7)(?8$8)";
    // The same for the tag pattern, which has one group fewer: $2 is gone and the numbers after it
    // are one lower.
    const std::wstring tagFormat = L"(?1$1)(?2)(?3\"L\" )(?5)(?6$6)(?7$7)";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::wstring alternation;
        std::vector<std::wstring> literals;
        std::set<std::wstring> handled;
        for (const Value& value : row.values)
            AddAlternative(alternation, value.text, value.relative, handled, &literals);
        ASSERT_EQ(literals.size(), row.values.size());
        const std::wstring pattern = row.anchors
            ? L"(<[[:blank:]]*[aA]" + GetRewriteText(RewriteText::kTagMiddlePiece) + alternation +
                  GetRewriteText(RewriteText::kTagClosingPiece)
            : GetRewriteText(RewriteText::kLinkOpeningPiece) + alternation +
                  GetRewriteText(RewriteText::kLinkClosingPiece);
        const std::wstring& rowFormat = row.anchors ? tagFormat : format;
        const std::wstring expected = boost::regex_replace(
            std::wstring(row.html), boost::wregex(pattern, boost::regex::perl), rowFormat, boost::format_all);
        // A copy, since it is rewritten in place and row.html is still needed for the last check.
        std::wstring text = row.html;
        ReplaceInTagsHolding(text, pattern, rowFormat, literals);
        EXPECT_EQ(text, expected);
        // Guards against a pattern that matches nothing, where both results would be the untouched
        // text and agree.
        EXPECT_EQ(text != row.html, row.changes) << Narrow(text);
    }
    // A relative literal is only the part that has to stand in the text as written, without the
    // leading run that may vary.
    EXPECT_EQ(AlternativeLiteral(L"../img/a.gif", true), L"img/a.gif");
    EXPECT_EQ(AlternativeLiteral(L"../img/a.gif", false), L"../img/a.gif");
}

} // namespace
