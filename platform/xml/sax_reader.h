// The SAX2 reader: parses an XML text and reports it, event by event, to the
// handlers registered with it, without building a tree.
//
// What it reports: the document's start and end, namespace scopes, start
// tags with their attributes in written order, end tags, text (entities
// expanded), processing instructions and CDATA sections to the content and
// lexical handlers; comments and the bounds of the document type to the
// lexical handler; declarations to the declaration and DTD handlers;
// problems to the error handler. The XML declaration itself is no event.
//
// External entities and external document types are never loaded: a
// reference to an external entity is reported as a skipped entity (or, in a
// document whose every declaration is at hand, as the fatal error of an
// undeclared entity). Nothing is fetched from the network.
//
// An exception a handler raises stops the parse; parse() raises it again
// once it has released libxml2's state.
#pragma once

#include "platform/com/class_registry.h"
#include "platform/com/variant.h"
#include "platform/xml/sax_handlers.h"

// The result of a parse that met a fatal error; the error handler received
// the cause.
constexpr HRESULT SAX_E_PARSEERROR = MakeHResult(0x80041000);

struct ISAXXMLReader : IUnknown {
    static constexpr IID iid = MakeGuid("{5A037432-3B7B-4B6B-B728-2F4215C0E146}");
    using Base = IUnknown;

    // The lexical and declaration handlers, by their property names
    // (sax_handlers.h), as VT_UNKNOWN values; VT_EMPTY or a null object
    // unregisters. E_INVALIDARG for another name or a value of another kind,
    // E_NOINTERFACE when the object does not answer the handler interface.
    virtual HRESULT getProperty(const std::wstring& name, VARIANT* value) = 0;
    virtual HRESULT putProperty(const std::wstring& name, const VARIANT& value) = 0;
    // Handlers are held by counted references until replaced; null
    // unregisters.
    virtual HRESULT getContentHandler(ISAXContentHandler** handler) = 0;
    virtual HRESULT putContentHandler(ISAXContentHandler* handler) = 0;
    virtual HRESULT getDTDHandler(ISAXDTDHandler** handler) = 0;
    virtual HRESULT putDTDHandler(ISAXDTDHandler* handler) = 0;
    virtual HRESULT getErrorHandler(ISAXErrorHandler** handler) = 0;
    virtual HRESULT putErrorHandler(ISAXErrorHandler* handler) = 0;
    // Parses the XML text held by a VT_BSTR variant (an encoding named in
    // its declaration is ignored: the text is already decoded), or reports
    // the tree of a DOM document (or the subtree of a node) of the XML layer
    // held by a VT_UNKNOWN or VT_DISPATCH variant, as a parse of its text
    // would (the document's own events, then its nodes in order; the
    // attributes of each start tag with the type "CDATA"). Text goes to the
    // content handler in pieces of at most 256 KB. Returns S_OK for a
    // well-formed document, SAX_E_PARSEERROR when a fatal error ended the
    // parse, the handler's failure when a handler returned one, E_INVALIDARG
    // for a variant that holds neither.
    virtual HRESULT parse(const VARIANT& input) = 0;

protected:
    ~ISAXXMLReader() = default;
};

constexpr CLSID CLSID_SAXXMLReader40 = MakeGuid("{63B169A4-0886-46E6-9640-C3A86652A351}");
