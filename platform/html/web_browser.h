// The web browser object: it loads a page the way a browser does before its
// user saves it, then hands out the document it shows; and the site it
// gives the extensions it hosts, through which they reach it.
#pragma once

#include "platform/com/dispatch_object.h"
#include "platform/com/ole_interfaces.h"
#include "platform/html/browser_interfaces.h"
#include "platform/html/html_document.h"
#include "platform/html/page_loader.h"

#include <string>

class WebBrowser final : public DispatchObject<IWebBrowser2> {
public:
    static ComPtr<WebBrowser> Create();

    // Loads the page at `address` (an http:, https: or file: address, or a
    // local path; about:blank is an empty page) with its images, style
    // sheets, scripts and frames, by the options' engine. Raises
    // html::PageLoadError, with a one-line reason, when the page cannot be
    // loaded, and html::LoadCancelled when a cancel stopped it; the
    // document shown before stays. While the browser shows a document, a
    // load of its address with the cache in use takes that document
    // (html::ShowDocument).
    void Navigate(const std::string& address, const html::LoadOptions& options = {});

    // Shows `document`, made elsewhere, as the page at `address`: the
    // frames the user's own browser handed over (html/frame_documents.h).
    void Show(ComPtr<HtmlDocument> document, const std::string& address);

    // The document shown (answering IHTMLDocument2); S_FALSE and null
    // before a page has been loaded.
    HRESULT get_Document(IDispatch** document) override;

    // The same document, for the host's own use; null before a page is loaded.
    const ComPtr<HtmlDocument>& Document() const { return document_; }

private:
    WebBrowser() = default;
    ~WebBrowser() override;
    friend ComPtr<WebBrowser> MakeCom<WebBrowser>();

    ComPtr<HtmlDocument> document_;
};

namespace html {

// The HTML document `browser` shows (get_Document, asked for
// IHTMLDocument2); null before it has loaded a page or when what it shows
// is no HTML document.
ComPtr<IHTMLDocument2> ShownDocument(IWebBrowser2& browser);

// A browser of its own loads `address`, as WebBrowser::Navigate does
// (raising what it raises), and hands over the document it shows.
ComPtr<IHTMLDocument2> LoadDocument(const std::string& address, const LoadOptions& options = {});

} // namespace html

// The site a browser gives an extension it hosts (IObjectWithSite::SetSite):
// its service provider offers the browser under SID_SWebBrowserApp, and
// nothing else. It holds the browser.
ComPtr<IServiceProvider> MakeBrowserSite(ComPtr<IWebBrowser2> browser);
