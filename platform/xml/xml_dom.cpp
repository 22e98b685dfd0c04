/*
 * Puts a counted object layer over libxml2 trees: an object pairs a shared Tree reference with a
 * raw xmlNode pointer, and WrapNode makes a new one whenever a node is handed out. Nodes created,
 * cloned, imported or cut loose are registered through Tree::Adopt; linking gives them a parent,
 * and the Tree's destructor frees those that have none by then. Loading text or receiving a
 * transform's result swaps a document object's whole Tree, while nodes held from before keep the
 * former one. Name checks, the XPath context and the last compiled stylesheet are kept per thread,
 * so they need no locks.
 */
#include "platform/xml/xml_dom.h"

#include "platform/com/com_error.h"
#include "platform/com/dispatch_object.h"
#include "platform/base/text.h"
#include "platform/xml/xml_tree.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace xml {
namespace {

// XML 1.0 allows tab, line feed, carriage return and everything from U+0020
// except the surrogates and U+FFFE/U+FFFF.
bool IsXmlChar(wchar_t c)
{
    // Where wchar_t is signed, a negative value turns into one far above 0x10FFFF here, which the
    // ranges below reject.
    auto cp = static_cast<char32_t>(c);
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// True for an empty text, so ValidName tests emptiness itself, and setAttribute accepts an empty
// value.
bool AllXmlChars(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), IsXmlChar);
}

// The UTF-8 form of `name` when it is a valid XML name; null otherwise.
// Each name is checked once: the element trees the analysers copy repeat a
// few dozen names thousands of times.
const std::string* ValidName(const std::wstring& name)
{
    // A name that failed is kept as an empty optional, so a repeated bad name is not validated
    // again either.
    thread_local std::unordered_map<std::wstring, std::optional<std::string>> known;
    auto found = known.find(name);
    if (found == known.end()) {
        std::optional<std::string> utf8;
        if (!name.empty() && AllXmlChars(name)) {
            utf8 = Narrow(name);
            // The 0 forbids surrounding blanks, and a zero result means valid. A colon is allowed,
            // so "a:b" passes.
            if (xmlValidateName(ToXml(*utf8), 0) != 0) utf8.reset();
        }
        // Bounds the memory a thread spends on names. Clearing frees the strings handed out
        // before, so a returned pointer holds only until this thread next checks a name it has not
        // cached. The clearing comes before the insertion, which keeps the present result alive.
        if (known.size() >= 4096) known.clear();
        found = known.emplace(name, std::move(utf8)).first;
    }
    return found->second ? &*found->second : nullptr;
}

bool IsValidName(const std::wstring& name) { return ValidName(name) != nullptr; }

// Appends `child` as the last child of `parent` without libxml2's merging of
// adjacent text nodes, which would free a node an object may still hold.
void LinkLast(xmlNode* parent, xmlNode* child)
{
    // Unlinking comes first so that parent->last, read below, no longer counts the child. Moving A
    // to the end of A, B leaves B alone, then gives B, A; an only child leaves the list empty and
    // becomes parent->children again. The child's doc pointer is not touched, so both nodes must
    // already belong to the same document.
    xmlUnlinkNode(child);
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last) parent->last->next = child;
    else parent->children = child;
    parent->last = child;
}

// Serialises one node with its subtree. The two zeros are the indentation level and the format
// switch: no white space is added, so the text reads back as the same content.
std::wstring Dump(xmlDoc* doc, xmlNode* node)
{
    BufferPtr buffer(xmlBufferCreate());
    if (!buffer) AtlThrow(E_OUTOFMEMORY);
    xmlNodeDump(buffer.get(), doc, node, 0, 0);
    return Widen(xmlBufferContent(buffer.get()));
}

// While alive, `root` is the only child of `doc`: its siblings (processing
// instructions, comments) are unlinked, and linked back in their places
// when it goes.
class AloneAtTop {
public:
    AloneAtTop(xmlDoc* doc, xmlNode* root) : doc_(reinterpret_cast<xmlNode*>(doc))
    {
        // The list is complete before anything is unlinked, because unlinking clears the next
        // pointer this loop follows. The root is recorded too: its place among the others is
        // needed to restore the order.
        for (xmlNode* child = doc_->children; child; child = child->next) children_.push_back(child);
        for (xmlNode* child : children_)
            if (child != root) xmlUnlinkNode(child);
    }
    // Moves each recorded node to the end in turn, which rebuilds the first order. With PI, root,
    // comment recorded and only the root linked, the steps give: root, PI; then PI, root; then PI,
    // root, comment.
    ~AloneAtTop()
    {
        for (xmlNode* child : children_) {
            xmlUnlinkNode(child);
            LinkLast(doc_, child);
        }
    }
    // A copy would relink the same nodes a second time when it goes.
    AloneAtTop(const AloneAtTop&) = delete;
    AloneAtTop& operator=(const AloneAtTop&) = delete;

private:
    xmlNode* doc_;
    std::vector<xmlNode*> children_;
};

