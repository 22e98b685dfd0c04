/*
 * Turns REGEDIT4 text into a Hive and back. Hive::Parse cuts the text into lines, makes a key
 * current at each section line and gives what follows "=" to ParseData, which yields a type and
 * raw bytes. Serialize walks the same maps, and SerializeValue picks a form that ParseData reads
 * back to the same type and bytes, so a change of syntax on one side needs its match on the other.
 * The maps are keyed by folded names, while the path and name fields keep the spelling to write.
 */
#include "platform/registry/reg_file.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace registry {
namespace {

// A quoted text at the start of `text` ("a \"b\" \\ c"); `text` moves past it.
bool ParseQuoted(std::string_view& text, std::string& out)
{
    if (text.empty() || text.front() != '"') return false;
    out.clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
        // A backslash takes the next character as it is, whatever it is: \n in the file gives the
        // letter n, not a line break. A backslash at the very end has nothing to escape and fails.
        if (c == '\\') {
            if (i + 1 >= text.size()) return false;
            out.push_back(text[++i]);
        } else {
            out.push_back(c);
        }
    }
    // No closing quote was found. `text` has not moved, but `out` may hold part of the content.
    return false;
}

// Reads pairs of hexadecimal digits separated by commas, with blanks allowed around each pair:
// "01, ff" gives two bytes. Empty text is valid and gives no bytes, which is what HexData writes
// for empty data. A comma must be followed by another pair, so "01," fails at the length test.
bool ParseHexBytes(std::string_view text, std::string& out)
{
    out.clear();
    text = TrimAsciiWhitespace(text);
    if (text.empty()) return true;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i + 1 >= text.size()) return false;
        const int high = AsciiHexValue(text[i]);
        const int low = AsciiHexValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == text.size()) return true;
        if (text[i] != ',') return false;
        ++i;
    }
}

// Chooses the form by how the text starts. On failure `error` holds the reason without a line
// number, which Hive::Parse puts in front, and `value` may already be partly filled.
bool ParseData(std::string_view text, Value& value, std::string& error)
{
    text = TrimAsciiWhitespace(text);
    if (!text.empty() && text.front() == '"') {
        std::string content;
        if (!ParseQuoted(text, content) || !TrimAsciiWhitespace(text).empty()) {
            error = "a text value without its closing quote";
            return false;
        }
        value.type = REG_SZ;
        // REG_SZ data includes its terminating NUL, which the quoted form leaves out and
        // SerializeValue strips again.
        value.data = content + '\0';
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        const std::string_view digits = text.substr(6);
        if (digits.size() != 8) {
            error = "a dword value that is not eight hexadecimal digits";
            return false;
        }
        std::uint32_t number = 0;
        for (char c : digits) {
            const int digit = AsciiHexValue(c);
            if (digit < 0) {
                error = "a dword value that is not eight hexadecimal digits";
                return false;
            }
            number = number * 16 + static_cast<std::uint32_t>(digit);
        }
        value.type = REG_DWORD;
        value.data.clear();
        // The lowest byte goes first whatever the machine's byte order: 0000002a is stored as 2a
        // 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<char>((number >> shift) & 0xFF));
        return true;
    }
    if (text.substr(0, 4) == "hex:") {
        value.type = REG_BINARY;
        if (ParseHexBytes(text.substr(4), value.data)) return true;
        error = "hexadecimal data that is not pairs of digits separated by commas";
        return false;
    }
    if (text.substr(0, 4) == "hex(") {
        const std::size_t close = text.find("):");
        // A close at 4 is "hex():", with no digits between the parentheses. For "hex(7):" it is 5,
        // and the digits are the one character at 4.
        if (close == std::string_view::npos || close == 4) {
            error = "a hex(type) value without its type";
            return false;
        }
        DWORD type = 0;
        for (char c : text.substr(4, close - 4)) {
            const int digit = AsciiHexValue(c);
            // Tested before the multiplication: from 0x10000000 on, one more digit would not fit
            // 32 bits.
            if (digit < 0 || type > 0x0FFFFFFF) {
                error = "a hex(type) value without its type";
                return false;
            }
            type = type * 16 + static_cast<DWORD>(digit);
        }
        value.type = type;
        if (ParseHexBytes(text.substr(close + 2), value.data)) return true;
        error = "hexadecimal data that is not pairs of digits separated by commas";
        return false;
    }
    error = "a value of unknown form";
    return false;
}

