// The web browser object: what the system asks of the browser that shows
// the page.
#pragma once

#include "platform/com/dispatch.h"

struct IWebBrowser2 : IDispatch {
    static constexpr IID iid = MakeGuid("{2EA54A15-9B67-4774-B86C-313AF634EC0D}");
    using Base = IDispatch;

    // The document shown (it answers IHTMLDocument2); S_FALSE and null while
    // no page is loaded.
    virtual HRESULT get_Document(IDispatch** document) = 0;

protected:
    ~IWebBrowser2() = default;
};