// The stylesheet `doc` holds, compiled. The last one of this thread is
// kept with the text and address it was compiled from: a save applies the
// same stylesheet page after page, and compiling it costs about as much as
// applying it. Null when `doc` is no stylesheet.
xsltStylesheet* CompiledStylesheet(xmlDoc* doc)
{
    // What the thread keeps: the key that decides whether the sheet can be used again, and the
    // sheet, which it owns. Callers receive a borrowed pointer, good until this thread asks for a
    // different stylesheet.
    struct Compiled {
        std::string from;  // the address, then the text
        StylesheetPtr sheet;
    };
    thread_local Compiled last;
    xmlChar* text = nullptr;
    int length = 0;
    // The document is written out on each call, so a stylesheet edited through the DOM since the
    // last call gives another key and is compiled anew.
    xmlDocDumpMemory(doc, &text, &length);
    if (!text) AtlThrow(E_OUTOFMEMORY);
    CharPtr owned(text);
    std::string from = doc->URL ? reinterpret_cast<const char*>(doc->URL) : "";
    // The zero character keeps address and text apart: without it, address "ab" with text "c"
    // would give the same key as "a" with "bc". The text is appended by length.
    from.append(1, '\0').append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    if (last.sheet && last.from == from) return last.sheet.get();
    // Drops the former sheet before compiling, so a failed compilation leaves nothing kept and the
    // next call tries again.
    last = Compiled {};
    // A copy is compiled because the stylesheet takes its document over and frees it later, while
    // `doc` still belongs to the caller's Tree.
    DocPtr copy(xmlCopyDoc(doc, 1));
    if (!copy) return nullptr;
    // On success the stylesheet owns the copy; on failure it is still ours.
    StylesheetPtr sheet(xsltParseStylesheetDoc(copy.get()));
    if (!sheet) return nullptr;
    // Without this, both the copy's holder and the stylesheet would free the same document.
    copy.release();
    last = Compiled {std::move(from), std::move(sheet)};
    return last.sheet.get();
}

// Climbs from `node` to the top, beginning with `node` itself, so a node counts as its own
// ancestor. appendChild uses this to keep a node from being hung below itself, which would close a
// loop cut off from the document.
bool IsAncestorOrSelf(const xmlNode* candidate, const xmlNode* node)
{
    for (; node; node = node->parent)
        if (node == candidate) return true;
    return false;
}

// A fixed list of the nodes found when the query ran; later changes to the tree neither add nor
// remove entries. Node objects are made only as entries are asked for, so a long list costs one
// pointer an entry until then.
class XmlNodeList final : public DispatchObject<IXMLDOMNodeList> {
public:
    XmlNodeList(TreeRef tree, std::vector<xmlNode*> nodes)
        : tree_(std::move(tree)), nodes_(std::move(nodes)) {}

    HRESULT get_length(std::int32_t* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<std::int32_t>(nodes_.size());
        return S_OK;
    }
    HRESULT get_item(std::int32_t index, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        // An index outside the list is no error: with three nodes, 3 and -1 both give S_FALSE and
        // a null node.
        if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) return S_FALSE;
        *node = WrapNode(tree_, nodes_[index]).detach();
        return S_OK;
    }
    // Advances a cursor of its own, which get_item neither reads nor moves; reset puts it back to
    // the first node.
    HRESULT nextNode(IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        if (next_ >= nodes_.size()) return S_FALSE;
        *node = WrapNode(tree_, nodes_[next_++]).detach();
        return S_OK;
    }
    HRESULT reset() override
    {
        next_ = 0;
        return S_OK;
    }

private:
    ~XmlNodeList() override = default;

    // Keeps the memory behind the raw pointers in nodes_ alive, even when the list outlasts the
    // document object it came from.
    TreeRef tree_;
    std::vector<xmlNode*> nodes_;
    std::size_t next_ = 0;
};

