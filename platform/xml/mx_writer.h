// The XML writer: a set of SAX handlers that writes the events it receives
// as XML text, collected in a string.
//
// The object answers IMXWriter and the handler interfaces ISAXContentHandler,
// ISAXDTDHandler, ISAXErrorHandler, ISAXLexicalHandler and ISAXDeclHandler,
// so one object can take every role a SAX reader offers. Attributes are
// written in the order of the list given with each start tag, after the
// namespace declarations announced for it that the list does not hold
// itself. Text and attribute values are escaped as XML requires; an element
// without content is written as an empty-element tag. Errors reported to it
// write nothing. Start document writes the XML declaration
// (version "1.0" and the standalone value; no encoding, since the output is
// text, not bytes) unless omitXMLDeclaration is set.
#pragma once

#include "platform/com/class_registry.h"
#include "platform/com/variant.h"
#include "platform/xml/sax_handlers.h"

struct IMXWriter : IUnknown {
    static constexpr IID iid = MakeGuid("{47E527A2-586E-48E1-B345-77F12B1080E2}");
    using Base = IUnknown;

    // The output is a string, or a DOM document of the XML layer. Putting
    // VT_EMPTY (or an empty string) starts a new, empty string output and
    // forgets open elements; putting a document (VT_UNKNOWN or VT_DISPATCH)
    // makes the events build its content in place of text: elements,
    // attributes, namespaces, text, CDATA sections, comments and processing
    // instructions (no document type, no declarations), given to the
    // document at flush and at the document's end. Any other value gives
    // E_INVALIDARG.
    virtual HRESULT put_output(const VARIANT& destination) = 0;
    // The text written so far, as VT_BSTR; the document, for a document output.
    virtual HRESULT get_output(VARIANT* output) = 0;
    // standalone="yes" or "no" in the declaration; false by default.
    virtual HRESULT put_standalone(VARIANT_BOOL standalone) = 0;
    virtual HRESULT get_standalone(VARIANT_BOOL* standalone) = 0;
    // No declaration at all; false by default.
    virtual HRESULT put_omitXMLDeclaration(VARIANT_BOOL omit) = 0;
    virtual HRESULT get_omitXMLDeclaration(VARIANT_BOOL* omit) = 0;
    // Child elements on lines of their own, indented; false by default.
    // Takes effect with the next output.
    virtual HRESULT put_indent(VARIANT_BOOL indent) = 0;
    virtual HRESULT get_indent(VARIANT_BOOL* indent) = 0;
    // Makes everything written so far part of the output.
    virtual HRESULT flush() = 0;

protected:
    ~IMXWriter() = default;
};

constexpr CLSID CLSID_MXXMLWriter40 = MakeGuid("{9AEE4A8D-C834-4F20-B53E-05B6188CCE18}");
