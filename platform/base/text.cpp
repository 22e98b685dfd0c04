/*
 * Converts text between UTF-8, wide strings and UTF-16 little-endian bytes, and supplies the ASCII
 * and UTF-8 helpers built on the same byte rules. Widen and AppendNarrow share one shape: blocks
 * of eight ASCII characters are copied in bulk, and whatever stops a block goes through a decoder
 * or encoder one character at a time. Two readers of UTF-8 live here and count bad input
 * differently: DecodeOne, behind Widen, replaces byte by byte, while MatchSequence, behind the
 * validating functions, measures how far a broken sequence agreed. The character-stepping helpers
 * trust neither and look only for bytes that are not continuations. No state is kept between
 * calls.
 */
#include "platform/base/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at `i`, advancing it; kReplacement for a
// malformed, overlong or surrogate sequence (one byte consumed).
char32_t DecodeOne(std::string_view s, std::size_t& i)
{
    // `i` must be inside `s`; callers check that first. The cast keeps bytes from 0x80 up from
    // turning negative where char is signed.
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++i; return c; }
    int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // Length 0 is a stray continuation byte or a byte that leads nothing. A sequence cut off by
    // the end of the text is refused here, before the loop could read past it.
    if (length == 0 || i + length > s.size()) { ++i; return kReplacement; }
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4.
    char32_t cp = c & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(s[i + k]);
        // Advances by one byte, not by k, so the byte that broke the sequence is decoded afresh.
        // E2 82 41 gives U+FFFD, U+FFFD, 'A'.
        if (!IsContinuation(next)) { ++i; return kReplacement; }
        cp = (cp << 6) | (next & 0x3F);
    }
    // The smallest code point each length may carry, indexed by length. C0 AF decodes to 0x2F,
    // below 0x80, and is refused as overlong.
    static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

// Does no checking of its own: callers replace surrogates and values above U+10FFFF first. U+00E9
// takes the second branch and gives C3 A9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Splitting by shifts puts the low byte first whatever the machine's own byte order.
void AppendUnit(std::string& out, std::uint16_t unit)
{
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Most of every page and document is ASCII: runs of it are converted eight
// characters at a time, tested together.
constexpr std::size_t kBlock = 8;

bool AsciiBlock(const char* p)
{
    std::uint64_t block;
    // memcpy lets `p` have any alignment. Byte order does not matter, as the mask tests the same
    // top bit in each byte.
    std::memcpy(&block, p, sizeof block);
    return (block & 0x8080808080808080ull) == 0;
}

bool AsciiBlock(const wchar_t* p)
{
    char32_t any = 0;
    // The OR stays below 0x80 only when all eight characters are. The cast to an unsigned type
    // makes a negative wchar_t large, so it fails the test too.
    for (std::size_t k = 0; k < kBlock; ++k) any |= static_cast<char32_t>(p[k]);
    return any < 0x80;
}

// Only for a block AsciiBlock has accepted: a byte from 0x80 up could be sign-extended into a
// wrong wide character.
void CopyBlock(const char* __restrict from, wchar_t* __restrict to)
{
    for (std::size_t k = 0; k < kBlock; ++k) to[k] = static_cast<wchar_t>(from[k]);
}

void CopyBlock(const wchar_t* __restrict from, char* __restrict to)
{
    for (std::size_t k = 0; k < kBlock; ++k) to[k] = static_cast<char>(from[k]);
}

} // namespace

