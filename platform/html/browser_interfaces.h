// The web browser object: what the system asks of the browser that shows
// the page.
#pragma once

#include "platform/com/dispatch.h"

// The service under which a browser's site offers the browser itself
// (IServiceProvider::QueryService).
constexpr GUID SID_SWebBrowserApp = MakeGuid("{0002DF05-0000-0000-C000-000000000046}");

struct IWebBrowser2 : IDispatch {
    static constexpr IID iid = MakeGuid("{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}");
    using Base = IDispatch;

    // The document shown (it answers IHTMLDocument2); S_FALSE and null while
    // no page is loaded.
    virtual HRESULT get_Document(IDispatch** document) = 0;

protected:
    ~IWebBrowser2() = default;
};