// The reverse of ParseQuoted: C:\a is written as "C:\\a".
std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Text the quoted form carries unchanged: one terminating NUL, no other NUL
// and no line breaks or other control characters.
bool FitsQuotedForm(const std::string& data)
{
    if (data.empty() || data.back() != '\0') return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        // Bytes from 0x80 up pass, so UTF-8 text stays readable in the file. A line break must not
        // pass, because Hive::Parse would see two lines.
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string HexData(std::string prefix, const std::string& data)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = std::move(prefix);
    std::size_t column = out.size();
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            // Breaking only after a comma lets the joined lines parse as one list. After
            // `"a"=hex:` (8 columns) the first line takes 23 bytes, since 8 + 23 * 3 = 77; a
            // continuation starts at column 2 and takes 25.
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

std::string SerializeValue(const Value& value)
{
    std::string line = value.name.empty() ? "@" : Quote(value.name);
    line += '=';
    if (value.type == REG_SZ && FitsQuotedForm(value.data))
        return line + Quote(std::string_view(value.data).substr(0, value.data.size() - 1));
    // Only four bytes fit the dword form. A REG_DWORD of another size falls through to hex(type),
    // which keeps its bytes as they are.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i) number = number * 256 + static_cast<unsigned char>(value.data[i]);
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", number);
        return line + "dword:" + digits;
    }
    if (value.type == REG_BINARY) return HexData(line + "hex:", value.data);
    char prefix[16];
    // The longest prefix has eight type digits: 14 characters and the NUL, within the 16.
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    return HexData(line + prefix, value.data);
}

} // namespace

std::string Fold(std::string_view name) { return AsciiLower(name); }

Hive::Hive() { keys[""] = Key{}; }

// Walks the path from the top, adding one prefix per step: "A\B" tries "A", then "A\B". Keys
// already there keep their spelling and values. The last step is the whole path, so its result is
// the one returned; for "" that is false, since the root exists.
bool Hive::AddKey(const std::string& path)
{
    bool added = false;
    for (std::size_t at = 0;; ++at) {
        at = path.find('\\', at);
        const std::string prefix = path.substr(0, at);
        auto [entry, inserted] = keys.try_emplace(Fold(prefix));
        if (inserted) entry->second.path = prefix;
        added = inserted;
        if (at == std::string::npos) return added;
    }
}

bool Hive::Parse(std::string_view text, const std::string& rootName, Hive& hive, std::string& error)
{
    hive = Hive();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    bool sawHeader = false;
    Key* current = nullptr;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Fixed before continuation lines advance n, so an error in hexadecimal data spread over
        // several lines names the line where the value starts.
        const std::size_t lineNumber = n + 1;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        std::string_view line = TrimAsciiWhitespace(lines[n]);
        if (line.empty() || line.front() == ';') continue;
        if (!sawHeader) {
            if (line != "REGEDIT4") return fail("the file does not start with REGEDIT4");
            sawHeader = true;
            continue;
        }
        if (line.front() == '[') {
            // This also turns away a lone "[", so the length less 2 below cannot wrap around.
            if (line.back() != ']') return fail("a key line without its closing bracket");
            std::string_view path = line.substr(1, line.size() - 2);
            if (Fold(path.substr(0, rootName.size())) != Fold(rootName) ||
                (path.size() > rootName.size() && path[rootName.size()] != '\\'))
                return fail("a key outside " + rootName);
            // Drops the root's name and the backslash after it. The root's own section has no
            // backslash, and min keeps the cut within its length.
            path.remove_prefix(std::min(path.size(), rootName.size() + 1));
            const std::string below(path);
            if (!below.empty() && (below.front() == '\\' || below.back() == '\\' ||
                                   below.find("\\\\") != std::string::npos))
                return fail("a key with an empty name");
            hive.AddKey(below);
            // Map entries do not move when others are added, so the pointer holds while values are
            // read. A section that appears twice adds to the same key.
            current = &hive.keys[Fold(below)];
            continue;
        }
        if (!current) return fail("a value outside any key");

        Value value;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (!ParseQuoted(line, value.name)) {
            return fail("a value name without its closing quote");
        }
        line = TrimAsciiWhitespace(line);
        if (line.empty() || line.front() != '=') return fail("a value without \"=\"");
        std::string data(TrimAsciiWhitespace(line.substr(1)));
        // Hexadecimal data may go on over several lines, each ending in "\".
        while (data.substr(0, 3) == "hex" && !data.empty() && data.back() == '\\') {
            data.pop_back();
            if (++n >= lines.size()) return fail("hexadecimal data cut off at the end of the file");
            data += TrimAsciiWhitespace(lines[n]);
        }
        std::string why;
        if (!ParseData(data, value, why)) return fail(why);
        // A value named twice in a key keeps its last data. "@" leaves the name empty, so the
        // default value is stored under "".
        current->values[Fold(value.name)] = std::move(value);
    }
    // Empty or blank text counts as an empty hive, while text holding only comments is refused.
    if (!sawHeader && !TrimAsciiWhitespace(text).empty()) {
        error = "line 1: the file does not start with REGEDIT4";
        return false;
    }
    return true;
}

std::string Hive::Serialize(const std::string& rootName) const
{
    std::string out = "REGEDIT4\n";
    for (const auto& [folded, key] : keys) {
        // Only the root has an empty path, and it is left out when it has no values. Other keys
        // are written even without values, or they would be lost on the next read.
        if (key.path.empty() && key.values.empty()) continue;
        out += "\n[" + rootName + (key.path.empty() ? "" : "\\" + key.path) + "]\n";
        for (const auto& [name, value] : key.values) out += SerializeValue(value) + "\n";
    }
    return out;
}

} // namespace registry
