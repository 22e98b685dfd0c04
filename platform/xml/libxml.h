// Include this header instead of libxml2's and libxslt's: it is the one place
// the XML layer meets them. Only the layer's .cpp files include it.
#pragma once

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlwriter.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <string>
#include <string_view>

namespace xml {

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathContextDeleter {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct StylesheetDeleter {
    void operator()(xsltStylesheet* sheet) const { xsltFreeStylesheet(sheet); }
};
struct BufferDeleter {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
struct CharDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
struct ParserContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct TextWriterDeleter {
    void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, XPathContextDeleter>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XPathObjectDeleter>;
using StylesheetPtr = std::unique_ptr<xsltStylesheet, StylesheetDeleter>;
using BufferPtr = std::unique_ptr<xmlBuffer, BufferDeleter>;
using CharPtr = std::unique_ptr<xmlChar, CharDeleter>;
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, ParserContextDeleter>;
using TextWriterPtr = std::unique_ptr<xmlTextWriter, TextWriterDeleter>;

// Initialises libxml2 once for the process.
void InitOnce();

// While alive, libxml2's and libxslt's error reports on this thread go
// nowhere (the layers never print); the handlers in place before are put
// back when it goes. Guards nest: only the outermost one of a thread swaps
// the handlers, so a guard around every call of a parse's callbacks costs
// nothing.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    bool outermost_;
    xmlGenericErrorFunc genericHandler_ = nullptr;
    void* genericContext_ = nullptr;
    xmlStructuredErrorFunc structuredHandler_ = nullptr;
    void* structuredContext_ = nullptr;
    xmlGenericErrorFunc xsltHandler_ = nullptr;
    void* xsltContext_ = nullptr;
};

// UTF-8 as libxml2 wants it.
inline const xmlChar* ToXml(const std::string& utf8)
{
    return reinterpret_cast<const xmlChar*>(utf8.c_str());
}

} // namespace xml

// libxml2's UTF-8 as wide text, the conversion of platform/base/text.h for
// its character type: a null text is empty, and so is a `length` of zero or
// less. Text going the other way is Narrow's.
std::wstring Widen(const xmlChar* text);
std::wstring Widen(const xmlChar* text, int length);
