// Builds the document model of a generated 5 MB page and prints the time
// against gumbo's bare parse of the same text, measured in the same run
// (best of several rounds each). The document model adds the wide-to-UTF-8
// conversion, the copy into its own tree and the load list to gumbo's work.
#include "platform/base/text.h"
#include "platform/html/document_interfaces.h"
#include "platform/html/element_interfaces.h"
#include "platform/html/html_document.h"

#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// A page of the usual mix: nested blocks, paragraphs with inline markup and
// entities, links, images, tables, lists, inline scripts and styles.
std::string GeneratePage(std::size_t bytes)
{
    std::string page = "<!DOCTYPE html><html><head><title>Generated</title>"
                       "<style>body { margin: 0 } .c > p { color: #333 }</style>"
                       "<link rel=stylesheet href=site.css></head><body>\n";
    for (std::size_t n = 0; page.size() < bytes; ++n) {
        std::string i = std::to_string(n);
        page += "<div class=\"section c\" id=\"s" + i + "\"><h2>Section " + i + "</h2>"
                "<p>Some <b>bold</b> and <i>italic</i> text &amp; an entity &copy; with a "
                "<a href=\"/page/" + i + ".html?x=1&amp;y=2\" title='link " + i + "'>link</a>.</p>"
                "<img src=\"img/" + i + ".png\" alt=\"picture " + i + "\" width=\"120\">"
                "<ul><li>one<li>two<li>three</ul>"
                "<table><tr><th>a<th>b</tr><tr><td>1<td>2</tr></table>"
                "<script>var v" + i + " = " + i + " < 10 && true;</script>"
                "<!-- comment " + i + " --></div>\n";
    }
    return page + "</body></html>\n";
}

template <class F>
double BestSeconds(int rounds, F&& work)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main()
{
    const std::string utf8 = GeneratePage(5 * 1024 * 1024);
    const std::wstring wide = Widen(utf8);
    constexpr int rounds = 5;

    std::size_t gumboNodes = 0;
    double gumbo = BestSeconds(rounds, [&] {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
        gumboNodes = output->root->v.element.children.length;
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    });

    std::int32_t elements = 0;
    double dom = BestSeconds(rounds, [&] {
        auto document = HtmlDocument::Parse(wide, "http://bench.example/page.html");
        ComPtr<IHTMLElementCollection> all;
        document->get_all(all.put());
        all->get_length(&elements);
    });

    // What the system reads next: the HTML element's innerHTML.
    auto document = HtmlDocument::Parse(wide, "http://bench.example/page.html");
    ComPtr<IHTMLElement> root;
    QueryInterfaceAs<IHTMLDocument3>(document)->get_documentElement(root.put());
    std::size_t serialised = 0;
    double inner = BestSeconds(rounds, [&] {
        std::wstring html;
        root->get_innerHTML(&html);
        serialised = html.size();
    });

    std::printf("page: %.1f MB, %d elements (gumbo root children: %zu)\n",
                utf8.size() / 1048576.0, elements, gumboNodes);
    std::printf("gumbo parse:        %.3f s\n", gumbo);
    std::printf("document model:     %.3f s\n", dom);
    std::printf("ratio (model/gumbo): %.2f\n", dom / gumbo);
    std::printf("innerHTML of <html>: %.3f s (%zu characters), ratio to gumbo parse %.2f\n",
                inner, serialised, inner / gumbo);
    std::printf("target: the model of a 5 MB page in well under a second: %s\n",
                dom < 1.0 ? "met" : "NOT met");
    return 0;
}
