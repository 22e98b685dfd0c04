/*
 * Turns XML into SAX handler calls, either by running libxml2 over a string or by walking a tree
 * that is already parsed. On the string path, libxml2's C callbacks pass through an exception
 * barrier into one per-parse state, which gathers text and remembers the first handler failure or
 * exception; parse() turns that state into its result after cleaning up. The tree path makes the
 * same kinds of calls from the nodes, with its own failure state and no parser. Handlers belong to
 * the reader and stay registered from one parse to the next, and the parsing flag refuses a second
 * parse while one is running.
 */
#include "platform/xml/sax_reader.h"

#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/base/text.h"
#include "platform/xml/libxml.h"
#include "platform/xml/mx_attributes.h"
#include "platform/xml/xml_tree.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

namespace xml {
namespace {

// Gives an attribute's declared type as it would stand in an ATTLIST declaration. An enumeration
// of a and b becomes "(a|b)", and a notation type with the same names becomes "NOTATION (a|b)". A
// type not named in the switch reads as CDATA.
std::wstring AttributeTypeText(int type, xmlEnumeration* values)
{
    // The bar goes in front of each value but the first, so one value gives "(a)". A null list
    // gives "()".
    auto list = [values] {
        std::wstring text = L"(";
        for (xmlEnumeration* v = values; v; v = v->next) {
            if (v != values) text += L"|";
            text += Widen(v->name);
        }
        return text + L")";
    };
    switch (type) {
    case XML_ATTRIBUTE_ID: return L"ID";
    case XML_ATTRIBUTE_IDREF: return L"IDREF";
    case XML_ATTRIBUTE_IDREFS: return L"IDREFS";
    case XML_ATTRIBUTE_ENTITY: return L"ENTITY";
    case XML_ATTRIBUTE_ENTITIES: return L"ENTITIES";
    case XML_ATTRIBUTE_NMTOKEN: return L"NMTOKEN";
    case XML_ATTRIBUTE_NMTOKENS: return L"NMTOKENS";
    case XML_ATTRIBUTE_ENUMERATION: return list();
    case XML_ATTRIBUTE_NOTATION: return L"NOTATION " + list();
    default: return L"CDATA";
    }
}

// An empty result means the declaration has a plain default value with no keyword; OnAttributeDecl
// passes the value itself separately.
std::wstring AttributeDefaultText(int def)
{
    switch (def) {
    case XML_ATTRIBUTE_REQUIRED: return L"#REQUIRED";
    case XML_ATTRIBUTE_IMPLIED: return L"#IMPLIED";
    case XML_ATTRIBUTE_FIXED: return L"#FIXED";
    default: return L"";
    }
}

// Gives an element's content model as declaration text. EMPTY and ANY are settled by the type
// alone, so they are tested before the content pointer; any other type without content gives an
// empty string.
std::wstring ElementModelText(int type, xmlElementContent* content)
{
    if (type == XML_ELEMENT_TYPE_EMPTY) return L"EMPTY";
    if (type == XML_ELEMENT_TYPE_ANY) return L"ANY";
    if (!content) return L"";
    // xmlSnprintfElementContent appends to the string already in the buffer, so the buffer must
    // start out as an empty, terminated string. A model too long for it is cut short by libxml2
    // instead of overrunning it. The last argument asks for the outer parentheses.
    char buffer[5000] = {};
    xmlSnprintfElementContent(buffer, sizeof buffer, content, 1);
    return Widen(buffer);
}

// Text goes to the content handler in pieces of at most this many bytes of
// UTF-8 (the text of a large page would otherwise be one wide string of
// four times its size): SAX hands one run of text in as many calls as it
// likes.
constexpr std::size_t kTextPiece = 256 * 1024;

// Calls `give` with `utf8` as wide text, piece by piece, each ending on a
// whole character; stops at the first failure and returns it.
template <class Give>
HRESULT GiveInPieces(std::string_view utf8, Give give)
{
    // Empty input makes no call at all and counts as success.
    while (!utf8.empty()) {
        // For 600,000 bytes of ASCII the pieces are 262,144, 262,144 and 75,712 bytes. The loop
        // below moves the cut back while the byte after it is a UTF-8 continuation byte: if a
        // three-byte character starts at offset 262,143, the cut moves from 262,144 to 262,143 and
        // the character opens the next piece.
        std::size_t end = std::min(utf8.size(), kTextPiece);
        while (end < utf8.size() && end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        // The cut only gets back to 0 when no character start was found in the whole piece. Taking
        // all the rest then keeps the loop moving; a piece of length 0 would repeat forever.
        if (end == 0) end = utf8.size();
        // The length is passed because a piece in the middle of the text has no terminator of its
        // own.
        const HRESULT hr = give(Widen(reinterpret_cast<const xmlChar*>(utf8.data()), static_cast<int>(end)));
        if (FAILED(hr)) return hr;
        utf8.remove_prefix(end);
    }
    return S_OK;
}

// The message of a libxml2 error without its closing line break.
std::wstring ErrorMessage(const xmlError* error)
{
    // A missing error or message still gives the handler some text to show.
    std::wstring message = error && error->message ? Widen(error->message) : L"XML parse error";
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return message;
}

// Where the parse stands, for the handlers; detached when the parse ends.
class Locator final : public ComObject<ISAXLocator> {
public:
    // A handler may keep the locator after the parse, so parse() attaches null before the context
    // is freed. From then on line and column read as 0.
    void Attach(xmlParserCtxt* context) { context_ = context; }

    HRESULT getColumnNumber(int* column) override
    {
        if (!column) return E_POINTER;
        *column = context_ ? xmlSAX2GetColumnNumber(context_) : 0;
        return S_OK;
    }
    HRESULT getLineNumber(int* line) override
    {
        if (!line) return E_POINTER;
        *line = context_ ? xmlSAX2GetLineNumber(context_) : 0;
        return S_OK;
    }
    // Public and system identifiers are not tracked: both getters succeed with an empty string,
    // whatever the input.
    HRESULT getPublicId(std::wstring* publicId) override
    {
        if (!publicId) return E_POINTER;
        publicId->clear();
        return S_OK;
    }
    HRESULT getSystemId(std::wstring* systemId) override
    {
        if (!systemId) return E_POINTER;
        systemId->clear();
        return S_OK;
    }

private:
    ~Locator() override = default;
    xmlParserCtxt* context_ = nullptr; // not owned; the parse's context
};

// One reader serves many parses in turn. What belongs to a single parse lives in Parse or
// TreeWalk, so the reader itself keeps just the handlers and the running flag.
class SaxReader final : public ComObject<ISAXXMLReader> {
public:
    HRESULT getProperty(const std::wstring& name, VARIANT* value) override
    {
        // The result is emptied before the name is looked at, so an unknown name leaves an empty
        // VARIANT beside E_INVALIDARG. A known handler that is not set comes back as a null
        // object.
        if (!value) return E_POINTER;
        *value = VARIANT();
        if (name == kSaxLexicalHandlerProperty) *value = VARIANT(static_cast<IUnknown*>(lexical_.get()));
        else if (name == kSaxDeclarationHandlerProperty)
            *value = VARIANT(static_cast<IUnknown*>(declaration_.get()));
        else return E_INVALIDARG;
        return S_OK;
    }
    HRESULT putProperty(const std::wstring& name, const VARIANT& value) override
    {
        if (name == kSaxLexicalHandlerProperty) return PutHandler(value, lexical_);
        if (name == kSaxDeclarationHandlerProperty) return PutHandler(value, declaration_);
        return E_INVALIDARG;
    }
    HRESULT getContentHandler(ISAXContentHandler** handler) override { return CopyOut(content_, handler); }
    HRESULT putContentHandler(ISAXContentHandler* handler) override
    {
        // Null is accepted and switches these events off. The callbacks read the pointer anew at
        // each event, so a handler set during a parse takes effect with a later event.
        content_ = handler;
        return S_OK;
    }
    HRESULT getDTDHandler(ISAXDTDHandler** handler) override { return CopyOut(dtd_, handler); }
    HRESULT putDTDHandler(ISAXDTDHandler* handler) override
    {
        dtd_ = handler;
        return S_OK;
    }
    HRESULT getErrorHandler(ISAXErrorHandler** handler) override { return CopyOut(error_, handler); }
    HRESULT putErrorHandler(ISAXErrorHandler* handler) override
    {
        error_ = handler;
        return S_OK;
    }
    HRESULT parse(const VARIANT& input) override;

private:
    ~SaxReader() override = default;

    // Stores a handler given as a property value. An empty VARIANT or a null object clears the
    // slot. A value of another kind, or an object without the wanted interface, is refused and
    // leaves the slot as it was.
    template <class Handler>
    static HRESULT PutHandler(const VARIANT& value, ComPtr<Handler>& slot)
    {
        if (value.vt == VT_EMPTY) {
            slot = nullptr;
            return S_OK;
        }
        if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return E_INVALIDARG;
        ComPtr<IUnknown> object = value.Object();
        if (!object) {
            slot = nullptr;
            return S_OK;
        }
        auto handler = QueryInterfaceAs<Handler>(object);
        if (!handler) return E_NOINTERFACE;
        slot = handler;
        return S_OK;
    }

    // The state of one parse, the user data of libxml2's callbacks (also of
    // the inner contexts that parse entity text). It is not the parser
    // context itself: libxml2 would then look up, and load, the external
    // entities this reader refuses.
    struct Parse {
        SaxReader* reader;
        // libxml2 may call back from an inner context while it reads entity text. Stopping the
        // parse and recording declarations go to this outer context in either case.
        xmlParserCtxt* main;            // not owned
        ComPtr<Locator> locator;
        HRESULT failure = S_OK;         // the first failure a handler returned
        // Set by OnError at the first fatal error. It makes parse() return SAX_E_PARSEERROR even
        // when no error handler is registered.
        bool fatal = false;
        // Holds the prefixes each element declared, so that OnEndElement, which is not told them,
        // can end their mappings.
        std::vector<std::vector<std::wstring>> prefixes; // per open element
        // An exception a handler (or this reader) raised inside a callback;
        // it must not cross libxml2's C frames, so it waits here.
        std::exception_ptr exception;
        // Text read but not yet delivered (UTF-8). libxml2 reports text in
        // pieces, one at every entity reference; the handler gets each run
        // of text whole, before the next event of any other kind.
        std::string text;
        // Names and URIs converted so far: a document repeats a few of them.
        std::unordered_map<std::string, std::wstring> names;

        // The returned reference stays good while more names are added, because an unordered_map
        // does not move its elements when it grows. OnStartElement relies on this when it holds
        // one name and looks up others. A null name is treated as the empty string.
        const std::wstring& Name(const xmlChar* name)
        {
            std::string key = name ? reinterpret_cast<const char*>(name) : "";
            auto found = names.find(key);
            if (found == names.end()) found = names.emplace(key, Widen(key)).first;
            return found->second;
        }
        // prefix:localName, or localName without a prefix.
        const std::wstring& QualifiedName(const xmlChar* prefix, const xmlChar* localName)
        {
            // Shares the map with Name(). The key is the very text being converted, so "a:b" means
            // the same entry whichever of the two methods asks first.
            if (!prefix) return Name(localName);
            std::string key = reinterpret_cast<const char*>(prefix);
            key += ':';
            if (localName) key += reinterpret_cast<const char*>(localName);
            auto found = names.find(key);
            if (found == names.end()) found = names.emplace(key, Widen(key)).first;
            return found->second;
        }
    };

    // Valid only because parse() sets userData to its Parse before the parse starts. The void
    // pointer is therefore not a parser context, and must not be cast to one.
    static Parse& Of(void* context) { return *static_cast<Parse*>(context); }

    // Calls a handler when it is registered and no handler failed before,
    // after the text read so far; a failure stops the parse.
    template <class Handler, class Call>
    static void Deliver(Parse& parse, const ComPtr<Handler>& handler, Call call)
    {
        // The flush comes before the check for a handler, so an event nobody listens to still ends
        // a run of text: "a<!--c-->b" without a lexical handler gives characters("a") and
        // characters("b"), not one call with "ab".
        FlushText(parse);
        DeliverNow(parse, handler, call);
    }
    template <class Handler, class Call>
    static void DeliverNow(Parse& parse, const ComPtr<Handler>& handler, Call call)
    {
        // libxml2 may still make callbacks after it is told to stop. This test keeps them from the
        // handlers and keeps the first failure from being overwritten by a later one.
        if (!handler || FAILED(parse.failure)) return;
        HRESULT hr = call(handler.get());
        if (FAILED(hr)) {
            parse.failure = hr;
            xmlStopParser(parse.main);
        }
    }

    // Runs a callback with an exception barrier: an exception stops the
    // parse and is raised again once parse() has cleaned up.
    template <auto Callback>
    struct Barrier;
    // Takes the return and argument types from the callback itself, so that Call has exactly the
    // signature libxml2's table expects. R() is nothing for a void callback and a null pointer for
    // the entity lookups, which libxml2 reads as an undeclared entity.
    template <class R, class... Args, R (*Callback)(void*, Args...)>
    struct Barrier<Callback> {
        static R Call(void* context, Args... args)
        {
            if (!context) return R();
            Parse& p = Of(context);
            // With an exception waiting, later callbacks do nothing, so the first one is kept and
            // no handler is called after it.
            if (p.exception) return R();
            try {
                return Callback(context, args...);
            } catch (...) {
                p.exception = std::current_exception();
                xmlStopParser(p.main);
                return R();
            }
        }
    };

    // Hands the text read so far to the content handler.
    static void FlushText(Parse& parse)
    {
        if (parse.text.empty()) return;
        // The text is taken out before the handler runs, so it is not delivered a second time if
        // the handler fails or throws. The clear() is needed because a moved-from string has no
        // guaranteed content.
        const std::string text = std::move(parse.text);
        parse.text.clear();
        // If the handler fails on one piece, the rest of the run is dropped along with it.
        // DeliverNow is enough here, as the text is what Deliver would flush first.
        DeliverNow(parse, parse.reader->content_, [&](ISAXContentHandler* h) {
            return GiveInPieces(text, [h](const std::wstring& piece) { return h->characters(piece); });
        });
    }

    // Reports a document (or the subtree of a node) of this layer, already
    // parsed: the events a parse of its text would give, without the text.
    HRESULT Walk(xmlNode* top);
    // Nested so that it can reach the reader's private handlers and the Locator it hands out.
    class TreeWalk;

    static const xmlSAXHandler& Callbacks();

    // libxml2's callbacks, each forwarding one event.
    static void OnLocator(void* context, xmlSAXLocator*);
    static void OnStartDocument(void* context);
    static void OnEndDocument(void* context);
    static void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                               const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                               int attributeCount, int defaultedCount, const xmlChar** attributes);
    static void OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri);
    static void OnCharacters(void* context, const xmlChar* text, int length);
    static void OnIgnorableWhitespace(void* context, const xmlChar* text, int length);
    static void OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data);
    static void OnComment(void* context, const xmlChar* text);
    static void OnCData(void* context, const xmlChar* text, int length);
    static void OnReference(void* context, const xmlChar* name);
    static void OnInternalSubset(void* context, const xmlChar* name, const xmlChar* publicId,
                                 const xmlChar* systemId);
    static void OnExternalSubset(void* context, const xmlChar* name, const xmlChar* publicId,
                                 const xmlChar* systemId);
    static void OnEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                             const xmlChar* systemId, xmlChar* content);
    static void OnUnparsedEntityDecl(void* context, const xmlChar* name, const xmlChar* publicId,
                                     const xmlChar* systemId, const xmlChar* notation);
    static void OnNotationDecl(void* context, const xmlChar* name, const xmlChar* publicId,
                               const xmlChar* systemId);
    static void OnElementDecl(void* context, const xmlChar* name, int type, xmlElementContent* content);
    static void OnAttributeDecl(void* context, const xmlChar* element, const xmlChar* name, int type,
                                int def, const xmlChar* defaultValue, xmlEnumeration* values);
    static xmlEntity* OnGetEntity(void* context, const xmlChar* name);
    static xmlEntity* OnGetParameterEntity(void* context, const xmlChar* name);
    static void OnError(void* context, xmlError* error);

    // Handlers are null until set, and events for a null handler are dropped without counting as a
    // failure.
    ComPtr<ISAXContentHandler> content_;
    ComPtr<ISAXDTDHandler> dtd_;
    ComPtr<ISAXErrorHandler> error_;
    ComPtr<ISAXLexicalHandler> lexical_;
    ComPtr<ISAXDeclHandler> declaration_;
    // True while a parse or a walk is running. A handler that calls parse() on its own reader gets
    // E_UNEXPECTED.
    bool parsing_ = false;
};

