// The SAX2 event interfaces: what a SAX reader reports while it parses, and
// the attribute list it hands over with each start tag.
//
// Strings are wide (std::wstring); an absent name or identifier is the empty
// string. Every handler call returns an HRESULT: a failure stops the parse
// and becomes the parse's result. Pointers passed in are borrowed for the
// duration of the call (platform/com counting rules).
#pragma once

#include "platform/com/unknown.h"

#include <string>

// Where the parse stands; valid while the parse runs. Lines and columns
// count from 1; both are 0 once the parse is over.
struct ISAXLocator : IUnknown {
    static constexpr IID iid = MakeGuid("{3FABE7D0-60CE-4676-B52C-7937E2AE692A}");
    using Base = IUnknown;

    virtual HRESULT getColumnNumber(int* column) = 0;
    virtual HRESULT getLineNumber(int* line) = 0;
    virtual HRESULT getPublicId(std::wstring* publicId) = 0;
    virtual HRESULT getSystemId(std::wstring* systemId) = 0;

protected:
    ~ISAXLocator() = default;
};

// The attributes of one start tag, in the order they were written (defaulted
// attributes from the document type come last). Indexes count from 0; an
// index out of range gives E_INVALIDARG, a name that is not in the list
// gives E_INVALIDARG from the getters by name and -1 from the index lookups.
// Attributes without a namespace have an empty URI; the type is "CDATA"
// unless the document type declares another.
struct ISAXAttributes : IUnknown {
    static constexpr IID iid = MakeGuid("{5A688A66-A529-40D3-A8FD-34F3D35F1627}");
    using Base = IUnknown;

    virtual HRESULT getLength(int* length) = 0;
    virtual HRESULT getURI(int index, std::wstring* uri) = 0;
    virtual HRESULT getLocalName(int index, std::wstring* localName) = 0;
    virtual HRESULT getQName(int index, std::wstring* qName) = 0;
    virtual HRESULT getName(int index, std::wstring* uri, std::wstring* localName,
                            std::wstring* qName) = 0;
    virtual HRESULT getIndexFromName(const std::wstring& uri, const std::wstring& localName,
                                     int* index) = 0;
    virtual HRESULT getIndexFromQName(const std::wstring& qName, int* index) = 0;
    virtual HRESULT getType(int index, std::wstring* type) = 0;
    virtual HRESULT getTypeFromName(const std::wstring& uri, const std::wstring& localName,
                                    std::wstring* type) = 0;
    virtual HRESULT getTypeFromQName(const std::wstring& qName, std::wstring* type) = 0;
    virtual HRESULT getValue(int index, std::wstring* value) = 0;
    virtual HRESULT getValueFromName(const std::wstring& uri, const std::wstring& localName,
                                     std::wstring* value) = 0;
    virtual HRESULT getValueFromQName(const std::wstring& qName, std::wstring* value) = 0;

protected:
    ~ISAXAttributes() = default;
};

// The logical content of a document: elements, text, processing
// instructions, namespace scopes.
struct ISAXContentHandler : IUnknown {
    static constexpr IID iid = MakeGuid("{EE1CB91B-B86E-41FC-BF7B-36023C7B2FF2}");
    using Base = IUnknown;

    virtual HRESULT putDocumentLocator(ISAXLocator* locator) = 0;
    virtual HRESULT startDocument() = 0;
    virtual HRESULT endDocument() = 0;
    // A namespace declaration comes into scope before the start tag that
    // carries it and leaves it after that element's end tag.
    virtual HRESULT startPrefixMapping(const std::wstring& prefix, const std::wstring& uri) = 0;
    virtual HRESULT endPrefixMapping(const std::wstring& prefix) = 0;
    virtual HRESULT startElement(const std::wstring& uri, const std::wstring& localName,
                                 const std::wstring& qName, ISAXAttributes* attributes) = 0;
    virtual HRESULT endElement(const std::wstring& uri, const std::wstring& localName,
                               const std::wstring& qName) = 0;
    // Text, possibly in several calls for one run of text.
    virtual HRESULT characters(const std::wstring& text) = 0;
    virtual HRESULT ignorableWhitespace(const std::wstring& text) = 0;
    virtual HRESULT processingInstruction(const std::wstring& target, const std::wstring& data) = 0;
    // An entity reference the reader did not expand (an external entity,
    // which is never loaded).
    virtual HRESULT skippedEntity(const std::wstring& name) = 0;

protected:
    ~ISAXContentHandler() = default;
};

