// CPagestow: the module's one class, the object the browser deals with.
//
// The browser reaches it in two ways:
// - the context-menu script (resource "ZoPS.HTM") creates it by its ProgID
//   and calls Save2 with the page's document;
// - for the toolbar button the browser creates it as the button's command
//   target, gives it its site (SetSite), asks QueryStatus whether the
//   button is enabled and calls Exec when it is pressed; Exec takes the
//   document from the site's web browser.
// Both end in SaveDocument, the save request (save_request.cpp).
//
// The object reads the dialog's file type ("FilterIndex") when it is made
// and writes it back when it goes; when it gets a site it keeps the web
// browser and tries the web-archive objects, which decides whether the
// archive type is offered. Apartment-threaded: every call comes on the
// thread that made it. It keeps the module loaded while it lives.
#pragma once

#include "browser/pagestow_host.h"
#include "module/interfaces.h"
#include "module/zopagestow_module.h"
#include "platform/com/com_object.h"
#include "platform/com/ole_interfaces.h"
#include "platform/com/type_library.h"
#include "platform/html/browser_interfaces.h"
#include "platform/html/document_interfaces.h"

#include <cstdint>

class CPagestow final
    : public ComObject<IPagestow, IObjectWithSite, IOleCommandTarget, IProvideClassInfo, IPagestowHost> {
public:
    // The class factory's: CLASS_E_NOAGGREGATION when `outer` is given.
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);
    // The class's registration: its ProgIDs and its key under CLSID.
    static HRESULT UpdateRegistry(bool registering);

    // IDispatch, from the type library: Save2 is dispatch identifier 1.
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, const std::vector<std::wstring>& names, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

    // IPagestow
    HRESULT Save2(IDispatch* lpDisp) override;

    // The save request of one page: the dialog, then the chosen save.
    // E_INVALIDARG for a null document, otherwise S_OK whatever happened;
    // never raises. GetLastRequestOutcome tells how it ended.
    virtual HRESULT SaveDocument(ComPtr<IHTMLDocument2> document);

    // IObjectWithSite: a site keeps its web browser (SID_SWebBrowserApp),
    // null lets it go. GetSite: E_NOTIMPL.
    HRESULT SetSite(IUnknown* site) override;
    HRESULT GetSite(REFIID iid, void** site) override;

    // IOleCommandTarget: the button is enabled (OLECMDF_ENABLED) while
    // there is a web browser, else only supported; Exec saves its document.
    HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) override;
    HRESULT Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) override;

    // IProvideClassInfo: the class's description from the type library.
    HRESULT GetClassInfo(ITypeInfo** info) override;

    // IPagestowHost
    HRESULT GetLastRequestOutcome(SaveRequestOutcome* outcome) override;
    HRESULT GetPageInfo(IHTMLDocument2* document, std::wstring* xml) override;
    HRESULT ShowAbout() override;

private:
    CPagestow();
    ~CPagestow() override;
    friend ComPtr<CPagestow> MakeCom<CPagestow>();

    // The request's steps, each raising what the steps below raise.
    void RunRequest(IHTMLDocument2& document);
    void SaveWebPage(IHTMLDocument2& document, const std::string& proposedName);
    void SaveLocalFile(IHTMLDocument2& document, const std::string& address, const std::string& proposedName);
    void SaveComplete(IHTMLDocument2& document, const std::string& path);
    void SaveArchive(IHTMLDocument2& document, const std::string& path);
    // Refuses a chosen name ending in ".mht" where no archive is offered,
    // saying why: such a name never gets a page or a copy. True when it
    // refused.
    bool RefusedArchiveName(const std::string& path);
    // Why no web archive is offered; "" when one is.
    std::string ArchiveUnavailable() const;

    ComPtr<ITypeInfo> InterfaceTypeInfo();

    // The one-based file type of the dialog, remembered across objects.
    std::uint32_t FilterIndex = 1;
    // Whether the web-archive objects could be made at the site, and the
    // description of the error that kept them from it ("" before a site).
    bool cdoAvailable = false;
    std::string cdoFailure;
    ComPtr<IWebBrowser2> webBrowser;

    ComPtr<ITypeInfo> typeInfo_;  // IPagestow's, made on first use
    SaveRequestOutcome outcome_;
    CModuleLock moduleLock_;
};
