/*
 * Puts the COM surface around the save request: creation and registration, late-bound calls, the
 * site, the toolbar command and the host's queries. Script calls come through Invoke into Save2,
 * and a button press comes through Exec; both hand a document to SaveDocument, which leaves its
 * result in outcome_ for GetLastRequestOutcome. SetSite has to come before Exec, because it fills
 * webBrowser, and it also sets the cdo fields that decide whether an archive can be offered.
 * FilterIndex is loaded from the registry at construction and stored again at destruction, so the
 * choice passes from one object to the next.
 */
#include "browser/pagestow.h"

#include "frames/page_analysers.h"
#include "module/class_registration.h"
#include "module/module_path.h"
#include "module/object_map.h"
#include "module/settings.h"
#include "module/zopagestow_type_library.h"
#include "platform/cdo/cdo_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/html/web_browser.h"
#include "platform/registry/registry.h"
#include "ui/about_box.h"
#include "ui/help_launcher.h"

namespace {

constexpr char kFriendlyName[] = "CPagestow Object";

// Creates the key if it is not there yet, so a first run can store its settings too. The caller
// closes the returned key; null means there is nothing to close.
HKEY OpenSettings()
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ | KEY_WRITE, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Makes one of the web-archive objects as the archive save makes it and
// asks it for `iid`; raises the COM error of a step that fails, except an
// E_NOINTERFACE that `noInterfaceTolerated` lets pass.
void Probe(REFCLSID clsid, REFIID iid, bool noInterfaceTolerated)
{
    ComPtr<IUnknown> object;
    CheckComResult(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::iid, object.put_void()));
    CheckComResult(OleRun(object.get()));
    ComPtr<IUnknown> asked;
    const HRESULT hr = object->QueryInterface(iid, asked.put_void());
    if (hr == E_NOINTERFACE && noInterfaceTolerated) return;
    CheckComResult(hr);
}

} // namespace

CPagestow::CPagestow()
{
    if (HKEY key = OpenSettings()) {
        // Only a value of four bytes is a file type index; anything else
        // leaves the first type.
        std::uint32_t value = 0;
        DWORD size = sizeof value;
        // The size goes in as the buffer's capacity and comes back as the stored length. A
        // two-byte value is read successfully but leaves size at 2, so FilterIndex stays 1.
        if (RegQueryValueEx(key, kFilterIndexSetting, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            size == sizeof value)
            FilterIndex = value;
        RegCloseKey(key);
    }
    SetHelpFilePath(ModuleHelpFilePath());
}

CPagestow::~CPagestow()
{
    // Saving a web page as an archive leaves 2 here, and the next object starts with that. Where
    // no archive was offered, SaveWebPage has already put it back to 1, so 1 is stored. With
    // several objects alive, the last one destroyed decides.
    if (HKEY key = OpenSettings()) {
        RegSetValueEx(key, kFilterIndexSetting, REG_DWORD, reinterpret_cast<const BYTE*>(&FilterIndex),
                      sizeof FilterIndex);
        RegCloseKey(key);
    }
}

HRESULT CPagestow::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The temporary pointer gives up its reference when the statement ends, so the caller's is the
    // one that remains. If the interface is refused, the object is destroyed here.
    return MakeCom<CPagestow>()->QueryInterface(iid, out);
}

HRESULT CPagestow::UpdateRegistry(bool registering)
{
    const ClassRegistration registration {CLSID_Pagestow, kPagestowProgId, kPagestowVersionIndependentProgId,
                                          "apartment"};
    return gModule.UpdateRegistryClass(ClassRegistrationScript(registration), kFriendlyName, registering);
}

// The class enters itself in the module's object map, which the module
// declares and serves without knowing the class.
const ObjectMapEntry kObjectMap[kObjectMapSize] = {
    {CLSID_Pagestow, &CPagestow::CreateInstance, &CPagestow::UpdateRegistry},
};

ComPtr<ITypeInfo> CPagestow::InterfaceTypeInfo()
{
    if (!typeInfo_) LoadZoPagestowTypeLib()->GetTypeInfoOfGuid(IPagestow::iid, typeInfo_.put());
    return typeInfo_;
}