// The IXMLDOMNode part shared by node objects and document objects.
template <class... Interfaces>
class NodeObject : public DispatchObject<Interfaces..., IXmlTreeNode> {
public:
    TreeRef OwningTree() override { return tree_; }
    xmlNode* RawNode() override { return node_; }
    // A plain node cannot exchange its tree, since its node_ would point into the old one;
    // XmlDocument overrides this.
    bool TakeTree(TreeRef) override { return false; }

    HRESULT get_nodeName(std::wstring* name) override
    {
        if (!name) return E_POINTER;
        switch (node_->type) {
        case XML_TEXT_NODE: *name = L"#text"; break;
        case XML_CDATA_SECTION_NODE: *name = L"#cdata-section"; break;
        case XML_COMMENT_NODE: *name = L"#comment"; break;
        case XML_DOCUMENT_NODE: *name = L"#document"; break;
        // Elements, attributes and processing instructions carry their own names. libxml2 stores
        // an element's prefix in its namespace, apart from the local name, so the two are joined
        // here: prefix "x" and name "a" give "x:a".
        default: {
            std::wstring local = Widen(node_->name);
            if (node_->type == XML_ELEMENT_NODE && node_->ns && node_->ns->prefix)
                *name = Widen(node_->ns->prefix) + L":" + local;
            else
                *name = local;
        }
        }
        return S_OK;
    }

    HRESULT get_nodeType(DOMNodeType* type) override
    {
        if (!type) return E_POINTER;
        switch (node_->type) {
        case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
        case XML_ATTRIBUTE_NODE: *type = NODE_ATTRIBUTE; break;
        case XML_TEXT_NODE: *type = NODE_TEXT; break;
        case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
        case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
        case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
        case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
        // Covers node kinds with no constant here, such as a document type or an unexpanded entity
        // reference.
        default: *type = NODE_INVALID; break;
        }
        return S_OK;
    }

    HRESULT get_text(std::wstring* text) override
    {
        if (!text) return E_POINTER;
        // libxml2 joins the text of all descendants into a string it allocates, which CharPtr
        // frees: <a>x<b>y</b></a> gives "xy".
        CharPtr content(xmlNodeGetContent(node_));
        *text = Widen(content.get());
        return S_OK;
    }

    HRESULT get_textUtf8(std::string* text) override
    {
        if (!text) return E_POINTER;
        // One text child, as an item's text is: its content as it stands.
        if (node_->type == XML_ELEMENT_NODE && node_->children && node_->children == node_->last &&
            node_->children->type == XML_TEXT_NODE) {
            // Reads the tree's own buffer, so the only copy made is the one into `text`; a text
            // node without content gives an empty string.
            const xmlChar* content = node_->children->content;
            text->assign(content ? reinterpret_cast<const char*>(content) : "");
            return S_OK;
        }
        CharPtr content(xmlNodeGetContent(node_));
        text->assign(content ? reinterpret_cast<const char*>(content.get()) : "");
        return S_OK;
    }

    // Characters XML cannot carry become U+FFFD, so that the text survives
    // being written out and read back.
    HRESULT put_text(const std::wstring& text) override
    {
        std::wstring clean = text;
        std::replace_if(clean.begin(), clean.end(), [](wchar_t c) { return !IsXmlChar(c); },
                        static_cast<wchar_t>(0xFFFD));
        const std::string utf8 = Narrow(clean);
        // Nodes such as text and comments hold their content themselves and are changed in place.
        // Elements and documents go the longer way below, because xmlNodeSetContent would free
        // their children at once.
        if (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_NODE) {
            xmlNodeSetContent(node_, ToXml(utf8));
            return S_OK;
        }
        // The old children may still be held; they leave the tree, not memory.
        while (xmlNode* child = node_->children) {
            // Adopting a child once it has no parent makes the Tree responsible for it; unlinked
            // alone, it would be reached by nobody and leak.
            xmlUnlinkNode(child);
            tree_->Adopt(child);
        }
        // An empty text leaves no child at all rather than an empty text node.
        if (!clean.empty()) {
            // xmlNewDocText takes the string literally, so "a&b" is stored as those three
            // characters and escaped only when the tree is written out.
            xmlNode* textNode = xmlNewDocText(tree_->Doc(), ToXml(utf8));
            if (!textNode) AtlThrow(E_OUTOFMEMORY);
            LinkLast(node_, textNode);
        }
        return S_OK;
    }

