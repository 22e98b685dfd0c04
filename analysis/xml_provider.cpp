/*
 * Builds and hands over the XML that analysers write. Construction and each reset create a
 * document and its group element together, and new elements are made by that document and placed
 * under the group element on request. Output from elsewhere comes in either as text, which is
 * parsed and copied, or as another provider's live element, which is moved. A node belongs to one
 * document, so both ways bring it over to this one before appending it.
 */
#include "analysis/xml_provider.h"

#include "platform/com/com_error.h"

namespace ZoXMLInfoExtractors {

ComPtr<IXMLDOMDocument2> CreateXmlDocument()
{
    ComPtr<IXMLDOMDocument2> created;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IXMLDOMDocument2::iid,
                                  created.put_void());
    CheckComResult(hr, IXMLDOMDocument2::iid);
    created->put_async(VARIANT_FALSE);
    return created;
}

CXmlProvider::CXmlProvider(const std::wstring& name) : elementName(name)
{
    // The name is set in the initialiser list because ResetDocument already reads it to create the
    // group element.
    ResetDocument();
}

CXmlProvider::~CXmlProvider()
{
    element.reset();
    document.reset();
}

std::wstring CXmlProvider::GetXml()
{
    std::wstring xml;
    document->get_xml(&xml);
    return xml;
}

HRESULT CXmlProvider::AppendToElement(IXMLDOMNode* node)
{
    return element->appendChild(node, nullptr);
}

ComPtr<IXMLDOMElement> CXmlProvider::NewElement(const std::wstring& name, bool append)
{
    ComPtr<IXMLDOMElement> created;
    if (FAILED(document->createElement(name, created.put())) || !created) return nullptr;
    if (append) AppendToElement(created.get());
    return created;
}

void CXmlProvider::ResetDocument()
{
    element.reset();
    document.reset();
    document = CreateXmlDocument();
    ComPtr<IXMLDOMProcessingInstruction> declaration;
    document->createProcessingInstruction(L"xml", L"version='1.0'", declaration.put());
    // Appended before the group element, because an XML declaration has to stand at the very start
    // of the document.
    document->appendChild(declaration.get(), nullptr);
    document->createElement(elementName, element.put());
    document->appendChild(element.get(), nullptr);
}

ComPtr<IXMLDOMElement> CXmlProvider::ImportXml(const std::wstring& text)
{
    auto source = CreateXmlDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    source->loadXML(text, &loaded);
    if (loaded != VARIANT_TRUE) return nullptr;
    ComPtr<IXMLDOMElement> root;
    source->get_documentElement(root.put());
    if (!root) return nullptr;
    // The deep copy is made by this document, so that it can be appended here.
    ComPtr<IXMLDOMNode> copy;
    document->importNode(root.get(), VARIANT_TRUE, copy.put());
    if (!copy) return nullptr;
    AppendToElement(copy.get());
    return QueryInterfaceAs<IXMLDOMElement>(copy);
}

ComPtr<IXMLDOMElement> CXmlProvider::TakeElement(CXmlProvider& source)
{
    ComPtr<IXMLDOMNode> moved;
    // Adopting takes the element out of the source's document. If it fails, the return comes
    // before the reset, so the source keeps its output.
    if (FAILED(document->adoptNode(source.element.get(), moved.put())) || !moved) return nullptr;
    // The source's element still refers to the node just moved. Without the reset, its next items
    // would be written into this document.
    source.ResetDocument();
    AppendToElement(moved.get());
    return QueryInterfaceAs<IXMLDOMElement>(moved);
}

} // namespace ZoXMLInfoExtractors
