/*
 * Recognises an image by its leading bytes and reads its pixel size from the header, without
 * decoding any picture data. ReadImageHeader tests the signatures in turn and either reads the
 * size in place or passes the bytes to a reader for that format; markup goes through the DOM
 * builder to find an svg root. The readers use bounded byte access, so truncated input yields a
 * known format without a size. ImageDescription is separate: it turns a format, or failing that an
 * HTTP content type, into display text.
 */
#include "platform/html/image_header.h"

#include "platform/html/document_type.h"

#include "platform/base/text.h"
#include "platform/html/dom_builder.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace html {

namespace {

// Bounded readers: 0 past the end.
std::uint32_t Byte(std::string_view b, std::size_t at)
{
    // Without the unsigned cast a byte such as 0xFF could sign-extend to 0xFFFFFFFF and spoil the
    // values assembled from it.
    return at < b.size() ? static_cast<unsigned char>(b[at]) : 0;
}
std::uint32_t Le16(std::string_view b, std::size_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }
std::uint32_t Be16(std::string_view b, std::size_t at) { return Byte(b, at) << 8 | Byte(b, at + 1); }
std::uint32_t Le24(std::string_view b, std::size_t at) { return Le16(b, at) | Byte(b, at + 2) << 16; }
std::uint32_t Le32(std::string_view b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
std::uint32_t Be32(std::string_view b, std::size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

bool StartsWith(std::string_view b, std::string_view prefix, std::size_t at = 0)
{
    // The size test must come first: substr throws when its start lies past the end.
    return b.size() >= at + prefix.size() && b.substr(at, prefix.size()) == prefix;
}

std::int32_t Clamp(std::uint64_t value)
{
    // A PNG can state a width of 0x80000000, which would turn negative in the signed result; it
    // becomes 2147483647 instead.
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Callers compute width and height before `complete` is looked at, which works because the bounded
// readers return 0 past the end. An incomplete header keeps its format but reports 0 by 0.
ImageHeader Sized(ImageFormat format, std::uint64_t width, std::uint64_t height, bool complete)
{
    if (!complete) return {format, 0, 0};
    return {format, Clamp(width), Clamp(height)};
}

// Walks the segments from just after the two-byte start marker until a frame header gives the
// size. Each pass advances `at` or leaves the loop, so malformed lengths cannot stall it.
ImageHeader ReadJpeg(std::string_view b)
{
    std::size_t at = 2;
    while (at + 3 < b.size()) {
        if (Byte(b, at) != 0xFF) return {ImageFormat::Jpeg};
        std::uint32_t marker = Byte(b, at + 1);
        if (marker == 0xFF) { ++at; continue; }   // fill byte
        at += 2;
        // These markers stand alone with no length field, so the next marker follows directly.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) break;   // end of image, start of scan
        std::uint32_t length = Be16(b, at);
        if (length < 2) break;
        // C4, C8 and CC lie within the frame header range but do not start a frame, so their
        // contents must not be read as a size.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                     && marker != 0xCC;
        // `at` is on the length field: two length bytes, one precision byte, then height before
        // width.
        if (frame) return Sized(ImageFormat::Jpeg, Be16(b, at + 5), Be16(b, at + 3), at + 7 <= b.size());
        // The length counts its own two bytes but not the marker: with the marker at 2 and length
        // 16, `at` goes from 4 to 20, the next marker.
        at += length;
    }
    return {ImageFormat::Jpeg};
}

ImageHeader ReadWebP(std::string_view b)
{
    if (StartsWith(b, "VP8 ", 12)) {
        bool ok = Byte(b, 23) == 0x9D && Byte(b, 24) == 0x01 && Byte(b, 25) == 0x2A;
        // Only the low 14 bits are the dimension; the top two hold a scaling hint.
        return Sized(ImageFormat::WebP, Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF, ok && b.size() >= 30);
    }
    if (StartsWith(b, "VP8L", 12)) {
        // Width and height are packed as 14-bit fields, each stored less one, so a stored 99 means
        // 100 pixels.
        std::uint32_t bits = Le32(b, 21);
        return Sized(ImageFormat::WebP, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1,
                     Byte(b, 20) == 0x2F && b.size() >= 25);
    }
    if (StartsWith(b, "VP8X", 12))
        return Sized(ImageFormat::WebP, Le24(b, 24) + 1, Le24(b, 27) + 1, b.size() >= 30);
    return {ImageFormat::WebP};
}

ImageHeader ReadBmp(std::string_view b)
{
    std::uint32_t headerSize = Le32(b, 14);
    if (headerSize == 12) return Sized(ImageFormat::Bmp, Le16(b, 18), Le16(b, 20), b.size() >= 22);
    auto width = static_cast<std::int32_t>(Le32(b, 18));
    auto height = static_cast<std::int32_t>(Le32(b, 22));   // negative: stored top-down
    // Widening to 64 bits before abs keeps the most negative 32-bit value from overflowing; Clamp
    // then brings it back into range.
    return Sized(ImageFormat::Bmp, static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(width))),
                 static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height))),
                 headerSize >= 40 && b.size() >= 26);
}

