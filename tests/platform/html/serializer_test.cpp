#include "platform/html/serializer.h"

#include "platform/base/text.h"

#include "document_helpers.h"

#include <gtest/gtest.h>

namespace {

using html_test::InnerHtml;
using html_test::Page;

// innerHTML of <body> for pages whose body is the given markup.
TEST(InnerHtml, SerialisesTrickyMarkup)
{
    struct Row {
        const wchar_t* body;
        const wchar_t* expected;
    };
    const Row rows[] = {
        // Attribute values: quotes and ampersands escaped, quoting normalised.
        {L"<a title='say \"hi\" & go' href=x?a=1&amp;b=2>t</a>",
         L"<a title=\"say &quot;hi&quot; &amp; go\" href=\"x?a=1&amp;b=2\">t</a>"},
        {L"<p class=\"it's\">x</p>", L"<p class=\"it's\">x</p>"},
        // Angle brackets are escaped in attribute values too.
        {L"<p data-x='<b>'>y</p>", L"<p data-x=\"&lt;b&gt;\">y</p>"},
        // Entities in text come back as characters, except the few that
        // must stay escaped.
        {L"a &lt; b &gt; c &amp; d &quot; e &copy; f&nbsp;g", L"a &lt; b &gt; c &amp; d \" e \u00A9 f&nbsp;g"},
        // Raw text elements are written as they are.
        {L"<script>if (a < b && c > d) x = \"&amp;\";</script>",
         L"<script>if (a < b && c > d) x = \"&amp;\";</script>"},
        {L"<style>p > a { content: \"&\" }</style>", L"<style>p > a { content: \"&\" }</style>"},
        {L"<xmp><b>&</b></xmp>", L"<xmp><b>&</b></xmp>"},
        {L"<noframes><p>&amp;</p></noframes>", L"<noframes><p>&amp;</p></noframes>"},
        // Void elements get no end tag; a stray end tag of one is dropped.
        {L"<br><img src=a.png alt=''><hr/><input disabled></br>",
         L"<br><img src=\"a.png\" alt=\"\"><hr><input disabled=\"\"><br>"},
        // Comments keep their text.
        {L"<!-- a -- b --><p>x</p>", L"<!-- a -- b --><p>x</p>"},
        // The line break a parser drops after <pre> is written back.
        {L"<pre>\n\nline</pre>", L"<pre>\n\nline</pre>"},
        {L"<pre>\nline</pre>", L"<pre>line</pre>"},
        {L"<textarea>\n\nt</textarea>", L"<textarea>\n\nt</textarea>"},
        // Misnested and unclosed tags as the parser repairs them.
        {L"<b><i>x</b>y</i>", L"<b><i>x</i></b><i>y</i>"},
        {L"<p>one<p>two", L"<p>one</p><p>two</p>"},
        // Foreign content keeps SVG's letter case and attribute prefixes.
        {L"<svg viewbox='0 0 1 1'><foreignobject/><use xlink:href='#a'/></svg>",
         L"<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject><use xlink:href=\"#a\"></use></svg>"},
        // Unknown elements keep their (lower-cased) name.
        {L"<My-Widget Data-A=1>w</My-Widget>", L"<my-widget data-a=\"1\">w</my-widget>"},
        // A template's content is serialised with it.
        {L"<template><td>c</td></template>", L"<template><td>c</td></template>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "body: " << Narrow(row.body));
        auto document = Page(std::wstring(L"<!DOCTYPE html><body>") + row.body);
        EXPECT_EQ(Narrow(InnerHtml(document, L"body")), Narrow(row.expected));
    }
}

// Serialising and parsing again gives the same serialisation.
TEST(InnerHtml, RoundTripsThroughTheParser)
{
    const wchar_t* pages[] = {
        L"<p title='&quot;&amp;&lt;'>&lt;tag&gt; &amp;amp;</p><script>a<b</script>",
        L"<pre>\n\n\nx</pre><textarea>\n</textarea><listing>\nl</listing>",
        L"<table><tr><td>1<td>2</table><select><option>a<option>b</select>",
        L"<div>\u00A0<!--c--><br><wbr></div><style>a{}</style><math><mi>x</mi></math>",
    };
    for (const wchar_t* page : pages) {
        SCOPED_TRACE(Narrow(page));
        std::wstring once = InnerHtml(Page(std::wstring(L"<body>") + page), L"body");
        std::wstring twice = InnerHtml(Page(L"<body>" + once), L"body");
        EXPECT_EQ(Narrow(twice), Narrow(once));
    }
}

TEST(InnerHtml, OfTheHtmlElementHoldsHeadAndBody)
{
    auto document = Page(L"<!DOCTYPE html><!--before--><html lang=en><title>T</title><p>x</p></html><!--after-->");
    EXPECT_EQ(Narrow(InnerHtml(document, L"html")),
              "<head><title>T</title></head><body><p>x</p></body>");
    EXPECT_EQ(Narrow(InnerHtml(Page(L""), L"html")), "<head></head><body></body>");
}

// The line break is written back after a <pre> start tag inside the
// fragment only: a <pre>'s own innerHTML is its text as it is.
TEST(InnerHtml, OfAPreIsItsText)
{
    EXPECT_EQ(Narrow(InnerHtml(Page(L"<pre>\n\nx</pre>"), L"pre")), "\nx");
}

} // namespace