    HRESULT get_xml(std::wstring* xml) override
    {
        if (!xml) return E_POINTER;
        if (node_->type != XML_DOCUMENT_NODE) {
            *xml = Dump(tree_->Doc(), node_);
            return S_OK;
        }
        xml->clear();
        bool declared = false;
        // libxml2 does not keep a parsed XML declaration as a node, but a caller may have made one
        // with createProcessingInstruction. Such a node is written with the other children, so the
        // line below must not add a second.
        for (xmlNode* child = node_->children; child; child = child->next)
            if (child->type == XML_PI_NODE && xmlStrEqual(child->name, BAD_CAST "xml")) declared = true;
        // Only the version is written, as the result is wide text with no byte encoding to name.
        // Loading <?xml version="1.0" encoding="UTF-8"?><a/> gives back the declaration without
        // its encoding, then <a/>, each followed by a line feed.
        if (!declared && tree_->loadedDeclaration) *xml = L"<?xml version=\"1.0\"?>\n";
        for (xmlNode* child = node_->children; child; child = child->next) {
            *xml += Dump(tree_->Doc(), child);
            *xml += L"\n";
        }
        return S_OK;
    }

    HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) override
    {
        if (out) *out = nullptr;
        // Only this layer's objects answer IXmlTreeNode, which gives access to the raw node and
        // its tree.
        auto inner = QueryInterfaceAs<IXmlTreeNode>(child);
        if (!inner) return E_INVALIDARG;
        xmlNode* raw = inner->RawNode();
        // Comparing the shared pointers tests that both nodes live in the same Tree. A node linked
        // across trees would be freed by one while the other still used it.
        if (inner->OwningTree() != tree_ || raw->type == XML_DOCUMENT_NODE ||
            raw->type == XML_ATTRIBUTE_NODE || IsAncestorOrSelf(raw, node_))
            return E_INVALIDARG;
        // The child may stay registered as adopted: the Tree's destructor passes over nodes that
        // have a parent.
        LinkLast(node_, raw);
        if (out) *out = WrapNode(tree_, raw).detach();
        return S_OK;
    }

    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // A document's copy gets a Tree of its own, so the two live and change apart. The
        // declaration flag is carried over by hand because it belongs to the Tree and not to the
        // libxml2 document.
        if (node_->type == XML_DOCUMENT_NODE) {
            DocPtr copy(xmlCopyDoc(tree_->Doc(), deep ? 1 : 0));
            if (!copy) AtlThrow(E_OUTOFMEMORY);
            auto tree = std::make_shared<Tree>(std::move(copy));
            tree->loadedDeclaration = tree_->loadedDeclaration;
            *out = WrapNode(tree, reinterpret_cast<xmlNode*>(tree->Doc())).detach();
            return S_OK;
        }
        // In libxml2, 1 copies everything below the node and 2 only its attributes and namespaces,
        // so a shallow clone of <a k="v"><b/></a> is <a k="v"/>.
        xmlNode* copy = xmlDocCopyNode(node_, tree_->Doc(), deep ? 1 : 2);
        if (!copy) AtlThrow(E_OUTOFMEMORY);
        tree_->Adopt(copy);
        *out = WrapNode(tree_, copy).detach();
        return S_OK;
    }

    // The parent of the root element is the document, returned as a document object. The document
    // itself and a node not yet linked have none and give S_FALSE.
    HRESULT get_parentNode(IXMLDOMNode** parent) override
    {
        if (!parent) return E_POINTER;
        *parent = WrapNode(tree_, node_->parent).detach();
        return *parent ? S_OK : S_FALSE;
    }

    HRESULT get_ownerDocument(IXMLDOMDocument** document) override
    {
        if (!document) return E_POINTER;
        // An xmlDoc starts with the same fields as an xmlNode, which allows this cast. The
        // document object is new and built on the node's own tree: a node held across a loadXML
        // still answers with the document it belongs to, not the newly loaded one.
        auto node = WrapNode(tree_, reinterpret_cast<xmlNode*>(tree_->Doc()));
        *document = QueryInterfaceAs<IXMLDOMDocument>(node).detach();
        return S_OK;
    }

    HRESULT selectNodes(const std::wstring& xpath, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        *list = nullptr;
        std::vector<xmlNode*> nodes;
        HRESULT hr = Select(xpath, nodes);
        if (FAILED(hr)) return hr;
        *list = MakeCom<XmlNodeList>(tree_, std::move(nodes)).detach();
        return S_OK;
    }

    HRESULT selectSingleNode(const std::wstring& xpath, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        std::vector<xmlNode*> nodes;
        // The whole expression is evaluated and the rest of the result dropped, so this saves the
        // list over selectNodes but not the search.
        HRESULT hr = Select(xpath, nodes);
        if (FAILED(hr)) return hr;
        if (nodes.empty()) return S_FALSE;
        *node = WrapNode(tree_, nodes.front()).detach();
        return S_OK;
    }

    HRESULT transformNode(IXMLDOMNode* stylesheet, std::wstring* result) override
    {
        if (!result) return E_POINTER;
        DocPtr output;
        xsltStylesheet* sheet = nullptr;
        if (HRESULT hr = Transform(stylesheet, output, sheet); FAILED(hr)) return hr;
        xmlChar* text = nullptr;
        int length = 0;
        // Writes the result as the sheet's xsl:output asks, which is why the sheet is needed after
        // the transformation. The string is allocated by the library and freed through `owned`; an
        // empty result may leave it null.
        if (xsltSaveResultToString(&text, &length, output.get(), sheet) != 0) return E_FAIL;
        CharPtr owned(text);
        *result = text ? Widen(std::string_view(reinterpret_cast<const char*>(text), length))
                       : std::wstring();
        return S_OK;
    }

    HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, const VARIANT& output) override
    {
        auto target = output.vt == VT_UNKNOWN || output.vt == VT_DISPATCH
                          ? QueryInterfaceAs<IXmlTreeNode>(output.Object())
                          : nullptr;
        // Checked before the transformation, so an unfit target costs no work. Only document
        // objects pass, and these accept TakeTree.
        if (!target || target->RawNode()->type != XML_DOCUMENT_NODE) return E_INVALIDARG;
        DocPtr result;
        xsltStylesheet* sheet = nullptr;
        if (HRESULT hr = Transform(stylesheet, result, sheet); FAILED(hr)) return hr;
        // The swap follows the finished transformation, so a target that is also the input has
        // been read in full. Nodes still held from the target's former content keep their old
        // tree.
        target->TakeTree(std::make_shared<Tree>(std::move(result)));
        return S_OK;
    }

