// Fuzzes the browser's CSS reading: any bytes, as a sheet and as a style
// attribute, through the tokenizer and the reference finder. Checks what
// callers rely on: the tokens advance and stay inside the text, and the
// references lie inside it, in order, without overlapping.
#include "platform/com/text.h"
#include "platform/html/css_references.h"
#include "platform/html/css_tokenizer.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = Widen(std::string_view(reinterpret_cast<const char*>(data), size));
    Tokenize(text);
    FindReferences(text, html::CssText::StyleSheet);
    FindReferences(text, html::CssText::Declarations);
    return 0;
}
