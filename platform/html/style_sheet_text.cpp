#include "platform/html/style_sheet_text.h"

#include "platform/html/charset.h"

namespace html {

StyleSheetText ReadStyleSheet(const net::CachedResponse& response, const std::string& environmentEncoding)
{
    const std::string bytes = response.body->ReadAll();
    StyleSheetText sheet;
    sheet.encoding = SniffCssEncoding(bytes, response.contentType, environmentEncoding);
    sheet.text = DecodeText(bytes, sheet.encoding);
    sheet.url = response.finalUrl.empty() ? response.url : response.finalUrl;
    return sheet;
}

} // namespace html
