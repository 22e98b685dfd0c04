#include "platform/html/document_type.h"

#include "platform/base/text.h"

#include <array>

namespace html {
namespace {

// A byte pattern at the start of a body; '?' in `mask` takes any byte.
struct Signature {
    std::string_view pattern;
    std::string_view mask;   // empty: every byte must match
};

using namespace std::string_view_literals;

// WHATWG MIME Sniffing: the patterns of images (6.1), audio and video
// (6.2), fonts (6.3), archives (6.4), and of PDF and PostScript (7.1).
constexpr std::array kFiles = {
    Signature {"%PDF-"sv, {}},
    Signature {"%!PS-Adobe-"sv, {}},
    Signature {"GIF87a"sv, {}},
    Signature {"GIF89a"sv, {}},
    Signature {"\x89PNG\r\n\x1A\n"sv, {}},
    Signature {"\xFF\xD8\xFF"sv, {}},
    Signature {"BM"sv, {}},
    Signature {"\0\0\1\0"sv, {}},                       // icon
    Signature {"\0\0\2\0"sv, {}},                       // cursor
    Signature {"RIFF????WEBPVP"sv, "xxxx????xxxxxx"sv},
    Signature {"RIFF????WAVE"sv, "xxxx????xxxx"sv},
    Signature {"RIFF????AVI "sv, "xxxx????xxxx"sv},
    Signature {"????ftyp"sv, "????xxxx"sv},              // MP4
    Signature {"\x1A\x45\xDF\xA3"sv, {}},                // WebM, Matroska
    Signature {"OggS\0"sv, {}},
    Signature {"ID3"sv, {}},                             // MP3
    Signature {"fLaC"sv, {}},
    Signature {"wOFF"sv, {}},
    Signature {"wOF2"sv, {}},
    Signature {"\0\1\0\0"sv, {}},                        // TrueType
    Signature {"OTTO"sv, {}},
    Signature {"PK\3\4"sv, {}},                          // ZIP
    Signature {"\x1F\x8B\x08"sv, {}},                    // gzip
    Signature {"Rar \x1A\x07\0"sv, {}},
};

bool Matches(const Signature& signature, std::string_view head)
{
    if (head.size() < signature.pattern.size()) return false;
    for (std::size_t i = 0; i < signature.pattern.size(); ++i) {
        const bool any = !signature.mask.empty() && signature.mask[i] == '?';
        if (!any && head[i] != signature.pattern[i]) return false;
    }
    return true;
}

// Types that say nothing of what the body is.
bool SaysNothing(std::string_view type)
{
    return type.empty() || type == "unknown/unknown" || type == "application/unknown" || type == "*/*" ||
           type == "application/octet-stream";
}

// True when `head` begins as one of the files above; with `longOnly`, only
// patterns of four bytes or more count ("BM" and "ID3" begin words too).
bool StartsAsFile(std::string_view head, bool longOnly)
{
    for (const Signature& signature : kFiles)
        if ((!longOnly || signature.pattern.size() >= 4) && Matches(signature, head)) return true;
    return false;
}

} // namespace

std::string MediaTypeOf(std::string_view contentType)
{
    return AsciiLower(TrimAsciiWhitespace(contentType.substr(0, contentType.find(';'))));
}

bool IsHtmlAnswer(std::string_view contentType, std::string_view head)
{
    const std::string type = MediaTypeOf(contentType);
    if (type == "text/html" || type == "application/xhtml+xml") return !StartsAsFile(head, true);
    return SaysNothing(type) && !StartsAsFile(head, false);
}

} // namespace html
