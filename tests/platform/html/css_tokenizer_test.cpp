#include "platform/html/css_tokenizer.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

using html::css::Token;
using html::css::Tokenizer;
using html::css::TokenType;

// There is no default case, so a compiler that warns of unhandled enumerators points out a token
// type added later. Punctuation is named by its own characters, which keeps the expected lines
// close to the CSS.
const char* NameOf(TokenType type)
{
    switch (type) {
    case TokenType::Ident: return "ident";
    case TokenType::Function: return "function";
    case TokenType::AtKeyword: return "at";
    case TokenType::Hash: return "hash";
    case TokenType::String: return "string";
    case TokenType::BadString: return "bad-string";
    case TokenType::Url: return "url";
    case TokenType::BadUrl: return "bad-url";
    case TokenType::Delim: return "delim";
    case TokenType::Number: return "number";
    case TokenType::Percentage: return "percentage";
    case TokenType::Dimension: return "dimension";
    case TokenType::Whitespace: return "ws";
    case TokenType::CDO: return "<!--";
    case TokenType::CDC: return "-->";
    case TokenType::Colon: return ":";
    case TokenType::Semicolon: return ";";
    case TokenType::Comma: return ",";
    case TokenType::LeftBracket: return "[";
    case TokenType::RightBracket: return "]";
    case TokenType::LeftParen: return "(";
    case TokenType::RightParen: return ")";
    case TokenType::LeftBrace: return "{";
    case TokenType::RightBrace: return "}";
    case TokenType::EndOfFile: return "eof";
    }
    return "?";
}

// Every token as "type" or "type=value", one blank between tokens.
std::string Tokens(std::wstring_view text)
{
    Tokenizer tokenizer(text);
    std::string out;
    // The end token only stops the loop and is not written, so empty text gives an empty line.
    for (Token token = tokenizer.Next(); token.type != TokenType::EndOfFile; token = tokenizer.Next()) {
        if (!out.empty()) out += ' ';
        out += NameOf(token.type);
        // A token without a value shows its type alone: url() reads as "url" and an empty string
        // as "string".
        if (!token.value.empty()) out += "=" + Narrow(token.value);
    }
    return out;
}

struct Row {
    const wchar_t* text;
    const char* expected;
};
const Row kRows[] = {
    // Comments give no token, an unclosed one runs to the end.
    {L"a/* url(x) */b", "ident=a ident=b"},
    {L"a/* open", "ident=a"},
    // Strings: escapes decoded, an escaped newline continues, a raw one breaks.
    {L"\"a\\\"b\" 'c\\'d'", "string=a\"b ws string=c'd"},
    {L"'\\41 x\\\nz'", "string=Axz"},
    {L"'\\41\r\nx'", "string=Ax"},
    {L"\"a\nb\"", "bad-string ws ident=b string"},
    {L"\"a\r\nb", "bad-string ws ident=b"},
    {L"\"open", "string=open"},
    {L"'\\", "string"},
    // url(): unquoted is one token, quoted is a function with a string.
    {L"url( a.png )", "url=a.png"},
    {L"URL(a\\)b.png)", "url=a)b.png"},
    {L"url(  \"a.png\" )", "function=url ws string=a.png ws )"},
    {L"url('a.png')", "function=url string=a.png )"},
    {L"url(a b.png) x", "bad-url ws ident=x"},
    {L"url(a\"b) x", "bad-url ws ident=x"},
    {L"url(a\\\nb) x", "bad-url ws ident=x"},
    {L"url(", "url"},
    {L"url(open", "url=open"},
    {L"url()", "url"},
    {L"image-set(\"a.png\" 1x)", "function=image-set string=a.png ws dimension=1x )"},
    // Idents and escapes.
    {L"\\31 23 -x --y -\\41", "ident=123 ws ident=-x ws ident=--y ws ident=-A"},
    {L"\\\n", "delim=\\ ws"},
    // Each escape takes the blank after it, so these make one name.
    {L"\\110000 \\0 \\D800", "ident=\uFFFD\uFFFD\uFFFD"},
    // Numbers.
    {L"1 -1.5e3% .5 +2px 1e 3E+2", "number=1 ws percentage=-1.5e3% ws number=.5 ws dimension=+2px ws "
                                "dimension=1e ws number=3E+2"},
    {L"+a -", "delim=+ ident=a ws delim=-"},
    // At-keywords, hashes, CDO/CDC, punctuation.
    {L"@import @-x @1", "at=import ws at=-x ws delim=@ number=1"},
    {L"#fff #-a # x", "hash=fff ws hash=-a ws delim=# ws ident=x"},
    {L"<!-- --> <a", "<!-- ws --> ws delim=< ident=a"},
    {L"a:b;c,[d]{e}(f)", "ident=a : ident=b ; ident=c , [ ident=d ] { ident=e } ( ident=f )"},
    {L"caf\u00E9 \u00E9t\u00E9", "ident=caf\u00E9 ws ident=\u00E9t\u00E9"},
    // Names spelt with escapes are the names they spell.
    {L"\\75 rl(a.png) U\\52L( b ) f\\6f(", "url=a.png ws url=b ws function=fo"},
    {L"@\\69mport '\\61' #\\66x", "at=import ws string=a ws hash=fx"},
};

