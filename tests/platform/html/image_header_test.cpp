/*
 * Builds the first bytes of image files by hand and checks the format and size read from them,
 * then the descriptions made from a format and a content type. The small helpers write numbers in
 * either byte order, and one builder per binary format puts them together with just enough bytes
 * to hold the size. SVG, ICO and broken inputs are written out in the table. An input with a known
 * signature but no usable size must keep its format and report 0 by 0.
 */
#include "platform/html/image_header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using html::ImageFormat;
using html::ReadImageHeader;

// Low byte first: 320 is 0x0140 and becomes 40 01.
std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// High byte first, as PNG and JPEG store their numbers: 320 becomes 01 40.
std::string Be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string Be32(unsigned v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// The explicit length keeps the zero bytes, which would otherwise end the literal.
std::string Gif(unsigned w, unsigned h) { return "GIF89a" + Le16(w) + Le16(h) + std::string("\x80\0\0", 3); }

std::string Png(unsigned w, unsigned h)
{
    // The width starts at byte 16 and the height at byte 20, so the truncated row, cut to 20
    // bytes, has a width but no height.
    return std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) + "\x08\x06";
}

// A JPEG with an APP0 segment and an EXIF-sized APP1 before its frame header.
std::string Jpeg(unsigned w, unsigned h, unsigned sofMarker = 0xC0)
{
    // A segment length counts its own two bytes: 2 + 14 = 16.
    std::string app0 = "\xFF\xE0" + Be16(16) + std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
    std::string app1 = "\xFF\xE1" + Be16(2 + 300) + std::string(300, 'e');
    // The frame header stores the height before the width. Its length of 17 covers the 8 bytes up
    // to the component count and the 9 zero bytes added below.
    std::string sof = std::string("\xFF") + char(sofMarker) + Be16(17) + "\x08" + Be16(h) + Be16(w) + "\x03";
    // The extra FF before the second segment is a fill byte, which JPEG allows before a marker and
    // a reader has to skip.
    return std::string("\xFF\xD8", 2) + app0 + "\xFF" + app1 + sof + std::string(9, '\0');
}

// The RIFF size leaves out the first 8 bytes but includes the 4 of "WEBP".
std::string Riff(const std::string& chunk) { return "RIFF" + Le32(4 + chunk.size()) + "WEBP" + chunk; }

std::string WebPLossy(unsigned w, unsigned h)
{
    return Riff("VP8 " + Le32(10) + std::string("\x30\x01\x00\x9D\x01\x2A", 6) + Le16(w) + Le16(h));
}

std::string WebPLossless(unsigned w, unsigned h)
{
    // Both sizes are stored less one, in 14 bits each, width lowest. The row with 16383 by 1
    // stores 16382 and 0.
    unsigned bits = (w - 1) | (h - 1) << 14;
    return Riff("VP8L" + Le32(5) + "\x2F" + Le32(bits));
}

std::string WebPExtended(unsigned w, unsigned h)
{
    // Sizes less one in three bytes each: 70000 is stored as 69999, or 6F 11 01, which would not
    // fit in two bytes.
    std::string c = Le32(w - 1).substr(0, 3) + Le32(h - 1).substr(0, 3);
    return Riff("VP8X" + Le32(10) + std::string(4, '\0') + c);
}

std::string Bmp(int w, int h)
{
    // A negative height marks rows stored from the top down. The cast keeps its bits, so -34 is
    // written as DE FF FF FF and must be read back as 34.
    return "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(unsigned(w)) + Le32(unsigned(h)) + Le16(1) + Le16(24);
}

