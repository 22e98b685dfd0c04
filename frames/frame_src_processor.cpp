#include "frames/frame_src_processor.h"

#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/net/url_cracker.h"
#include "platform/net/url_functions.h"
#include "platform/shell/relative_path.h"
#include "platform/xml/mx_attributes.h"
#include "platform/xml/mx_writer.h"
#include "platform/xml/sax_reader.h"
#include "platform/xml/xml_dom.h"

#include <algorithm>
#include <unordered_map>

namespace ZoXMLInfoExtractors {
namespace {

const std::wstring kFrame = L"frame";
const std::wstring kSrc = L"src";
const std::wstring kBase = L"base";

std::string_view WithoutLeadingSlashes(std::string_view path)
{
    const std::size_t first = path.find_first_not_of("/\\");
    return first == std::string_view::npos ? std::string_view() : path.substr(first);
}

// Splits an address; a file address is split again with its escapes
// decoded, so that its path is the local path it names.
net::CUrl Split(const std::string& address, bool decodeFile)
{
    net::CUrl url;
    url.CrackUrl(address);
    if (decodeFile && url.GetScheme() == net::UrlScheme::kFile) url.CrackUrl(address, net::CUrl::kDecode);
    return url;
}

// Split, for the frame address that a run of items shares.
const net::CUrl& SplitFrame(const std::string& address, bool decodeFile)
{
    thread_local std::string lastAddress;
    thread_local bool lastDecoded = false;
    thread_local net::CUrl last = Split("", false);
    if (address != lastAddress || decodeFile != lastDecoded) {
        last = Split(address, decodeFile);
        lastAddress = address;
        lastDecoded = decodeFile;
    }
    return last;
}

// A file address is relative when its path, its leading slashes reduced to
// one as a POSIX path has, still is; any other address when it has no host
// (the splitter gives none for a relative reference).
bool IsRelative(const net::CUrl& url)
{
    if (url.GetScheme() != net::UrlScheme::kFile) return url.GetHostName().empty();
    const std::string& path = url.GetUrlPath();
    const std::string_view rest = WithoutLeadingSlashes(path);
    if (rest.size() == path.size()) return PathIsRelative(path);
    return PathIsRelative("/" + std::string(rest));
}

void AddAttribute(IMXAttributes* list, const wchar_t* name, const std::string& value)
{
    if (list) list->addAttribute(L"", L"", name, L"", Widen(value));
}

// The path of `item` below the folder of `frame` (both without leading
// slashes, "\" read as "/"), followed by the item's query and fragment.
// When the frame's path is a prefix of the item's (a folder address such as
// a/b/ for a/b/c.gif), the common part is counted one character short, so
// that the result starts at the folder's own name: b/c.gif.
std::string PathBelowFrame(std::string item, std::string frame, const std::string& extra)
{
    std::replace(item.begin(), item.end(), '\\', '/');
    std::replace(frame.begin(), frame.end(), '\\', '/');
    const std::size_t shorter = std::min(item.size(), frame.size());
    std::size_t common = 0;
    while (common < shorter && item[common] == frame[common]) ++common;
    // With an empty frame path (the server's root) nothing is common.
    if (common == shorter && common > 0) --common;
    const std::size_t slash = item.rfind('/', common == 0 ? std::string::npos : common - 1);
    const std::size_t start = (common == 0 || slash == std::string::npos) ? 0 : slash + 1;
    return item.substr(start) + extra;
}

} // namespace

namespace {

// A fragment that comes out of the canonical form as it went in: printable
// ASCII or other text, without escapes, a second "#", or the blanks, tabs
// and line breaks that the canonical form drops.
bool IsPlainFragment(std::wstring_view fragment)
{
    if (!fragment.empty() && (fragment.back() == L' ' || fragment.back() == L'\f')) return false;
    for (wchar_t c : fragment.substr(1))
        if (c == L'%' || c == L'#' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// Resolutions of relative addresses without their fragment, by base: a page
// links to one address under many fragments (an index, a table of
// contents), and each would cost the whole resolution again.
struct RelativeResolution {
    std::wstring base;
    std::unordered_map<std::wstring, std::wstring> resolved;
};
thread_local RelativeResolution tRelative;

} // namespace

std::wstring CSAXFrameSrcProcessor::ResolveSrc(const std::wstring& value,
                                               const std::optional<std::wstring>& base,
                                               IMXAttributes* list)
{
    const std::size_t hash = value.find(L'#');
    const std::wstring_view fragment = hash == std::wstring::npos ? std::wstring_view() : std::wstring_view(value).substr(hash);
    if (base && hash != std::wstring::npos && IsPlainFragment(fragment)) {
        if (tRelative.base != *base || tRelative.resolved.size() > 65536) {
            tRelative.base = *base;
            tRelative.resolved.clear();
        }
        const std::wstring before = value.substr(0, hash);
        auto known = tRelative.resolved.find(before);
        if (known != tRelative.resolved.end()) {
            if (list) list->addAttribute(L"", L"", L"relsrc", L"", value);
            return known->second + std::wstring(fragment);
        }
        // Only relative addresses are kept: they add "relsrc" alone, the
        // value as written.
        std::string address = Narrow(before);
        if (auto plain = CombinePlainPath(Narrow(*base), address, ICU_DECODE | ICU_NO_ENCODE)) {
            const std::wstring resolved = Widen(*plain);
            tRelative.resolved.emplace(before, resolved);
            if (list) list->addAttribute(L"", L"", L"relsrc", L"", value);
            return resolved + std::wstring(fragment);
        }
        if (IsRelative(Split(address, true))) {
            std::string combined, canonical;
            if (InternetCombineUrl(Narrow(*base), address, combined) &&
                InternetCanonicalizeUrl(combined, canonical, ICU_DECODE | ICU_NO_ENCODE) &&
                canonical.find('#') == std::string::npos) {
                const std::wstring resolved = Widen(canonical);
                tRelative.resolved.emplace(before, resolved);
                if (list) list->addAttribute(L"", L"", L"relsrc", L"", value);
                return resolved + std::wstring(fragment);
            }
        }
    }
    std::string address = Narrow(value);
    if (base) {
        const std::string baseAddress = Narrow(*base);
        // A plain relative path: what combining and canonicalising give,
        // the short way.
        if (auto plain = CombinePlainPath(baseAddress, address, ICU_DECODE | ICU_NO_ENCODE)) {
            if (list) list->addAttribute(L"", L"", L"relsrc", L"", value);
            return Widen(*plain);
        }
        const net::CUrl item = Split(address, true);
        const bool file = item.GetScheme() == net::UrlScheme::kFile;
        if (IsRelative(item)) {
            std::string combined;
            if (InternetCombineUrl(baseAddress, address, combined)) {
                address = std::move(combined);
                if (list) list->addAttribute(L"", L"", L"relsrc", L"", value);
            }
        } else {
            const net::CUrl& frame = SplitFrame(baseAddress, file);
            if (item.GetHostName() == frame.GetHostName() && item.GetScheme() == frame.GetScheme()) {
                const std::string itemPath(WithoutLeadingSlashes(item.GetUrlPath()));
                const std::string framePath(WithoutLeadingSlashes(frame.GetUrlPath()));
                if (!file) AddAttribute(list, L"relrootsrc", itemPath + item.GetExtraInfo());
                const std::string relative = PathBelowFrame(itemPath, framePath, item.GetExtraInfo());
                if (relative != "/") AddAttribute(list, L"relsrc", relative);
            }
        }
    }
    std::string canonical;
    if (InternetCanonicalizeUrl(address, canonical, ICU_DECODE | ICU_NO_ENCODE)) address = std::move(canonical);
    return Widen(address);
}

HRESULT CSAXFrameSrcProcessor::Run(const std::wstring& text)
{
    result.clear();
    return Filter(VARIANT(text), VARIANT());
}

HRESULT CSAXFrameSrcProcessor::Run(IXMLDOMNode* input, IXMLDOMDocument* output)
{
    result.clear();
    if (!input || !output) return E_POINTER;
    return Filter(VARIANT(static_cast<IUnknown*>(input)), VARIANT(static_cast<IUnknown*>(output)));
}

HRESULT CSAXFrameSrcProcessor::Filter(const VARIANT& input, const VARIANT& output)
{
    // A malformed earlier document may have left frames open.
    frameSources.clear();
    auto reader = CreateInstance<ISAXXMLReader>(CLSID_SAXXMLReader40);
    auto writer = CreateInstance<IMXWriter>(CLSID_MXXMLWriter40);
    if (!reader || !writer) return E_FAIL;
    writer->put_standalone(VARIANT_FALSE);
    if (output.vt != VT_EMPTY && FAILED(writer->put_output(output))) return E_INVALIDARG;

    next = QueryInterfaceAs<ISAXContentHandler>(writer);
    reader->putContentHandler(this);
    reader->putDTDHandler(QueryInterfaceAs<ISAXDTDHandler>(writer).get());
    reader->putErrorHandler(QueryInterfaceAs<ISAXErrorHandler>(writer).get());
    const VARIANT handler(static_cast<IUnknown*>(writer.get()));
    reader->putProperty(kSaxDeclarationHandlerProperty, handler);
    reader->putProperty(kSaxLexicalHandlerProperty, handler);

    struct ReleaseNext {
        ComPtr<ISAXContentHandler>& slot;
        ~ReleaseNext() { slot.reset(); }
    } releaseNext {next};
    const HRESULT parsed = reader->parse(input);
    next.reset();

    writer->flush();
    VARIANT written;
    writer->get_output(&written);
    if (written.IsString()) result = std::move(written.bstrVal);
    return parsed;
}

HRESULT CSAXFrameSrcProcessor::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IUnknown::iid || iid == ISAXContentHandler::iid) {
        *out = static_cast<ISAXContentHandler*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

namespace {

std::wstring ValueOf(ISAXAttributes* attributes, const std::wstring& name)
{
    std::wstring value;
    if (!attributes || FAILED(attributes->getValueFromName(L"", name, &value))) value.clear();
    return value;
}

} // namespace

HRESULT CSAXFrameSrcProcessor::startElement(const std::wstring& uri, const std::wstring& localName,
                                            const std::wstring& qName, ISAXAttributes* attributes)
{
    const bool isFrame = localName == kFrame;
    const bool outermost = frameSources.empty();
    if (outermost && !isFrame) {
        if (next) next->startElement(uri, localName, qName, attributes);
        return S_OK;
    }

    std::optional<std::wstring> base;
    for (auto it = frameSources.rbegin(); it != frameSources.rend(); ++it) {
        if (!it->empty()) {
            base = *it;
            break;
        }
    }
    // A frame's own address: the outermost one's as it stands, a nested
    // one's resolved against the enclosing base. Its document's base
    // address (<base href>, recorded as written) is resolved against it, and
    // what the document holds is resolved against that.
    std::wstring frameAddress, frameBase;
    if (isFrame) {
        frameAddress = ValueOf(attributes, kSrc);
        if (!outermost && !frameAddress.empty()) frameAddress = ResolveSrc(frameAddress, base, nullptr);
        const std::wstring written = ValueOf(attributes, kBase);
        if (!written.empty())
            frameBase = ResolveSrc(written, frameAddress.empty() ? base : std::optional(frameAddress), nullptr);
        frameSources.push_back(frameBase.empty() ? frameAddress : frameBase);
        if (outermost && frameBase.empty()) {
            if (next) next->startElement(uri, localName, qName, attributes);
            return S_OK;
        }
    }

    ComPtr<IMXAttributes> list = CreateInstance<IMXAttributes>(CLSID_SAXAttributes40);
    if (!list) AtlThrow(E_OUTOFMEMORY);
    int length = 0;
    if (attributes) attributes->getLength(&length);
    for (int i = 0; i < length; ++i) {
        std::wstring attributeUri, attributeLocal, attributeQName, type, value;
        attributes->getName(i, &attributeUri, &attributeLocal, &attributeQName);
        attributes->getType(i, &type);
        attributes->getValue(i, &value);
        if (isFrame && attributeLocal == kBase && !frameBase.empty()) value = frameBase;
        else if (attributeLocal == kSrc && !value.empty() && !outermost) value = ResolveSrc(value, base, list.get());
        list->addAttribute(attributeUri, attributeLocal, attributeQName, type, value);
    }
    if (next) next->startElement(uri, localName, qName, QueryInterfaceAs<ISAXAttributes>(list).get());
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::endElement(const std::wstring& uri, const std::wstring& localName,
                                          const std::wstring& qName)
{
    if (localName == kFrame && !frameSources.empty()) frameSources.pop_back();
    if (next) next->endElement(uri, localName, qName);
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::putDocumentLocator(ISAXLocator* locator)
{
    if (next) next->putDocumentLocator(locator);
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::startDocument()
{
    if (next) next->startDocument();
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::endDocument()
{
    if (next) next->endDocument();
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::startPrefixMapping(const std::wstring& prefix, const std::wstring& uri)
{
    if (next) next->startPrefixMapping(prefix, uri);
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::endPrefixMapping(const std::wstring& prefix)
{
    if (next) next->endPrefixMapping(prefix);
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::characters(const std::wstring& text)
{
    if (next) next->characters(text);
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::ignorableWhitespace(const std::wstring& text)
{
    if (next) next->ignorableWhitespace(text);
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::processingInstruction(const std::wstring& target, const std::wstring& data)
{
    if (next) next->processingInstruction(target, data);
    return S_OK;
}

HRESULT CSAXFrameSrcProcessor::skippedEntity(const std::wstring& name)
{
    if (next) next->skippedEntity(name);
    return S_OK;
}

} // namespace ZoXMLInfoExtractors