// The table is built on first use and shared by all readers. It holds no state; what differs
// between parses reaches the callbacks through userData.
const xmlSAXHandler& SaxReader::Callbacks()
{
    static const xmlSAXHandler handler = [] {
        xmlSAXHandler h;
        std::memset(&h, 0, sizeof h);
        // Fills the table with libxml2's own defaults and sets the mark that selects SAX2. Without
        // that mark libxml2 would ignore startElementNs, endElementNs and serror. It must come
        // before the assignments below, which it would otherwise overwrite.
        xmlSAXVersion(&h, 2);
        h.setDocumentLocator = Barrier<OnLocator>::Call;
        h.startDocument = Barrier<OnStartDocument>::Call;
        h.endDocument = Barrier<OnEndDocument>::Call;
        h.startElementNs = Barrier<OnStartElement>::Call;
        h.endElementNs = Barrier<OnEndElement>::Call;
        h.startElement = nullptr;
        h.endElement = nullptr;
        h.characters = Barrier<OnCharacters>::Call;
        h.ignorableWhitespace = Barrier<OnIgnorableWhitespace>::Call;
        h.processingInstruction = Barrier<OnProcessingInstruction>::Call;
        h.comment = Barrier<OnComment>::Call;
        h.cdataBlock = Barrier<OnCData>::Call;
        h.reference = Barrier<OnReference>::Call;
        h.internalSubset = Barrier<OnInternalSubset>::Call;
        h.externalSubset = Barrier<OnExternalSubset>::Call;
        h.entityDecl = Barrier<OnEntityDecl>::Call;
        h.unparsedEntityDecl = Barrier<OnUnparsedEntityDecl>::Call;
        h.notationDecl = Barrier<OnNotationDecl>::Call;
        h.elementDecl = Barrier<OnElementDecl>::Call;
        h.attributeDecl = Barrier<OnAttributeDecl>::Call;
        h.getEntity = Barrier<OnGetEntity>::Call;
        h.getParameterEntity = Barrier<OnGetParameterEntity>::Call;
        // External entities are never resolved, so libxml2's resolver (which
        // would load them) is not installed.
        h.resolveEntity = nullptr;
        // Messages of all levels arrive through serror as structured errors, and OnError sorts
        // them by level. The older printf-style callbacks stay empty.
        h.warning = nullptr;
        h.error = nullptr;
        h.fatalError = nullptr;
        h.serror = Barrier<OnError>::Call;
        return h;
    }();
    return handler;
}