TEST(ImageHeader, ReadsFormatAndSize)
{
    struct Row {
        const char* name;
        std::string bytes;
        ImageFormat format;
        int width;
        int height;
    };
    // An ICO size byte of 0 means 256. SVG lengths are turned into pixels at 96 to the inch, so
    // 1in and 72pt are both 96. With only a width of 60, the height follows the viewBox: 60 * 150
    // / 300 = 30. Percentages give no size.
    const Row rows[] = {
        {"gif", Gif(320, 200), ImageFormat::Gif, 320, 200},
        {"png", Png(1920, 1080), ImageFormat::Png, 1920, 1080},
        {"jpeg baseline", Jpeg(640, 480), ImageFormat::Jpeg, 640, 480},
        {"jpeg progressive", Jpeg(33, 77, 0xC2), ImageFormat::Jpeg, 33, 77},
        {"webp lossy", WebPLossy(400, 300), ImageFormat::WebP, 400, 300},
        {"webp lossless", WebPLossless(16383, 1), ImageFormat::WebP, 16383, 1},
        {"webp extended", WebPExtended(70000, 5), ImageFormat::WebP, 70000, 5},
        {"bmp bottom-up", Bmp(12, 34), ImageFormat::Bmp, 12, 34},
        {"bmp top-down", Bmp(12, -34), ImageFormat::Bmp, 12, 34},
        {"ico 256", std::string("\0\0\1\0\1\0\0\0", 8), ImageFormat::Ico, 256, 256},
        {"svg px", "<?xml version='1.0'?>\n<!-- c --><svg xmlns='http://www.w3.org/2000/svg' width='120px' height='80'/>",
         ImageFormat::Svg, 120, 80},
        {"svg units", "<svg width='1in' height='72pt'></svg>", ImageFormat::Svg, 96, 96},
        {"svg viewBox", "<svg viewBox='0,0 300 150'></svg>", ImageFormat::Svg, 300, 150},
        {"svg width and viewBox", "<svg width='60' viewBox='0 0 300 150'></svg>", ImageFormat::Svg, 60, 30},
        {"svg percent", "<svg width='100%' height='100%'></svg>", ImageFormat::Svg, 0, 0},
        // Truncated headers keep the format but not a size.
        {"png truncated", Png(10, 10).substr(0, 20), ImageFormat::Png, 0, 0},
        {"jpeg without frame", std::string("\xFF\xD8\xFF\xD9", 4), ImageFormat::Jpeg, 0, 0},
        {"jpeg bad length", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), ImageFormat::Jpeg, 0, 0},
        {"gif truncated", "GIF89a\x01", ImageFormat::Gif, 0, 0},
        // Not images.
        {"html", "<html><body>no</body></html>", ImageFormat::Unknown, 0, 0},
        {"empty", "", ImageFormat::Unknown, 0, 0},
        {"text", "GIF", ImageFormat::Unknown, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto header = ReadImageHeader(row.bytes);
        EXPECT_EQ(header.format, row.format);
        EXPECT_EQ(header.width, row.width);
        EXPECT_EQ(header.height, row.height);
    }
}

TEST(ImageHeader, DescribesTypes)
{
    struct Row {
        ImageFormat format;
        const char* contentType;
        const wchar_t* expected;
    };
    // The content type is used only when the format is unknown. Its case and parameters do not
    // matter. A subtype without a fixed name is put in upper case without its "x-", and a type
    // that is not an image, or has no subtype, gives empty text.
    const Row rows[] = {
        {ImageFormat::Png, "image/gif", L"PNG Image"},   // the bytes win over the header
        {ImageFormat::Gif, "", L"GIF Image"},
        {ImageFormat::Jpeg, "", L"JPEG Image"},
        {ImageFormat::WebP, "", L"WebP Image"},
        {ImageFormat::Bmp, "", L"BMP Image"},
        {ImageFormat::Svg, "", L"SVG Document"},
        {ImageFormat::Unknown, "image/svg+xml; charset=utf-8", L"SVG Document"},
        {ImageFormat::Unknown, "Image/JPEG", L"JPEG Image"},
        {ImageFormat::Unknown, "image/x-portable-pixmap", L"PORTABLE-PIXMAP Image"},
        {ImageFormat::Unknown, "image/avif", L"AVIF Image"},
        {ImageFormat::Unknown, "text/html", L""},
        {ImageFormat::Unknown, "image/", L""},
        {ImageFormat::Unknown, "", L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.contentType);
        EXPECT_EQ(html::ImageDescription(row.format, row.contentType), row.expected);
    }
}

} // namespace
