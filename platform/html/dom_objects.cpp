/*
 * Presents the nodes of an HtmlDocument as COM objects that are made on demand and read the tree
 * directly instead of copying it. MakeNodeObject chooses the class from the node's type, namespace
 * and name, and the collections hand out their members through it, so a caller moves from object
 * to object across the tree. Each object holds a counted reference to the document beside its
 * pointers into the tree; nodes and attributes must therefore stay in place while such objects
 * exist. Results go out through pointers that are checked for null before they are written.
 */
#include "platform/html/dom_objects.h"

#include "platform/base/text.h"
#include "platform/html/address.h"
#include "platform/html/document_interfaces.h"
#include "platform/html/dom_node_interfaces.h"
#include "platform/html/frame_interfaces.h"
#include "platform/html/player_controls.h"
#include "platform/html/resource_state.h"
#include "platform/html/serializer.h"

#include <cmath>
#include <optional>

namespace html {

namespace {

// Takes the value by value, so a temporary is moved through while text stored in the tree is
// copied and stays untouched.
HRESULT GiveText(std::wstring* out, std::wstring value)
{
    if (!out) return E_POINTER;
    *out = std::move(value);
    return S_OK;
}

// Hands an object out as IDispatch. QueryInterface adds the reference that the caller must
// release, and it also avoids a direct cast, which would be ambiguous for classes that inherit
// IDispatch along several paths. A null object is not an error: the caller gets null and S_FALSE.
template <class T>
HRESULT GiveObject(IDispatch** out, const ComPtr<T>& object)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object) return S_FALSE;
    return object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(out));
}

// Joins the direct text children only; text inside nested elements is not included.
std::wstring TextContent(const Node& element)
{
    std::wstring text;
    for (const Node* child : element.children)
        if (child->type == NodeType::Text) text += Widen(child->data);
    return text;
}

// The HTML standard's rules for parsing non-negative integers: leading
// white space, then digits; nullopt when there are none.
std::optional<std::int32_t> NonNegativeInteger(const std::wstring* text)
{
    if (!text) return std::nullopt;
    std::size_t i = 0;
    while (i < text->size() && IsAsciiWhitespace((*text)[i])) ++i;
    // One leading plus sign is accepted. Whatever follows the digits is ignored, so "50%" gives
    // 50, while "-5" stops before its first digit and gives nullopt.
    if (i < text->size() && (*text)[i] == L'+') ++i;
    // Clamping at every digit keeps the 64-bit product from overflowing however long the number
    // is: "99999999999" ends as 2147483647.
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < text->size() && IsAsciiDigit((*text)[i]); ++i, ++digits)
        value = std::min<std::int64_t>(value * 10 + ((*text)[i] - L'0'), INT32_MAX);
    if (digits == 0) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Computes given * to / from, rounded to the nearest integer: Scale(25, 3, 2) is 37.5 and gives