protected:
    ~NodeObject() override = default;

    NodeObject(TreeRef tree, xmlNode* node) : tree_(std::move(tree)), node_(node) {}

    // Declared for its lifetime as much as its use: node_ points into this tree and is valid only
    // while the reference is held.
    TreeRef tree_;
    xmlNode* node_;

private:
    // Applies the XSLT stylesheet document to this node as the root of the
    // input; the result tree in `output`, the compiled sheet (which the
    // result's serialisation reads; the thread's kept one, CompiledStylesheet)
    // in `sheet`.
    HRESULT Transform(IXMLDOMNode* stylesheet, DocPtr& output, xsltStylesheet*& sheet)
    {
        auto sheetNode = QueryInterfaceAs<IXmlTreeNode>(stylesheet);
        if (!sheetNode) return E_INVALIDARG;
        QuietErrors quiet;
        sheet = CompiledStylesheet(sheetNode->OwningTree()->Doc());
        if (!sheet) return E_FAIL;

        // Owns the copied input, when one is made, until the transformation is over.
        DocPtr ownInput;
        xmlDoc* input = tree_->Doc();
        // A node is transformed as the root of a document of its own. The
        // root element of a document without a document type has its own
        // document serve, what else stands at the top set aside meanwhile:
        // copying a large tree costs as much as transforming it. (A sheet
        // that strips white space would change the tree it reads.)
        std::optional<AloneAtTop> alone;
        // Borrowing the document needs all of these: the node is its root element, there is no
        // document type, and the sheet strips no white space. Otherwise the node is copied, unless
        // it is the document itself, which is passed as it stands with everything at its top.
        if (node_->type == XML_ELEMENT_NODE && node_->parent == reinterpret_cast<xmlNode*>(input) &&
            !input->intSubset && !input->extSubset && !sheet->stripSpaces && !sheet->stripAll) {
            // The siblings come back when `alone` goes out of scope, after the transformation
            // below and whether or not it succeeded.
            alone.emplace(input, node_);
        } else if (node_->type != XML_DOCUMENT_NODE) {
            ownInput.reset(xmlNewDoc(BAD_CAST "1.0"));
            xmlNode* copy = ownInput ? xmlDocCopyNode(node_, ownInput.get(), 1) : nullptr;
            if (!copy) AtlThrow(E_OUTOFMEMORY);
            xmlDocSetRootElement(ownInput.get(), copy);
            input = ownInput.get();
        }
        output.reset(xsltApplyStylesheet(sheet, input, nullptr));
        return output ? S_OK : E_FAIL;
    }

    HRESULT Select(const std::wstring& xpath, std::vector<xmlNode*>& nodes)
    {
        QuietErrors quiet;
        // One context a thread, for every document: making one registers
        // every XPath function anew, and a save selects thousands of times.
        // It holds nothing of a query once the query is over but the node
        // and document it starts from, which are set for each.
        thread_local XPathContextPtr context(xmlXPathNewContext(nullptr));
        if (!context) AtlThrow(E_OUTOFMEMORY);
        // Puts the shared context back to the state of a new one, started at this node; -1 is
        // libxml2's mark for no size and position set. Depth and operation counts could otherwise
        // carry over from one query to the next.
        context->doc = tree_->Doc();
        context->node = node_;
        context->contextSize = -1;
        context->proximityPosition = -1;
        context->depth = 0;
        context->opCount = 0;
        XPathObjectPtr found(xmlXPathEvalExpression(ToXml(Narrow(xpath)), context.get()));
        // An expression that yields a number, string or boolean, such as count(item), fails here
        // just as one that does not compile.
        if (!found || found->type != XPATH_NODESET) return E_FAIL;
        if (xmlNodeSet* set = found->nodesetval) {
            // Namespace entries are not tree nodes but small structures that belong to the result
            // and are freed with it, so a pointer to one must not leave this method. The others
            // belong to the tree and outlive `found`.
            for (int i = 0; i < set->nodeNr; ++i)
                if (set->nodeTab[i]->type != XML_NAMESPACE_DECL) nodes.push_back(set->nodeTab[i]);
        }
        return S_OK;
    }
};

