#include "saving/link_rewrite_pass.h"

#include "platform/base/text.h"
#include "platform/net/url_functions.h"
#include "platform/html/serializer.h"
#include "platform/html/srcset.h"
#include "saving/css_rewriter.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Elements whose content the tokenizer reads as text up to their end tag
// (raw text and escapable raw text, WHATWG HTML section 13.1.2).
bool HoldsText(std::wstring_view element)
{
    static constexpr std::array<std::wstring_view, 9> names = {
        L"style", L"script", L"xmp", L"iframe", L"noembed", L"noframes", L"plaintext", L"textarea", L"title"};
    for (std::wstring_view name : names)
        if (element == name) return true;
    return false;
}

// The text is UTF-8: every character that marks up (tags, quotes, blanks)
// is ASCII, and a byte of a longer sequence is never one of them.

// Where a comment, a doctype or another markup declaration that starts at
// `lt` ends (just after it), or the end of the text.
std::size_t SkipDeclaration(std::string_view html, std::size_t lt)
{
    if (html.substr(lt, 4) == "<!--") {
        const std::size_t body = lt + 4;
        // "<!-->" and "<!--->" are whole comments.
        if (html.substr(body, 1) == ">") return body + 1;
        if (html.substr(body, 2) == "->") return body + 2;
        const std::size_t end = html.find("-->", body);
        const std::size_t bang = html.find("--!>", body);
        if (bang < end) return bang + 4;
        return end == npos ? html.size() : end + 3;
    }
    const std::size_t end = html.find('>', lt + 2);
    return end == npos ? html.size() : end + 1;
}

// True when the bytes at html[at] spell `name` (lower-case ASCII) in any
// letter case.
bool NamedAt(std::string_view html, std::size_t at, std::wstring_view name)
{
    if (at + name.size() > html.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (static_cast<wchar_t>(AsciiLower(html[at + i])) != name[i]) return false;
    return true;
}

// Where the end tag of `element` that closes its text, starting the search
// at `from`, begins; the end of the text when there is none.
std::size_t FindEndTag(std::string_view html, std::size_t from, std::wstring_view element)
{
    if (element == L"plaintext") return html.size();
    for (std::size_t at = html.find("</", from); at != npos; at = html.find("</", at + 2)) {
        const std::size_t after = at + 2 + element.size();
        if (!NamedAt(html, at + 2, element)) continue;
        if (after == html.size() || IsAsciiWhitespace(html[after]) || html[after] == '/' || html[after] == '>')
            return at;
    }
    return html.size();
}

// The text from `fragment` on: "#part" of "page.htm#part", "" without one.
std::wstring_view FragmentOf(std::wstring_view value)
{
    const std::size_t hash = value.find(L'#');
    return hash == npos ? std::wstring_view() : value.substr(hash);
}

// The query of an address as written, without its fragment: "?a=1" of
// "x.js?a=1#top", "" without one.
std::wstring_view QueryOf(std::wstring_view value)
{
    const std::wstring_view before = value.substr(0, value.find(L'#'));
    const std::size_t question = before.find(L'?');
    return question == npos ? std::wstring_view() : before.substr(question);
}

// `content` of a <meta http-equiv="Content-Type"> with the encoding it
// names replaced by "utf-8" (WHATWG HTML, the algorithm for extracting a
// character encoding from a meta element); nullopt when it names none or
// names UTF-8 already.
std::optional<std::wstring> ContentSayingUtf8(const std::wstring& content)
{
    for (std::size_t at = 0;;) {
        std::size_t found = npos;
        for (std::size_t i = at; i + 7 <= content.size(); ++i) {
            if (EqualIgnoringAsciiCase(std::wstring_view(content).substr(i, 7), L"charset")) {
                found = i;
                break;
            }
        }
        if (found == npos) return std::nullopt;
        std::size_t p = found + 7;
        while (p < content.size() && IsAsciiWhitespace(content[p])) ++p;
        if (p >= content.size() || content[p] != L'=') {
            at = p;
            continue;
        }
        ++p;
        while (p < content.size() && IsAsciiWhitespace(content[p])) ++p;
        if (p >= content.size()) return std::nullopt;
        std::size_t begin = p, end = p;
        if (content[p] == L'"' || content[p] == L'\'') {
            begin = p + 1;
            end = content.find(content[p], begin);
            if (end == npos) return std::nullopt;
        } else {
            while (end < content.size() && !IsAsciiWhitespace(content[end]) && content[end] != L';') ++end;
        }
        if (EqualIgnoringAsciiCase(std::wstring_view(content).substr(begin, end - begin), L"utf-8"))
            return std::nullopt;
        return content.substr(0, begin) + L"utf-8" + content.substr(end);
    }
}

// A name read from the text: ASCII letters in lower case; any other byte
// (of a longer UTF-8 sequence too) as it stands, which no name the pass
// looks for holds.
void AppendNameByte(std::wstring& name, char c)
{
    name += static_cast<wchar_t>(static_cast<unsigned char>(AsciiLower(c)));
}

// Reads the name and attributes of a start or end tag whose name begins
// at `i`; returns where the tag ends (just after its ">"), or npos when the
// text ends inside it (a tag browsers drop).
std::size_t ReadTag(std::string_view html, std::size_t i, std::wstring& name,
                    std::vector<CStartTag::Attribute>& attributes)
{
    const std::size_t n = html.size();
    auto endsName = [&](char c) { return IsAsciiWhitespace(c) || c == '/' || c == '>'; };
    name.clear();
    attributes.clear();
    while (i < n && !endsName(html[i])) AppendNameByte(name, html[i++]);
    for (;;) {
        while (i < n && (IsAsciiWhitespace(html[i]) || html[i] == '/')) ++i;
        if (i >= n) return npos;
        if (html[i] == '>') return i + 1;

        CStartTag::Attribute attribute;
        attribute.start = i;
        // The first character belongs to the name even when it is "=".
        AppendNameByte(attribute.name, html[i++]);
        while (i < n && !endsName(html[i]) && html[i] != '=') AppendNameByte(attribute.name, html[i++]);
        attribute.end = i;
        while (i < n && IsAsciiWhitespace(html[i])) ++i;
        if (i < n && html[i] == '=') {
            ++i;
            while (i < n && IsAsciiWhitespace(html[i])) ++i;
            if (i >= n) return npos;
            const char first = html[i];
            std::string_view raw;
            if (first == '"' || first == '\'') {
                const std::size_t close = html.find(first, i + 1);
                if (close == npos) return npos;
                attribute.valueStart = i;
                raw = html.substr(i + 1, close - i - 1);
                i = close + 1;
            } else if (first != '>') {
                attribute.valueStart = i;
                while (i < n && !IsAsciiWhitespace(html[i]) && html[i] != '>') ++i;
                raw = html.substr(attribute.valueStart, i - attribute.valueStart);
            }
            // "name=>" has an empty value and no text of it to replace.
            if (first != '>') {
                attribute.hasValue = true;
                attribute.end = i;
                attribute.value = CLinkRewritePass::DecodeCharacterReferences(Widen(raw));
            }
        }
        for (const auto& earlier : attributes)
            if (earlier.name == attribute.name) attribute.repeated = true;
        attributes.push_back(std::move(attribute));
    }
}

} // namespace

