#include "platform/html/serializer.h"

#include "platform/base/text.h"

#include <array>
#include <string_view>

namespace html {

namespace {

bool IsVoid(const Node& element)
{
    static constexpr std::array<std::wstring_view, 18> names = {
        L"area", L"base", L"basefont", L"bgsound", L"br", L"col", L"embed", L"frame", L"hr",
        L"img", L"input", L"keygen", L"link", L"meta", L"param", L"source", L"track", L"wbr"};
    if (element.ns != Namespace::Html) return false;
    for (std::wstring_view name : names)
        if (element.name == name) return true;
    return false;
}

bool HoldsRawText(const Node* parent)
{
    static constexpr std::array<std::wstring_view, 7> names = {
        L"style", L"script", L"xmp", L"iframe", L"noembed", L"noframes", L"plaintext"};
    if (!parent || !parent->IsElement() || parent->ns != Namespace::Html) return false;
    for (std::wstring_view name : names)
        if (parent->name == name) return true;
    return false;
}

void AppendEscaped(std::wstring& out, std::wstring_view text, bool attributeMode)
{
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'\u00A0': out += L"&nbsp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"':
            if (attributeMode) out += L"&quot;";
            else out += c;
            break;
        default: out += c;
        }
    }
}

void AppendStartTag(std::wstring& out, const Node& element)
{
    out += L'<';
    out += element.name;
    for (const Attribute& attribute : element.attributes) {
        out += L' ';
        out += attribute.name;
        out += L"=\"";
        AppendAttributeValue(out, attribute.value);
        out += L'"';
    }
    out += L'>';
}

bool KeepsLeadingNewline(const Node& element)
{
    if (!(element.IsHtml(L"pre") || element.IsHtml(L"textarea") || element.IsHtml(L"listing")))
        return false;
    if (element.children.empty()) return false;
    const Node& first = *element.children.front();
    return first.type == NodeType::Text && !first.data.empty() && first.data.front() == '\n';
}

} // namespace

void AppendAttributeValue(std::wstring& out, std::wstring_view value) { AppendEscaped(out, value, true); }

std::wstring SerializeChildren(const Node& node)
{
    std::wstring out;
    // Each entry is a node to write, or (closing) the end tag of an element
    // whose children have been written.
    struct Step { const Node* node; bool closing; };
    std::vector<Step> pending;
    auto pushChildren = [&pending](const Node& parent) {
        for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it)
            pending.push_back({*it, false});
    };
    pushChildren(node);

    while (!pending.empty()) {
        auto [current, closing] = pending.back();
        pending.pop_back();
        if (closing) {
            out += L"</";
            out += current->name;
            out += L'>';
            continue;
        }
        switch (current->type) {
        case NodeType::Element:
            AppendStartTag(out, *current);
            if (IsVoid(*current)) break;
            if (KeepsLeadingNewline(*current)) out += L'\n';
            pending.push_back({current, true});
            pushChildren(*current);
            break;
        case NodeType::Text:
            if (HoldsRawText(current->parent)) out += Widen(current->data);
            else AppendEscaped(out, Widen(current->data), false);
            break;
        case NodeType::Comment:
            out += L"<!--";
            out += Widen(current->data);
            out += L"-->";
            break;
        case NodeType::Document:
            break;
        }
    }
    return out;
}

} // namespace html
