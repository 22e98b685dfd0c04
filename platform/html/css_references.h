// The files a style sheet or a style attribute names: its @import rules and
// every url() (and the string forms of url(), src() and image-set()), found
// with the CSS tokenizer, so that comments, strings and escapes are read as
// a browser reads them.
//
// Not references: the address of @namespace (a name, never loaded), a
// fragment alone (url(#clip) names an element of the document), an empty
// address, and an @import that CSS ignores (after another rule, or inside a
// block). Which schemes are loaded is the caller's choice: a data: or
// javascript: address is listed like any other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace html {

// What the text is: a whole sheet (a linked or imported sheet, a <style>
// element's content) or the declarations of a style attribute.
enum class CssText { StyleSheet, Declarations };

enum class CssReferenceKind {
    Import,     // the sheet an @import rule loads
    Resource,   // any other file: an image, a font, a cursor
};

struct CssReference {
    CssReferenceKind kind;
    // The characters that hold the address: a whole url(...) token when it
    // is unquoted, else the quoted string (quotes included).
    std::size_t begin;
    std::size_t end;
    bool quoted;            // a string token, not an unquoted url(...)
    std::wstring address;   // as written, escapes decoded; never empty
};

// The references of `text`, in text order. Never fails.
std::vector<CssReference> FindCssReferences(std::wstring_view text, CssText what);

} // namespace html