const std::wstring* CStartTag::Value(std::wstring_view name) const
{
    for (const Attribute& attribute : attributes_)
        if (attribute.name == name) return &attribute.value;
    return nullptr;
}

std::wstring CLinkRewritePass::DecodeCharacterReferences(std::wstring_view value)
{
    if (value.find(L'&') == npos) return std::wstring(value);
    struct Named {
        std::wstring_view name;
        wchar_t character;
    };
    static constexpr Named named[] = {
        {L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", L'\u00A0'}};
    std::wstring out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] != L'&') {
            out += value[i++];
            continue;
        }
        std::size_t p = i + 1;
        if (p < value.size() && value[p] == L'#') {
            const bool hex = p + 1 < value.size() && (value[p + 1] == L'x' || value[p + 1] == L'X');
            std::size_t digits = p + (hex ? 2 : 1), end = digits;
            char32_t code = 0;
            while (end < value.size()) {
                const wchar_t c = value[end];
                const int digit = hex ? AsciiHexValue(c) : (IsAsciiDigit(c) ? c - L'0' : -1);
                if (digit < 0) break;
                code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
                ++end;
            }
            if (end == digits) {
                out += value[i++];
                continue;
            }
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
            out += static_cast<wchar_t>(code);
            i = end < value.size() && value[end] == L';' ? end + 1 : end;
            continue;
        }
        bool decoded = false;
        for (const Named& entry : named) {
            if (value.substr(p, entry.name.size()) != entry.name) continue;
            const std::size_t after = p + entry.name.size();
            if (after < value.size() && value[after] == L';') {
                out += entry.character;
                i = after + 1;
                decoded = true;
            } else if (entry.name != L"apos" &&
                       (after == value.size() ||
                        !(IsAsciiAlpha(value[after]) || IsAsciiDigit(value[after]) || value[after] == L'='))) {
                // A legacy reference without ";", which attribute values
                // decode unless a name character or "=" follows.
                out += entry.character;
                i = after;
                decoded = true;
            }
            break;
        }
        if (!decoded) out += value[i++];
    }
    return out;
}