// Accepts a tree node object or a string. For a string the result is chosen in a fixed order: a
// held exception is raised again, then a handler's failure is returned, then a parse error.
HRESULT SaxReader::parse(const VARIANT& input)
{
    // A nested parse would mix its events with those of the one under way.
    if (parsing_) return E_UNEXPECTED;
    if (input.vt == VT_UNKNOWN || input.vt == VT_DISPATCH) {
        auto node = QueryInterfaceAs<IXmlTreeNode>(input.Object());
        if (!node) return E_INVALIDARG;
        // The tree is held while its events go out.
        const TreeRef tree = node->OwningTree();
        parsing_ = true;
        // The walk has no C frames to protect, so a handler's exception passes straight through
        // here. The destructor resets the flag on that way out as well as on the normal one.
        struct Done {
            bool& parsing;
            ~Done() { parsing = false; }
        } done {parsing_};
        return Walk(node->RawNode());
    }
    if (!input.IsString()) return E_INVALIDARG;
    InitOnce();
    const std::string text = Narrow(input.bstrVal);

    ComPtr<Locator> locator = MakeCom<Locator>();
    if (text.empty()) {
        // libxml2 makes no context for an empty text; report what it would.
        if (error_) error_->fatalError(locator.get(), L"Document is empty", SAX_E_PARSEERROR);
        return SAX_E_PARSEERROR;
    }

    QuietErrors quiet;
    ParserContextPtr context(xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size())));
    if (!context) AtlThrow(E_OUTOFMEMORY);
    // The context owns its handler table and frees it, so the entries are copied into that table.
    // Pointing the context at the shared static table would have libxml2 free memory it did not
    // allocate.
    std::memcpy(context->sax, &Callbacks(), sizeof(xmlSAXHandler));
    // Entities are expanded into text (never loaded, see OnGetEntity); the
    // text is UTF-8 whatever its declaration names. A text node or an
    // attribute value may pass libxml2's default bound of 10,000,000 bytes
    // (a page's HTML, a data: address): the text is the system's own
    // page-info document, bounded by the text bound before it was written.
    xmlCtxtUseOptions(context.get(),
                      XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);

    // The values are matched to the fields of Parse by position; a field added or moved there has
    // to be added or moved here.
    Parse state {this, context.get(), locator, S_OK, false, {}, nullptr, {}, {}};
    // From here on the callbacks receive the Parse, not the parser context. The default libxml2
    // callbacks do need the context, which is why the handlers below pass them p.main.
    context->userData = &state;
    locator->Attach(context.get());
    // Plain assignments are enough around this call: the barrier keeps exceptions from leaving
    // xmlParseDocument, and the final flush catches its own.
    parsing_ = true;
    // The return value is not used, since the outcome is read from the state and from wellFormed
    // below.
    xmlParseDocument(context.get());
    // Text at the very end, after a parse that stopped early.
    if (!state.exception) {
        // This flush runs outside the barrier. An exception is held back here so that the flag,
        // the locator and the document are dealt with first.
        try {
            FlushText(state);
        } catch (...) {
            state.exception = std::current_exception();
        }
    }
    parsing_ = false;
    locator->Attach(nullptr);
    // Freeing a parser context does not free its document, which OnStartDocument created to hold
    // the declarations.
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    if (state.exception) std::rethrow_exception(state.exception);
    // Tested before the parse error, so a caller whose handler returned E_ABORT gets E_ABORT back
    // even if the text was also malformed.
    if (FAILED(state.failure)) return state.failure;
    if (state.fatal || !context->wellFormed) return SAX_E_PARSEERROR;
    return S_OK;
}

