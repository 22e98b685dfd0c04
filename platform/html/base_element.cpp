#include "platform/html/base_element.h"

#include "platform/base/text.h"
#include "platform/html/gumbo.h"
#include "platform/html/nesting_guard.h"
#include "platform/html/serializer.h"

#include <vector>

namespace html {
namespace {

// The first <base> with an href, in document order, outside template
// content; null when there is none.
const GumboAttribute* FirstBaseHref(const GumboNode& document)
{
    std::vector<const GumboNode*> pending;
    auto pushChildren = [&pending](const GumboVector& children) {
        for (unsigned i = children.length; i-- > 0;) pending.push_back(static_cast<const GumboNode*>(children.data[i]));
    };
    pushChildren(document.v.document.children);
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_BASE && element.tag_namespace == GUMBO_NAMESPACE_HTML)
            if (const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href")) return href;
        pushChildren(element.children);
    }
    return nullptr;
}

// `value` between double quotes, escaped as the serialisation writes
// attribute values.
std::string QuotedAttributeValue(std::string_view value)
{
    std::wstring quoted = L"\"";
    AppendAttributeValue(quoted, Widen(value));
    return Narrow(quoted + L"\"");
}

} // namespace

std::optional<std::string> WithFullBaseAddress(std::string_view bytes, std::string_view encoding,
                                               std::string_view base)
{
    // Markup is ASCII in every other encoding a page is read in, so the
    // parser finds the element in the bytes as they are, at their offsets.
    if (AsciiLower(encoding).rfind("utf-16", 0) == 0) return std::nullopt;
    const std::string text(bytes);
    if (BoundNesting(text) != text) return std::nullopt;
    const GumboParsePtr parse = ParseHtml(text);
    const GumboAttribute* href = FirstBaseHref(DocumentOf(*parse));
    if (!href || href->value == base) return std::nullopt;
    // The value as written, quotes included. "<base href>" has none (the
    // parser gives the name in its place): the value then follows the name.
    const GumboStringPiece& name = href->original_name;
    const GumboStringPiece& written = href->original_value;
    const bool valueWritten = written.length > 0 && written.data != name.data;
    const char* from = valueWritten ? written.data : name.data + name.length;
    const std::size_t start = static_cast<std::size_t>(from - text.data());
    const std::size_t replaced = valueWritten ? written.length : 0;
    const std::string value = (valueWritten ? "" : "=") + QuotedAttributeValue(base);
    return std::string(bytes.substr(0, start)) + value + std::string(bytes.substr(start + replaced));
}

} // namespace html