// Notations and unparsed entities of the document type.
struct ISAXDTDHandler : IUnknown {
    static constexpr IID iid = MakeGuid("{AD616C95-F468-448D-BC7E-7EBCC3CD7615}");
    using Base = IUnknown;

    virtual HRESULT notationDecl(const std::wstring& name, const std::wstring& publicId,
                                 const std::wstring& systemId) = 0;
    virtual HRESULT unparsedEntityDecl(const std::wstring& name, const std::wstring& publicId,
                                       const std::wstring& systemId,
                                       const std::wstring& notationName) = 0;

protected:
    ~ISAXDTDHandler() = default;
};

// Problems met while parsing. After fatalError the parse ends whatever the
// handler returns; after error and ignorableWarning it goes on unless the
// handler returns a failure.
struct ISAXErrorHandler : IUnknown {
    static constexpr IID iid = MakeGuid("{F7B74E8D-C087-4661-BD87-A070B8680DD7}");
    using Base = IUnknown;

    virtual HRESULT error(ISAXLocator* locator, const std::wstring& message, HRESULT code) = 0;
    virtual HRESULT fatalError(ISAXLocator* locator, const std::wstring& message, HRESULT code) = 0;
    virtual HRESULT ignorableWarning(ISAXLocator* locator, const std::wstring& message,
                                     HRESULT code) = 0;

protected:
    ~ISAXErrorHandler() = default;
};

// Lexical details: the document type's bounds, CDATA sections, comments.
// Registered through the reader property kSaxLexicalHandlerProperty.
struct ISAXLexicalHandler : IUnknown {
    static constexpr IID iid = MakeGuid("{4FE928F6-4AA6-4E48-BDB3-DB5CE4090AC5}");
    using Base = IUnknown;

    virtual HRESULT startDTD(const std::wstring& name, const std::wstring& publicId,
                             const std::wstring& systemId) = 0;
    virtual HRESULT endDTD() = 0;
    virtual HRESULT startEntity(const std::wstring& name) = 0;
    virtual HRESULT endEntity(const std::wstring& name) = 0;
    virtual HRESULT startCDATA() = 0;
    virtual HRESULT endCDATA() = 0;
    virtual HRESULT comment(const std::wstring& text) = 0;

protected:
    ~ISAXLexicalHandler() = default;
};

// Element, attribute and entity declarations of the document type, in the
// text form they have in a declaration ("(#PCDATA|b)*", "CDATA", "#IMPLIED").
// Parameter entities have names beginning with "%". Registered through the
// reader property kSaxDeclarationHandlerProperty.
struct ISAXDeclHandler : IUnknown {
    static constexpr IID iid = MakeGuid("{BB712246-2B94-4B70-81A6-415965FBED29}");
    using Base = IUnknown;

    virtual HRESULT elementDecl(const std::wstring& name, const std::wstring& model) = 0;
    virtual HRESULT attributeDecl(const std::wstring& elementName, const std::wstring& attributeName,
                                  const std::wstring& type, const std::wstring& valueDefault,
                                  const std::wstring& value) = 0;
    virtual HRESULT internalEntityDecl(const std::wstring& name, const std::wstring& value) = 0;
    virtual HRESULT externalEntityDecl(const std::wstring& name, const std::wstring& publicId,
                                       const std::wstring& systemId) = 0;

protected:
    ~ISAXDeclHandler() = default;
};

// Reader properties that register the two optional handlers (SAX2 names).
inline constexpr wchar_t kSaxLexicalHandlerProperty[] =
    L"http://xml.org/sax/properties/lexical-handler";
inline constexpr wchar_t kSaxDeclarationHandlerProperty[] =
    L"http://xml.org/sax/properties/declaration-handler";
