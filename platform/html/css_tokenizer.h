// The tokenizer of CSS Syntax Module Level 3 (section 4), over a style
// sheet's or a style attribute's decoded text, as the browser reads it to
// find the files a sheet names.
//
// The text is not preprocessed: tokens carry offsets into the text as it
// stands, so that a caller can replace one token and keep every other
// character. What preprocessing would change is honoured while reading
// instead: CR LF, CR and FF count as newlines, and NUL (or a code point
// outside Unicode) reads as U+FFFD in a token's value.
//
// Comments are consumed and give no token. Any text tokenizes: malformed
// input gives bad-string and bad-url tokens or delimiters, as the standard
// says, never an error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace html::css {

enum class TokenType {
    Ident,
    Function,      // "name(": value is the name
    AtKeyword,     // "@name": value is the name
    Hash,          // "#name": value is the name
    String,        // value is the content, escapes decoded
    BadString,     // a string broken by a newline
    Url,           // unquoted url(...): value is the address, escapes decoded
    BadUrl,
    Delim,         // value is the one character
    Number,
    Percentage,
    Dimension,
    Whitespace,
    CDO,           // "<!--"
    CDC,           // "-->"
    Colon,
    Semicolon,
    Comma,
    LeftBracket,
    RightBracket,
    LeftParen,
    RightParen,
    LeftBrace,
    RightBrace,
    EndOfFile,
};

struct Token {
    TokenType type = TokenType::EndOfFile;
    std::size_t begin = 0;   // offset of the first character in the text
    std::size_t end = 0;     // offset one past the last
    // Ident, Function, AtKeyword, Hash, String, Url, Delim: as described
    // above; numeric tokens: their text as written. Empty otherwise.
    std::wstring value;
};

// Which tokens carry their value.
enum class TokenValues {
    All,
    // Function, AtKeyword, String and Url only, all a reader of addresses
    // needs: the other tokens of a sheet (most of them) cost no copy.
    AddressesOnly,
};

// Reads tokens from `text`, which must outlive the tokenizer.
class Tokenizer {
public:
    explicit Tokenizer(std::wstring_view text, TokenValues values = TokenValues::All)
        : text_(text), allValues_(values == TokenValues::All)
    {
    }

    // The next token; EndOfFile at the end, and again on every later call.
    Token Next();

private:
    wchar_t At(std::size_t offset) const;
    // Length of the newline at `at_ + offset` (2 for CR LF), 0 when none.
    std::size_t NewlineAt(std::size_t offset) const;
    bool ValidEscapeAt(std::size_t offset) const;
    bool StartsIdentAt(std::size_t offset) const;
    bool StartsNumberAt(std::size_t offset) const;

    void ConsumeComments();
    void ConsumeWhitespace();
    wchar_t ConsumeEscape();
    // The name, as a view of the text or, when it holds escapes or
    // characters read as U+FFFD, of `decoded`.
    std::wstring_view ConsumeIdentSequence(std::wstring& decoded);
    void ConsumeNumber();
    void ConsumeString(Token& token, wchar_t ending);
    void ConsumeNumeric(Token& token);
    void ConsumeIdentLike(Token& token);
    void ConsumeUrl(Token& token);
    void ConsumeBadUrlRemnants();

    std::wstring_view text_;
    std::size_t at_ = 0;
    const bool allValues_;
};

} // namespace html::css
