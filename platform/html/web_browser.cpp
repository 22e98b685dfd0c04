#include "platform/html/web_browser.h"

ComPtr<WebBrowser> WebBrowser::Create() { return MakeCom<WebBrowser>(); }

void WebBrowser::Navigate(const std::string& address, const html::LoadProgress& progress)
{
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
