/*
 * Checks how the encoding of a page or style sheet is found and how text is converted from and to
 * bytes. Tables drive DecodeText and EncodeText, first on edge cases, then on ASCII with glibc's
 * iconv as an independent reference, then as round trips. The last part covers characters an
 * encoding lacks, which go through a callback of the caller, and encodings that cannot be written
 * at all.
 */
#include "platform/html/charset.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <string>

namespace {

TEST(CharsetTest, SniffingAndDecodingEdges)
{
    // In the first row two bytes of a three-byte sequence become one U+FFFD, not two. In the last,
    // ESC $ B switches to two-byte characters, so F| is the single U+65E5, and ESC ( B switches
    // back before the exclamation mark.
    const struct {
        const char* name;
        std::string bytes;
        std::string encoding;
        std::wstring text;
    } cases[] = {
        {"cut multi-byte sequence at the end", "ab\xE2\x82", "UTF-8", L"ab\ufffd"},
        {"windows-1252 bytes glibc leaves out", "\x81\x8D\x8F\x90\x9D", "windows-1252",
         L"\u0081\u008d\u008f\u0090\u009d"},
        {"byte-order mark of the encoding is skipped", "\xEF\xBB\xBFx", "UTF-8", L"x"},
        {"encoding iconv cannot provide decodes as windows-1252", "\x80", "no-such", L"\u20ac"},
        {"replacement encoding", "<p>anything", "replacement", L"\ufffd"},
        {"x-user-defined", "a\x80\xFF", "x-user-defined", L"a\uf780\uf7ff"},
        {"stateful ISO-2022-JP", "\x1b$BF|\x1b(B!", "ISO-2022-JP", L"\u65e5!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(html::DecodeText(c.bytes, c.encoding), c.text);
    }

    // Labels are matched without regard to case or surrounding blanks and give the encoding's
    // standard name, hence LATIN1 becomes windows-1252. An unsupported label gives an empty name.
    EXPECT_EQ(html::EncodingForLabel("  LATIN1 "), "windows-1252");
    EXPECT_EQ(html::EncodingForLabel("utf-7"), "");
    EXPECT_EQ(html::EncodingFromContentType("text/css;charset=koi8-r;x=1"), "KOI8-R");
    EXPECT_EQ(html::EncodingFromContentType("text/html"), "");
    EXPECT_EQ(html::EncodingFromMetaContent("text/html;charset='euc-jp'"), "EUC-JP");
    EXPECT_EQ(html::EncodingFromMetaContent("text/html; charset=\"unclosed"), "");
    // The prescan reads tags and attributes instead of searching for text: the first of two
    // charset attributes wins, a meta inside a title value is no tag, and an unclosed value yields
    // nothing.
    EXPECT_EQ(html::PrescanForEncoding("<meta http-equiv=content-type content=\"charset=gbk\">"), "GBK");
    EXPECT_EQ(html::PrescanForEncoding("<meta charset=gbk charset=big5>"), "GBK");
    EXPECT_EQ(html::PrescanForEncoding("<p title='<meta charset=gbk>'>"), "");
    EXPECT_EQ(html::PrescanForEncoding("<meta charset=\"gbk"), "");
    EXPECT_EQ(html::SniffCssEncoding("@charset \"koi8-r\";", "", "UTF-8"), "KOI8-R");
    EXPECT_EQ(html::SniffCssEncoding("p{}", "", "windows-1251"), "windows-1251");
}

// Text of ASCII alone is read and written without a converter in the
// encodings that take it as it is: glibc's own tables agree, byte for byte.
TEST(CharsetTest, AsciiStandsForItselfInTheEncodingsThatTakeItAsItIs)
{
    // All 128 values are included, NUL too, so the lengths below must come from size() and not
    // from a terminator.
    std::string ascii;
    for (int byte = 0; byte < 0x80; ++byte) ascii.push_back(static_cast<char>(byte));
    const std::wstring wide(ascii.begin(), ascii.end());
    const struct {
        const char* encoding;
        const char* iconv;
    } encodings[] = {
        {"UTF-8", "UTF-8"}, {"windows-874", "CP874"}, {"windows-1250", "CP1250"}, {"windows-1251", "CP1251"},
        {"windows-1252", "CP1252"}, {"windows-1253", "CP1253"}, {"windows-1254", "CP1254"},
        {"windows-1255", "CP1255"}, {"windows-1256", "CP1256"}, {"windows-1257", "CP1257"},
        {"windows-1258", "CP1258"}, {"ISO-8859-2", "ISO-8859-2"}, {"ISO-8859-3", "ISO-8859-3"},
        {"ISO-8859-4", "ISO-8859-4"}, {"ISO-8859-5", "ISO-8859-5"}, {"ISO-8859-6", "ISO-8859-6"},
        {"ISO-8859-7", "ISO-8859-7"}, {"ISO-8859-8", "ISO-8859-8"}, {"ISO-8859-8-I", "ISO-8859-8"},
        {"ISO-8859-10", "ISO-8859-10"}, {"ISO-8859-13", "ISO-8859-13"}, {"ISO-8859-14", "ISO-8859-14"},
        {"ISO-8859-15", "ISO-8859-15"}, {"ISO-8859-16", "ISO-8859-16"}, {"KOI8-R", "KOI8-R"},
        {"KOI8-U", "KOI8-U"}, {"IBM866", "IBM866"}, {"macintosh", "MACINTOSH"},
        {"x-mac-cyrillic", "MAC-CYRILLIC"},
    };
    for (const auto& row : encodings) {
        SCOPED_TRACE(row.encoding);
        iconv_t cd = iconv_open("WCHAR_T", row.iconv);
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        std::wstring decoded(ascii.size(), L'?');
        char* in = ascii.data();
        char* out = reinterpret_cast<char*>(decoded.data());
        // iconv counts bytes on both sides, so the room for output is the number of characters
        // times the size of wchar_t. The call moves the pointers and lowers both counts, and the
        // flush below continues from there.
        size_t inLeft = ascii.size(), outLeft = decoded.size() * sizeof(wchar_t);
        EXPECT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1));
        // windows-1258 holds the last character back, for a combining mark.
        EXPECT_NE(iconv(cd, nullptr, nullptr, &out, &outLeft), static_cast<size_t>(-1));
        iconv_close(cd);
        EXPECT_EQ(decoded, wide);
        EXPECT_EQ(html::DecodeText(ascii, row.encoding), wide);
        std::string bytes;
        ASSERT_TRUE(html::EncodeText(wide, row.encoding, bytes, [](wchar_t) { return std::string("?"); }));
        EXPECT_EQ(bytes, ascii);
    }
    // A byte past ASCII still goes through the converter.
    EXPECT_EQ(html::DecodeText("a\xC0", "KOI8-R"), L"a\u044E");
}

