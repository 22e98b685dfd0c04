// Character encodings of fetched pages and style sheets: which encoding a
// body is in (the WHATWG encoding sniffing rules) and its decoding to wide
// text (glibc's iconv).
//
// Encodings are named by their WHATWG Encoding standard names ("UTF-8",
// "windows-1252", "Shift_JIS", ...); labels are matched as that standard
// says (ASCII case-insensitive, surrounding blanks ignored).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace html {

// The encoding a label names, or "" for a label the Encoding standard does
// not know ("latin1" gives "windows-1252", "utf8" gives "UTF-8").
std::string EncodingForLabel(std::string_view label);

// The encoding of a Content-Type header's charset parameter; "" when the
// header has none or names an unknown one.
std::string EncodingFromContentType(std::string_view contentType);

// The encoding a byte-order mark at the start of `bytes` gives ("UTF-8",
// "UTF-16LE" or "UTF-16BE"), or "" when there is none.
std::string EncodingFromBom(std::string_view bytes);

// The WHATWG prescan of the first 1024 bytes for <meta charset> or
// <meta http-equiv="content-type" content="...; charset=...">; "" when it
// finds none. A UTF-16 answer becomes "UTF-8", as the standard says (the
// bytes read as ASCII, so they are not UTF-16).
std::string PrescanForEncoding(std::string_view bytes);

// The charset named in a meta element's content attribute, or "".
std::string EncodingFromMetaContent(std::string_view content);

// Where a document's encoding came from.
enum class EncodingSource { ByteOrderMark, TransportLayer, MetaPrescan, Default };

struct SniffedEncoding {
    std::string encoding;
    EncodingSource source;
};

// The encoding of an HTML document's bytes: a byte-order mark first (it
// wins over the header, as in every browser), then the header's charset,
// then the prescan, then the default windows-1252.
SniffedEncoding SniffHtmlEncoding(std::string_view bytes, std::string_view contentType);

// The encoding a style sheet's @charset rule names: exactly
// @charset "label"; at its very start, a UTF-16 label read as UTF-8 (CSS
// Syntax 3); "" when there is no such rule or its label is unknown.
std::string EncodingFromCharsetRule(std::string_view bytes);

// The encoding of a style sheet (CSS Syntax: BOM, header, @charset, then the
// referring document's encoding).
std::string SniffCssEncoding(std::string_view bytes, std::string_view contentType,
                             const std::string& documentEncoding);

// Decodes `bytes` from `encoding` (a name as above; a byte-order mark of
// that encoding is skipped). Bytes that cannot be decoded become U+FFFD; an
// encoding iconv cannot provide decodes as windows-1252. Never fails.
std::wstring DecodeText(std::string_view bytes, const std::string& encoding);
// The same text as UTF-8: what DecodeText gives, narrowed, without a wide
// copy of the whole where the bytes are UTF-8 (or ASCII) already.
std::string DecodeTextToUtf8(std::string_view bytes, const std::string& encoding);

// Encodes `text` in `encoding` (a name as above), without a byte-order
// mark: the inverse of DecodeText, so that a decoded text written back
// gives its bytes again. A character the encoding cannot hold is written as
// `substitute(c)`, ASCII text the caller makes up (a CSS escape, a character
// reference), itself encoded. False, `bytes` empty, for "replacement" and
// for an encoding iconv cannot provide.
bool EncodeText(std::wstring_view text, const std::string& encoding, std::string& bytes,
                const std::function<std::string(wchar_t)>& substitute);

} // namespace html
