// Whether an answer is shown as an HTML document, as a browser decides it
// for a frame: by its Content-Type and by its first bytes.
#pragma once

#include <string>
#include <string_view>

namespace html {

// The media type of a Content-Type value, in lower case, without its
// parameters or blanks: "text/html" for "Text/HTML; charset=utf-8".
std::string MediaTypeOf(std::string_view contentType);

// True when an answer of `contentType` that begins with `head` (its first
// few hundred bytes) is an HTML document. The type decides first: text/html
// and application/xhtml+xml are HTML, and so is an answer without a type
// (or of one that says nothing, such as application/octet-stream), as old
// servers send their pages; any other type (an image, a PDF, text/plain,
// XML) is shown as the file it is. Then the bytes: a body that begins as a
// PDF, a picture, a sound, a film, a font or an archive (the byte patterns
// of WHATWG MIME Sniffing) is that file, whatever a type that says HTML or
// nothing claims; a type saying HTML yields only to the patterns of four
// bytes or more, as text may begin with "BM" or "ID3".
bool IsHtmlAnswer(std::string_view contentType, std::string_view head);

} // namespace html