namespace {

// A local link as a srcset candidate's address: a blank or a comma would
// end it, so they are percent-encoded.
std::wstring SrcsetLink(const std::wstring& link)
{
    std::wstring address;
    for (wchar_t c : link) {
        if (IsAsciiWhitespace(c)) address += L"%20";
        else if (c == L',') address += L"%2C";
        else address += c;
    }
    return address;
}

// Every candidate of a srcset whose address was saved, pointed at its copy
// in place, and one written relatively that could not be saved at its full
// address; descriptors and the rest stay as they were.
LinkEdit RewriteSrcset(const std::wstring& value, const CLinkTargets& targets)
{
    std::wstring rewritten;
    std::size_t copied = 0;
    for (const html::SrcsetCandidate& candidate : html::ParseSrcset(value)) {
        const std::wstring_view written = std::wstring_view(value).substr(candidate.begin, candidate.end - candidate.begin);
        const std::wstring address = targets.Resolve(written);
        std::optional<std::wstring> link = targets.LocalLink(address);
        if (!link && SchemeOfAddress(written).empty() && targets.IsUnsaved(address)) link = address;
        if (!link) continue;
        rewritten.append(value, copied, candidate.begin - copied);
        rewritten += SrcsetLink(*link + std::wstring(FragmentOf(written)));
        copied = candidate.end;
    }
    if (copied == 0) return LinkEdit::Keep();
    return LinkEdit::Replace(rewritten + value.substr(copied));
}

} // namespace

std::optional<std::wstring> CLinkRewritePass::RewriteText(std::wstring_view element, std::wstring_view text,
                                                          const CLinkTargets& targets)
{
    if (element != L"style") return std::nullopt;
    bool changed = false;
    std::wstring rewritten = RewriteCssText(text, html::CssText::StyleSheet, targets, &changed);
    if (!changed) return std::nullopt;
    return rewritten;
}

LinkEdit CLinkRewritePass::Rewrite(const LinkAttribute& attribute, const CLinkTargets& targets)
{
    const std::wstring& value = attribute.value;
    switch (attribute.kind) {
    case LinkKind::kSrcset:
        return RewriteSrcset(value, targets);
    case LinkKind::kStyle: {
        bool changed = false;
        std::wstring rewritten = RewriteCssText(value, html::CssText::Declarations, targets, &changed);
        return changed ? LinkEdit::Replace(std::move(rewritten)) : LinkEdit::Keep();
    }
    case LinkKind::kBase:
        return LinkEdit::Remove();
    case LinkKind::kCharset:
        return EqualIgnoringAsciiCase(TrimAsciiWhitespace(value), L"utf-8") ? LinkEdit::Keep() : LinkEdit::Replace(L"utf-8");
    case LinkKind::kContentType: {
        const std::wstring* equiv = attribute.tag.Value(L"http-equiv");
        if (!equiv || !EqualIgnoringAsciiCase(TrimAsciiWhitespace(*equiv), L"content-type")) return LinkEdit::Keep();
        auto content = ContentSayingUtf8(value);
        return content ? LinkEdit::Replace(std::move(*content)) : LinkEdit::Keep();
    }
    case LinkKind::kResource:
    case LinkKind::kScript:
    case LinkKind::kAnchor:
    case LinkKind::kForm:
        break;
    }
    const std::wstring address = targets.Resolve(value);
    if (address.empty()) return LinkEdit::Keep();
    const std::wstring_view fragment = FragmentOf(value);
    // A link into the document itself stays there: an anchor with a
    // fragment as "#fragment", anything else as the page wrote it.
    if (targets.IsDocument(address)) {
        if (attribute.kind == LinkKind::kAnchor && !fragment.empty()) return LinkEdit::Replace(std::wstring(fragment));
        return LinkEdit::Keep();
    }
    if (auto link = targets.LocalLink(address)) {
        const std::wstring_view query = attribute.kind == LinkKind::kScript ? QueryOf(value) : std::wstring_view();
        return LinkEdit::Replace(*link + std::wstring(query) + std::wstring(fragment));
    }
    // Written absolutely, a link needs no full address.
    if (!SchemeOfAddress(value).empty()) return LinkEdit::Keep();
    const bool savedFile = attribute.kind == LinkKind::kResource || attribute.kind == LinkKind::kScript;
    const bool toTheWeb = savedFile ? targets.IsUnsaved(address) : targets.IsPageLink(address, attribute.tag.Name());
    return toTheWeb ? LinkEdit::Replace(address + std::wstring(fragment)) : LinkEdit::Keep();
}