// The handler gets this reader's locator object, which asks the context for the position.
// libxml2's own locator table is therefore not needed.
void SaxReader::OnLocator(void* context, xmlSAXLocator*)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->content_, [&](ISAXContentHandler* h) { return h->putDocumentLocator(p.locator.get()); });
}

void SaxReader::OnStartDocument(void* context)
{
    // libxml2 keeps the declarations of the document type in a document of
    // its own; no element is ever added to it.
    Parse& p = Of(context);
    // Must run before any declaration arrives: the default callbacks for the document type store
    // what they read in the document this creates.
    xmlSAX2StartDocument(p.main);
    Deliver(p, p.reader->content_, [](ISAXContentHandler* h) { return h->startDocument(); });
}

void SaxReader::OnEndDocument(void* context)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->content_, [](ISAXContentHandler* h) { return h->endDocument(); });
}

// Reports the element's new prefix mappings first and then the element with its attributes.
// Attributes filled in from defaults in the document type are counted in attributeCount, so they
// are listed like written ones.
void SaxReader::OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                               const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                               int attributeCount, int, const xmlChar** attributes)
{
    Parse& p = Of(context);
    // An entry is added even when the element declares no prefix, because OnEndElement removes one
    // for each element. Skipping it would end the mappings of an outer element too early.
    std::vector<std::wstring>& scope = p.prefixes.emplace_back();
    // The array holds pairs of prefix and URI: declaration 0 is at indexes 0 and 1, declaration 1
    // at 2 and 3.
    for (int i = 0; i < namespaceCount; ++i) {
        std::wstring name = Widen(namespaces[2 * i]);
        std::wstring target = Widen(namespaces[2 * i + 1]);
        Deliver(p, p.reader->content_, [&](ISAXContentHandler* h) { return h->startPrefixMapping(name, target); });
        scope.push_back(std::move(name));
    }

    const std::wstring& qName = p.QualifiedName(prefix, localName);
    // The declarations recorded by OnInternalSubset and OnAttributeDecl. Without a document type
    // there is nothing to look up, and each attribute is reported as CDATA.
    xmlDtd* dtd = p.main->myDoc ? p.main->myDoc->intSubset : nullptr;
    const std::string elementName = dtd ? Narrow(qName) : std::string();
    static const std::wstring kCData = L"CDATA";
    ComPtr<IMXAttributes> list = NewSaxAttributeList();
    // Five pointers an attribute: local name, prefix, URI, value start, value end.
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** a = attributes + 5 * i;
        std::wstring type;
        if (dtd) {
            // Found by the element's qualified name and the attribute's local name and prefix, as
            // declarations know nothing of namespace URIs. An undeclared attribute leaves the type
            // empty and falls back to CDATA.
            if (xmlAttribute* declared = xmlGetDtdQAttrDesc(dtd, ToXml(elementName), a[0], a[1]))
                type = AttributeTypeText(declared->atype, declared->tree);
        }
        // The value is a range in libxml2's memory without a terminator, so its length is the
        // distance between the last two pointers: 3 for the value "abc".
        list->addAttribute(p.Name(a[2]), p.Name(a[0]), p.QualifiedName(a[1], a[0]), type.empty() ? kCData : type,
                           Widen(a[3], static_cast<int>(a[4] - a[3])));
    }
    auto readable = QueryInterfaceAs<ISAXAttributes>(list);
    Deliver(p, p.reader->content_, [&](ISAXContentHandler* h) {
        return h->startElement(p.Name(uri), p.Name(localName), qName, readable.get());
    });
}