// One class serves every node that is not a document. It implements both the element and the
// processing instruction interface, and Refuses turns down the one that does not fit the node's
// type.
class XmlNode final : public NodeObject<IXMLDOMElement, IXMLDOMProcessingInstruction> {
public:
    XmlNode(TreeRef tree, xmlNode* node) : NodeObject(std::move(tree), node) {}

    HRESULT get_tagName(std::wstring* name) override { return get_nodeName(name); }

    HRESULT getAttribute(const std::wstring& name, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        const std::string key = Narrow(name);
        // Tells a missing attribute from an empty one: absent gives VT_NULL with S_FALSE, while
        // k="" gives an empty string with S_OK.
        if (!xmlHasProp(node_, ToXml(key))) {
            *value = VARIANT::Null();
            return S_FALSE;
        }
        CharPtr text(xmlGetProp(node_, ToXml(key)));
        *value = VARIANT(Widen(text.get()));
        return S_OK;
    }

    HRESULT setAttribute(const std::wstring& name, const VARIANT& value) override
    {
        std::wstring text;
        const std::string* utf8Name = ValidName(name);
        // All checks come before the tree is touched, so a refused call changes nothing. Unlike
        // put_text, which replaces characters XML cannot carry, this rejects the whole value.
        if (!utf8Name || !value.ToText(text) || !AllXmlChars(text)) return E_INVALIDARG;
        if (!xmlSetProp(node_, ToXml(*utf8Name), ToXml(Narrow(text)))) AtlThrow(E_OUTOFMEMORY);
        return S_OK;
    }

    // Removing an attribute that is not there also gives S_OK.
    HRESULT removeAttribute(const std::wstring& name) override
    {
        xmlUnsetProp(node_, ToXml(Narrow(name)));
        return S_OK;
    }

protected:
    bool Refuses(REFIID iid) const override
    {
        if (iid == IXMLDOMElement::iid) return node_->type != XML_ELEMENT_NODE;
        if (iid == IXMLDOMProcessingInstruction::iid) return node_->type != XML_PI_NODE;
        return false;
    }

private:
    ~XmlNode() override = default;
};

// Used for a new document and after a failed load, so that a document object has a tree to point
// into in both cases.
DocPtr EmptyDoc()
{
    DocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc) AtlThrow(E_OUTOFMEMORY);
    return doc;
}

