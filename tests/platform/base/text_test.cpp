#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, ConversionsRoundTripAndReplaceBadInput)
{
    const std::wstring wide = L"a\u00e9\u4e2d\U0001F600";
    EXPECT_EQ(Widen(Narrow(wide)), wide);
    EXPECT_EQ(Narrow(L"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(Widen("a\xff" "b"), L"a\ufffd" L"b");          // invalid byte
    EXPECT_EQ(Widen("\xc0\xaf"), L"\ufffd\ufffd");           // overlong form
    EXPECT_EQ(Narrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
    const std::string utf16 = ToUtf16LeBytes(L"A\U0001F600");
    EXPECT_EQ(utf16, std::string("A\0\x3d\xd8\x00\xde", 6));
    EXPECT_EQ(FromUtf16LeBytes(utf16), L"A\U0001F600");
    EXPECT_EQ(AsciiUpper("clsid:d27c"), "CLSID:D27C");
    // A C library's absent text is empty.
    EXPECT_EQ(Widen(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(Widen("caf\xc3\xa9"), L"caf\u00e9");
}

// ASCII goes eight characters at a time: every position of a character
// outside ASCII, before, inside and after such runs, converts as it would
// alone.
TEST(Text, ConversionsOfLongTextMatchCharacterByCharacter)
{
    const char32_t others[] = {0xE9, 0x4E2D, 0x1F600, 0xD800, 0x110000, 0xFFFFFFFF};
    for (char32_t other : others) {
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::wstring wide;
                std::string narrow;
                for (std::size_t i = 0; i < length; ++i) {
                    const char32_t c = i == at ? other : U'a' + i % 26;
                    wide += static_cast<wchar_t>(c);
                    narrow += Utf8Encode(c);
                }
                SCOPED_TRACE(std::to_string(other) + " at " + std::to_string(at) + " of " + std::to_string(length));
                ASSERT_EQ(Narrow(wide), narrow);
                ASSERT_EQ(Widen(narrow), Widen(Narrow(wide)));
                if (other < 0xD800 || (other > 0xDFFF && other <= 0x10FFFF)) {
                    ASSERT_EQ(Widen(narrow), wide);
                }
            }
        }
    }
    // Invalid bytes inside long runs become one U+FFFD each.
    EXPECT_EQ(Widen("abcdefghij\xffklmnopqrstuvwxyz"), L"abcdefghij\ufffdklmnopqrstuvwxyz");
}

// Each ill-formed part becomes one U+FFFD: a byte no sequence starts with,
// or the longest start of one that does not finish (Unicode's example of
// its practice among them).
TEST(Text, ValidUtf8ReplacesEachIllFormedPartOnce)
{
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xC0\xAF", r + r},                    // an overlong form: no sequence starts with C0
        {"\xED\xA0\x80", r + r + r},            // a surrogate
        {"\xF0\x9F\x98" "a", r + "a"},          // a sequence cut short
        {"end \xE2\x82", "end " + r},
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
        {"\xF4\x90\x80\x80", r + r + r + r},    // past U+10FFFF
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(ValidUtf8(bytes), text) << bytes;
}

TEST(Text, AsciiCaseTrimAndDigitsLeaveOtherCharactersAlone)
{
    EXPECT_EQ(AsciiLower("MiXeD-\xC3\x89"), "mixed-\xC3\x89");   // UTF-8 bytes stay
    EXPECT_EQ(AsciiLower(L"\u00C9COLE"), L"\u00C9cole");        // so do wide letters beyond ASCII
    EXPECT_EQ(AsciiLower('Q'), 'q');
    EXPECT_EQ(AsciiLower(L'\u0130'), L'\u0130');
    EXPECT_EQ(AsciiLower(static_cast<char>(0xC9)), static_cast<char>(0xC9));

    const struct {
        const char* a;
        const char* b;
        bool equal;
        bool prefix;   // b starts a
    } pairs[] = {
        {"Charset", "charset", true, true},
        {"charset=x", "CHARSET", false, true},
        {"char", "charset", false, false},
        {"", "", true, true},
        {"\xC3\x89", "\xC3\xA9", false, false},   // no folding beyond ASCII
        {"[", "{", false, false},                 // '[' and '{' differ by the case bit
    };
    for (const auto& row : pairs) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(EqualIgnoringAsciiCase(std::string_view(row.a), std::string_view(row.b)), row.equal);
        EXPECT_EQ(StartsWithIgnoringAsciiCase(row.a, row.b), row.prefix);
    }
    EXPECT_TRUE(EqualIgnoringAsciiCase(std::wstring_view(L"SRC"), std::wstring_view(L"src")));
    EXPECT_FALSE(EqualIgnoringAsciiCase(std::wstring_view(L"src"), std::wstring_view(L"srcset")));

    const struct {
        const char* text;
        const char* trimmed;
    } trims[] = {
        {" \t\n\f\rx y\r\n", "x y"},
        {"\v x \v", "\v x \v"},          // vertical tab is no ASCII whitespace
        {"   ", ""},
        {"", ""},
        {"\xC2\xA0x", "\xC2\xA0x"},      // nor is a no-break space
    };
    for (const auto& row : trims) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
        EXPECT_EQ(TrimAsciiWhitespace(std::string_view(row.text)), row.trimmed);
        EXPECT_EQ(TrimAsciiWhitespace(std::wstring_view(Widen(row.text))), Widen(row.trimmed));
    }
    EXPECT_TRUE(IsAsciiBlank(L" \t\r\n\f"));
    EXPECT_FALSE(IsAsciiBlank(L"\u00A0"));
    EXPECT_FALSE(IsAsciiWhitespace(static_cast<char>(0xA0)));

    const struct {
        wchar_t c;
        int value;
    } digits[] = {{L'0', 0}, {L'9', 9}, {L'a', 10}, {L'F', 15}, {L'g', -1}, {L'G', -1},
                  {L'/', -1}, {L':', -1}, {L'\uFF10', -1}, {static_cast<wchar_t>(-1), -1}};
    for (const auto& row : digits) {
        SCOPED_TRACE(static_cast<int>(row.c));
        EXPECT_EQ(AsciiHexValue(row.c), row.value);
    }
    EXPECT_TRUE(IsAsciiAlphanumeric('z') && IsAsciiAlphanumeric('0') && IsAsciiAlpha(L'A'));
    EXPECT_FALSE(IsAsciiAlpha(static_cast<char>(0xE9)) || IsAsciiAlpha(L'\u00E9') || IsAsciiDigit(L'\u0663'));
}

} // namespace