// An SVG length in CSS pixels; nullopt for percentages, font-relative
// units and anything unparsable.
std::optional<double> SvgLength(std::wstring_view text)
{
    std::string narrow = Narrow(text);
    const char* start = narrow.c_str();
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') ++start;
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value) || value < 0) return std::nullopt;
    // Whatever strtod left over is the unit: "12pt" gives 16, while "2em" stops at "em" and is
    // refused below.
    std::string unit = AsciiLower(std::string_view(end));
    while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t')) unit.pop_back();
    if (unit.empty() || unit == "px") return value;
    if (unit == "pt") return value * 96 / 72;
    if (unit == "pc") return value * 16;
    if (unit == "in") return value * 96;
    if (unit == "cm") return value * 96 / 2.54;
    if (unit == "mm") return value * 96 / 25.4;
    return std::nullopt;
}

std::uint64_t Round(double value)
{
    // The cap stays below the 32-bit signed maximum, so both lround and the caller's narrowing
    // cast fit.
    return value > 2e9 ? 2000000000u : static_cast<std::uint64_t>(std::lround(value));
}

ImageHeader ReadSvg(std::string_view b)
{
    // The root element sits at the start; its attributes are all we read.
    constexpr std::size_t kScan = 64 * 1024;
    auto tree = BuildDomTree(Widen(b.substr(0, std::min(b.size(), kScan))));
    const Node* svg = nullptr;
    for (const Node* element : tree->Elements())
        if (element->ns == Namespace::Svg && element->name == L"svg") { svg = element; break; }
    // The text "<svg" may have stood only in a comment or the like, without making an element.
    if (!svg) return {ImageFormat::Unknown};

    std::optional<double> width, height;
    if (const std::wstring* w = svg->Attr(L"width")) width = SvgLength(*w);
    if (const std::wstring* h = svg->Attr(L"height")) height = SvgLength(*h);
    double boxWidth = 0, boxHeight = 0;
    if (const std::wstring* box = svg->Attr(L"viewBox")) {
        std::string text = Narrow(*box);
        // strtod skips spaces but not commas, so "0,0,100,50" would otherwise stop after the first
        // number.
        for (char& c : text) if (c == ',') c = ' ';
        double values[4];
        const char* p = text.c_str();
        int n = 0;
        for (; n < 4; ++n) {
            char* end = nullptr;
            values[n] = std::strtod(p, &end);
            if (end == p || !std::isfinite(values[n])) break;
            p = end;
        }
        if (n == 4 && values[2] > 0 && values[3] > 0) { boxWidth = values[2]; boxHeight = values[3]; }
    }
    // A percentage or unreadable length counts as missing here. With both missing the viewBox
    // supplies the size; with one, its ratio supplies the other: width 200 and a viewBox of 100 by
    // 50 give height 100.
    if (!width && !height && boxWidth > 0) { width = boxWidth; height = boxHeight; }
    if (width && !height && boxWidth > 0) height = *width * boxHeight / boxWidth;
    if (height && !width && boxHeight > 0) width = *height * boxWidth / boxHeight;
    if (!width || !height) return {ImageFormat::Svg};
    return {ImageFormat::Svg, static_cast<std::int32_t>(Round(*width)), static_cast<std::int32_t>(Round(*height))};
}

