#include "platform/ui/console_keys.h"

#include "platform/base/text.h"

namespace ui_detail {

namespace {

using Kind = TerminalInput::Kind;

constexpr std::size_t kLongestSequence = 32;  // a longer unfinished sequence is dropped

TerminalInput Key(UINT key, bool shift = false)
{
    TerminalInput input;
    input.kind = Kind::Key;
    input.key = key;
    input.shift = shift;
    return input;
}

TerminalInput Char(char32_t c)
{
    TerminalInput input;
    input.kind = Kind::Char;
    input.character = c;
    return input;
}

// The numbers of a CSI sequence's parameters ("1;5" gives 1 and 5).
std::vector<int> Numbers(std::string_view parameters)
{
    // Starting with one zero means there is at least one number to read; a missing one counts as
    // 0, so ";5" gives 0 and 5.
    std::vector<int> numbers {0};
    for (char c : parameters) {
        if (c >= '0' && c <= '9') numbers.back() = numbers.back() * 10 + (c - '0');
        else if (c == ';') numbers.push_back(0);
    }
    return numbers;
}

// Modifiers are ignored for the cursor keys: "1;5" with final 'A' is a plain Up.
void AddCsi(std::string_view parameters, char final, std::vector<TerminalInput>& out)
{
    if (!parameters.empty() && parameters[0] == '<') {
        // SGR mouse report: button;column;row, 'M' pressed, 'm' released.
        auto numbers = Numbers(parameters.substr(1));
        if (numbers.size() != 3 || (final != 'M' && final != 'm')) return;
        int button = numbers[0];
        // The bits for Shift, Alt and Ctrl (4, 8, 16) are not tested, so a click with one of them
        // held still counts.
        if ((button & 3) != 0 || (button & (32 | 64)) != 0) return;  // other buttons, motion, wheel
        TerminalInput input;
        input.kind = final == 'M' ? Kind::MouseDown : Kind::MouseUp;
        // Reports count cells from 1: "<0;5;3" is column 4, row 2.
        input.column = numbers[1] - 1;
        input.row = numbers[2] - 1;
        out.push_back(input);
        return;
    }
    switch (final) {
    case 'A': out.push_back(Key(VK_UP)); return;
    case 'B': out.push_back(Key(VK_DOWN)); return;
    case 'C': out.push_back(Key(VK_RIGHT)); return;
    case 'D': out.push_back(Key(VK_LEFT)); return;
    case 'H': out.push_back(Key(VK_HOME)); return;
    case 'F': out.push_back(Key(VK_END)); return;
    case 'Z': out.push_back(Key(VK_TAB, true)); return;
    case '~':
        switch (Numbers(parameters)[0]) {
        case 1: case 7: out.push_back(Key(VK_HOME)); return;
        case 4: case 8: out.push_back(Key(VK_END)); return;
        case 3: out.push_back(Key(VK_DELETE)); return;
        }
        return;
    }
}

// Terminals send this form, ESC O and one letter, when their cursor keys are in application mode.
void AddSs3(char final, std::vector<TerminalInput>& out)
{
    switch (final) {
    case 'A': out.push_back(Key(VK_UP)); break;
    case 'B': out.push_back(Key(VK_DOWN)); break;
    case 'C': out.push_back(Key(VK_RIGHT)); break;
    case 'D': out.push_back(Key(VK_LEFT)); break;
    case 'H': out.push_back(Key(VK_HOME)); break;
    case 'F': out.push_back(Key(VK_END)); break;
    }
}

// The length of the UTF-8 sequence a lead byte begins; 1 for a stray byte.
std::size_t SequenceLength(unsigned char lead)
{
    // The count of leading one bits gives the length: 0xC3 is 110xxxxx, so two bytes.
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

} // namespace

std::vector<TerminalInput> DecodeTerminalInput(std::string& pending, std::string_view bytes)
{
    std::string input = pending + std::string(bytes);
    pending.clear();
    std::vector<TerminalInput> out;
    std::size_t i = 0;
    // Saves the unfinished tail and ends the walk. The size limit stops a sequence that never
    // finishes from growing `pending` with every call.
    auto keep = [&](std::size_t from) {
        if (input.size() - from <= kLongestSequence) pending = input.substr(from);
        i = input.size();
    };
    while (i < input.size()) {
        auto c = static_cast<unsigned char>(input[i]);
        if (c == 0x1b) {
            if (i + 1 == input.size()) {
                out.push_back(Key(VK_ESCAPE));
                ++i;
            } else if (input[i + 1] == '[') {
                // Parameters lie below 0x40, so the first byte from 0x40 to 0x7E is the final one.
                // In ESC [ 1 ; 5 A the scan stops at 'A' with "1;5" as parameters.
                std::size_t end = i + 2;
                while (end < input.size() && !(input[end] >= 0x40 && input[end] <= 0x7E)) ++end;
                if (end == input.size()) { keep(i); break; }
                AddCsi(std::string_view(input).substr(i + 2, end - i - 2), input[end], out);
                i = end + 1;
            } else if (input[i + 1] == 'O') {
                if (i + 2 == input.size()) { keep(i); break; }
                AddSs3(input[i + 2], out);
                i += 3;
            } else if (input[i + 1] == 0x1b) {
                out.push_back(Key(VK_ESCAPE));  // Escape, then whatever the next one begins
                // Moves past the first Escape only, so the second can still begin a sequence of
                // its own.
                ++i;
            } else {
                i += 2;  // Alt with a key: not offered
            }
            continue;
        }
        if (c == '\r' || c == '\n') out.push_back(Char(13));
        else if (c == '\t') out.push_back(Key(VK_TAB));
        else if (c == 0x7f || c == 0x08) out.push_back(Char(8));
        else if (c == 0) {}
        else if (c < 0x20) out.push_back(Char(c));
        // Control characters were already added above, so only printable ones are added here;
        // otherwise they would appear twice.
        if (c < 0x80) {
            if (c >= 0x20 && c != 0x7f) out.push_back(Char(c));
            ++i;
            continue;
        }
        std::size_t length = SequenceLength(c);
        // A character split between two reads waits whole: a final 0xC3 is kept until the 0xA9
        // that makes it "é" arrives.
        if (i + length > input.size()) { keep(i); break; }
        std::wstring wide = Widen(std::string_view(input).substr(i, length));
        // U+FFFD, the replacement character, is not passed on as typed text. Using one wchar_t as
        // the code point needs it to be 32 bits wide, as on Linux.
        if (!wide.empty() && wide[0] != 0xFFFD) out.push_back(Char(static_cast<char32_t>(wide[0])));
        i += length;
    }
    return out;
}

} // namespace ui_detail
