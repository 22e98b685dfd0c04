/*
 * Builds the text of one dialog's status line and fits it by trying shorter forms in turn. The
 * complete line comes first, then the line without the Escape hint, then one with the texts cut,
 * and last the title and bar alone, cut to the width. Lengths are counted with Utf8Length, not in
 * bytes.
 */
#include "platform/ui/console_line.h"

#include "platform/base/text.h"

#include <algorithm>
#include <initializer_list>

namespace ui_detail {

namespace {

constexpr int kBarCells = 20;

std::size_t CodePoints(const std::string& text) { return Utf8Length(text); }

std::string CutToCodePoints(const std::string& text, std::size_t limit)
{
    return std::string(Utf8Prefix(text, limit));
}

std::string BarText(const DialogView& view)
{
    int span = view.high - view.low;
    // An empty or reversed range counts as no progress, which also avoids dividing by zero. With
    // low 0, high 200 and position 50, 5 of the 20 cells are filled and the number is 25.
    int done = span > 0 ? view.position - view.low : 0;
    std::string bar = "[";
    int filled = span > 0 ? done * kBarCells / span : 0;
    bar.append(filled, '#');
    bar.append(kBarCells - filled, '.');
    bar += "] ";
    int percent = span > 0 ? done * 100 / span : 0;
    std::string number = std::to_string(percent);
    bar.append(3 - std::min<std::size_t>(3, number.size()), ' ');
    return bar + number + "%";
}

} // namespace

std::string FormatConsoleLine(const DialogView& view, int width)
{
    std::string text;
    for (const auto& part : view.texts) {
        if (part.empty()) continue;
        if (!text.empty()) text += "  ";
        text += part;
    }
    std::string head = view.title;
    std::string tail = view.hasBar ? BarText(view) : "";
    const std::string hint = view.cancelButton ? "(Esc: cancel)" : "";
    auto join = [](std::initializer_list<const std::string*> parts) {
        std::string line;
        for (const auto* part : parts) {
            if (part->empty()) continue;
            if (!line.empty()) line += "  ";
            line += *part;
        }
        return line;
    };
    std::size_t limit = width > 0 ? static_cast<std::size_t>(width) : 0;
    std::string line = join({&head, &text, &tail, &hint});
    if (CodePoints(line) <= limit) return line;
    line = join({&head, &text, &tail});
    if (CodePoints(line) <= limit) return line;
    // The 2 is the separator next to the texts, the 3 below is the dots, and 4 leaves room for one
    // character before them. With limit 40 and 30 for title and bar, fixed is 32 and the texts
    // keep 5 characters.
    std::size_t fixed = CodePoints(join({&head, &tail})) + 2;
    if (!text.empty() && limit >= fixed + 4) {
        std::string cut = CutToCodePoints(text, limit - fixed - 3) + "...";
        return join({&head, &cut, &tail});
    }
    return CutToCodePoints(join({&head, &tail}), limit);
}

} // namespace ui_detail