TEST(CssTokenizer, ReadsTheTokensOfCssSyntax)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(Narrow(row.text));
        EXPECT_EQ(Tokens(row.text), row.expected);
    }
}

// A reader of addresses gets the same tokens, with the values of functions,
// at-keywords, strings and addresses, and no copy of the others.
TEST(CssTokenizer, AddressesOnlyGivesTheSameTokensWithTheValuesAddressesNeed)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(Narrow(row.text));
        Tokenizer all(row.text);
        Tokenizer addresses(row.text, html::css::TokenValues::AddressesOnly);
        for (;;) {
            const Token expected = all.Next();
            const Token token = addresses.Next();
            ASSERT_EQ(NameOf(token.type), std::string(NameOf(expected.type)));
            EXPECT_EQ(token.begin, expected.begin);
            EXPECT_EQ(token.end, expected.end);
            const bool kept = expected.type == TokenType::Function || expected.type == TokenType::AtKeyword
                              || expected.type == TokenType::String || expected.type == TokenType::Url;
            EXPECT_EQ(Narrow(token.value), kept ? Narrow(expected.value) : "");
            if (token.type == TokenType::EndOfFile) break;
        }
    }
}

// Values and offsets are tested apart, since a value may differ from its source. The length of 11
// passed with the first text keeps its two zero characters, at which a plain literal would end.
TEST(CssTokenizer, NulAndOffsetsKeepTheTextAsItStands)
{
    // NUL reads as U+FFFD, which continues an identifier.
    EXPECT_EQ(Tokens(std::wstring(L"a\0b url(x\0)", 11)), "ident=a\uFFFDb ws url=x\uFFFD");

    // Tokens follow each other without gaps but the comments', so that a
    // caller can splice one and keep the rest.
    const std::wstring text = L"@import url( \"a\\\".css\" );/*c*/p{background:url(b.png) 1px}\"x";
    Tokenizer tokenizer(text);
    std::wstring rebuilt;
    // The end of the token before; a gap between it and the next token may hold only the comment.
    std::size_t last = 0;
    for (Token token = tokenizer.Next(); token.type != TokenType::EndOfFile; token = tokenizer.Next()) {
        ASSERT_LE(last, token.begin);
        ASSERT_LE(token.begin, token.end);
        if (token.begin > last) {
            EXPECT_EQ(text.substr(last, token.begin - last), L"/*c*/");
        }
        // Cut from the source, not from token.value, so the backslash of the escaped quote is
        // kept.
        rebuilt += text.substr(token.begin, token.end - token.begin);
        last = token.end;
    }
    // The text ends in an unclosed string, whose token must still reach the last character.
    EXPECT_EQ(last, text.size());
    EXPECT_EQ(rebuilt, L"@import url( \"a\\\".css\" );p{background:url(b.png) 1px}\"x");
}

} // namespace