// 38. An intrinsic size of zero, as for an image that is not loaded, gives 0 and avoids a division
// by zero. The product is formed as a double because it can exceed 32 bits, and the result is
// capped before the cast.
std::int32_t Scale(std::int32_t given, std::int32_t to, std::int32_t from)
{
    if (from <= 0 || to <= 0) return 0;
    double value = std::round(static_cast<double>(given) * to / from);
    return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

// Reads the parent's child list at each call and makes a node object only when an item is asked
// for.
class ChildrenCollection final : public HtmlObject<IHTMLDOMChildrenCollection> {
public:
    ChildrenCollection(ComPtr<HtmlDocument> document, const Node* parent)
        : document_(std::move(document)), parent_(parent) {}

    HRESULT get_length(std::int32_t* length) override
    {
        if (!length) return E_POINTER;
        *length = parent_ ? static_cast<std::int32_t>(parent_->children.size()) : 0;
        return S_OK;
    }

    HRESULT item(std::int32_t index, IDispatch** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        // Without a parent there is no valid index, so each one is refused, which agrees with the
        // length of 0.
        if (!parent_ || index < 0 || static_cast<std::size_t>(index) >= parent_->children.size())
            return E_INVALIDARG;
        return GiveObject(node, MakeNodeObject(document_, *parent_->children[static_cast<std::size_t>(index)]));
    }

private:
    ~ChildrenCollection() override = default;

    ComPtr<HtmlDocument> document_;
    const Node* parent_;   // null: no children
};

class DomAttribute final : public HtmlObject<IHTMLDOMAttribute> {
public:
    DomAttribute(ComPtr<HtmlDocument> document, const Attribute& attribute)
        : document_(std::move(document)), attribute_(attribute) {}

    HRESULT get_nodeName(std::wstring* name) override { return GiveText(name, std::wstring(attribute_.name)); }

    HRESULT get_nodeValue(VARIANT* value) override
    {
        if (!value) return E_POINTER;
        *value = VARIANT(attribute_.value);
        return S_OK;
    }

    HRESULT get_specified(VARIANT_BOOL* specified) override
    {
        if (!specified) return E_POINTER;
        *specified = VARIANT_TRUE;
        return S_OK;
    }

private:
    ~DomAttribute() override = default;

    ComPtr<HtmlDocument> document_;   // keeps the tree holding attribute_
    // Refers to an entry in the element's attribute list, so that list must not grow or shrink
    // while this object exists; holding the document does not protect against that.
    const Attribute& attribute_;
};

class AttributeCollection final : public HtmlObject<IHTMLAttributeCollection> {
public:
    AttributeCollection(ComPtr<HtmlDocument> document, const Node& element)
        : document_(std::move(document)), element_(element) {}

    HRESULT get_length(std::int32_t* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<std::int32_t>(element_.attributes.size());
        return S_OK;
    }

    HRESULT item(VARIANT* name, IDispatch** attribute) override
    {
        if (!attribute) return E_POINTER;
        *attribute = nullptr;
        if (!name) return E_INVALIDARG;
        const Attribute* found = nullptr;
        // Only VT_I4 and VT_BSTR are understood; other variant types, including other integer
        // types, are refused without conversion.
        if (name->vt == VT_I4) {
            if (name->lVal < 0 || static_cast<std::size_t>(name->lVal) >= element_.attributes.size())
                return E_INVALIDARG;
            found = &element_.attributes[static_cast<std::size_t>(name->lVal)];
        } else if (name->vt == VT_BSTR) {
            // The first match in page order wins.
            for (const Attribute& a : element_.attributes)
                if (EqualIgnoringAsciiCase(a.name, name->bstrVal)) { found = &a; break; }
            if (!found) return S_FALSE;
        } else {
            return E_INVALIDARG;
        }
        return GiveObject(attribute, MakeCom<DomAttribute>(document_, *found));
    }

private:
    ~AttributeCollection() override = default;

    ComPtr<HtmlDocument> document_;
    const Node& element_;
};

// A node without children or attributes; Extra are its kind's own
// interfaces.
template <class... Extra>
class LeafNode : public HtmlObject<IHTMLDOMNode, Extra...> {
public:
    explicit LeafNode(ComPtr<HtmlDocument> document) : document_(std::move(document)) {}

    // The null parent makes an empty collection, so a caller can ask for its length without first
    // checking the kind of node.
    HRESULT get_childNodes(IDispatch** children) override
    {
        return GiveObject(children, MakeCom<ChildrenCollection>(document_, nullptr));
    }

    HRESULT get_attributes(IDispatch** attributes) override
    {
        if (!attributes) return E_POINTER;
        *attributes = nullptr;
        return S_FALSE;
    }

protected:
    ~LeafNode() override = default;

    ComPtr<HtmlDocument> document_;
};

// Text and comment nodes.
class CharacterData final : public LeafNode<> {
public:
    CharacterData(ComPtr<HtmlDocument> document, const Node& node) : LeafNode(std::move(document)), node_(node) {}

    HRESULT get_nodeName(std::wstring* name) override
    {
        return GiveText(name, node_.type == NodeType::Comment ? L"#comment" : L"#text");
    }

private:
    ~CharacterData() override = default;

    const Node& node_;   // owned by document_'s tree
};

// The doctype is kept apart from the tree's nodes, as a DocumentType, so it needs a class of its
// own and is not made by MakeNodeObject. Both nodeName and name give the doctype's name.
class DoctypeNode final : public LeafNode<IDOMDocumentType> {
public:
    DoctypeNode(ComPtr<HtmlDocument> document, const DocumentType& doctype)
        : LeafNode(std::move(document)), doctype_(doctype) {}

    HRESULT get_nodeName(std::wstring* name) override { return GiveText(name, doctype_.name); }
    HRESULT get_name(std::wstring* name) override { return GiveText(name, doctype_.name); }
    HRESULT get_publicId(std::wstring* id) override { return GiveText(id, doctype_.publicId); }
    HRESULT get_systemId(std::wstring* id) override { return GiveText(id, doctype_.systemId); }

private:
    ~DoctypeNode() override = default;

    const DocumentType& doctype_;   // owned by document_'s tree
};

// What every element answers; Extra are the tag's own interfaces.
template <class... Extra>
class Element : public HtmlObject<IHTMLElement, IHTMLDOMNode, Extra...> {
public:
    Element(ComPtr<HtmlDocument> document, const Node& node)
        : document_(std::move(document)), node_(node) {}

    // Serialises the whole subtree anew at each call, so the cost grows with the content.
    HRESULT get_innerHTML(std::wstring* html) override
    {
        return GiveText(html, SerializeChildren(node_));
    }

    HRESULT get_tagName(std::wstring* name) override { return GiveText(name, QualifiedName()); }
    HRESULT get_nodeName(std::wstring* name) override { return GiveText(name, QualifiedName()); }

    HRESULT get_childNodes(IDispatch** children) override
    {
        // A template's content is not among its DOM children.
        const Node* parent = node_.IsHtml(L"template") ? nullptr : &node_;
        return GiveObject(children, MakeCom<ChildrenCollection>(document_, parent));
    }

    HRESULT get_attributes(IDispatch** attributes) override
    {
        return GiveObject(attributes, MakeCom<AttributeCollection>(document_, node_));
    }

protected:
    ~Element() override = default;

    // HTML names go out in upper case ("img" as "IMG"). Other namespaces keep their spelling,
    // since upper case would lose the difference in a name such as "foreignObject".
    std::wstring QualifiedName() const
    {
        return node_.ns == Namespace::Html ? AsciiUpper(node_.name) : std::wstring(node_.name);
    }

    // The static empty string allows a reference to be returned for a missing attribute. Missing
    // and empty therefore look alike; code that must tell them apart asks node_.Attr, as Dimension
    // does. Inside this class the method's name hides the tree's Attribute type.
    const std::wstring& Attribute(std::wstring_view name) const
    {
        static const std::wstring none;
        const std::wstring* value = node_.Attr(name);
        return value ? *value : none;
    }

    // An address attribute resolved against the base address; "" when
    // missing or blank, as written when it cannot be resolved.
    std::wstring ResolvedAttribute(std::wstring_view name) const
    {
        const std::wstring* value = node_.Attr(name);
        if (!value || IsAsciiBlank(*value)) return {};
        std::string resolved = ResolveAddress(document_->BaseUrl(), *value);
        return resolved.empty() ? *value : Widen(resolved);
    }

    // Can be null, so the result must be tested before use, as Loaded does.
    const ResourceState* Resource() const { return document_->ResourceOf(node_); }

    ComPtr<HtmlDocument> document_;
    const Node& node_;
};

// Serves the elements that have no interfaces of their own, including those outside the HTML
// namespace.
class PlainElement final : public Element<> {
public:
    using Element::Element;

private:
    ~PlainElement() override = default;
};

class ImgElement final : public Element<IHTMLImgElement> {
public:
    using Element::Element;

    // An image with no resource state counts as incomplete, just like one whose state is not
    // marked as loaded.
    HRESULT get_complete(VARIANT_BOOL* complete) override
    {
        if (!complete) return E_POINTER;
        *complete = Loaded() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT get_src(std::wstring* src) override { return GiveText(src, ResolvedAttribute(L"src")); }
    // An image has no link of its own here: href repeats the resolved src, so the two must be
    // changed together.
    HRESULT get_href(std::wstring* href) override { return GiveText(href, ResolvedAttribute(L"src")); }

    // The size in bytes as decimal text. An image that is not loaded gives an empty string, which
    // differs from the "0" of an empty one.
    HRESULT get_fileSize(std::wstring* size) override
    {
        const ResourceState* state = Loaded();
        return GiveText(size, state ? std::to_wstring(state->image.byteCount) : L"");
    }

    HRESULT get_width(std::int32_t* width) override { return Dimension(width, true); }
    HRESULT get_height(std::int32_t* height) override { return Dimension(height, false); }

    // Gives the description stored with the image, or an empty string until it is loaded.
    HRESULT get_mimeType(std::wstring* type) override
    {
        const ResourceState* state = Loaded();
        return GiveText(type, state ? state->image.description : L"");
    }

private:
    ~ImgElement() override = default;

    // The getters that read image data go through this check, so the size, dimensions and
    // description of an image are used only once it is marked as loaded.
    const ResourceState* Loaded() const
    {
        const ResourceState* state = Resource();
        return state && state->loaded ? state : nullptr;
    }

    // The attribute when given; else the intrinsic size, scaled to the
    // other attribute when only that one is given.
    HRESULT Dimension(std::int32_t* out, bool wantWidth) const
    {
        if (!out) return E_POINTER;
        // Both attributes are parsed whichever side is wanted, because the other one may set the
        // scale. A value without digits, such as "auto", counts as not given.
        auto width = NonNegativeInteger(node_.Attr(L"width"));
        auto height = NonNegativeInteger(node_.Attr(L"height"));
        auto own = wantWidth ? width : height;
        auto other = wantWidth ? height : width;
        const ResourceState* state = Loaded();
        // Before the image is loaded both intrinsic sizes are 0, so a side that has no attribute
        // of its own comes out as 0, even when the other attribute is given.
        std::int32_t ownIntrinsic = state ? (wantWidth ? state->image.width : state->image.height) : 0;
        std::int32_t otherIntrinsic = state ? (wantWidth ? state->image.height : state->image.width) : 0;
        // For a 200 by 100 image with only height="50", the height is 50 and the width is
        // Scale(50, 200, 100), which is 100. The test is for presence and not for a value above
        // zero, so width="0" gives 0 and not the intrinsic width.
        if (own) *out = *own;
        else if (other) *out = Scale(*other, ownIntrinsic, otherIntrinsic);
        else *out = ownIntrinsic;
        return S_OK;
    }
};

class ScriptElement final : public Element<IHTMLScriptElement> {
public:
    using Element::Element;
    HRESULT get_src(std::wstring* src) override { return GiveText(src, ResolvedAttribute(L"src")); }
    // Gives the text written inside the element, even when a src attribute names an external
    // script.
    HRESULT get_text(std::wstring* text) override { return GiveText(text, TextContent(node_)); }

private:
    ~ScriptElement() override = default;
};

// The running control of an <object> or <embed>: a player's, or null.
HRESULT GivePlayerControl(const Node& element, IDispatch** control)
{
    // Unlike GiveObject, this answers S_OK for an element without a player, so the caller must
    // test the pointer and not the result code. The detach call passes the reference on to the
    // caller, who must release it.
    if (!control) return E_POINTER;
    *control = MakePlayerControl(element).detach();
    return S_OK;
}

class ObjectElement final : public Element<IHTMLObjectElement> {
public:
    using Element::Element;

    HRESULT get_object(IDispatch** control) override { return GivePlayerControl(node_, control); }

    // The attribute as written, without parsing or resolving; empty when it is missing.
    HRESULT get_classid(std::wstring* classid) override { return GiveText(classid, Attribute(L"classid")); }

private:
    ~ObjectElement() override = default;
};

class EmbedElement final : public Element<IHTMLEmbedElement> {
public:
    using Element::Element;

    HRESULT get_object(IDispatch** control) override { return GivePlayerControl(node_, control); }

private:
    ~EmbedElement() override = default;
};

class FrameElement final : public Element<IHTMLFrameBase> {
public:
    using Element::Element;
    // The address goes out as written, not resolved against the base address as it is for images
    // and scripts, so a caller has to resolve a relative one.
    HRESULT get_src(std::wstring* src) override { return GiveText(src, Attribute(L"src")); }

private:
    ~FrameElement() override = default;
};

// Differs from FrameElement by the additional IHTMLIFrameElement interface, by which a caller can
// tell the two apart; src behaves the same.
class IFrameElement final : public Element<IHTMLFrameBase, IHTMLIFrameElement> {
public:
    using Element::Element;
    HRESULT get_src(std::wstring* src) override { return GiveText(src, Attribute(L"src")); }

private:
    ~IFrameElement() override = default;
};

// Holds a fixed list of elements, chosen when the collection is made. Positions given to item
// refer to the order of this list.
class ElementCollection final : public HtmlObject<IHTMLElementCollection> {
public:
    ElementCollection(ComPtr<HtmlDocument> document, std::vector<const Node*> elements)
        : document_(std::move(document)), elements_(std::move(elements)) {}

    HRESULT get_length(std::int32_t* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<std::int32_t>(elements_.size());
        return S_OK;
    }

    // Filters this collection, not the whole document, so calls can be chained. Namespaces are not
    // compared: "A" finds both HTML and SVG links. When nothing matches, the answer is an empty
    // collection with S_OK, not null.
    HRESULT tags(VARIANT name, IDispatch** collection) override
    {
        if (!collection) return E_POINTER;
        *collection = nullptr;
        if (name.vt != VT_BSTR) return E_INVALIDARG;
        std::vector<const Node*> matching;
        for (const Node* element : elements_)
            if (EqualIgnoringAsciiCase(element->name, name.bstrVal)) matching.push_back(element);
        return GiveObject(collection, MakeElementCollection(document_, std::move(matching)));
    }

    // With an integer in `name` this is a lookup by position, and `index` is ignored. With a
    // string it is a lookup by id or name, where `index` chooses among several matches.
    HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override
    {
        if (!element) return E_POINTER;
        *element = nullptr;
        if (name.vt == VT_I4) {
            if (name.lVal < 0 || static_cast<std::size_t>(name.lVal) >= elements_.size()) return E_INVALIDARG;
            return GiveObject(element, MakeNodeObject(document_, *elements_[static_cast<std::size_t>(name.lVal)]));
        }
        if (name.vt != VT_BSTR) return E_INVALIDARG;
        // An index of any type but VT_I4 counts as 0 and so selects the first match.
        std::int32_t skip = index.vt == VT_I4 ? index.lVal : 0;
        for (const Node* candidate : elements_) {
            const std::wstring* id = candidate->Attr(L"id");
            const std::wstring* nameAttr = candidate->Attr(L"name");
            // The comparison is exact, with case, unlike that of tags. An element whose id and
            // name both match is counted once.
            bool match = (id && *id == name.bstrVal) || (nameAttr && *nameAttr == name.bstrVal);
            // The counter falls only on a match, since the && skips the decrement otherwise. With
            // index 1 the first match sees 1 and lowers it to 0, and the second sees 0 and is
            // returned. If there are fewer matches, the loop runs out and the answer is S_FALSE.
            if (match && skip-- == 0) return GiveObject(element, MakeNodeObject(document_, *candidate));
        }
        return S_FALSE;
    }

private:
    ~ElementCollection() override = default;

    ComPtr<HtmlDocument> document_;
    std::vector<const Node*> elements_;   // nodes of document_'s tree
};

} // namespace

// The single place where a tree node gets its class; a tag with interfaces of its own needs a
// branch here as well as a class above. Each call makes a new object, so two objects can stand for
// the same node and their pointers must not be compared to tell nodes apart.
ComPtr<IDispatch> MakeNodeObject(const ComPtr<HtmlDocument>& document, const Node& node)
{
    if (node.type != NodeType::Element) {
        // The document node has no node object; GiveObject turns this null into S_FALSE.
        if (node.type == NodeType::Document) return nullptr;
        return ComPtr<IHTMLDOMNode>(MakeCom<CharacterData>(document, node));
    }
    // Holding the object as IHTMLElement settles which of its IDispatch bases is returned, as the
    // classes also reach IDispatch through IHTMLDOMNode.
    ComPtr<IHTMLElement> element;
    // The tag's own interfaces are given in the HTML namespace only, so an SVG <script> becomes a
    // PlainElement. The names of HTML elements are in lower case in the tree, which makes the
    // exact comparisons sufficient.
    if (node.ns == Namespace::Html) {
        if (node.name == L"img") element = MakeCom<ImgElement>(document, node);
        else if (node.name == L"script") element = MakeCom<ScriptElement>(document, node);
        else if (node.name == L"object") element = MakeCom<ObjectElement>(document, node);
        else if (node.name == L"embed") element = MakeCom<EmbedElement>(document, node);
        else if (node.name == L"frame") element = MakeCom<FrameElement>(document, node);
        else if (node.name == L"iframe") element = MakeCom<IFrameElement>(document, node);
    }
    if (!element) element = MakeCom<PlainElement>(document, node);
    return element;
}

// Null when the page has no doctype. The DocumentType belongs to the tree, which the new object
// keeps alive through its document reference.
ComPtr<IHTMLDOMNode> MakeDoctypeObject(const ComPtr<HtmlDocument>& document)
{
    const DocumentType* doctype = document->Tree().Doctype();
    if (!doctype) return nullptr;
    return MakeCom<DoctypeNode>(document, *doctype);
}

// The elements must be nodes of this document's tree, because the collection keeps only this
// document alive. Their order becomes the order of positions.
ComPtr<IHTMLElementCollection> MakeElementCollection(const ComPtr<HtmlDocument>& document,
                                                     std::vector<const Node*> elements)
{
    return MakeCom<ElementCollection>(document, std::move(elements));
}

} // namespace html