std::wstring Widen(std::string_view utf8)
{
    // One wide character a byte is the most that can be needed, since each step below consumes at
    // least one byte for each character it writes. `to` therefore cannot run past the buffer, and
    // the surplus is cut at the end.
    std::wstring out(utf8.size(), L'\0');
    wchar_t* to = out.data();
    for (std::size_t i = 0; i < utf8.size();) {
        while (utf8.size() - i >= kBlock && AsciiBlock(utf8.data() + i)) {
            CopyBlock(utf8.data() + i, to);
            i += kBlock;
            to += kBlock;
        }
        // The block loop may have consumed the last byte, leaving nothing to read at `i`.
        if (i == utf8.size()) break;
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            *to++ = static_cast<wchar_t>(c);
            ++i;
        } else {
            *to++ = static_cast<wchar_t>(DecodeOne(utf8, i));
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

std::wstring Widen(const char* utf8) { return utf8 ? Widen(std::string_view(utf8)) : std::wstring(); }

void AppendNarrow(std::string& out, std::wstring_view wide)
{
    // One byte a character, grown when a character needs more.
    std::size_t used = out.size();
    // From here on `out` has at least one byte of room after `used` for each character still
    // unread. The block copy and the ASCII branch write without a check because of it.
    out.resize(used + wide.size());
    for (std::size_t i = 0; i < wide.size();) {
        while (wide.size() - i >= kBlock && AsciiBlock(wide.data() + i)) {
            CopyBlock(wide.data() + i, out.data() + used);
            i += kBlock;
            used += kBlock;
        }
        if (i == wide.size()) break;
        auto cp = static_cast<char32_t>(wide[i++]);
        if (cp < 0x80) {
            out[used++] = static_cast<char>(cp);
            continue;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = U'?';
        // Room for this character and one byte for each that follows.
        const std::size_t needed = used + 4 + (wide.size() - i);
        // Growing by at least half keeps long non-ASCII text from resizing at every character. For
        // a lone U+00E9 appended to empty text, `needed` is 4, so the buffer goes from 1 to 4 and
        // is cut to 2 at the end.
        if (out.size() < needed) out.resize(std::max(needed, out.size() + out.size() / 2));
        std::string encoded;
        AppendUtf8(encoded, cp);
        // Replaces as many bytes as it inserts, so the size of `out` and the room behind `used`
        // stay as reckoned.
        out.replace(used, encoded.size(), encoded);
        used += encoded.size();
    }
    out.resize(used);
}

std::string Narrow(std::wstring_view wide)
{
    std::string out;
    AppendNarrow(out, wide);
    return out;
}

std::string ToUtf16LeBytes(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size() * 2);
    for (wchar_t w : wide) {
        auto cp = static_cast<char32_t>(w);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp < 0x10000) {
            AppendUnit(out, static_cast<std::uint16_t>(cp));
        } else {
            // Leaves 20 bits, ten for each surrogate. U+1F600 becomes 0xF600, split into D83D and
            // DE00, written as 3D D8 00 DE.
            cp -= 0x10000;
            AppendUnit(out, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            AppendUnit(out, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return out;
}

std::wstring FromUtf16LeBytes(std::string_view bytes)
{
    std::wstring out;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    // Rounds down to whole units, so unit(i) can always read its second byte.
    const std::size_t n = bytes.size() / 2 * 2;
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint16_t u = unit(i);
        // A high surrogate in the last unit has no partner to read and falls through to the
        // replacement.
        if (u >= 0xD800 && u <= 0xDBFF && i + 2 < n) {
            std::uint16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low half; the loop's own step then passes the high one. When the next
                // unit is no low surrogate it is not skipped, and the next round treats it on its
                // own.
                i += 2;
                continue;
            }
        }
        out += (u >= 0xD800 && u <= 0xDFFF) ? static_cast<wchar_t>(kReplacement)
                                             : static_cast<wchar_t>(u);
    }
    return out;
}

namespace {
// Works on UTF-8 bytes as well as wide characters: the bytes of a multi-byte sequence lie outside
// both letter ranges and stay unchanged.
template <class S, class V>
S MapAscii(V text, bool upper)
{
    S out(text);
    for (auto& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<typename S::value_type>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<typename S::value_type>(c - 'A' + 'a');
    }
    return out;
}
} // namespace

std::size_t Utf8Length(std::string_view utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8)
        if (!IsContinuation(c)) ++count;
    return count;
}

std::string_view Utf8Prefix(std::string_view utf8, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(utf8[i]))) continue;
        // Stops at the start of the character after the last one wanted, so that one keeps its
        // continuation bytes. For "aéb" and a count of 2 the cut is at byte 3.
        if (seen == count) return utf8.substr(0, i);
        ++seen;
    }
    return utf8;
}

std::size_t Utf8Next(std::string_view utf8, std::size_t offset)
{
    if (offset >= utf8.size()) return utf8.size();
    // Steps off the current byte before skipping continuations; an offset in the middle of a
    // character thus moves to that character's end.
    ++offset;
    while (offset < utf8.size() && IsContinuation(static_cast<unsigned char>(utf8[offset]))) ++offset;
    return offset;
}

std::size_t Utf8Previous(std::string_view utf8, std::size_t offset)
{
    // An offset past the end counts as the end, so the step back lands on the last character.
    offset = std::min(offset, utf8.size());
    if (offset == 0) return 0;
    --offset;
    while (offset > 0 && IsContinuation(static_cast<unsigned char>(utf8[offset]))) --offset;
    return offset;
}

