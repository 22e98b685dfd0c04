/*
 * Walks a page's markup once and works out where end tags have to be inserted so that the
 * estimated stack of open elements stays within a limit. Run looks for the next '<' and hands it
 * to a start-tag, end-tag or skipping routine; these share the cursor at_, which moves forward
 * past what they consumed, and the stack open_. A start tag that finds the stack full records an
 * insertion and swaps the innermost element for itself. BoundNesting then splices the recorded
 * tags into a copy of the text, relying on their positions being in ascending order.
 */
#include "platform/html/nesting_guard.h"

#include "platform/base/text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace html {

namespace {

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold children.
constexpr std::array<std::string_view, 20> kVoid = {
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
    "input", "keygen", "link", "meta", "param", "source", "track", "wbr", "image", "isindex"};

// Elements whose text runs to their end tag without markup.
constexpr std::array<std::string_view, 8> kRawText = {
    "script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"};

// Elements that a new one of the same name closes (and the document's own
// html, head and body, which are never nested).
constexpr std::array<std::string_view, 23> kSelfClosing = {
    "p", "li", "dd", "dt", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot",
    "colgroup", "caption", "rb", "rt", "rp", "rtc", "a", "nobr", "button", "form", "frameset"};
constexpr std::array<std::string_view, 3> kDocument = {"html", "head", "body"};

class Scanner {
public:
    Scanner(std::string_view text, std::size_t maxDepth) : text_(text), maxDepth_(maxDepth) {}

    // The end tags to insert, by position in the text, in order.
    std::vector<std::pair<std::size_t, std::string>> Run()
    {
        while (at_ < text_.size()) {
            std::size_t lt = text_.find('<', at_);
            // A '<' as the last byte can't start a tag, so the scan ends there; past this check
            // text_[lt + 1] is valid.
            if (lt == std::string_view::npos || lt + 1 >= text_.size()) break;
            at_ = lt;
            char next = text_[lt + 1];
            if (next == '!') SkipMarkupDeclaration();
            else if (next == '?') SkipPast('>');
            else if (next == '/' && lt + 2 < text_.size() && IsAsciiAlpha(text_[lt + 2])) EndTag();
            else if (IsAsciiAlpha(next)) StartTag();
            else ++at_;
        }
        // inserts_ is a member, so without the move it would be copied; the scanner is spent after
        // one run.
        return std::move(inserts_);
    }

private:
    void SkipPast(char c)
    {
        std::size_t end = text_.find(c, at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
    }

    void SkipMarkupDeclaration()
    {
        // An unterminated comment swallows the rest of the text, so tags inside it don't count
        // towards the depth.
        if (text_.substr(at_, 4) == "<!--") {
            std::size_t end = text_.find("-->", at_ + 4);
            at_ = end == std::string_view::npos ? text_.size() : end + 3;
        } else {
            SkipPast('>');
        }
    }

    std::string ReadName()
    {
        std::string name;
        while (at_ < text_.size() && !IsAsciiWhitespace(text_[at_]) && text_[at_] != '/' && text_[at_] != '>')
            name += AsciiLower(text_[at_++]);
        return name;
    }

    // Skips attributes up to and including '>'; true when the tag ends "/>".
    bool SkipAttributes()
    {
        bool selfClosing = false;
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == '>') { ++at_; return selfClosing; }
            // Remembers whether the latest character was a slash: "<path/>" gives true, while in
            // "<a href=x/y>" the 'y' clears it again.
            selfClosing = c == '/';
            if (c == '"' || c == '\'') {
                std::size_t end = text_.find(c, at_ + 1);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
                selfClosing = false;
                continue;
            }
            ++at_;
        }
        return false;
    }

    // Moves to just behind the name of the matching end tag, compared without regard to case. The
    // remaining '>' is left for Run, which searches on for the next '<'. The element is not
    // pushed, so no pop is needed.
    void SkipRawText(const std::string& name)
    {
        while (at_ < text_.size()) {
            std::size_t lt = text_.find("</", at_);
            if (lt == std::string_view::npos) { at_ = text_.size(); return; }
            at_ = lt + 2;
            std::string candidate;
            while (at_ < text_.size() && candidate.size() < name.size()) candidate += AsciiLower(text_[at_++]);
            if (candidate == name) return;
            // Rewinds to just after "</", since the characters read for the comparison may
            // themselves hold the start of the real end tag.
            at_ = lt + 2;
        }
    }

