#include "platform/html/style_sheet_text.h"

#include "platform/html/charset.h"
#include "platform/net/content_limits.h"

namespace html {

StyleSheetText ReadStyleSheet(const net::CachedResponse& response, const std::string& environmentEncoding)
{
    StyleSheetText sheet;
    sheet.url = response.finalUrl.empty() ? response.url : response.finalUrl;
    // Too long to read: the sheet keeps no text, names nothing, and is saved
    // as it came.
    if (!net::FitsTextBound(response.body->Size())) return sheet;
    const std::string bytes = response.body->ReadAll();
    sheet.encoding = SniffCssEncoding(bytes, response.contentType, environmentEncoding);
    sheet.text = DecodeText(bytes, sheet.encoding);
    return sheet;
}

} // namespace html
