// The document's style sheets: <style> blocks and linked sheets.
#pragma once

#include "platform/html/html_document.h"
#include "platform/html/style_sheet_interfaces.h"

namespace html {

// The sheets of `document` in document order: every <style> element, and
// every <link rel="stylesheet"> whose address resolves.
ComPtr<IHTMLStyleSheetsCollection> MakeStyleSheets(const ComPtr<HtmlDocument>& document);

} // namespace html
