// Small helpers for the document model's tests: reach elements the way the
// system does, through the COM-style interfaces.
#pragma once

#include "platform/base/text.h"
#include "platform/html/element_interfaces.h"
#include "platform/html/html_document.h"

#include <gtest/gtest.h>

#include <string>

namespace html_test {

inline ComPtr<HtmlDocument> Page(const std::wstring& html,
                                 const std::string& url = "http://example.com/dir/page.html")
{
    return HtmlDocument::Parse(html, url);
}

// Element `index` of the tag `tag` (through get_all and tags), as T; null
// when any step fails.
template <class T>
ComPtr<T> Tagged(const ComPtr<HtmlDocument>& document, const wchar_t* tag, std::int32_t index = 0)
{
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.put()))) return nullptr;
    ComPtr<IDispatch> tagged;
    if (FAILED(all->tags(VARIANT(tag), tagged.put()))) return nullptr;
    auto collection = QueryInterfaceAs<IHTMLElementCollection>(tagged);
    if (!collection) return nullptr;
    ComPtr<IDispatch> item;
    if (FAILED(collection->item(VARIANT(index), VARIANT(0), item.put()))) return nullptr;
    return QueryInterfaceAs<T>(item);
}

inline std::wstring InnerHtml(const ComPtr<HtmlDocument>& document, const wchar_t* tag,
                              std::int32_t index = 0)
{
    auto element = Tagged<IHTMLElement>(document, tag, index);
    std::wstring html = L"<missing>";
    if (element) {
        EXPECT_EQ(element->get_innerHTML(&html), S_OK);
    }
    return html;
}

inline std::int32_t Length(IHTMLElementCollection* collection)
{
    std::int32_t length = -1;
    EXPECT_EQ(collection->get_length(&length), S_OK);
    return length;
}

} // namespace html_test