// A cheap filter that spares other data the DOM parse: the first character after a byte order mark
// and blanks must be "<", and "<svg" must occur within the next 4096 bytes.
bool LooksLikeMarkup(std::string_view b)
{
    if (StartsWith(b, "\xEF\xBB\xBF")) b.remove_prefix(3);
    while (!b.empty() && (b.front() == ' ' || b.front() == '\t' || b.front() == '\n' || b.front() == '\r'))
        b.remove_prefix(1);
    if (!StartsWith(b, "<")) return false;
    return b.substr(0, 4096).find("<svg") != std::string_view::npos;
}

} // namespace

ImageHeader ReadImageHeader(std::string_view b)
{
    if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a"))
        return Sized(ImageFormat::Gif, Le16(b, 6), Le16(b, 8), b.size() >= 10);
    if (StartsWith(b, "\x89PNG\r\n\x1A\n")) {
        bool ok = StartsWith(b, "IHDR", 12) && b.size() >= 24;
        return Sized(ImageFormat::Png, Be32(b, 16), Be32(b, 20), ok);
    }
    if (StartsWith(b, "\xFF\xD8\xFF")) return ReadJpeg(b);
    if (StartsWith(b, "RIFF") && StartsWith(b, "WEBP", 8)) return ReadWebP(b);
    // Two letters are a weak signature, so 26 bytes are also required, enough for the size fields
    // of both header forms.
    if (StartsWith(b, "BM") && b.size() >= 26) return ReadBmp(b);
    // The explicit length is needed because the signature begins with a zero byte; as a plain
    // literal it would be an empty prefix that matches everything.
    if (StartsWith(b, std::string_view("\0\0\1\0", 4)) && Le16(b, 4) > 0) {
        // Reads the first directory entry only. Its sizes are single bytes, in which 0 stands for
        // 256.
        std::uint32_t w = Byte(b, 6), h = Byte(b, 7);
        return Sized(ImageFormat::Ico, w ? w : 256, h ? h : 256, b.size() >= 8);
    }
    if (LooksLikeMarkup(b)) return ReadSvg(b);
    return {};
}

std::wstring ImageDescription(ImageFormat format, std::string_view contentType)
{
    switch (format) {
    case ImageFormat::Gif: return L"GIF Image";
    case ImageFormat::Png: return L"PNG Image";
    case ImageFormat::Jpeg: return L"JPEG Image";
    case ImageFormat::WebP: return L"WebP Image";
    case ImageFormat::Bmp: return L"BMP Image";
    case ImageFormat::Ico: return L"Icon";
    case ImageFormat::Svg: return L"SVG Document";
    case ImageFormat::Unknown: break;
    }
    // Reached only when the bytes did not settle the format; a recognised format wins over the
    // declared type.
    const std::string type = MediaTypeOf(contentType);
    struct Known { const char* type; const wchar_t* description; };
    static const Known known[] = {
        {"image/gif", L"GIF Image"}, {"image/png", L"PNG Image"}, {"image/jpeg", L"JPEG Image"},
        {"image/pjpeg", L"JPEG Image"}, {"image/webp", L"WebP Image"}, {"image/bmp", L"BMP Image"},
        {"image/x-ms-bmp", L"BMP Image"}, {"image/x-icon", L"Icon"},
        {"image/vnd.microsoft.icon", L"Icon"}, {"image/svg+xml", L"SVG Document"},
    };
    for (const Known& k : known)
        if (type == k.type) return k.description;
    constexpr std::string_view prefix = "image/";
    if (type.size() <= prefix.size() || type.compare(0, prefix.size(), prefix) != 0) return {};
    std::string subtype = type.substr(prefix.size());
    // An unlisted "image/x-foo" becomes "FOO Image"; a type outside "image/", or one with nothing
    // left after the prefix, gives an empty string.
    if (subtype.compare(0, 2, "x-") == 0) subtype.erase(0, 2);
    if (subtype.empty()) return {};
    return Widen(AsciiUpper(subtype)) + L" Image";
}

} // namespace html