class XmlDocument final : public NodeObject<IXMLDOMDocument2> {
public:
    // The reference is copied rather than moved, because the second argument still reads `tree`
    // and the order in which arguments are evaluated is not fixed.
    explicit XmlDocument(TreeRef tree)
        : NodeObject(tree, reinterpret_cast<xmlNode*>(tree->Doc())) {}

    HRESULT put_async(VARIANT_BOOL) override { return S_OK; }

    // Both fields change together, since node_ must point into tree_. The former tree is freed
    // here unless a node or list still shares it.
    bool TakeTree(TreeRef tree) override
    {
        tree_ = std::move(tree);
        node_ = reinterpret_cast<xmlNode*>(tree_->Doc());
        return true;
    }

    HRESULT loadXML(const std::wstring& text, VARIANT_BOOL* success) override
    {
        const std::string utf8 = Narrow(text);
        DocPtr doc;
        {
            QuietErrors quiet;
            // The encoding is given because the bytes were just made by Narrow: a declaration
            // naming UTF-16 would otherwise contradict them. The options forbid network access and
            // lift the parser's built-in size limits.
            doc.reset(xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_HUGE));
        }
        // Must be read before `doc` is moved from in the next line.
        const bool parsed = doc != nullptr;
        // A failed parse also replaces the former content, with an empty document.
        auto tree = std::make_shared<Tree>(parsed ? std::move(doc) : EmptyDoc());
        // The declaration leaves no node in the tree, so its presence is noted for get_xml. It
        // counts only at the very first character, where XML requires it.
        tree->loadedDeclaration = parsed && utf8.starts_with("<?xml");
        TakeTree(std::move(tree));
        if (success) *success = parsed ? VARIANT_TRUE : VARIANT_FALSE;
        return parsed ? S_OK : S_FALSE;
    }

    HRESULT get_documentElement(IXMLDOMElement** element) override
    {
        if (!element) return E_POINTER;
        // An empty document has no root; the null passes through WrapNode and ends as S_FALSE.
        auto root = WrapNode(tree_, xmlDocGetRootElement(tree_->Doc()));
        *element = QueryInterfaceAs<IXMLDOMElement>(root).detach();
        return *element ? S_OK : S_FALSE;
    }

    HRESULT createElement(const std::wstring& name, IXMLDOMElement** element) override
    {
        if (!element) return E_POINTER;
        *element = nullptr;
        const std::string* utf8Name = ValidName(name);
        if (!utf8Name) return E_FAIL;
        // The element gets no namespace: a prefix stays part of the name, so "x:a" makes an
        // element whose whole name is "x:a".
        xmlNode* node = xmlNewDocNode(tree_->Doc(), nullptr, ToXml(*utf8Name), nullptr);
        if (!node) AtlThrow(E_OUTOFMEMORY);
        // The element has no parent yet, so the Tree must know it in order to free it if it is
        // never appended.
        tree_->Adopt(node);
        *element = QueryInterfaceAs<IXMLDOMElement>(WrapNode(tree_, node)).detach();
        return S_OK;
    }

    HRESULT createProcessingInstruction(const std::wstring& target, const std::wstring& data,
                                        IXMLDOMProcessingInstruction** pi) override
    {
        if (!pi) return E_POINTER;
        *pi = nullptr;
        // The target "xml" passes as a name; once such an instruction is at the top of the
        // document, get_xml takes it for the declaration.
        if (!IsValidName(target) || !AllXmlChars(data)) return E_FAIL;
        xmlNode* node = xmlNewDocPI(tree_->Doc(), ToXml(Narrow(target)),
                                    ToXml(Narrow(data)));
        if (!node) AtlThrow(E_OUTOFMEMORY);
        tree_->Adopt(node);
        *pi = QueryInterfaceAs<IXMLDOMProcessingInstruction>(WrapNode(tree_, node)).detach();
        return S_OK;
    }

    HRESULT importNode(IXMLDOMNode* node, VARIANT_BOOL deep, IXMLDOMNode** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto inner = QueryInterfaceAs<IXmlTreeNode>(node);
        if (!inner) return E_INVALIDARG;
        xmlNode* raw = inner->RawNode();
        if (raw->type == XML_DOCUMENT_NODE) return E_INVALIDARG;
        // The source is only read and stays in its own tree, so a node of any document will do.
        // The 2 keeps an element's attributes in a shallow copy.
        xmlNode* copy = xmlDocCopyNode(raw, tree_->Doc(), deep ? 1 : 2);
        if (!copy) AtlThrow(E_OUTOFMEMORY);
        tree_->Adopt(copy);
        *out = WrapNode(tree_, copy).detach();
        return S_OK;
    }

    HRESULT adoptNode(IXMLDOMNode* node, IXMLDOMNode** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto inner = QueryInterfaceAs<IXmlTreeNode>(node);
        if (!inner) return E_INVALIDARG;
        xmlNode* raw = inner->RawNode();
        // Holds the old tree through the move, as its document is still needed after the node has
        // left it.
        const TreeRef from = inner->OwningTree();
        if (from == tree_ || (raw->type != XML_ELEMENT_NODE && raw->type != XML_TEXT_NODE)) return E_INVALIDARG;
        xmlUnlinkNode(raw);
        // Takes the whole subtree off the old Tree's list; otherwise that Tree could later free
        // nodes that live here.
        from->Release(raw);
        // Names and texts the old document keeps in its dictionary are
        // copied for this one.
        if (xmlDOMWrapAdoptNode(nullptr, from->Doc(), raw, tree_->Doc(), nullptr, 0) != 0) {
            // At this point neither Tree lists the node, so it has to be freed by hand.
            xmlFreeNode(raw);
            AtlThrow(E_OUTOFMEMORY);
        }
        tree_->Adopt(raw);
        *out = WrapNode(tree_, raw).detach();
        return S_OK;
    }

