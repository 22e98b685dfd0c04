#include "saving/rewrite_texts.h"

#include "platform/com/text.h"
#include "saving/rewrite_texts_data.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <string>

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
        const std::string plain = ToUtf16LeBytes(text);
        const std::string stored(reinterpret_cast<const char*>(row.stored), row.size);
        ASSERT_EQ(stored.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const unsigned char p = static_cast<unsigned char>(plain[i]);
            ASSERT_EQ(static_cast<unsigned char>(stored[i]), static_cast<unsigned char>((p << 3) | (p >> 5)));
        }
        // Not one character of the text stands as it is in the stored form.
        EXPECT_EQ(stored.find(plain.substr(0, 2)), std::string::npos);
    }
    // A second call changes nothing.
    const std::wstring opening = GetRewriteText(RewriteText::kLinkOpeningPiece);
    PrepareRewriteTexts();
    EXPECT_EQ(GetRewriteText(RewriteText::kLinkOpeningPiece), opening);
    EXPECT_NE(opening.find(L"[sS][rR][cC]"), std::wstring::npos);

    // Every piece compiles when assembled as the replacers assemble them.
    const std::wstring alternation = EscapeForPattern(L"a.gif", false);
    EXPECT_NO_THROW(boost::wregex(opening + alternation + GetRewriteText(RewriteText::kLinkClosingPiece),
                                  boost::regex::perl));
    const boost::wregex tag(L"(<[[:blank:]]*[aA]" + GetRewriteText(RewriteText::kTagMiddlePiece) +
                                alternation + GetRewriteText(RewriteText::kTagClosingPiece),
                            boost::regex::perl);
    EXPECT_EQ(tag.mark_count(), 7u);
    const boost::wregex link(opening + alternation + GetRewriteText(RewriteText::kLinkClosingPiece),
                             boost::regex::perl);
    EXPECT_EQ(link.mark_count(), 8u);
}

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
    const boost::wregex anything(L"X", boost::regex::perl);
    for (const wchar_t* value : values) {
        SCOPED_TRACE(Narrow(value));
        EXPECT_EQ(boost::regex_replace(std::wstring(L"[X]"), anything, EscapeForFormat(value),
                                       boost::format_all),
                  L"[" + std::wstring(value) + L"]");
    }
}

} // namespace