// Mirrors OnStartElement: the element ends first, then its prefix mappings in reverse. Prefixes
// declared as a, b are ended as b, a.
void SaxReader::OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->content_, [&](ISAXContentHandler* h) {
        return h->endElement(p.Name(uri), p.Name(localName), p.QualifiedName(prefix, localName));
    });
    if (p.prefixes.empty()) return;
    std::vector<std::wstring> scope = std::move(p.prefixes.back());
    p.prefixes.pop_back();
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
        Deliver(p, p.reader->content_, [&](ISAXContentHandler* h) { return h->endPrefixMapping(*it); });
}

// Only gathers the text; a later event or the end of the parse delivers it. "A&amp;B" comes in as
// "A", "&" and "B" and reaches the handler as one "A&B". Without a content handler, or after a
// failure, nothing is stored, so text does not pile up unread.
void SaxReader::OnCharacters(void* context, const xmlChar* text, int length)
{
    Parse& p = Of(context);
    if (p.reader->content_ && SUCCEEDED(p.failure) && text && length > 0)
        p.text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// Passed on at once and not gathered as OnCharacters does, since it goes to a different method of
// the handler.
void SaxReader::OnIgnorableWhitespace(void* context, const xmlChar* text, int length)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->content_,
            [&](ISAXContentHandler* h) { return h->ignorableWhitespace(Widen(text, length)); });
}