private:
    ~XmlDocument() override = default;
};

// The constant exists for its initialiser, which registers the class when static objects are set
// up, before anyone asks for it by its CLSID.
const bool kRegistered = RegisterPlatformClass(
    CLSID_DOMDocument, "", [](REFIID iid, void** out) {
        // The local reference keeps the object alive during the query; if the interface is not
        // answered, the object goes with it.
        auto document = NewDocument();
        return document->QueryInterface(iid, out);
    });

} // namespace

Tree::~Tree()
{
    // Free the detached roots only: everything else goes with them or with
    // the document. Collect first, since freeing a root frees its subtree.
    std::unordered_set<xmlNode*> roots;
    // A node with a parent is freed along with that parent. The set holds a node once even if it
    // was adopted twice, as when createElement made it and put_text later cut it loose, so it is
    // not freed twice.
    for (xmlNode* node : made_)
        if (!node->parent) roots.insert(node);
    // Runs while the document still exists: xmlFreeNode looks into the document's dictionary to
    // tell which strings are the node's own.
    for (xmlNode* root : roots) xmlFreeNode(root);
}

// Forgets a subtree that is leaving this Tree. The walk is depth first without recursion, so deep
// nesting costs no stack: for r holding a, which holds b, and then c, it visits r, a, b, climbs to
// a, goes on to c, climbs to r and ends. It stops at `root` and so does not stray to its siblings.
void Tree::Release(xmlNode* root)
{
    std::unordered_set<xmlNode*> moved;
    for (xmlNode* node = root; node;) {
        moved.insert(node);
        // Only elements are entered: the child pointer of an entity reference leads to the
        // entity's declaration, which is not part of the subtree.
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node != root && !node->next) node = node->parent;
        node = node == root ? nullptr : node->next;
    }
    std::erase_if(made_, [&moved](xmlNode* node) { return moved.count(node) != 0; });
}

ComPtr<IXMLDOMNode> WrapNode(const TreeRef& tree, xmlNode* node)
{
    // Null passes through, which lets callers wrap a parent or root that may be missing without a
    // test of their own.
    if (!node) return nullptr;
    if (node->type == XML_DOCUMENT_NODE) {
        ComPtr<IXMLDOMDocument2> document = MakeCom<XmlDocument>(tree);
        return ComPtr<IXMLDOMNode>(document.get());
    }
    // XmlNode inherits IXMLDOMNode twice, through the element and the processing instruction
    // interface, so a direct conversion would be ambiguous. Going by way of IXMLDOMElement picks
    // one of the two for every node, whatever its type.
    ComPtr<IXMLDOMElement> wrapped = MakeCom<XmlNode>(tree, node);
    return ComPtr<IXMLDOMNode>(wrapped.get());
}

ComPtr<IXMLDOMDocument2> NewDocument()
{
    InitOnce();
    auto tree = std::make_shared<Tree>(EmptyDoc());
    return MakeCom<XmlDocument>(tree);
}

} // namespace xml
