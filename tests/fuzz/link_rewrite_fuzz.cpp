// Fuzzes the one pass of link rewriting with any text as a page's HTML:
// start tags, comments, raw text, quotes and character references in any
// state of repair. Besides crashes and sanitizer reports, it checks that a
// second pass over the rewritten text changes nothing: every link the first
// pass wrote (a local path, a full address, "#fragment") is final.
#include "platform/base/text.h"
#include "saving/link_rewrite_pass.h"
#include "saving/link_targets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Expect(bool condition)
{
    if (!condition) std::abort();
}

const CLinkTargets& Targets()
{
    static const CLinkTargets targets = [] {
        CLinkTargets made;
        made.SetDocument(L"http://fuzz.example/dir/page.html", L"", L"/out/page.htm");
        made.AddLocalCopy(L"http://fuzz.example/dir/a.gif", L"/out/page_files/a.gif");
        made.AddLocalCopy(L"http://fuzz.example/img/b%20c.png", L"/out/page_files/b c#1.png");
        made.AddLocalCopy(L"http://fuzz.example/dir/f.html", L"/out/page_files/f.htm");
        made.AddPageLink(L"http://fuzz.example/dir/p.html", L"[aA]");
        made.AddPageLink(L"http://fuzz.example/go.cgi", L"[fF][oO][rR][mM]");
        return made;
    }();
    return targets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring html = Widen(std::string_view(reinterpret_cast<const char*>(data), size));
    const CLinkRewritePass pass;
    const std::wstring once = pass.Run(html, Targets());
    if (html.find(L'<') == std::wstring::npos) Expect(once == html);
    Expect(pass.Run(once, Targets()) == once);
    return 0;
}
