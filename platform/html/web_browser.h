// The web browser object: it loads a page the way a browser does before its
// user saves it, then hands out the document it shows.
#pragma once

#include "platform/com/dispatch_object.h"
#include "platform/html/browser_interfaces.h"
#include "platform/html/html_document.h"
#include "platform/html/page_loader.h"

#include <string>

class WebBrowser final : public DispatchObject<IWebBrowser2> {
public:
    static ComPtr<WebBrowser> Create();

    // Loads the page at `address` (an http:, https: or file: address, or a
    // local path) with its images, style sheets, scripts and frames. Raises
    // html::PageLoadError, with a one-line reason, when the page cannot be
    // loaded, and html::LoadCancelled when a cancel stopped it; the
    // document shown before stays. `progress` hears how the transfers go.
    void Navigate(const std::string& address, const html::LoadProgress& progress = {});

    // The document shown (answering IHTMLDocument2); S_FALSE and null
    // before a page has been loaded.
    HRESULT get_Document(IDispatch** document) override;

    // The same document, for the host's own use; null before a page is loaded.
    const ComPtr<HtmlDocument>& Document() const { return document_; }

private:
    WebBrowser() = default;
    ~WebBrowser() override = default;
    friend ComPtr<WebBrowser> MakeCom<WebBrowser>();

    ComPtr<HtmlDocument> document_;
};
