#include "platform/xml/libxml.h"

#include "platform/base/text.h"

#include <mutex>

namespace xml {
namespace {

void Ignore(void*, const char*, ...) {}
void IgnoreStructured(void*, xmlError*) {}

// Guards alive on this thread. With two nested, the outer one sees 0 and swaps the handlers; the
// inner one sees 1 and leaves them alone.
thread_local int tQuietDepth = 0;

} // namespace

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

QuietErrors::QuietErrors() : outermost_(tQuietDepth++ == 0)
{
    if (!outermost_) return;
    genericHandler_ = xmlGenericError;
    genericContext_ = xmlGenericErrorContext;
    structuredHandler_ = xmlStructuredError;
    structuredContext_ = xmlStructuredErrorContext;
    xsltHandler_ = xsltGenericError;
    xsltContext_ = xsltGenericErrorContext;
    // Functions that do nothing, since a null handler would bring back the default one, which
    // prints.
    xmlSetGenericErrorFunc(nullptr, Ignore);
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
    xsltSetGenericErrorFunc(nullptr, Ignore);
}

QuietErrors::~QuietErrors()
{
    --tQuietDepth;
    if (!outermost_) return;
    xmlSetGenericErrorFunc(genericContext_, genericHandler_);
    xmlSetStructuredErrorFunc(structuredContext_, structuredHandler_);
    xsltSetGenericErrorFunc(xsltContext_, xsltHandler_);
}

} // namespace xml

std::wstring Widen(const xmlChar* text) { return Widen(reinterpret_cast<const char*>(text)); }

std::wstring Widen(const xmlChar* text, int length)
{
    // Tested before the cast: a length of -1 would become a huge size.
    if (!text || length <= 0) return {};
    return Widen(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}