void SaxReader::OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->content_,
            [&](ISAXContentHandler* h) { return h->processingInstruction(Widen(target), Widen(data)); });
}

void SaxReader::OnComment(void* context, const xmlChar* text)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->lexical_, [&](ISAXLexicalHandler* h) { return h->comment(Widen(text)); });
}

// The text skips the gathering buffer so that it falls between the start and end calls. The first
// Deliver flushes any text before the section, which keeps that outside. If one of the three calls
// fails, the remaining ones are not made.
void SaxReader::OnCData(void* context, const xmlChar* text, int length)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->lexical_, [](ISAXLexicalHandler* h) { return h->startCDATA(); });
    Deliver(p, p.reader->content_, [&](ISAXContentHandler* h) { return h->characters(Widen(text, length)); });
    Deliver(p, p.reader->lexical_, [](ISAXLexicalHandler* h) { return h->endCDATA(); });
}

// Receives the name of a reference that was not expanded, for example one for which OnGetEntity
// returned null.
void SaxReader::OnReference(void* context, const xmlChar* name)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->content_, [&](ISAXContentHandler* h) { return h->skippedEntity(Widen(name)); });
}

void SaxReader::OnInternalSubset(void* context, const xmlChar* name, const xmlChar* publicId,
                                 const xmlChar* systemId)
{
    Parse& p = Of(context);
    // Creates the internal subset that later declarations are stored in and that OnStartElement
    // searches for attribute types, so it is needed whether or not a lexical handler is set.
    xmlSAX2InternalSubset(p.main, name, publicId, systemId);
    Deliver(p, p.reader->lexical_, [&](ISAXLexicalHandler* h) {
        return h->startDTD(Widen(name), Widen(publicId), Widen(systemId));
    });
}

// libxml2 calls this once the document type declaration has been read; the
// external subset itself is not loaded.
void SaxReader::OnExternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Parse& p = Of(context);
    Deliver(p, p.reader->lexical_, [](ISAXLexicalHandler* h) { return h->endDTD(); });
}

void SaxReader::OnEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                             const xmlChar* systemId, xmlChar* content)
{
    Parse& p = Of(context);
    // Recorded before it is reported, since OnGetEntity and OnGetParameterEntity look entities up
    // in the document. Without this step a reference to a declared entity would find nothing.
    xmlSAX2EntityDecl(p.main, name, type, publicId, systemId, content);
    // Parameter and general entities have separate name spaces, so the percent sign tells them
    // apart: parameter entity x is reported as "%x", general entity x as "x".
    const bool parameter = type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY;
    const std::wstring reported = (parameter ? L"%" : L"") + Widen(name);
    Deliver(p, p.reader->declaration_, [&](ISAXDeclHandler* h) {
        if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)
            return h->internalEntityDecl(reported, Widen(content));
        return h->externalEntityDecl(reported, Widen(publicId), Widen(systemId));
    });
}

// An entity with a notation is data that is not XML. It goes to the DTD handler instead of the
// declaration handler, but is recorded in the document like the others.
void SaxReader::OnUnparsedEntityDecl(void* context, const xmlChar* name, const xmlChar* publicId,
                                     const xmlChar* systemId, const xmlChar* notation)
{
    Parse& p = Of(context);
    xmlSAX2UnparsedEntityDecl(p.main, name, publicId, systemId, notation);
    Deliver(p, p.reader->dtd_, [&](ISAXDTDHandler* h) {
        return h->unparsedEntityDecl(Widen(name), Widen(publicId), Widen(systemId), Widen(notation));
    });
}

void SaxReader::OnNotationDecl(void* context, const xmlChar* name, const xmlChar* publicId,
                               const xmlChar* systemId)
{
    Parse& p = Of(context);
    xmlSAX2NotationDecl(p.main, name, publicId, systemId);
    Deliver(p, p.reader->dtd_, [&](ISAXDTDHandler* h) {
        return h->notationDecl(Widen(name), Widen(publicId), Widen(systemId));
    });
}

void SaxReader::OnElementDecl(void* context, const xmlChar* name, int type, xmlElementContent* content)
{
    // The model is turned into text before the content tree is passed on, so the report does not
    // depend on what libxml2 does with the tree.
    const std::wstring model = ElementModelText(type, content);
    Parse& p = Of(context);
    xmlSAX2ElementDecl(p.main, name, type, content);
    Deliver(p, p.reader->declaration_, [&](ISAXDeclHandler* h) { return h->elementDecl(Widen(name), model); });
}