HRESULT CPagestow::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CPagestow::GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo)
{
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return CopyOut(InterfaceTypeInfo(), typeInfo);
}

HRESULT CPagestow::GetIDsOfNames(REFIID, const std::vector<std::wstring>& names, LCID, DISPID* ids)
{
    return InterfaceTypeInfo()->GetIDsOfNames(names, ids);
}

HRESULT CPagestow::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                          UINT* argErr)
{
    std::vector<VARIANT> args;
    // Save2 runs only once this check has passed; on failure the caller's result is left
    // untouched.
    if (HRESULT hr = PrepareDispatchCall(*InterfaceTypeInfo(), id, flags, params, args, argErr); FAILED(hr))
        return hr;
    if (result) *result = VARIANT();
    return Save2(args[0].pdispVal.get());
}

HRESULT CPagestow::Save2(IDispatch* lpDisp)
{
    try {
        // The HRESULT is dropped as well as exceptions: a null document makes SaveDocument answer
        // E_INVALIDARG, yet the script sees S_OK. The outcome still records NoDocument.
        SaveDocument(QueryInterfaceAs<IHTMLDocument2>(lpDisp));
    } catch (...) {
        // Nothing reaches the browser's script.
    }
    return S_OK;
}

HRESULT CPagestow::SetSite(IUnknown* site)
{
    // Let go first, so that a site without a browser service cannot leave the previous site's
    // browser in use.
    webBrowser.reset();
    if (!site) return S_OK;
    if (auto services = QueryInterfaceAs<IServiceProvider>(site))
        services->QueryService(SID_SWebBrowserApp, IWebBrowser2::iid, webBrowser.put_void());
    try {
        Probe(CLSID_Message, IMessage::iid, false);
        Probe(CLSID_Configuration, IConfiguration::iid, false);
        Probe(CLSID_Stream, _Stream::iid, true);
        cdoAvailable = true;
        // ArchiveUnavailable reads an empty text together with cdoAvailable false as "never had a
        // site", so the text of an earlier failure must not linger.
        cdoFailure.clear();
    } catch (const _com_error& failure) {
        cdoAvailable = false;
        cdoFailure = failure.ErrorMessage();
    }
    return S_OK;
}

HRESULT CPagestow::GetSite(REFIID, void** site)
{
    if (site) *site = nullptr;
    return E_NOTIMPL;
}

HRESULT CPagestow::QueryStatus(const GUID*, ULONG count, OLECMD* commands, OLECMDTEXT*)
{
    if (!commands) return E_POINTER;
    if (count == 0) return E_UNEXPECTED;
    commands[0].cmdf = webBrowser ? OLECMDF_ENABLED : OLECMDF_SUPPORTED;
    return S_OK;
}

HRESULT CPagestow::Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*)
{
    try {
        // Unlike Save2, this passes SaveDocument's result on, so a press without a browser or
        // document returns E_INVALIDARG.
        return SaveDocument(webBrowser ? html::ShownDocument(*webBrowser) : nullptr);
    } catch (...) {
        return S_OK;
    }
}

HRESULT CPagestow::GetClassInfo(ITypeInfo** info)
{
    if (!info) return E_POINTER;
    return LoadZoPagestowTypeLib()->GetTypeInfoOfGuid(CLSID_Pagestow, info);
}

HRESULT CPagestow::GetLastRequestOutcome(SaveRequestOutcome* outcome)
{
    if (!outcome) return E_POINTER;
    *outcome = outcome_;
    return S_OK;
}

HRESULT CPagestow::GetPageInfo(IHTMLDocument2* document, std::wstring* xml)
{
    if (!document || !xml) return E_POINTER;
    try {
        ZoXMLInfoExtractors::CPageAnalysers analysers;
        // The text is assigned only after the analysers finish, so an exception from Process
        // leaves the caller's string as it was.
        analysers.Process(ComPtr<IHTMLDocument2>(document));
        *xml = analysers.frame.GetXml();
        return S_OK;
    } catch (const _com_error& error) {
        return error.Error();
    } catch (const std::exception& error) {
        return IsOutOfMemory(error) ? E_OUTOFMEMORY : E_FAIL;
    }
}

HRESULT CPagestow::ShowAbout()
{
    ShowAboutBox();
    return S_OK;
}
