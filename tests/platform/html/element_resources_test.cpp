// The other files a page's elements, style elements and style attributes
// name: listed as loads, and reported once loaded.
#include "platform/html/element_resources.h"

#include "document_helpers.h"

#include "platform/html/document_interfaces.h"

#include <gtest/gtest.h>

namespace {

using html_test::Page;

// The Other loads of the document, "initiator address" each (addresses in
// the page's folder without it), after every one of them loaded.
std::string Files(const ComPtr<HtmlDocument>& document)
{
    // Marks the Other loads as loaded first, because the file list holds loaded files only.
    // Images, sheets and frames share the list but are left alone.
    for (const Subresource& load : document->Subresources())
        if (load.kind == SubresourceKind::Other) document->SetFileLoaded(load.handle);
    // Starting at -1 keeps the loop below empty if the count is never written.
    std::int32_t count = -1;
    EXPECT_EQ(document->get_fileCount(&count), S_OK);
    std::string text;
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring url, initiator;
        EXPECT_EQ(document->getFile(i, &url, &initiator), S_OK);
        std::string address = Narrow(url);
        const std::string folder = "http://example.com/dir/";
        if (address.rfind(folder, 0) == 0) address.erase(0, folder.size());
        text += Narrow(initiator) + " " + address + "\n";
    }
    std::wstring url, initiator;
    // The count is one past the last valid index, so this call has to be refused, even when there
    // are no files at all.
    EXPECT_EQ(document->getFile(count, &url, &initiator), E_INVALIDARG);
    return text;
}

TEST(ElementFiles, EveryKindOfElementFile)
{
    // The expected text has one "initiator address" line per file, in the order the files are
    // listed.
    struct Row {
        const wchar_t* html;
        const char* expected;
    };
    // The src of an img does not appear in the expected text, since it is an image load and not an
    // Other load. Its srcset candidates do appear, every one of them and not just the best match.
    const Row rows[] = {
        {L"<img src=a.png srcset='a1.png 1x, a2.png 2x'>", "img a1.png\nimg a2.png\n"},
        {L"<picture><source srcset='p.webp 1x, p2.webp 2x'><img src=p.png></picture>",
         "img p.webp\nimg p2.webp\n"},
        {L"<video poster=poster.png src=v.webm><source src=v.mp4><track src=en.vtt></video>",
         "video poster.png\nvideo v.webm\nvideo v.mp4\ntrack en.vtt\n"},
        {L"<audio src=a.ogg><source src=a.mp3></audio>", "audio a.ogg\naudio a.mp3\n"},
        {L"<input type=IMAGE src=go.png><input type=text src=no.png>", "input go.png\n"},
        {L"<link rel='shortcut icon' href=f.ico><link rel=apple-touch-icon href=t.png>"
         L"<link rel=preload as=font href=f.woff2><link rel=modulepreload href=m.js>"
         L"<link rel=stylesheet href=s.css><link rel=next href=no.html>",
         "icon f.ico\nicon t.png\npreload f.woff2\npreload m.js\n"},
        {L"<svg><image href=i.svg /><image xlink:href=x.png /><image href=h.png xlink:href=no.png /></svg>",
         "image i.svg\nimage x.png\nimage h.png\n"},
        {L"<object data=d.svg type=image/svg+xml></object>"
         L"<object classid='clsid:D27CDB6E-AE6D-11CF-96B8-444553540000' data=no.swf></object>",
         "object d.svg\n"},
        {L"<body background=bg.png><table background=t.gif><tr><th background=h.gif><td background=d.gif>"
         L"<p background=no.gif>",
         "body bg.png\ntable t.gif\nth h.gif\ntd d.gif\n"},
        // What style attributes and <style> elements name; no import is a file.
        {L"<style>@import 'i.css'; p { background: url(s.png) }</style><p style='background: url(\"q.png\")'>",
         "css s.png\ncss q.png\n"},
        // Each address once, whoever names it; nothing from template content.
        {L"<img srcset='x.png 1x, x.png 2x'><video poster=x.png></video><p style='background:url(x.png)'>"
         L"<template><img srcset=no.png></template>",
         "img x.png\n"},
        // Empty and unresolvable addresses name nothing.
        {L"<video poster=''></video><img srcset=' , '><input type=image src='http://[bad'>", ""},
    };
    // A new page for each row keeps the once-per-address rule from carrying over between rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.html));
        EXPECT_EQ(Files(Page(row.html)), row.expected);
    }
}

TEST(ElementFiles, OnlyLoadedFilesAreReported)
{
    auto document = Page(L"<video poster=a.png src=b.webm></video><link rel=icon href=c.ico>");
    std::vector<std::size_t> files;
    // Handles are collected in document order: a.png, b.webm, c.ico.
    for (const Subresource& load : document->Subresources())
        if (load.kind == SubresourceKind::Other) files.push_back(load.handle);
    ASSERT_EQ(files.size(), 3u);
    // One load succeeds, one fails and a.png is left pending. Only c.ico counts, and it is found
    // at index 0 although its load came third, so getFile numbers the reported files and not the
    // loads.
    document->SetFileLoaded(files[2]);
    document->SetFailed(files[1]);
    std::int32_t count = -1;
    document->get_fileCount(&count);
    ASSERT_EQ(count, 1);
    std::wstring url, initiator;
    ASSERT_EQ(document->getFile(0, &url, &initiator), S_OK);
    EXPECT_EQ(url, L"http://example.com/dir/c.ico");
    // The initiator of a link is its role, "icon", and not the element name.
    EXPECT_EQ(initiator, L"icon");
}

} // namespace
