/*
 * Checks which addresses are found in CSS text, as imports or as files, and exactly which part of
 * the text each one covers. A helper flattens the references into one string, so a single
 * comparison checks kind, address, range and order. The tests run it over whole style sheets and
 * over the declarations of a style attribute, where imports do not count.
 */
#include "platform/html/css_references.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

using html::CssText;

// Each reference as "import:" or "file:" and its address, then the text it
// covers in brackets; blanks between.
std::string References(std::wstring_view text, CssText what)
{
    std::string out;
    for (const html::CssReference& found : html::FindCssReferences(text, what)) {
        if (!out.empty()) out += ' ';
        out += found.kind == html::CssReferenceKind::Import ? "import:" : "file:";
        // The range runs from begin up to but not including end. For url(b.css) it covers the
        // whole function, but for url( 'c.css' ) just the quoted string, so whoever replaces the
        // range must know which form it is.
        out += Narrow(found.address) + "[" + Narrow(text.substr(found.begin, found.end - found.begin)) + "]";
        // The flag must agree with the first character of the range; this is checked here for
        // every reference the tests find.
        EXPECT_EQ(found.quoted, text[found.begin] == L'"' || text[found.begin] == L'\'');
    }
    return out;
}

TEST(CssReferences, FindsImportsAndFilesOfASheet)
{
    struct Row {
        const wchar_t* text;
        const char* expected;
    };
    // Position and context decide what counts. A string is a file inside image-set() or src() but
    // not in content, and an import counts after @charset, @layer or a broken @import, but not
    // after a rule or @namespace. An address that is only a fragment, such as #blur, points into
    // the document and is left out. An import cut off by the end of the text is still reported.
    const Row rows[] = {
        // The three forms of @import, media and layers after the address.
        {L"@import \"a.css\"; @import url(b.css) print; @import url( 'c.css' ) layer(x) supports(display: grid);",
         "import:a.css[\"a.css\"] import:b.css[url(b.css)] import:c.css['c.css']"},
        {L"@IMPORT URL(a.css);", "import:a.css[URL(a.css)]"},
        {L"@charset \"utf-8\"; @layer base, top; @import \"a.css\"; p { background: url(p.png) }",
         "import:a.css[\"a.css\"] file:p.png[url(p.png)]"},
        // CSS ignores an @import after a rule or inside a block: nothing loads.
        {L"p {} @import \"late.css\";", ""},
        {L"@namespace svg url(http://www.w3.org/2000/svg); @import \"late.css\";", ""},
        {L"@media print { @import url(x.css); p { background: url(y.png) } }", "file:y.png[url(y.png)]"},
        {L"@import url(\"open.css\"", "import:open.css[\"open.css\"]"},
        {L"@import foo; @import \"next.css\";", "import:next.css[\"next.css\"]"},
        // Files, with comments, escapes and the string forms.
        {L"/* url(no.png) */ p { background: url(yes.png) }", "file:yes.png[url(yes.png)]"},
        {L"p { background: url(a\\)b.png), url(\"q\\\"uote.png\") }",
         "file:a)b.png[url(a\\)b.png)] file:q\"uote.png[\"q\\\"uote.png\"]"},
        {L"p { background-image: image-set(\"a.png\" 1x, url(b.png) 2x, \"c.avif\" type(\"image/avif\")) }",
         "file:a.png[\"a.png\"] file:b.png[url(b.png)] file:c.avif[\"c.avif\"]"},
        {L"p { background: -webkit-image-set('w.png' 1x) src(\"s.png\") }", "file:w.png['w.png'] file:s.png[\"s.png\"]"},
        {L"@font-face { font-family: F; src: local(\"F\"), url(f.woff2) format(\"woff2\") }",
         "file:f.woff2[url(f.woff2)]"},
        {L"p { content: \"url(no.png)\"; cursor: url(c.cur), auto }", "file:c.cur[url(c.cur)]"},
        // Any scheme is listed; what names nothing is not.
        {L"p { background: url(data:image/gif;base64,R0lG) }",
         "file:data:image/gif;base64,R0lG[url(data:image/gif;base64,R0lG)]"},
        {L"p { filter: url(#blur); clip-path: url(\"#c\"); background: url() url('') }", ""},
        // Broken syntax loses only what it breaks.
        {L"p { background: url(a b.png) } q { background: url(ok.png) }", "file:ok.png[url(ok.png)]"},
        {L"p { background: url(a.png) ) ] } q { background: url(b.png) }",
         "file:a.png[url(a.png)] file:b.png[url(b.png)]"},
        {L"p { background: url(\"broken\n.png) } q { background: url(c.png) }", "file:c.png[url(c.png)]"},
    };
    for (const Row& row : rows) {
        // The row's text serves as its name, since a failing comparison shows the found references
        // but not the CSS they came from.
        SCOPED_TRACE(Narrow(row.text));
        EXPECT_EQ(References(row.text, CssText::StyleSheet), row.expected);
    }
}

TEST(CssReferences, StyleAttributesHoldFilesButNoImports)
{
    // The import is skipped only up to its semicolon, so the list-style after it is still read and
    // d.gif is found.
    EXPECT_EQ(References(L"background: url(x.png); @import \"no.css\"; list-style: url('d.gif')",
                         CssText::Declarations),
              "file:x.png[url(x.png)] file:d.gif['d.gif']");
    // The url() inside the ignored import must not turn up as a file either.
    EXPECT_EQ(References(L"@import url(no.css)", CssText::Declarations), "");
}

} // namespace