    static bool IsForeignRoot(const std::string& name) { return name == "svg" || name == "math"; }
    bool InForeignContent() const { return foreign_ > 0; }

    void Push(std::string name)
    {
        if (IsForeignRoot(name)) ++foreign_;
        open_.push_back(std::move(name));
    }

    // Closes the open elements from index `from` on.
    void PopFrom(std::size_t from)
    {
        // foreign_ has to be lowered while the names are still there, before resize drops them; it
        // mirrors the svg and math entries of open_.
        for (std::size_t i = from; i < open_.size(); ++i)
            if (IsForeignRoot(open_[i])) --foreign_;
        open_.resize(from);
    }

    void StartTag()
    {
        ++at_;
        const std::size_t tagStart = at_ - 1;
        std::string name = ReadName();
        bool selfClosing = SkipAttributes();
        if (name == "plaintext") { at_ = text_.size(); return; }
        // Inside svg or math, names such as title and style are ordinary elements that may hold
        // markup, so they go on to the stack instead.
        if (IsOneOf(name, kRawText) && !InForeignContent()) { SkipRawText(name); return; }
        if (IsOneOf(name, kVoid) || IsOneOf(name, kDocument)) return;
        // "/>" closes an element in foreign content only; an HTML "<div/>" stays open and is
        // pushed.
        if (selfClosing && InForeignContent()) return;
        if (IsOneOf(name, kSelfClosing)) PopTo(name);
        // Runs after PopTo, which may already have made room. With maxDepth_ 2 and "<b><i><u>",
        // the stack is {b, i} at position 6, so "</i>" is recorded there and the stack becomes {b,
        // u}. One pop suffices because the size can't exceed the limit, and back() is valid
        // because the limit is at least 1.
        if (open_.size() >= maxDepth_) {
            inserts_.emplace_back(tagStart, open_.back());
            PopFrom(open_.size() - 1);
        }
        Push(std::move(name));
    }

    void EndTag()
    {
        at_ += 2;
        std::string name = ReadName();
        SkipPast('>');
        PopTo(name);
    }

    // Closes the innermost open element named `name` and all inside it.
    void PopTo(const std::string& name)
    {
        auto it = std::find(open_.rbegin(), open_.rend(), name);
        // Turns the reverse iterator into a forward index: for {div, p, b} and "p", rend - it is
        // 2, so PopFrom(1) leaves {div}. An end tag that matches nothing open changes nothing.
        if (it != open_.rend()) PopFrom(static_cast<std::size_t>(open_.rend() - it) - 1);
    }

    std::string_view text_;
    std::size_t maxDepth_;
    std::size_t at_ = 0;
    std::vector<std::string> open_;   // the estimate of the open elements
    std::size_t foreign_ = 0;         // how many of them are <svg> or <math>
    std::vector<std::pair<std::size_t, std::string>> inserts_;   // end tags to add, by position
};

} // namespace

std::string BoundNesting(std::string utf8, std::size_t maxDepth)
{
    // The scanner only views utf8, so the string must stay untouched until Run is done; the names
    // it returns are copies. Raising a limit of 0 to 1 keeps the stack non-empty whenever it
    // counts as full.
    auto inserts = Scanner(utf8, std::max<std::size_t>(maxDepth, 1)).Run();
    if (inserts.empty()) return utf8;
    std::string out;
    // Eight bytes per insertion is an estimate: three for "</" and ">", five for the name. Longer
    // names merely cost a reallocation.
    out.reserve(utf8.size() + inserts.size() * 8);
    std::size_t copied = 0;
    for (const auto& [position, name] : inserts) {
        // Copies the stretch since the previous insertion, so the end tag lands directly before
        // the start tag that would have gone too deep.
        out.append(utf8, copied, position - copied);
        out += "</";
        out += name;
        out += '>';
        copied = position;
    }
    out.append(utf8, copied);
    return out;
}

} // namespace html
