#include "platform/xml/mx_writer.h"

#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/base/text.h"
#include "platform/xml/libxml.h"
#include "platform/xml/xml_tree.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xml {
namespace {

// A wide string as libxml2 takes it; null for the empty string where the
// writer reads null as "absent".
class Utf8 {
public:
    // The pointers handed out belong to this object. A temporary made in a call's argument list
    // lives until that call returns, which is long enough for the writer calls below.
    explicit Utf8(const std::wstring& text) : text_(Narrow(text)) {}
    const xmlChar* get() const { return ToXml(text_); }
    const xmlChar* orNull() const { return text_.empty() ? nullptr : get(); }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

enum class Escape {
    kNone,
    // Text content, as libxml2 escapes it: the markup characters, the
    // double quote, and carriage returns (which a reader would drop).
    kText,
    // An attribute value for double quotes. Line ends and tabs become
    // references so that they survive attribute-value normalisation.
    kAttribute,
};

// The reference that stands for an ASCII character under `escape`; null
// for a character written as it is.
const char* ReferenceFor(char32_t c, Escape escape)
{
    if (escape == Escape::kNone) return nullptr;
    switch (c) {
    case U'&': return "&amp;";
    case U'<': return "&lt;";
    case U'>': return "&gt;";
    case U'"': return "&quot;";
    case U'\r': return "&#13;";
    case U'\t': return escape == Escape::kAttribute ? "&#9;" : nullptr;
    case U'\n': return escape == Escape::kAttribute ? "&#10;" : nullptr;
    default: return nullptr;
    }
}

// Appends `text` to `out` as UTF-8, escaped as `escape` says, in one pass.
// Characters outside ASCII stay as they are (libxml2's own attribute
// escaping would turn them into character references).
void AppendEscaped(std::string& out, std::wstring_view text, Escape escape)
{
    // Which ASCII characters need a reference: looked up, not tested.
    static const auto table = [](Escape e) {
        std::array<bool, 128> table {};
        for (char32_t c = 0; c < 128; ++c) table[c] = ReferenceFor(c, e) != nullptr;
        return table;
    };
    // Built once, on first use, and only read afterwards.
    static const std::array<bool, 128> kText = table(Escape::kText);
    static const std::array<bool, 128> kAttribute = table(Escape::kAttribute);
    const std::array<bool, 128>* special =
        escape == Escape::kText ? &kText : escape == Escape::kAttribute ? &kAttribute : nullptr;

    // Room for the longest form of every character ("&quot;"), cut back at
    // the end.
    const std::size_t start = out.size();
    // Six bytes are enough for any character: the longest reference has six and a UTF-8 sequence
    // at most four. For "a<b" 18 bytes are reserved, "a&lt;b" fills 6, and the last resize cuts
    // the string back to these.
    out.resize(start + 6 * text.size());
    char* to = out.data() + start;
    for (wchar_t w : text) {
        const auto c = static_cast<char32_t>(w);
        // The range test comes first because the table has only 128 entries. Without a table
        // (kNone) every ASCII character is copied as it is.
        if (c < 0x80 && !(special && (*special)[c])) {
            *to++ = static_cast<char>(c);
            continue;
        }
        // An ASCII character gets here only when its table entry is set, so ReferenceFor does not
        // return null.
        const std::string spelled = c < 0x80 ? std::string(ReferenceFor(c, escape)) : Utf8Encode(c);
        to = std::copy(spelled.begin(), spelled.end(), to);
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

// Escapes a value for a quoted literal of a declaration.
std::string QuotedLiteral(const std::wstring& value)
{
    std::string out = "\"";
    // Going byte by byte is enough: the bytes of a multi-byte UTF-8 sequence are all above the
    // ASCII range, so none is taken for a special character. The value 5%" becomes "5&#37;&quot;"
    // with its outer quotes.
    for (char c : Narrow(value)) {
        if (c == '"') out += "&quot;";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '%') out += "&#37;";
        else out += c;
    }
    return out + "\"";
}

// The writer's output when it is a DOM document: the events build a tree,
// handed to the document object on flush and at the document's end. Text is
// gathered (as UTF-8) until the next event of another kind, so a run of text
// given in pieces becomes one text node.
class DomSink {
public:
    explicit DomSink(ComPtr<IXmlTreeNode> target) : target_(std::move(target)) {}

    HRESULT StartDocument()
    {
        doc_ = nullptr;
        tree_.reset();
        current_ = nullptr;
        Ensure();
        return S_OK;
    }
    HRESULT StartElement(const std::wstring& qName, const std::vector<std::pair<std::wstring, std::wstring>>& namespaces,
                         const std::vector<std::pair<std::wstring, std::wstring>>& attributes)
    {
        FlushText();
        xmlNode* element = xmlNewDocNode(Ensure(), nullptr, ToXml(Narrow(qName)), nullptr);
        if (!element) AtlThrow(E_OUTOFMEMORY);
        Link(element);
        current_ = element;
        for (const auto& [prefix, uri] : namespaces) Declare(element, prefix, uri);
        for (const auto& [name, value] : attributes) {
            if (name == L"xmlns") Declare(element, L"", value);
            else if (name.starts_with(L"xmlns:")) Declare(element, name.substr(6), value);
        }
        // The element's own namespace, and its attributes', once all its
        // declarations are in place.
        const std::string name = Narrow(qName);
        const std::size_t colon = name.find(':');
        xmlNs* ns = xmlSearchNs(doc_, element, colon == std::string::npos ? nullptr
                                                                          : ToXml(name.substr(0, colon)));
        if (ns) {
            xmlSetNs(element, ns);
            if (colon != std::string::npos) xmlNodeSetName(element, ToXml(name.substr(colon + 1)));
        }
        for (const auto& [attributeName, value] : attributes) {
            if (attributeName == L"xmlns" || attributeName.starts_with(L"xmlns:")) continue;
            const std::string utf8 = Narrow(attributeName);
            const std::size_t at = utf8.find(':');
            xmlNs* attributeNs = at == std::string::npos ? nullptr : xmlSearchNs(doc_, element, ToXml(utf8.substr(0, at)));
            const std::string local = attributeNs ? utf8.substr(at + 1) : utf8;
            if (!xmlNewNsProp(element, attributeNs, ToXml(local), ToXml(Narrow(value)))) AtlThrow(E_OUTOFMEMORY);
        }
        return S_OK;
    }
    HRESULT EndElement()
    {
        FlushText();
        if (!current_) return E_FAIL;
        current_ = current_->parent && current_->parent->type == XML_ELEMENT_NODE ? current_->parent : nullptr;
        return S_OK;
    }
    HRESULT Characters(const std::wstring& text)
    {
        text_ += Narrow(text);
        return S_OK;
    }
    HRESULT ProcessingInstruction(const std::wstring& target, const std::wstring& data)
    {
        FlushText();
        return Add(xmlNewDocPI(Ensure(), ToXml(Narrow(target)), data.empty() ? nullptr : ToXml(Narrow(data))));
    }
    HRESULT Comment(const std::wstring& text)
    {
        FlushText();
        return Add(xmlNewDocComment(Ensure(), ToXml(Narrow(text))));
    }
    HRESULT SkippedEntity(const std::wstring& name)
    {
        FlushText();
        return Add(xmlNewReference(Ensure(), ToXml("&" + Narrow(name) + ";")));
    }
    HRESULT StartCData()
    {
        FlushText();
        inCData_ = true;
        return S_OK;
    }
    HRESULT EndCData()
    {
        const std::string text = std::move(text_);
        text_.clear();
        inCData_ = false;
        return Add(xmlNewCDataBlock(Ensure(), ToXml(text), static_cast<int>(text.size())));
    }
    // Makes what was built so far the target's content.
    HRESULT Flush()
    {
        if (!inCData_) FlushText();
        Ensure();
        return S_OK;
    }

private:
    xmlDoc* Ensure()
    {
        if (doc_) return doc_;
        DocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
        if (!doc) AtlThrow(E_OUTOFMEMORY);
        doc_ = doc.get();
        tree_ = std::make_shared<Tree>(std::move(doc));
        target_->TakeTree(tree_);
        return doc_;
    }
    void Link(xmlNode* node)
    {
        if (current_) xmlAddChild(current_, node);
        else xmlAddChild(reinterpret_cast<xmlNode*>(doc_), node);
    }
    HRESULT Add(xmlNode* node)
    {
        if (!node) AtlThrow(E_OUTOFMEMORY);
        Link(node);
        return S_OK;
    }
    void FlushText()
    {
        if (text_.empty()) return;
        xmlNode* text = xmlNewDocTextLen(Ensure(), ToXml(text_), static_cast<int>(text_.size()));
        text_.clear();
        if (!text) AtlThrow(E_OUTOFMEMORY);
        // Not xmlAddChild: it would merge the text into a text node before it.
        text->parent = current_ ? current_ : reinterpret_cast<xmlNode*>(doc_);
        text->prev = text->parent->last;
        if (text->parent->last) text->parent->last->next = text;
        else text->parent->children = text;
        text->parent->last = text;
    }
    void Declare(xmlNode* element, const std::wstring& prefix, const std::wstring& uri)
    {
        const std::string utf8Prefix = Narrow(prefix);
        for (xmlNs* ns = element->nsDef; ns; ns = ns->next)
            if (utf8Prefix.empty() ? !ns->prefix : (ns->prefix && utf8Prefix == reinterpret_cast<const char*>(ns->prefix)))
                return;
        if (!xmlNewNs(element, ToXml(Narrow(uri)), utf8Prefix.empty() ? nullptr : ToXml(utf8Prefix)))
            AtlThrow(E_OUTOFMEMORY);
    }

    ComPtr<IXmlTreeNode> target_;
    TreeRef tree_;                 // the target's, once handed over
    xmlDoc* doc_ = nullptr;        // tree_'s document
    xmlNode* current_ = nullptr;   // the open element
    std::string text_;             // text not yet in the tree
    bool inCData_ = false;
};

class MxWriter final : public ComObject<IMXWriter, ISAXContentHandler, ISAXDTDHandler,
                                        ISAXErrorHandler, ISAXLexicalHandler, ISAXDeclHandler> {
public:
    // IMXWriter
    HRESULT put_output(const VARIANT& destination) override
    {
        if (destination.vt == VT_UNKNOWN || destination.vt == VT_DISPATCH) {
            auto target = QueryInterfaceAs<IXmlTreeNode>(destination.Object());
            if (!target || target->RawNode()->type != XML_DOCUMENT_NODE) return E_INVALIDARG;
            Reset();
            output_ = QueryInterfaceAs<IXMLDOMDocument>(destination.Object());
            dom_.emplace(std::move(target));
            return S_OK;
        }
        if (destination.vt != VT_EMPTY && !(destination.IsString() && destination.bstrVal.empty()))
            return E_INVALIDARG;
        Reset();
        return S_OK;
    }
    HRESULT get_output(VARIANT* output) override
    {
        if (!output) return E_POINTER;
        flush();
        if (dom_) {
            *output = VARIANT(static_cast<IUnknown*>(output_.get()));
            return S_OK;
        }
        *output = VARIANT(buffer_ ? Widen(xmlBufferContent(buffer_.get())) : std::wstring());
        return S_OK;
    }
    HRESULT put_standalone(VARIANT_BOOL standalone) override
    {
        standalone_ = standalone != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_standalone(VARIANT_BOOL* standalone) override { return GetFlag(standalone_, standalone); }
    HRESULT put_omitXMLDeclaration(VARIANT_BOOL omit) override
    {
        omitDeclaration_ = omit != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_omitXMLDeclaration(VARIANT_BOOL* omit) override { return GetFlag(omitDeclaration_, omit); }
    HRESULT put_indent(VARIANT_BOOL indent) override
    {
        indent_ = indent != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_indent(VARIANT_BOOL* indent) override { return GetFlag(indent_, indent); }
    HRESULT flush() override
    {
        if (dom_) return dom_->Flush();
        if (!writer_) return S_OK;
        return Run([&] { return xmlTextWriterFlush(writer_.get()); });
    }

    // ISAXContentHandler
    HRESULT putDocumentLocator(ISAXLocator*) override { return S_OK; }
    HRESULT startDocument() override
    {
        if (dom_) return dom_->StartDocument();
        Ensure();
        if (omitDeclaration_) return S_OK;
        return Run([&] {
            return xmlTextWriterStartDocument(writer_.get(), "1.0", nullptr, standalone_ ? "yes" : "no");
        });
    }
    HRESULT endDocument() override
    {
        if (dom_) return dom_->Flush();
        if (!writer_) return S_OK;
        return Run([&] { return xmlTextWriterEndDocument(writer_.get()); });
    }
    HRESULT startPrefixMapping(const std::wstring& prefix, const std::wstring& uri) override
    {
        pendingNamespaces_.emplace_back(prefix, uri);
        return S_OK;
    }
    HRESULT endPrefixMapping(const std::wstring&) override { return S_OK; }
    HRESULT startElement(const std::wstring&, const std::wstring&, const std::wstring& qName,
                         ISAXAttributes* attributes) override;
    HRESULT endElement(const std::wstring&, const std::wstring&, const std::wstring&) override
    {
        if (dom_) return dom_->EndElement();
        return Run([&] { return xmlTextWriterEndElement(writer_.get()); });
    }
    // Written raw once escaped: libxml2 would convert the text and escape it
    // a second time. Also an empty text ends an open start tag, as content.
    HRESULT characters(const std::wstring& text) override
    {
        if (dom_) return dom_->Characters(text);
        scratch_.clear();
        AppendEscaped(scratch_, text, inCData_ ? Escape::kNone : Escape::kText);
        return Run([&] {
            return xmlTextWriterWriteRawLen(writer_.get(), ToXml(scratch_), static_cast<int>(scratch_.size()));
        });
    }
    HRESULT ignorableWhitespace(const std::wstring& text) override { return characters(text); }
    HRESULT processingInstruction(const std::wstring& target, const std::wstring& data) override
    {
        if (dom_) return dom_->ProcessingInstruction(target, data);
        return Run([&] { return xmlTextWriterWritePI(writer_.get(), Utf8(target).get(), Utf8(data).orNull()); });
    }
    HRESULT skippedEntity(const std::wstring& name) override
    {
        if (dom_) return dom_->SkippedEntity(name);
        const std::string reference = "&" + Narrow(name) + ";";
        return Run([&] { return xmlTextWriterWriteRaw(writer_.get(), ToXml(reference)); });
    }

    // ISAXDTDHandler
    HRESULT notationDecl(const std::wstring& name, const std::wstring& publicId,
                         const std::wstring& systemId) override
    {
        return Run([&] { return xmlTextWriterWriteDTDNotation(writer_.get(), Utf8(name).get(),
                                                   Utf8(publicId).orNull(), Utf8(systemId).orNull()); });
    }
    HRESULT unparsedEntityDecl(const std::wstring& name, const std::wstring& publicId,
                               const std::wstring& systemId, const std::wstring& notationName) override
    {
        // The 0 makes it a general entity, and the notation name in the last argument marks it as
        // unparsed.
        return Run([&] { return xmlTextWriterWriteDTDExternalEntity(writer_.get(), 0, Utf8(name).get(),
                                                         Utf8(publicId).orNull(),
                                                         Utf8(systemId).orNull(),
                                                         Utf8(notationName).orNull()); });
    }

    // ISAXErrorHandler: problems are the reader's to report; nothing is written.
    HRESULT error(ISAXLocator*, const std::wstring&, HRESULT) override { return S_OK; }
    HRESULT fatalError(ISAXLocator*, const std::wstring&, HRESULT) override { return S_OK; }
    HRESULT ignorableWarning(ISAXLocator*, const std::wstring&, HRESULT) override { return S_OK; }

    // ISAXLexicalHandler
    HRESULT startDTD(const std::wstring& name, const std::wstring& publicId,
                     const std::wstring& systemId) override
    {
        if (dom_) return S_OK;  // a tree takes no document type from events
        return Run([&] { return xmlTextWriterStartDTD(writer_.get(), Utf8(name).get(), Utf8(publicId).orNull(),
                                           Utf8(systemId).orNull()); });
    }
    HRESULT endDTD() override
    {
        if (dom_) return S_OK;
        return Run([&] { return xmlTextWriterEndDTD(writer_.get()); });
    }
    // Entity text arrives expanded; its bounds leave no mark in the output.
    HRESULT startEntity(const std::wstring&) override { return S_OK; }
    HRESULT endEntity(const std::wstring&) override { return S_OK; }
    HRESULT startCDATA() override
    {
        if (dom_) return dom_->StartCData();
        HRESULT hr = Run([&] { return xmlTextWriterStartCDATA(writer_.get()); });
        if (SUCCEEDED(hr)) inCData_ = true;
        return hr;
    }
    HRESULT endCDATA() override
    {
        if (dom_) return dom_->EndCData();
        inCData_ = false;
        return Run([&] { return xmlTextWriterEndCDATA(writer_.get()); });
    }
    HRESULT comment(const std::wstring& text) override
    {
        if (dom_) return dom_->Comment(text);
        return Run([&] { return xmlTextWriterWriteComment(writer_.get(), Utf8(text).get()); });
    }

    // ISAXDeclHandler
    HRESULT elementDecl(const std::wstring& name, const std::wstring& model) override
    {
        return Run([&] { return xmlTextWriterWriteDTDElement(writer_.get(), Utf8(name).get(), Utf8(model).get()); });
    }
    HRESULT attributeDecl(const std::wstring& elementName, const std::wstring& attributeName,
                          const std::wstring& type, const std::wstring& valueDefault,
                          const std::wstring& value) override
    {
        // Builds the part after the element name. Attribute "v" of type CDATA with value "1" gives
        // v CDATA "1" without a default keyword and v CDATA #FIXED "1" with #FIXED. For other
        // keywords, such as #IMPLIED, the value is left out, as the syntax allows none there.
        std::string definition = Narrow(attributeName) + " " + Narrow(type);
        if (!valueDefault.empty()) definition += " " + Narrow(valueDefault);
        if (valueDefault.empty() || valueDefault == L"#FIXED") definition += " " + QuotedLiteral(value);
        return Run([&] { return xmlTextWriterWriteDTDAttlist(writer_.get(), Utf8(elementName).get(),
                                                  ToXml(definition)); });
    }
    HRESULT internalEntityDecl(const std::wstring& name, const std::wstring& value) override
    {
        // A leading percent sign marks a parameter entity. It is a flag and not part of the name:
        // "%p" is passed on as 1 and "p", a plain "p" as 0 and "p".
        const bool parameter = name.starts_with(L'%');
        return Run([&] { return xmlTextWriterWriteDTDInternalEntity(
            writer_.get(), parameter ? 1 : 0, Utf8(parameter ? name.substr(1) : name).get(),
            Utf8(value).get()); });
    }
    HRESULT externalEntityDecl(const std::wstring& name, const std::wstring& publicId,
                               const std::wstring& systemId) override
    {
        const bool parameter = name.starts_with(L'%');
        // The null notation name makes this a parsed entity, unlike the ones unparsedEntityDecl
        // writes.
        return Run([&] { return xmlTextWriterWriteDTDExternalEntity(
            writer_.get(), parameter ? 1 : 0, Utf8(parameter ? name.substr(1) : name).get(),
            Utf8(publicId).orNull(), Utf8(systemId).orNull(), nullptr); });
    }

private:
    ~MxWriter() override = default;

    static HRESULT GetFlag(bool flag, VARIANT_BOOL* out)
    {
        if (!out) return E_POINTER;
        *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // libxml2's writer calls return a negative count on failure.
    static HRESULT Check(int result) { return result < 0 ? E_FAIL : S_OK; }

    // Runs one call of libxml2's writer, with its error reports kept quiet.
    template <class Call>
    HRESULT Run(Call call)
    {
        // Declarations have no place in a tree built from events.
        if (dom_) return S_OK;
        Ensure();
        QuietErrors quiet;
        return Check(call());
    }

    // Valid only while a start tag is open. It neither creates the writer nor quiets errors;
    // startElement has done both. The value goes out raw between the start and end calls, which
    // supply the quotes, so it is not escaped twice. It overwrites `scratch_`.
    HRESULT WriteAttribute(const std::wstring& name, const std::wstring& value)
    {
        scratch_.clear();
        AppendEscaped(scratch_, value, Escape::kAttribute);
        xmlTextWriter* w = writer_.get();
        if (xmlTextWriterStartAttribute(w, Utf8(name).get()) < 0) return E_FAIL;
        if (xmlTextWriterWriteRawLen(w, ToXml(scratch_), static_cast<int>(scratch_.size())) < 0) return E_FAIL;
        return Check(xmlTextWriterEndAttribute(w));
    }

    // All the attributes of a start tag in one run: libxml2's writer opens
    // the first (` name="`) and closes the last (`"`) and writes what it is
    // given between as it stands, so the others, separators included, go in
    // that raw text: the same bytes as one call for each, at a fraction of
    // the calls. A name the writer would refuse (an empty one) is written
    // on its own, to be refused as before.
    using Attributes = std::vector<std::pair<std::wstring, std::wstring>>;
    HRESULT WriteAttributes(const Attributes& attributes)
    {
        if (attributes.empty()) return S_OK;
        const bool named = std::none_of(attributes.begin(), attributes.end(),
                                        [](const auto& attribute) { return attribute.first.empty(); });
        if (!named) {
            for (const auto& [name, value] : attributes)
                if (FAILED(WriteAttribute(name, value))) return E_FAIL;
            return S_OK;
        }
        scratch_.clear();
        AppendEscaped(scratch_, attributes.front().second, Escape::kAttribute);
        for (auto attribute = attributes.begin() + 1; attribute != attributes.end(); ++attribute) {
            scratch_ += "\" ";
            scratch_ += Narrow(attribute->first);
            scratch_ += "=\"";
            AppendEscaped(scratch_, attribute->second, Escape::kAttribute);
        }
        xmlTextWriter* w = writer_.get();
        if (xmlTextWriterStartAttribute(w, Utf8(attributes.front().first).get()) < 0) return E_FAIL;
        if (xmlTextWriterWriteRawLen(w, ToXml(scratch_), static_cast<int>(scratch_.size())) < 0) return E_FAIL;
        return Check(xmlTextWriterEndAttribute(w));
    }

    void Reset()
    {
        dom_.reset();
        output_.reset();
        writer_.reset();
        buffer_.reset();
        pendingNamespaces_.clear();
        inCData_ = false;
    }

    // Makes buffer and writer on first use and does nothing afterwards. Lack of memory leaves
    // through AtlThrow, not as a returned result. If only the writer fails, the next call starts
    // over with a new buffer.
    void Ensure()
    {
        if (writer_) return;
        InitOnce();
        buffer_.reset(xmlBufferCreate());
        if (!buffer_) AtlThrow(E_OUTOFMEMORY);
        writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
        if (!writer_) AtlThrow(E_OUTOFMEMORY);
        // The one place where the option is read: changing it later has no effect until put_output
        // has dropped this writer.
        if (indent_) xmlTextWriterSetIndent(writer_.get(), 1);
    }

    bool standalone_ = false;
    bool omitDeclaration_ = false;
    bool indent_ = false;
    // Declared before the writer, which writes into it and must go first.
    BufferPtr buffer_;
    TextWriterPtr writer_;
    // Namespace declarations announced for the next start tag: prefix, URI.
    std::vector<std::pair<std::wstring, std::wstring>> pendingNamespaces_;
    // Inside a CDATA section text is written as it is.
    bool inCData_ = false;
    // The escaped text of the event being written, kept to reuse its memory.
    std::string scratch_;
    // A DOM document as the output, in place of text.
    std::optional<DomSink> dom_;
    ComPtr<IXMLDOMDocument> output_;
};

HRESULT MxWriter::startElement(const std::wstring&, const std::wstring&, const std::wstring& qName,
                               ISAXAttributes* attributes)
{
    if (!dom_) {
        Ensure();
        QuietErrors quiet;
        if (FAILED(Check(xmlTextWriterStartElement(writer_.get(), Utf8(qName).get())))) return E_FAIL;
    }

    Attributes written;
    int length = 0;
    if (attributes && FAILED(attributes->getLength(&length))) length = 0;
    for (int i = 0; i < length; ++i) {
        std::wstring name, value;
        if (FAILED(attributes->getQName(i, &name)) || FAILED(attributes->getValue(i, &value)))
            return E_INVALIDARG;
        written.emplace_back(std::move(name), std::move(value));
    }
    std::vector<std::pair<std::wstring, std::wstring>> namespaces = std::move(pendingNamespaces_);
    pendingNamespaces_.clear();
    if (dom_) return dom_->StartElement(qName, namespaces, written);
    // The declarations first, each unless the element lists it itself.
    Attributes all;
    all.reserve(namespaces.size() + written.size());
    for (auto& [prefix, uri] : namespaces) {
        std::wstring name = prefix.empty() ? L"xmlns" : L"xmlns:" + prefix;
        bool listed = false;
        for (const auto& attribute : written) listed = listed || attribute.first == name;
        if (!listed) all.emplace_back(std::move(name), std::move(uri));
    }
    for (auto& attribute : written) all.push_back(std::move(attribute));
    return WriteAttributes(all);
}

// Registers the class while the program's static objects are set up. Each request gets a writer of
// its own, so documents written side by side share neither buffer nor options.
const bool kRegistered = RegisterPlatformClass(
    CLSID_MXXMLWriter40, "", [](REFIID iid, void** out) {
        return MakeCom<MxWriter>()->QueryInterface(iid, out);
    });

} // namespace
} // namespace xml
