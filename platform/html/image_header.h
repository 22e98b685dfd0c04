// The format and intrinsic size of an image, read from its first bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace html {

enum class ImageFormat { Unknown, Gif, Png, Jpeg, WebP, Bmp, Ico, Svg };

struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    std::int32_t width = 0;    // 0 when the header does not tell
    std::int32_t height = 0;
};

// Reads GIF, PNG, JPEG (the first frame header), WebP (lossy, lossless and
// extended), BMP, ICO (the first entry) and SVG (the root's width and
// height, else its viewBox) headers. Truncated or malformed bytes give the
// format when the signature is there and a size of 0, or Unknown; nothing
// is read past the end of `bytes`.
ImageHeader ReadImageHeader(std::string_view bytes);

// The browser's description of an image's type ("PNG Image"): from the
// format when known, else from the HTTP content type ("image/x-foo" gives
// "FOO Image"); "" when neither tells.
std::wstring ImageDescription(ImageFormat format, std::string_view contentType);

} // namespace html
