// Image elements: what the images collection reports before and after the
// loader set its results.
#include "document_helpers.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

using html_test::Page;

// Builds the first 24 bytes of a PNG, up to its dimensions: 8 of signature, 4 of chunk length, 4
// of chunk name, then 4 each for width and height. There are no pixels, so a size read from it
// comes from the header alone.
std::string Png(unsigned w, unsigned h)
{
    // Most significant byte first: 200 gives 00 00 00 C8.
    auto be32 = [](unsigned v) {
        return std::string {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    return std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h);
}

struct ImageReport {
    bool complete;
    std::string src, href, size, mime;
    std::int32_t width, height;
};

// The index counts the page's images, including those without a src, so it can differ from a load
// handle.
ImageReport Report(const ComPtr<HtmlDocument>& document, std::int32_t index)
{
    ComPtr<IHTMLElementCollection> images;
    EXPECT_EQ(document->get_images(images.put()), S_OK);
    ComPtr<IDispatch> item;
    EXPECT_EQ(images->item(VARIANT(index), VARIANT(0), item.put()), S_OK);
    auto image = QueryInterfaceAs<IHTMLImgElement>(item);
    ImageReport r {};
    if (!image) { ADD_FAILURE() << "not an image"; return r; }
    // Starts as true, so that a getter leaving it unset fails the tests that expect an incomplete
    // image.
    VARIANT_BOOL complete = VARIANT_TRUE;
    std::wstring src, href, size, mime;
    EXPECT_EQ(image->get_complete(&complete), S_OK);
    EXPECT_EQ(image->get_src(&src), S_OK);
    EXPECT_EQ(image->get_href(&href), S_OK);
    EXPECT_EQ(image->get_fileSize(&size), S_OK);
    EXPECT_EQ(image->get_mimeType(&mime), S_OK);
    EXPECT_EQ(image->get_width(&r.width), S_OK);
    EXPECT_EQ(image->get_height(&r.height), S_OK);
    r.complete = complete == VARIANT_TRUE;
    r.src = Narrow(src), r.href = Narrow(href), r.size = Narrow(size), r.mime = Narrow(mime);
    return r;
}

TEST(Images, ReportSizesFromAttributesAndHeaders)
{
    // Every image shows the same 200x100 PNG; the attributes differ.
    struct Row {
        const wchar_t* attributes;
        std::int32_t width, height;
    };
    // A single given side scales the other by 200:100. Width 50 gives a height of 50 * 100 / 200 =
    // 25, and height 30 gives a width of 60. Width 0 counts as given and makes the height 0 too.
    const Row rows[] = {
        {L"", 200, 100},                       // intrinsic size
        {L"width=50 height=70", 50, 70},        // both given: taken as they are
        {L"width=50", 50, 25},                  // aspect ratio kept
        {L"height='  30px'", 60, 30},           // parsed as the standard parses integers
        {L"width=abc height=10", 20, 10},       // an invalid width is not given
        {L"width=0", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.attributes));
        auto document = Page(std::wstring(L"<img src='p.png' ") + row.attributes + L">");
        // 4321 is the size the loader states. The bytes passed are just the 24 of the header, so
        // the reported file size is not taken from their length.
        document->SetImageLoaded(0, 4321, Png(200, 100), "image/png");
        ImageReport r = Report(document, 0);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.width, row.width);
        EXPECT_EQ(r.height, row.height);
        EXPECT_EQ(r.size, "4321");
        EXPECT_EQ(r.mime, "PNG Image");
    }
}

TEST(Images, LoadedBrokenAndDuplicated)
{
    auto document = Page(L"<base href='http://cdn.example/i/'>"
                         L"<img src='a.gif'><img src='missing.png' width=8><img src='a.gif'><img>");
    ASSERT_EQ(document->Subresources().size(), 3u);
    // Width and height are little-endian, 0A 00 for 10 and 14 00 for 20. The length 13 is passed
    // because the literal contains zero bytes and would otherwise end after 0A.
    const std::string gif = std::string("GIF89a\x0A\x00\x14\x00\x80\x00\x00", 13);
    // No type is given here, so the GIF Image expected below has to come from the bytes.
    document->SetImageLoaded(0, gif.size(), gif, "");
    document->SetFailed(1);
    document->SetImageLoaded(2, gif.size(), gif, "image/gif");

    ImageReport loaded = Report(document, 0);
    EXPECT_TRUE(loaded.complete);
    EXPECT_EQ(loaded.src, "http://cdn.example/i/a.gif");
    EXPECT_EQ(loaded.href, loaded.src);
    EXPECT_EQ(loaded.size, "13");
    EXPECT_EQ(loaded.mime, "GIF Image");
    EXPECT_EQ(loaded.width, 10);
    EXPECT_EQ(loaded.height, 20);

    ImageReport broken = Report(document, 1);
    EXPECT_FALSE(broken.complete);
    EXPECT_EQ(broken.src, "http://cdn.example/i/missing.png");
    EXPECT_EQ(broken.size, "");
    EXPECT_EQ(broken.mime, "");
    // The width attribute holds without a loaded image; the height is 0 because there is no ratio
    // to derive it from.
    EXPECT_EQ(broken.width, 8);
    EXPECT_EQ(broken.height, 0);

    // The repeated address has a load of its own, completed through handle 2.
    ImageReport twin = Report(document, 2);
    EXPECT_TRUE(twin.complete);
    EXPECT_EQ(twin.src, loaded.src);

    ImageReport empty = Report(document, 3);   // no src: never loaded
    EXPECT_FALSE(empty.complete);
    EXPECT_EQ(empty.src, "");
}

TEST(Images, NotLoadedUntilTheLoaderSaysSo)
{
    auto document = Page(L"<img src=a.png>");
    EXPECT_FALSE(Report(document, 0).complete);
    document->SetImageLoaded(0, 3, "abc", "application/octet-stream");
    ImageReport r = Report(document, 0);
    EXPECT_TRUE(r.complete);      // loaded, though its format is unknown
    EXPECT_EQ(r.mime, "");
    EXPECT_EQ(r.width, 0);
}

} // namespace