std::string Utf8Encode(char32_t codePoint)
{
    std::string out;
    AppendUtf8(out, codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ? U'?' : codePoint);
    return out;
}

std::string AsciiLower(std::string_view t) { return MapAscii<std::string>(t, false); }
std::string AsciiUpper(std::string_view t) { return MapAscii<std::string>(t, true); }
std::wstring AsciiLower(std::wstring_view t) { return MapAscii<std::wstring>(t, false); }
std::wstring AsciiUpper(std::wstring_view t) { return MapAscii<std::wstring>(t, true); }

bool IsAllAscii(std::string_view text)
{
    // Without the cast, a signed char of 0x80 or more would be negative and pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAllAscii(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return static_cast<char32_t>(c) < 0x80; });
}

bool IsAsciiBlank(std::wstring_view text)
{
    for (wchar_t c : text)
        if (!IsAsciiWhitespace(c)) return false;
    return true;
}

namespace {
template <class View>
View Trimmed(View text)
{
    while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiWhitespace(text.back())) text.remove_suffix(1);
    return text;
}

template <class View>
bool EqualFolded(View a, View b)
{
    // ASCII folding never changes a length, so texts of different sizes cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}
} // namespace

std::string_view TrimAsciiWhitespace(std::string_view text) { return Trimmed(text); }
std::wstring_view TrimAsciiWhitespace(std::wstring_view text) { return Trimmed(text); }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) { return EqualFolded(a, b); }
bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) { return EqualFolded(a, b); }

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    // The size test comes first because EqualFolded needs equal lengths. An empty prefix matches
    // any text.
    return text.size() >= prefix.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}

bool HasAsciiToken(std::wstring_view list, std::wstring_view token)
{
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsAsciiWhitespace(list[i])) ++i;
        const std::size_t start = i;
        while (i < list.size() && !IsAsciiWhitespace(list[i])) ++i;
        // Only the list's side is lowered, so a `token` with capitals never matches. Trailing
        // whitespace leaves an empty run, which `i > start` keeps from matching an empty token.
        if (i > start && AsciiLower(list.substr(start, i - start)) == token) return true;
    }
    return false;
}

namespace {

// How many bytes a sequence starting at bytes[at] needs (0 for a byte none
// starts with), and how many of those there agree with a well-formed one
// (RFC 3629); `at` is within the bytes.
struct SequenceMatch {
    std::size_t needed = 0;
    // Starts at 1 to count the lead byte, even one that begins nothing, so a caller advancing by
    // `matched` always moves on.
    std::size_t matched = 1;
};

SequenceMatch MatchSequence(std::string_view bytes, std::size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    SequenceMatch match;
    // The range of the second byte, narrowed for four leads: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 values above U+10FFFF. Later bytes use the full 80 to
    // BF.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms. ASCII bytes also end
    // with `needed` at 0, so callers walking a text deal with those first.
    if (lead >= 0xC2 && lead <= 0xDF) match.needed = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        match.needed = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        match.needed = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    while (match.matched < match.needed && at + match.matched < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[at + match.matched]);
        if (c < (match.matched == 1 ? low : 0x80) || c > (match.matched == 1 ? high : 0xBF)) break;
        ++match.matched;
    }
    return match;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at)
{
    if (at >= bytes.size()) return 0;
    const SequenceMatch match = MatchSequence(bytes, at);
    return match.needed != 0 && match.matched == match.needed ? match.needed : 0;
}

std::string ValidUtf8(std::string_view bytes)
{
    std::string text;
    // Enough for well-formed input; a replacement takes three bytes and may stand for a single
    // one, so the string can still grow.
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            text += bytes[at++];
            continue;
        }
        const SequenceMatch match = MatchSequence(bytes, at);
        if (match.needed != 0 && match.matched == match.needed) text.append(bytes.substr(at, match.needed));
        else text += "\xEF\xBF\xBD";
        // For a whole sequence this equals `needed`; for a broken one it passes just the bytes
        // that agreed. E2 82 41 gives one U+FFFD, then 'A'.
        at += match.matched;
    }
    return text;
}

bool IsWellFormedUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        // ASCII must be passed here, as Utf8SequenceLength gives 0 for it and the text would be
        // refused.
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}