std::wstring CLinkRewritePass::Run(std::wstring_view html, const CLinkTargets& targets) const
{
    std::string utf8;
    RunInto(Narrow(html), targets, utf8);
    return Widen(utf8);
}

void CLinkRewritePass::RunInto(std::string_view html, const CLinkTargets& targets, std::string& out) const
{
    // Most of the text is copied as it is.
    out.reserve(out.size() + html.size() + html.size() / 16);
    std::size_t copied = 0; // html[0, copied) is in `out`
    auto copyUpTo = [&](std::size_t at) {
        out.append(html.substr(copied, at - copied));
        copied = at;
    };

    CStartTag tag;
    std::vector<std::wstring> removed;
    std::wstring endTagName;
    std::vector<CStartTag::Attribute> endTagAttributes;
    for (std::size_t pos = 0; pos < html.size();) {
        const std::size_t lt = html.find('<', pos);
        if (lt == npos || lt + 1 >= html.size()) break;
        const char next = html[lt + 1];
        if (next == '!') {
            pos = SkipDeclaration(html, lt);
            continue;
        }
        if (next == '?' || (next == '/' && lt + 2 < html.size() && !IsAsciiAlpha(html[lt + 2]))) {
            // A bogus comment ("<?...>", "</3>"), or "</>", which is nothing.
            const std::size_t end = html.find('>', lt + 2);
            pos = end == npos ? html.size() : end + 1;
            continue;
        }
        if (next == '/') {
            const std::size_t end = ReadTag(html, lt + 2, endTagName, endTagAttributes);
            pos = end == npos ? html.size() : end;
            continue;
        }
        if (!IsAsciiAlpha(next)) {
            pos = lt + 1;
            continue;
        }
        const std::size_t end = ReadTag(html, lt + 1, tag.name_, tag.attributes_);
        if (end == npos) break;
        const std::size_t nameEnd = lt + 1 + tag.name_.size();
        // A removed attribute goes with its repeats, which would otherwise
        // take its place.
        removed.clear();
        for (const CStartTag::Attribute& attribute : tag.attributes_) {
            LinkEdit edit;
            if (attribute.repeated) {
                if (std::find(removed.begin(), removed.end(), attribute.name) == removed.end()) continue;
                edit = LinkEdit::Remove();
            } else {
                const LinkCandidate* candidate = FindLinkCandidate(tag.name_, attribute.name);
                if (!candidate || (!attribute.hasValue && candidate->kind != LinkKind::kBase)) continue;
                const LinkAttribute seen {tag, attribute.name, attribute.value, candidate->kind};
                auto hook = hooks_.find(candidate->kind);
                edit = hook != hooks_.end() ? hook->second(seen, targets) : Rewrite(seen, targets);
            }
            if (edit.action == LinkEdit::Action::kRemove) {
                removed.push_back(attribute.name);
                std::size_t start = attribute.start;
                while (start > nameEnd && IsAsciiWhitespace(html[start - 1])) --start;
                copyUpTo(start);
                // What follows must not join what stands before: text written
                // right after the removed attribute keeps a blank before it
                // (an unquoted value would run on into it), and an "=" (which
                // starts a name there) a "/", or it would give the attribute
                // before it a value.
                std::size_t next = attribute.end;
                while (next < html.size() && IsAsciiWhitespace(html[next])) ++next;
                const char after = attribute.end < html.size() ? html[attribute.end] : '>';
                if (next < html.size() && html[next] == '=') out += " /";
                else if (!IsAsciiWhitespace(after) && after != '>') out += ' ';
                copied = attribute.end;
            } else if (edit.action == LinkEdit::Action::kReplace && edit.value != attribute.value) {
                copyUpTo(attribute.hasValue ? attribute.valueStart : attribute.end);
                out += attribute.hasValue ? "\"" : "=\"";
                std::wstring value;
                html::AppendAttributeValue(value, edit.value);
                AppendNarrow(out, value);
                out += '"';
                copied = attribute.end;
            }
        }
        pos = end;
        if (!HoldsText(tag.name_)) continue;
        const std::size_t close = FindEndTag(html, end, tag.name_);
        if (textHook_) {
            if (auto text = textHook_(tag.name_, Widen(html.substr(end, close - end)), targets)) {
                copyUpTo(end);
                AppendNarrow(out, *text);
                copied = close;
            }
        }
        pos = close;
    }
    copyUpTo(html.size());
}