void SaxReader::OnAttributeDecl(void* context, const xmlChar* element, const xmlChar* name, int type,
                                int def, const xmlChar* defaultValue, xmlEnumeration* values)
{
    // Must be built before xmlSAX2AttributeDecl: that call takes ownership of the value list and
    // may free it, and the type text is read from that list.
    const std::wstring typeText = AttributeTypeText(type, values);
    const std::wstring defaultText = AttributeDefaultText(def);
    const std::wstring value = Widen(defaultValue);
    Parse& p = Of(context);
    // Takes over `values`.
    xmlSAX2AttributeDecl(p.main, element, name, type, def, defaultValue, values);
    Deliver(p, p.reader->declaration_, [&](ISAXDeclHandler* h) {
        return h->attributeDecl(Widen(element), Widen(name), typeText, defaultText, value);
    });
}

// Declared entities, except external parsed ones: those would have to be
// loaded, which is never done, so they count as undeclared and a reference
// to one is skipped (or, where every declaration is at hand, refused).
xmlEntity* SaxReader::OnGetEntity(void* context, const xmlChar* name)
{
    xmlDoc* doc = Of(context).main->myDoc;
    // The five predefined entities, such as amp and lt, are found first, so a document's own
    // declaration of one does not replace it.
    xmlEntity* entity = xmlGetPredefinedEntity(name);
    if (!entity) entity = xmlGetDocEntity(doc, name);
    if (entity && entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY) return nullptr;
    return entity;
}

// Follows the rule of OnGetEntity for parameter entities: an internal one is returned and
// expanded, while an external one is answered with null and so is not loaded.
xmlEntity* SaxReader::OnGetParameterEntity(void* context, const xmlChar* name)
{
    xmlDoc* doc = Of(context).main->myDoc;
    xmlEntity* entity = doc ? xmlGetParameterEntity(doc, name) : nullptr;
    if (entity && entity->etype == XML_EXTERNAL_PARAMETER_ENTITY) return nullptr;
    return entity;
}

// Sorts libxml2's messages by level. A failure returned for a warning or an ordinary error stops
// the parse through Deliver, while the result of fatalError is ignored and parse() reports
// SAX_E_PARSEERROR.
void SaxReader::OnError(void* context, xmlError* error)
{
    if (!error) return;
    Parse& p = Of(context);
    const std::wstring message = ErrorMessage(error);
    ISAXLocator* locator = p.locator.get();
    if (error->level == XML_ERR_FATAL) {
        // libxml2 may go on reading after its first fatal error and report
        // consequences of it; only the first one is the document's fault.
        if (p.fatal) return;
        p.fatal = true;
        // Text read ahead of the error goes out first, so the handler sees events in document
        // order. The flush may itself record a failure, which is why the failure is tested after
        // it.
        FlushText(p);
        // The parse ends after a fatal error whatever the handler says.
        if (p.reader->error_ && SUCCEEDED(p.failure))
            p.reader->error_->fatalError(locator, message, SAX_E_PARSEERROR);
        return;
    }
    Deliver(p, p.reader->error_, [&](ISAXErrorHandler* h) {
        return error->level == XML_ERR_WARNING ? h->ignorableWarning(locator, message, SAX_E_PARSEERROR)
                                               : h->error(locator, message, SAX_E_PARSEERROR);
    });
}

// One walk over a tree: its handlers' calls, the names it has converted,
// and the first failure a handler returned (which ends the walk).
class SaxReader::TreeWalk {
public:
    explicit TreeWalk(SaxReader& reader) : reader_(reader), locator_(MakeCom<Locator>()) {}

    // The top node must not be null. A document node stands for its children, and any other node
    // is reported as if it were the only content of a document. After a failure endDocument is not
    // sent, because Deliver drops it.
    HRESULT Run(xmlNode* top)
    {
        Content([&](ISAXContentHandler* h) { return h->putDocumentLocator(locator_.get()); });
        Content([](ISAXContentHandler* h) { return h->startDocument(); });
        if (top->type == XML_DOCUMENT_NODE) {
            for (xmlNode* child = top->children; child && SUCCEEDED(failure_); child = child->next) Subtree(child);
        } else {
            Subtree(top);
        }
        Content([](ISAXContentHandler* h) { return h->endDocument(); });
        return failure_;
    }

private:
    // Simpler than the parser's version: a walk gathers no text to flush and has no parser to
    // stop. The loops in Run and Subtree end the walk by testing the failure.
    template <class Handler, class Call>
    void Deliver(const ComPtr<Handler>& handler, Call call)
    {
        if (!handler || FAILED(failure_)) return;
        const HRESULT hr = call(handler.get());
        if (FAILED(hr)) failure_ = hr;
    }
    template <class Call>
    void Content(Call call) { Deliver(reader_.content_, call); }

    const std::wstring& Name(const xmlChar* name)
    {
        std::string key = name ? reinterpret_cast<const char*>(name) : "";
        auto found = names_.find(key);
        if (found == names_.end()) found = names_.emplace(key, Widen(key)).first;
        return found->second;
    }
    // Gives "svg:rect" for prefix svg and name rect. A node without a namespace, or in a default
    // namespace, has no prefix and keeps its plain name.
    std::wstring QualifiedName(const xmlNs* ns, const xmlChar* name)
    {
        if (!ns || !ns->prefix) return Name(name);
        return Name(ns->prefix) + L":" + Name(name);
    }

