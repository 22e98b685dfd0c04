// A fetched style sheet's text as the browser reads it: the one place a
// sheet's body is read and decoded.
#pragma once

#include "platform/net/download_cache.h"

#include <string>

namespace html {

struct StyleSheetText {
    std::wstring text;
    std::string encoding;   // what the text was decoded from (an Encoding standard name)
    std::string url;        // where it came from, after redirects: its references resolve against it
};

// Decodes `response`'s body by CSS Syntax 3: its byte-order mark, the
// Content-Type charset, its @charset rule, else `environmentEncoding` (the
// encoding of the document or sheet that refers to it; UTF-8 when ""). The
// response must have a body. A body past the text bound
// (net/content_limits.h) is not read: the text and encoding stay empty.
StyleSheetText ReadStyleSheet(const net::CachedResponse& response, const std::string& environmentEncoding);

} // namespace html
