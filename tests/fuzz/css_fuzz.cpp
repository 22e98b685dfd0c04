// Fuzzes the CSS reading and rewriting: any bytes, as a sheet and as a
// style attribute, through the tokenizer, the reference finder and the
// saved sheets' rewriting. Checks what callers rely on: the tokens advance
// and stay inside the text; the references lie inside it, in order, without
// overlapping; and a text whose every reference is rewritten names, read
// again, the new addresses and nothing else.
#include "platform/base/text.h"
#include "platform/html/css_references.h"
#include "platform/html/css_tokenizer.h"
#include "saving/css_rewriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

void Tokenize(std::wstring_view text)
{
    html::css::Tokenizer tokenizer(text);
    std::size_t last = 0;
    for (;;) {
        const html::css::Token token = tokenizer.Next();
        Check(token.begin >= last && token.end <= text.size());
        if (token.type == html::css::TokenType::EndOfFile) break;
        Check(token.end > token.begin);
        last = token.end;
    }
}

void FindReferences(std::wstring_view text, html::CssText what)
{
    std::size_t last = 0;
    for (const html::CssReference& found : html::FindCssReferences(text, what)) {
        Check(found.begin >= last && found.begin < found.end && found.end <= text.size());
        Check(!found.address.empty());
        Check(what == html::CssText::StyleSheet || found.kind == html::CssReferenceKind::Resource);
        last = found.end;
    }
}

// Every reference rewritten to a made-up address holding what a string must
// escape: read again, the text names exactly those addresses.
void RewriteEveryReference(std::wstring_view text, html::CssText what)
{
    const std::size_t count = html::FindCssReferences(text, what).size();
    std::size_t next = 0;
    const auto address = [](std::size_t i) { return L"./f\"" + std::to_wstring(i) + L"\\<\n).png"; };
    bool changed = false;
    const std::wstring rewritten = RewriteCssReferences(
        text, what, [&](const html::CssReference&) { return std::optional<std::wstring>(address(next++)); },
        &changed);
    Check(changed == (count > 0));
    const auto again = html::FindCssReferences(rewritten, what);
    Check(again.size() == count);
    for (std::size_t i = 0; i < again.size(); ++i) Check(again[i].address == address(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = Widen(std::string_view(reinterpret_cast<const char*>(data), size));
    Tokenize(text);
    FindReferences(text, html::CssText::StyleSheet);
    FindReferences(text, html::CssText::Declarations);
    RewriteEveryReference(text, html::CssText::StyleSheet);
    RewriteEveryReference(text, html::CssText::Declarations);
    return 0;
}
