/*
 * Cuts CSS text into tokens, one for each call of Next, which looks at the character at at_ and
 * either takes a fixed mark itself or hands over to a Consume method. The position at_ is the only
 * state that changes: the const tests look ahead from it, and the Consume methods move it forward.
 * Several of those expect the caller to have tested or passed the opening characters already.
 * Offsets in a token refer to the raw text, while its value may be decoded text.
 */
#include "platform/html/css_tokenizer.h"

#include "platform/base/text.h"

#include <cstdint>

namespace html::css {
namespace {

constexpr wchar_t kEof = static_cast<wchar_t>(-1);   // past the end; At() gives no text character this value
constexpr wchar_t kReplacement = 0xFFFD;

bool IsNewline(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\f'; }

// U+FFFD falls in the range from 0x80 up, so a character that At replaces counts as part of a
// name. kEof is excluded by hand because it also lies in that range where wchar_t is unsigned.
bool IsIdentStart(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || (c >= 0x80 && c != kEof);
}

bool IsIdentCodePoint(wchar_t c) { return IsIdentStart(c) || IsAsciiDigit(c) || c == L'-'; }

// Tab, LF, FF and CR are left out, being whitespace. Where wchar_t is signed, kEof is below 0x08
// and passes this test, so a caller must look for the end first, as ConsumeUrl does.
bool IsNonPrintable(wchar_t c)
{
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// What preprocessing replaces with U+FFFD: NUL, surrogates, values past
// Unicode.
bool IsReplaced(std::uint32_t code)
{
    return code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
}

} // namespace

wchar_t Tokenizer::At(std::size_t offset) const
{
    // Lookahead may run past the text: every such position reads as kEof, so callers need no
    // length checks.
    if (at_ + offset >= text_.size()) return kEof;
    const wchar_t c = text_[at_ + offset];
    return IsReplaced(static_cast<std::uint32_t>(c)) ? kReplacement : c;
}

std::size_t Tokenizer::NewlineAt(std::size_t offset) const
{
    const wchar_t c = At(offset);
    // The pair is tested before the single characters. Counted as one, an escaped CR LF in a
    // string would skip just the CR, and the LF would then break the string.
    if (c == L'\r' && At(offset + 1) == L'\n') return 2;
    return IsNewline(c) ? 1 : 0;
}

bool Tokenizer::ValidEscapeAt(std::size_t offset) const
{
    return At(offset) == L'\\' && !IsNewline(At(offset + 1)) && At(offset + 1) != kEof;
}

bool Tokenizer::StartsIdentAt(std::size_t offset) const
{
    const wchar_t c = At(offset);
    if (c == L'-') {
        // A hyphen needs more behind it: "-a" and "--x" start a name, "-1" and a lone "-" do not.
        const wchar_t next = At(offset + 1);
        return IsIdentStart(next) || next == L'-' || ValidEscapeAt(offset + 1);
    }
    if (IsIdentStart(c)) return true;
    return ValidEscapeAt(offset);
}

bool Tokenizer::StartsNumberAt(std::size_t offset) const
{
    wchar_t c = At(offset);
    // Stepping offset past the sign lets the last test look behind the dot: in "+.5" the dot is at
    // offset 1 and the digit at 2.
    if (c == L'+' || c == L'-') c = At(++offset);
    if (IsAsciiDigit(c)) return true;
    return c == L'.' && IsAsciiDigit(At(offset + 1));
}

void Tokenizer::ConsumeComments()
{
    // A loop, since one comment may directly follow another.
    while (At(0) == L'/' && At(1) == L'*') {
        const std::size_t close = text_.find(L"*/", at_ + 2);
        at_ = close == std::wstring_view::npos ? text_.size() : close + 2;
    }
}

void Tokenizer::ConsumeWhitespace()
{
    while (IsAsciiWhitespace(At(0))) ++at_;
}

// After the backslash of a valid escape.
wchar_t Tokenizer::ConsumeEscape()
{
    const wchar_t c = At(0);
    if (c == kEof) return kReplacement;
    // A character that is no hex digit stands for itself.
    if (AsciiHexValue(c) < 0) {
        ++at_;
        return c;
    }
    std::uint32_t code = 0;
    // Six digits at most, so code stays within 0xFFFFFF and cannot overflow. "\41 B" gives 4 * 16
    // + 1 = 65, "A"; the space ends the escape and is swallowed, and "B" is left for the caller.
    for (int digits = 0; digits < 6 && AsciiHexValue(At(0)) >= 0; ++digits, ++at_)
        code = code * 16 + static_cast<std::uint32_t>(AsciiHexValue(At(0)));
    if (const std::size_t newline = NewlineAt(0)) at_ += newline;
    else if (IsAsciiWhitespace(At(0))) ++at_;
    return IsReplaced(code) ? kReplacement : static_cast<wchar_t>(code);
}

std::wstring_view Tokenizer::ConsumeIdentSequence(std::wstring& decoded)
{
    // The run before the first escape (or character read as U+FFFD) is
    // the text itself; most names end with it.
    const std::size_t start = at_;
    // Tests the raw character, not At: a NUL would read there as U+FFFD, pass as a name character
    // and end up unreplaced in the returned view.
    while (at_ < text_.size() && !IsReplaced(static_cast<std::uint32_t>(text_[at_])) && IsIdentCodePoint(text_[at_]))
        ++at_;
    const std::wstring_view run = text_.substr(start, at_ - start);
    // Without an escape or replaced character `decoded` stays untouched. Otherwise the result
    // points into it, so the caller must keep it alive as long as the name is used.
    if (!IsIdentCodePoint(At(0)) && !ValidEscapeAt(0)) return run;
    decoded.assign(run);
    for (;;) {
        const wchar_t c = At(0);
        if (IsIdentCodePoint(c)) {
            decoded += c;
            ++at_;
        } else if (ValidEscapeAt(0)) {
            ++at_;
            decoded += ConsumeEscape();
        } else {
            return decoded;
        }
    }
}

void Tokenizer::ConsumeNumber()
{
    if (At(0) == L'+' || At(0) == L'-') ++at_;
    while (IsAsciiDigit(At(0))) ++at_;
    // A dot without a digit behind it is not part of the number: "1." gives a number and then a
    // delimiter.
    if (At(0) == L'.' && IsAsciiDigit(At(1))) {
        at_ += 2;
        while (IsAsciiDigit(At(0))) ++at_;
    }
    const wchar_t e = At(0);
    if (e == L'e' || e == L'E') {
        const std::size_t sign = (At(1) == L'+' || At(1) == L'-') ? 1 : 0;
        // Decides between exponent and unit: "1e-3" has a digit behind the sign, so at_ moves by 3
        // over "e-3"; in "1em" the "e" is left to start the unit.
        if (IsAsciiDigit(At(1 + sign))) {
            at_ += 2 + sign;
            while (IsAsciiDigit(At(0))) ++at_;
        }
    }
}

// After the opening quote.
void Tokenizer::ConsumeString(Token& token, wchar_t ending)
{
    token.type = TokenType::String;
    for (;;) {
        const wchar_t c = At(0);
        if (c == ending) {
            ++at_;
            return;
        }
        // A string still open at the end of the text stays a String with what was read so far.
        if (c == kEof) return;
        if (NewlineAt(0)) {
            token.type = TokenType::BadString;   // the newline is the next token's
            token.value.clear();
            return;
        }
        ++at_;
        if (c != L'\\') {
            token.value += c;
        } else if (At(0) == kEof) {
            // A backslash at the very end adds nothing.
        } else if (const std::size_t newline = NewlineAt(0)) {
            at_ += newline;   // an escaped newline continues the string
        } else {
            token.value += ConsumeEscape();
        }
    }
}

void Tokenizer::ConsumeNumeric(Token& token)
{
    const std::size_t start = at_;
    ConsumeNumber();
    if (StartsIdentAt(0)) {
        std::wstring unit;
        ConsumeIdentSequence(unit);
        token.type = TokenType::Dimension;
    } else if (At(0) == L'%') {
        ++at_;
        token.type = TokenType::Percentage;
    } else {
        token.type = TokenType::Number;
    }
    // Copied from the text, so the sign, the unit or "%" and any escapes in the unit stay as
    // written.
    if (allValues_) token.value.assign(text_.substr(start, at_ - start));
}

void Tokenizer::ConsumeIdentLike(Token& token)
{
    std::wstring decoded;
    const std::wstring_view name = ConsumeIdentSequence(decoded);
    // Compared after decoding, so "\75rl(" is recognised too: 7 * 16 + 5 = 117 is "u".
    const bool isUrl = EqualIgnoringAsciiCase(name, L"url");
    if (isUrl && At(0) == L'(') {
        ++at_;
        // A quoted address makes url( a function with a string argument.
        std::size_t look = 0;
        while (IsAsciiWhitespace(At(look))) ++look;
        // at_ stays just behind the parenthesis, so the whitespace and the string follow as tokens
        // of their own.
        if (At(look) == L'"' || At(look) == L'\'') {
            token.type = TokenType::Function;
            token.value.assign(name);
            return;
        }
        ConsumeUrl(token);
        return;
    }
    if (At(0) == L'(') {
        ++at_;
        token.type = TokenType::Function;
    } else {
        token.type = TokenType::Ident;
    }
    if (allValues_ || token.type == TokenType::Function) token.value.assign(name);
}

// After "url(".
void Tokenizer::ConsumeUrl(Token& token)
{
    token.type = TokenType::Url;
    ConsumeWhitespace();
    for (;;) {
        const wchar_t c = At(0);
        if (c == L')') {
            ++at_;
            return;
        }
        if (c == kEof) return;
        if (IsAsciiWhitespace(c)) {
            ConsumeWhitespace();
            // Whitespace may only trail the address: "url(a )" is a Url, "url(a b)" leaves the
            // loop and becomes a BadUrl.
            if (At(0) == L')' || At(0) == kEof) {
                if (At(0) == L')') ++at_;
                return;
            }
            break;
        }
        if (c == L'"' || c == L'\'' || c == L'(' || IsNonPrintable(c)) break;
        if (c == L'\\') {
            if (!ValidEscapeAt(0)) break;
            ++at_;
            token.value += ConsumeEscape();
            continue;
        }
        token.value += c;
        ++at_;
    }
    ConsumeBadUrlRemnants();
    token.type = TokenType::BadUrl;
    token.value.clear();
}

void Tokenizer::ConsumeBadUrlRemnants()
{
    for (;;) {
        const wchar_t c = At(0);
        if (c == kEof) return;
        if (c == L')') {
            ++at_;
            return;
        }
        // An escaped ")" must not end the skipping: "url(a b\)c)" is one BadUrl up to the last
        // parenthesis.
        if (ValidEscapeAt(0)) {
            ++at_;
            ConsumeEscape();
        } else {
            ++at_;
        }
    }
}

Token Tokenizer::Next()
{
    ConsumeComments();
    Token token;
    // Set after the comments, so a comment lies in the gap between two tokens and belongs to
    // neither.
    token.begin = at_;
    const wchar_t c = At(0);
    auto single = [&](TokenType type) {
        ++at_;
        token.type = type;
    };
    auto delim = [&] {
        ++at_;
        token.type = TokenType::Delim;
        if (allValues_) token.value.assign(1, c);
    };

    if (c == kEof) {
        token.type = TokenType::EndOfFile;
    } else if (IsAsciiWhitespace(c)) {
        ConsumeWhitespace();
        token.type = TokenType::Whitespace;
    } else if (c == L'"' || c == L'\'') {
        ++at_;
        ConsumeString(token, c);
    } else if (c == L'#') {
        // Any name character will do here, not just one that starts a name: "#123" is a Hash.
        if (IsIdentCodePoint(At(1)) || ValidEscapeAt(1)) {
            ++at_;
            token.type = TokenType::Hash;
            std::wstring decoded;
            const std::wstring_view name = ConsumeIdentSequence(decoded);
            if (allValues_) token.value.assign(name);
        } else {
            delim();
        }
    } else if (c == L'(') {
        single(TokenType::LeftParen);
    } else if (c == L')') {
        single(TokenType::RightParen);
    } else if (c == L'+' || c == L'.') {
        if (StartsNumberAt(0)) ConsumeNumeric(token);
        else delim();
    } else if (c == L',') {
        single(TokenType::Comma);
    } else if (c == L'-') {
        // The order matters: StartsIdentAt accepts "--", so "-->" has to be tested before names,
        // or it would be read as an identifier.
        if (StartsNumberAt(0)) {
            ConsumeNumeric(token);
        } else if (At(1) == L'-' && At(2) == L'>') {
            at_ += 3;
            token.type = TokenType::CDC;
        } else if (StartsIdentAt(0)) {
            ConsumeIdentLike(token);
        } else {
            delim();
        }
    } else if (c == L':') {
        single(TokenType::Colon);
    } else if (c == L';') {
        single(TokenType::Semicolon);
    } else if (c == L'<') {
        if (At(1) == L'!' && At(2) == L'-' && At(3) == L'-') {
            at_ += 4;
            token.type = TokenType::CDO;
        } else {
            delim();
        }
    } else if (c == L'@') {
        if (StartsIdentAt(1)) {
            ++at_;
            token.type = TokenType::AtKeyword;
            std::wstring decoded;
            token.value.assign(ConsumeIdentSequence(decoded));
        } else {
            delim();
        }
    } else if (c == L'[') {
        single(TokenType::LeftBracket);
    } else if (c == L']') {
        single(TokenType::RightBracket);
    } else if (c == L'{') {
        single(TokenType::LeftBrace);
    } else if (c == L'}') {
        single(TokenType::RightBrace);
    } else if (c == L'\\') {
        if (ValidEscapeAt(0)) ConsumeIdentLike(token);
        else delim();
    } else if (IsAsciiDigit(c)) {
        ConsumeNumeric(token);
    } else if (IsIdentStart(c)) {
        ConsumeIdentLike(token);
    } else {
        // Every branch except the one for the end moves at_ forward, so a loop until EndOfFile
        // finishes on any text.
        delim();
    }
    token.end = at_;
    return token;
}

} // namespace html::css
