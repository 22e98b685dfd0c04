#include "platform/net/percent_coding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PercentCoding, DecodesStrictlyAndLeniently)
{
    const struct {
        const char* text;
        bool decodes;          // the strict decode accepts it
        const char* strict;    // what it gives when it does
        const char* lenient;
    } rows[] = {
        {"", true, "", ""},
        {"a%20b%2fc%41", true, "a b/cA", "a b/cA"},
        {"%E6%97%a5", true, "\xE6\x97\xA5", "\xE6\x97\xA5"},
        // A "%" without two digits: refused, or kept as it stands.
        {"a%20b%2fc%", false, "", "a b/c%"},
        {"100%", false, "", "100%"},
        {"%4", false, "", "%4"},
        {"%zz%41", false, "", "%zzA"},
        // Escapes decode once: "%2541" is "%41", not "A".
        {"%2541", true, "%41", "%41"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string out;
        EXPECT_EQ(net::PercentDecode(row.text, out), row.decodes);
        if (row.decodes) {
            EXPECT_EQ(out, row.strict);
        }
        EXPECT_EQ(net::PercentDecodeLenient(row.text), row.lenient);
    }
    // A NUL byte is a byte like any other.
    std::string out;
    ASSERT_TRUE(net::PercentDecode("a%00b", out));
    EXPECT_EQ(out, std::string("a\0b", 3));
}

TEST(PercentCoding, FindsAndWritesEscapes)
{
    const struct {
        const char* text;
        std::size_t at;
        int byte;
    } rows[] = {
        {"%2F", 0, 0x2F},
        {"a%2f", 1, 0x2F},
        {"a%2f", 0, -1},   // no "%" there
        {"a%2", 1, -1},    // cut off at the end
        {"%g0", 0, -1},
        {"%2F", 3, -1},    // past the end
        {"%2F", 99, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " at " + std::to_string(row.at));
        EXPECT_EQ(net::PercentEscapeAt(row.text, row.at), row.byte);
    }
    std::string out = "x";
    for (unsigned char byte : {0x00, 0x2F, 0xAB, 0xFF}) net::AppendPercentEscape(out, byte);
    EXPECT_EQ(out, "x%00%2F%AB%FF");
    // Every byte comes back from its escape.
    for (int byte = 0; byte < 256; ++byte) {
        std::string escape;
        net::AppendPercentEscape(escape, static_cast<unsigned char>(byte));
        ASSERT_EQ(net::PercentEscapeAt(escape, 0), byte);
    }
}

} // namespace
