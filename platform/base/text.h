// Conversions between the system's two kinds of text, in one place.
//
// Wide text (what the system exchanges with the browser and the XML DOM) is
// std::wstring, UTF-32 on Linux. Narrow text (addresses and paths on their way
// to the network and the file system, the "ANSI" text of the system) is
// std::string in UTF-8. Files written as UTF-16 are encoded at the write.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to wide text. Bytes that are not valid UTF-8 become U+FFFD each.
// A C library's text may be a null pointer: it gives empty text.
std::wstring Widen(std::string_view utf8);
std::wstring Widen(const char* utf8);

// Wide text to UTF-8. Code points UTF-8 cannot carry (surrogates, values
// above U+10FFFF) come out as '?', the narrow side's default character.
std::string Narrow(std::wstring_view wide);
// The same, appended to `out`.
void AppendNarrow(std::string& out, std::wstring_view wide);

// Wide text as UTF-16 little-endian bytes, no byte order mark, no terminator.
std::string ToUtf16LeBytes(std::wstring_view wide);

// UTF-16 little-endian bytes (an odd last byte is dropped) to wide text;
// unpaired surrogates become U+FFFD.
std::wstring FromUtf16LeBytes(std::string_view bytes);

// Characters (code points) of UTF-8 text, for what is cut or edited by
// character: a lead byte counts as one, continuation bytes count as none.
std::size_t Utf8Length(std::string_view utf8);
// The first `count` characters of `utf8` (all of it when shorter); never
// ends inside a character.
std::string_view Utf8Prefix(std::string_view utf8, std::size_t count);
// The byte offset of the character after (before) the one at `offset`;
// the text's end (0) when there is none.
std::size_t Utf8Next(std::string_view utf8, std::size_t offset);
std::size_t Utf8Previous(std::string_view utf8, std::size_t offset);
// One character as UTF-8; code points UTF-8 cannot carry give '?'.
std::string Utf8Encode(char32_t codePoint);
// The length of the UTF-8 sequence starting at bytes[at], 0 when the bytes
// there are not one well-formed sequence (RFC 3629) or `at` is past them.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at);
// True when `bytes` are UTF-8 through and through (RFC 3629).
bool IsWellFormedUtf8(std::string_view bytes);
// `bytes` as well-formed UTF-8: each ill-formed part (the longest run of
// bytes that begins a sequence without finishing it, or one byte that
// begins none) becomes one U+FFFD, as the Encoding Standard's decoder and
// Unicode's practice for replacement characters count them.
std::string ValidUtf8(std::string_view bytes);

// ASCII-only case folding, for names and schemes: only A-Z and a-z change,
// every other character (and byte of UTF-8) stays as it is.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
std::wstring AsciiLower(std::wstring_view text);
std::wstring AsciiUpper(std::wstring_view text);
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// True when `a` and `b` differ at most in the case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);
bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);
// True when `text` begins with `prefix`, ASCII letter case ignored.
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// ASCII whitespace as HTML and URLs count it: space, tab, line feed, form
// feed, carriage return. Takes narrow characters (bytes) too.
constexpr bool IsAsciiWhitespace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r';
}
// True when `text` is empty or only ASCII whitespace.
bool IsAsciiBlank(std::wstring_view text);
// `text` without the ASCII whitespace at its start and end; a view into it.
std::string_view TrimAsciiWhitespace(std::string_view text);
std::wstring_view TrimAsciiWhitespace(std::wstring_view text);

// True when every character (byte) of `text` is ASCII, below 0x80.
bool IsAllAscii(std::string_view text);
bool IsAllAscii(std::wstring_view text);

// ASCII letters and digits, whatever the locale says of other characters.
constexpr bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
constexpr bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
constexpr bool IsAsciiAlphanumeric(wchar_t c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }

// The value of an ASCII hexadecimal digit (0-9, a-f, A-F); -1 for any other
// character.
constexpr int AsciiHexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return static_cast<int>(c - L'0');
    if (c >= L'a' && c <= L'f') return static_cast<int>(c - L'a' + 10);
    if (c >= L'A' && c <= L'F') return static_cast<int>(c - L'A' + 10);
    return -1;
}

// True when the whitespace-separated token list `list` (a rel attribute)
// holds `token`, compared ASCII case-insensitively; `token` is lower case.
bool HasAsciiToken(std::wstring_view list, std::wstring_view token);
