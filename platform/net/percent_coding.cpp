/*
 * Converts between raw bytes and percent escapes, one pass per text; both decoders rely on
 * PercentEscapeAt, and its -1 makes the strict one fail and the lenient one copy the character.
 */
#include "platform/net/percent_coding.h"

#include "platform/base/text.h"

namespace net {

int PercentEscapeAt(std::string_view text, std::size_t at)
{
    // The bound on `at` comes first because the unsigned subtraction would wrap past the end.
    if (at >= text.size() || text.size() - at < 3 || text[at] != '%') return -1;
    const int high = AsciiHexValue(text[at + 1]);
    const int low = AsciiHexValue(text[at + 2]);
    // "%2F" gives 2 * 16 + 15 = 47.
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void AppendPercentEscape(std::string& out, unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '%';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

bool PercentDecode(std::string_view text, std::string& out)
{
    // `text` must not view `out`, which is emptied before the reading starts.
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int byte = PercentEscapeAt(text, i);
        if (byte < 0) return false;
        out += static_cast<char>(byte);
        // With the loop's own step this passes all three characters.
        i += 2;
    }
    return true;
}

std::string PercentDecodeLenient(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int byte = PercentEscapeAt(text, i);
        if (byte < 0) {
            // Only this character is passed, so "%%41" becomes "%A".
            out += text[i];
            continue;
        }
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

std::string EscapeNonUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // NUL gets length 0 and so is escaped; other ASCII, "%" included, is copied.
        const std::size_t length = c < 0x80 ? (c != 0) : Utf8SequenceLength(text, at);
        if (length == 0) {
            AppendPercentEscape(out, c);
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

} // namespace net
