// Private to the XML layer: the libxml2 tree behind the DOM objects.
#pragma once

#include "platform/xml/libxml.h"
#include "platform/xml/xml_dom.h"

#include <memory>
#include <vector>

namespace xml {

// Owns one libxml2 document and every node made for it that is not, or no
// longer, part of its tree (new elements not yet appended, clones, replaced
// text). Shared by the document object and every node object handed out, so
// a held node stays valid after its document object loaded another text or
// was released; the last holder frees all of it.
class Tree {
public:
    explicit Tree(DocPtr doc) : doc_(std::move(doc)) {}
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    xmlDoc* Doc() const { return doc_.get(); }
    // Records a node made outside the tree; freed with the tree unless by
    // then it has been appended somewhere in it.
    void Adopt(xmlNode* node) { made_.push_back(node); }

    // Forgets the nodes made outside the tree that lie in `root`'s subtree:
    // they have moved to another document (adoptNode), which frees them.
    void Release(xmlNode* root);

    // The text loaded began with an XML declaration; get_xml writes one.
    bool loadedDeclaration = false;

private:
    DocPtr doc_;
    std::vector<xmlNode*> made_;
};

using TreeRef = std::shared_ptr<Tree>;

// Reaches the tree and node behind any node object of this layer.
struct IXmlTreeNode : IUnknown {
    static constexpr IID iid = MakeGuid("{6A1F3C2E-5B7D-4E80-9C1A-2D3E4F506172}");
    using Base = IUnknown;
    virtual TreeRef OwningTree() = 0;
    virtual xmlNode* RawNode() = 0;
    // A document object takes `tree` as its content, as loading a text
    // would give it; false for any other node.
    virtual bool TakeTree(TreeRef tree) = 0;

protected:
    ~IXmlTreeNode() = default;
};

// A node object for `node` of `tree` (the document node gives a document
// object); null for a null node.
ComPtr<IXMLDOMNode> WrapNode(const TreeRef& tree, xmlNode* node);

// A new, empty document object.
ComPtr<IXMLDOMDocument2> NewDocument();

} // namespace xml
