#include "platform/html/web_browser.h"

#include "platform/com/com_object.h"
#include "platform/com/text.h"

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

void WebBrowser::Navigate(const std::string& address, const html::LoadProgress& progress)
{
    if (AsciiLower(address) == kBlankPage) {
        document_ = HtmlDocument::Parse(L"", kBlankPage);
        return;
    }
    html::LoadOptions options;
    options.progress = progress;
    document_ = html::LoadPage(address, options);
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

ComPtr<IHTMLDocument2> LoadDocument(const std::string& address, const LoadProgress& progress)
{
    auto browser = WebBrowser::Create();
    browser->Navigate(address, progress);
    return ShownDocument(*browser);
}

} // namespace html
