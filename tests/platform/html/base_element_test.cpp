/*
 * Checks the rewriting of a page's base element, which replaces the href of the first base that
 * counts with a given full address and keeps the other bytes as they were. An empty optional means
 * there is nothing to change, so a caller can keep its page. The rows compare whole pages, which
 * exposes any change outside that one attribute value.
 */
#include "platform/html/base_element.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The & makes escaping visible: inside the attribute it has to appear as &amp;, also when deciding
// whether the page already holds the full address.
const char kBase[] = "http://example.test/assets/?a=1&b=2";

TEST(BaseElementTest, TheFirstBaseHrefIsWrittenInFullAndNothingElseChanges)
{
    const struct {
        const char* name;
        std::string page;
        std::optional<std::string> expected;   // nothing: left as it is
    } cases[] = {
        {"quoted relative href", "<head><base href='../assets/'><link href=a.css>",
         "<head><base href=\"http://example.test/assets/?a=1&amp;b=2\"><link href=a.css>"},
        {"unquoted, after another attribute", "<BASE target=_top HREF=x/ >\xE9",
         "<BASE target=_top HREF=\"http://example.test/assets/?a=1&amp;b=2\" >\xE9"},
        {"no value", "<base href><p>", "<base href=\"http://example.test/assets/?a=1&amp;b=2\"><p>"},
        {"the first with an href counts; comments, scripts and templates do not",
         "<!-- <base href=c/> --><script>'<base href=s/>'</script><template><base href=t/></template>"
         "<base target=x><base href=first/><base href=second/>",
         "<!-- <base href=c/> --><script>'<base href=s/>'</script><template><base href=t/></template>"
         "<base target=x><base href=\"http://example.test/assets/?a=1&amp;b=2\"><base href=second/>"},
        {"already in full", "<base href=\"http://example.test/assets/?a=1&amp;b=2\">", std::nullopt},
        {"no base", "<link href=a.css><p>base href=x", std::nullopt},
        {"a base in foreign content is none", "<svg><base href=x/></svg>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(html::WithFullBaseAddress(c.page, "windows-1252", kBase), c.expected);
    }
    // Bytes in an encoding whose markup is not ASCII are left alone, and so
    // is a page that nests deeper than a parse may.
    EXPECT_EQ(html::WithFullBaseAddress(std::string("<\0b\0", 4), "UTF-16LE", kBase), std::nullopt);
    std::string deep = "<base href=x/>";
    // The base at the front would be rewritten in a shallow page; 2000 unclosed divs after it are
    // what makes the whole page come back unchanged.
    for (int i = 0; i < 2000; ++i) deep += "<div>";
    EXPECT_EQ(html::WithFullBaseAddress(deep, "UTF-8", kBase), std::nullopt);
}

} // namespace
