// The document's style sheets: <style> blocks and linked sheets.
#pragma once

#include "platform/html/html_document.h"
#include "platform/html/style_sheet_interfaces.h"

#include <string>

namespace html {

struct Node;

// True for a <style> element (HTML or SVG): a sheet written in the page.
bool IsStyleElement(const Node& element);
// A <style> element's sheet: the text of its children.
std::wstring StyleElementText(const Node& element);

// The sheets of `document` in document order: every <style> element, and
// every <link rel="stylesheet"> whose address resolves.
ComPtr<IHTMLStyleSheetsCollection> MakeStyleSheets(const ComPtr<HtmlDocument>& document);

} // namespace html