TEST(CharsetTest, EncodingGivesTheDecodedBytesBack)
{
    const struct {
        const char* encoding;
        std::string bytes;
    } roundTrips[] = {
        {"UTF-8", "caf\xC3\xA9 \xE6\x97\xA5"},
        {"windows-1252", "\x80 caf\xE9 \x81\x8D\x8F\x90\x9D"},
        {"ISO-8859-2", "\xB1\xE6"},
        {"Shift_JIS", "\x93\xFA\x96\x7B p{}"},
        {"ISO-2022-JP", "\x1b$BF|\x1b(B!"},
        {"UTF-16LE", std::string("a\0\xE9\0", 4)},
        {"UTF-16BE", std::string("\0a\0\xE9", 4)},
        {"x-user-defined", "a\x80\xFF"},
    };
    // These bytes all decode to characters their encoding can hold, so a call for a substitute is
    // itself a failure, even if the bytes should match.
    const auto noSubstitute = [](wchar_t) -> std::string { ADD_FAILURE() << "nothing to substitute"; return {}; };
    for (const auto& row : roundTrips) {
        SCOPED_TRACE(row.encoding);
        std::string bytes;
        ASSERT_TRUE(html::EncodeText(html::DecodeText(row.bytes, row.encoding), row.encoding, bytes, noSubstitute));
        EXPECT_EQ(bytes, row.bytes);
    }

    // What an encoding cannot hold becomes the caller's substitute.
    const auto escape = [](wchar_t c) {
        // Writes a CSS-style escape whose trailing blank ends the hex digits: U+65E5 becomes \65e5
        // and a blank. At most eight digits, the backslash, the blank and the terminator fit in
        // the 16 characters.
        char text[16];
        std::snprintf(text, sizeof text, "\\%x ", static_cast<unsigned>(c));
        return std::string(text);
    };
    std::string bytes;
    ASSERT_TRUE(html::EncodeText(L"caf\u00E9 \u65E5!", "windows-1252", bytes, escape));
    EXPECT_EQ(bytes, "caf\xE9 \\65e5 !");
    // The substitute has to be written in the ASCII state, before the switch to two-byte
    // characters, and the output must end with the switch back to ASCII.
    ASSERT_TRUE(html::EncodeText(L"\u00E9\u65E5", "ISO-2022-JP", bytes, escape));
    EXPECT_EQ(bytes, "\\e9 \x1b$BF|\x1b(B");
    EXPECT_FALSE(html::EncodeText(L"x", "replacement", bytes, escape));
    // An unknown encoding decodes as windows-1252 but is refused for writing. The bytes of the
    // earlier call must not survive the failures, as the next check shows.
    EXPECT_FALSE(html::EncodeText(L"x", "no-such", bytes, escape));
    EXPECT_EQ(bytes, "");
}

} // namespace
