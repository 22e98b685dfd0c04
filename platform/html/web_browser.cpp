#include "platform/html/web_browser.h"

#include "platform/com/com_object.h"
#include "platform/base/text.h"

namespace {

// The empty page every browser knows without loading anything.
constexpr char kBlankPage[] = "about:blank";

class BrowserSite final : public ComObject<IServiceProvider> {
public:
    explicit BrowserSite(ComPtr<IWebBrowser2> browser) : browser_(std::move(browser)) {}

    HRESULT QueryService(REFGUID service, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (service != SID_SWebBrowserApp || !browser_) return E_NOINTERFACE;
        return browser_->QueryInterface(iid, out);
    }

private:
    ~BrowserSite() override = default;

    ComPtr<IWebBrowser2> browser_;
};

} // namespace

ComPtr<WebBrowser> WebBrowser::Create() { return MakeCom<WebBrowser>(); }

WebBrowser::~WebBrowser() { html::HideDocument(document_); }

void WebBrowser::Navigate(const std::string& address, const html::LoadOptions& options)
{
    if (AsciiLower(address) == kBlankPage) return Show(HtmlDocument::Parse(L"", kBlankPage), address);
    Show(html::LoadPage(address, options), address);
}

void WebBrowser::Show(ComPtr<HtmlDocument> document, const std::string& address)
{
    html::HideDocument(document_);
    document_ = std::move(document);
    html::ShowDocument(address, document_);
}

HRESULT WebBrowser::get_Document(IDispatch** document)
{
    if (!document) return E_POINTER;
    *document = nullptr;
    if (!document_) return S_FALSE;
    return document_->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(document));
}

ComPtr<IServiceProvider> MakeBrowserSite(ComPtr<IWebBrowser2> browser)
{
    return MakeCom<BrowserSite>(std::move(browser));
}

namespace html {

ComPtr<IHTMLDocument2> ShownDocument(IWebBrowser2& browser)
{
    ComPtr<IDispatch> shown;
    browser.get_Document(shown.put());
    return QueryInterfaceAs<IHTMLDocument2>(shown);
}

ComPtr<IHTMLDocument2> LoadDocument(const std::string& address, const LoadOptions& options)
{
    auto browser = WebBrowser::Create();
    browser->Navigate(address, options);
    return ShownDocument(*browser);
}

} // namespace html