    // Pre-order, without recursion: a deep tree needs no deep stack.
    void Subtree(xmlNode* root)
    {
        // Goes down to the first child when there is one; otherwise it closes the node and moves
        // to its next sibling, or climbs until an ancestor has one. For a with children b and c
        // the order is Enter a, Enter b, Leave b, Enter c, Leave c, Leave a.
        for (xmlNode* node = root; node && SUCCEEDED(failure_);) {
            Enter(node);
            // Only elements are descended into. The children of an entity reference node belong to
            // the entity's declaration, and climbing from them would not lead back to this
            // subtree.
            if (node->type == XML_ELEMENT_NODE && node->children) {
                node = node->children;
                continue;
            }
            for (;;) {
                if (node->type == XML_ELEMENT_NODE) Leave(node);
                // Tested before the sibling, so the walk stays inside root. Run passes each child
                // of a document in turn, and without this test their siblings would be reported
                // more than once.
                if (node == root) return;
                if (node->next) {
                    node = node->next;
                    break;
                }
                // The parent has no more children to visit, so the next turn of the inner loop
                // closes it.
                node = node->parent;
            }
        }
    }

    // Node kinds not listed, such as a document type node, give no event.
    void Enter(xmlNode* node)
    {
        switch (node->type) {
        case XML_ELEMENT_NODE: return StartElement(node);
        case XML_TEXT_NODE: return Text(node);
        case XML_CDATA_SECTION_NODE:
            Deliver(reader_.lexical_, [](ISAXLexicalHandler* h) { return h->startCDATA(); });
            Text(node);
            return Deliver(reader_.lexical_, [](ISAXLexicalHandler* h) { return h->endCDATA(); });
        case XML_PI_NODE:
            return Content([&](ISAXContentHandler* h) {
                return h->processingInstruction(Name(node->name), Widen(node->content));
            });
        case XML_COMMENT_NODE:
            return Deliver(reader_.lexical_, [&](ISAXLexicalHandler* h) { return h->comment(Widen(node->content)); });
        case XML_ENTITY_REF_NODE:
            return Content([&](ISAXContentHandler* h) { return h->skippedEntity(Name(node->name)); });
        default:
            return;
        }
    }

    // Each text node is delivered by itself, so two neighbouring ones give separate calls. Missing
    // or empty content gives none.
    void Text(xmlNode* node)
    {
        if (!node->content) return;
        const std::string_view text(reinterpret_cast<const char*>(node->content));
        Content([&](ISAXContentHandler* h) {
            return GiveInPieces(text, [h](const std::wstring& piece) { return h->characters(piece); });
        });
    }

    void StartElement(xmlNode* node)
    {
        // Lists only the declarations made on this element, not the ones it inherits, so each
        // mapping is started once and ended by Leave on the same node.
        for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
            const std::wstring prefix = ns->prefix ? Widen(ns->prefix) : std::wstring();
            Content([&](ISAXContentHandler* h) { return h->startPrefixMapping(prefix, Widen(ns->href)); });
        }
        // The walk does not consult a document type, so each attribute is reported as CDATA, even
        // one declared as an ID.
        static const std::wstring kCData = L"CDATA";
        ComPtr<IMXAttributes> list = NewSaxAttributeList();
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            // An attribute's value is held in child nodes; this call joins them into a newly
            // allocated string, which CharPtr owns and releases.
            CharPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)));
            list->addAttribute(attribute->ns ? Widen(attribute->ns->href) : std::wstring(), Name(attribute->name),
                               QualifiedName(attribute->ns, attribute->name), kCData, Widen(value.get()));
        }
        auto readable = QueryInterfaceAs<ISAXAttributes>(list);
        const std::wstring uri = node->ns ? Widen(node->ns->href) : std::wstring();
        Content([&](ISAXContentHandler* h) {
            return h->startElement(uri, Name(node->name), QualifiedName(node->ns, node->name), readable.get());
        });
    }

    // Called once the children are done, or at once for an element without any. The element ends
    // before its prefix mappings, as it may still use them in its name.
    void Leave(xmlNode* node)
    {
        const std::wstring uri = node->ns ? Widen(node->ns->href) : std::wstring();
        Content([&](ISAXContentHandler* h) {
            return h->endElement(uri, Name(node->name), QualifiedName(node->ns, node->name));
        });
        for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
            const std::wstring prefix = ns->prefix ? Widen(ns->prefix) : std::wstring();
            Content([&](ISAXContentHandler* h) { return h->endPrefixMapping(prefix); });
        }
    }

    // Only referred to: the walk is a temporary inside Walk() and ends before the reader's call
    // does.
    SaxReader& reader_;
    ComPtr<Locator> locator_;
    HRESULT failure_ = S_OK;
    std::unordered_map<std::string, std::wstring> names_;
};

HRESULT SaxReader::Walk(xmlNode* top)
{
    return TreeWalk(*this).Run(top);
}

// Initialising this constant registers the class when the program or library is loaded, so no
// other code here has to call for it.
const bool kRegistered = RegisterPlatformClass(
    CLSID_SAXXMLReader40, "", [](REFIID iid, void** out) {
        // The pointer from MakeCom lasts only for this statement. The reference QueryInterface
        // hands out keeps the object alive, and if the interface is not supported the new object
        // is released again.
        return MakeCom<SaxReader>()->QueryInterface(iid, out);
    });

} // namespace
} // namespace xml
