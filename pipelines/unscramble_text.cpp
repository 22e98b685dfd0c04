/*
 * Turns scrambled stored text back into plain text in two stages. DecodeBase64 gathers sextets
 * into groups of four and emits three bytes for each full group, then the bytes of a short last
 * group. UnscrambleText undoes the XOR and the rotation byte by byte, and assigns the output only
 * once decoding has succeeded.
 */
#include "pipelines/unscramble_text.h"

#include <optional>

namespace {

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard Base64 (RFC 4648, section 4), lenient about characters outside
// the alphabet.
std::optional<std::string> DecodeBase64(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned bits = 0;
    int count = 0;  // sextets in the current group of four
    bool padded = false;
    for (char c : text) {
        if (c == '=') {
            padded = true;
            continue;
        }
        int value = Base64Value(c);
        if (value < 0) continue;
        // Once a "=" was seen, another alphabet character fails the decode, while skipped
        // characters and further "=" are still accepted.
        if (padded) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(value);
        if (++count == 4) {
            bytes += static_cast<char>((bits >> 16) & 0xFF);
            bytes += static_cast<char>((bits >> 8) & 0xFF);
            bytes += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // Two sextets carry one byte, three carry two; one alone carries none.
    if (count == 1) return std::nullopt;
    if (count == 2) bytes += static_cast<char>((bits >> 4) & 0xFF);
    if (count == 3) {
        bytes += static_cast<char>((bits >> 10) & 0xFF);
        bytes += static_cast<char>((bits >> 2) & 0xFF);
    }
    return bytes;
}

} // namespace

bool UnscrambleText(const std::string& stored, unsigned char key, std::string& text)
{
    auto bytes = DecodeBase64(stored);
    if (!bytes) return false;
    std::string result;
    result.reserve(bytes->size());
    for (char c : *bytes) {
        unsigned byte = static_cast<unsigned char>(c) ^ key;
        // The two top bits come round to the bottom: 0x51 with key 0x01 gives 0x50, which shifts
        // to 0x140, takes in 1 and is masked to 0x41, "A".
        byte = ((byte << 2) | (byte >> 6)) & 0xFF;
        if (byte == 0) break;
        result += static_cast<char>(byte);
    }
    text = std::move(result);
    return true;
}
