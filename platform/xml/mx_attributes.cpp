/*
 * Keeps SAX attributes in a vector that callers can edit through one interface and read through
 * another. An attribute's position in the vector is its index, so removing one changes the indexes
 * after it. Lookups by name first find an index and then take the same checked path as reads by
 * index. Copies from another list are completed before this list is touched. Loading the code
 * registers the class, and its factory makes a new list for each request.
 */
#include "platform/xml/mx_attributes.h"

#include "platform/com/com_object.h"

#include <vector>

namespace xml {
namespace {

struct Attribute {
    std::wstring uri;
    std::wstring localName;
    std::wstring qName;
    std::wstring type;
    std::wstring value;
};

// Reads one attribute through the interface alone, so the source may be another implementation.
// The first failing call ends the copy and may leave `out` partly filled, so callers pass an
// object they can throw away. Other success codes become S_OK.
HRESULT CopyAttribute(ISAXAttributes* from, int index, Attribute& out)
{
    if (!from) return E_POINTER;
    HRESULT hr = from->getName(index, &out.uri, &out.localName, &out.qName);
    if (SUCCEEDED(hr)) hr = from->getType(index, &out.type);
    if (SUCCEEDED(hr)) hr = from->getValue(index, &out.value);
    return FAILED(hr) ? hr : S_OK;
}

class SaxAttributes final : public ComObject<IMXAttributes, ISAXAttributes> {
public:
    // IMXAttributes
    HRESULT addAttribute(const std::wstring& uri, const std::wstring& localName,
                         const std::wstring& qName, const std::wstring& type,
                         const std::wstring& value) override
    {
        list_.push_back({uri, localName, qName, type, value});
        return S_OK;
    }
    HRESULT addAttributeFromIndex(ISAXAttributes* from, int index) override
    {
        // Filled apart from the list, so a failed read appends nothing, and `from` may be this
        // very object.
        Attribute copy;
        HRESULT hr = CopyAttribute(from, index, copy);
        if (FAILED(hr)) return hr;
        list_.push_back(std::move(copy));
        return S_OK;
    }
    HRESULT clear() override
    {
        list_.clear();
        return S_OK;
    }
    HRESULT removeAttribute(int index) override
    {
        if (!Valid(index)) return E_INVALIDARG;
        list_.erase(list_.begin() + index);
        return S_OK;
    }
    HRESULT setAttribute(int index, const std::wstring& uri, const std::wstring& localName,
                         const std::wstring& qName, const std::wstring& type,
                         const std::wstring& value) override
    {
        if (!Valid(index)) return E_INVALIDARG;
        list_[index] = {uri, localName, qName, type, value};
        return S_OK;
    }
    // All or nothing: when one attribute cannot be read, the old list stays as it was. Passing the
    // object itself works too, because its attributes are read before they are replaced.
    HRESULT setAttributes(ISAXAttributes* from) override
    {
        if (!from) return E_POINTER;
        int length = 0;
        HRESULT hr = from->getLength(&length);
        if (FAILED(hr)) return hr;
        // A negative length counts as zero, since the cast would otherwise ask for an enormous
        // vector; the loop below then does not run either.
        std::vector<Attribute> copy(static_cast<std::size_t>(length > 0 ? length : 0));
        for (int i = 0; i < length; ++i) {
            hr = CopyAttribute(from, i, copy[i]);
            if (FAILED(hr)) return hr;
        }
        list_ = std::move(copy);
        return S_OK;
    }
    HRESULT setValue(int index, const std::wstring& value) override
    {
        if (!Valid(index)) return E_INVALIDARG;
        list_[index].value = value;
        return S_OK;
    }

    // ISAXAttributes
    HRESULT getLength(int* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<int>(list_.size());
        return S_OK;
    }
    HRESULT getURI(int index, std::wstring* uri) override { return Get(index, &Attribute::uri, uri); }
    HRESULT getLocalName(int index, std::wstring* localName) override
    {
        return Get(index, &Attribute::localName, localName);
    }
    HRESULT getQName(int index, std::wstring* qName) override
    {
        return Get(index, &Attribute::qName, qName);
    }
    HRESULT getName(int index, std::wstring* uri, std::wstring* localName,
                    std::wstring* qName) override
    {
        // The three pointers and the index are checked before the first write, so a failing call
        // leaves the outputs alone.
        if (!uri || !localName || !qName) return E_POINTER;
        if (!Valid(index)) return E_INVALIDARG;
        *uri = list_[index].uri;
        *localName = list_[index].localName;
        *qName = list_[index].qName;
        return S_OK;
    }
    // When nothing matches, `index` is set to -1 as well as E_INVALIDARG being returned.
    HRESULT getIndexFromName(const std::wstring& uri, const std::wstring& localName,
                             int* index) override
    {
        if (!index) return E_POINTER;
        *index = FindByName(uri, localName);
        return *index < 0 ? E_INVALIDARG : S_OK;
    }
    HRESULT getIndexFromQName(const std::wstring& qName, int* index) override
    {
        if (!index) return E_POINTER;
        *index = FindByQName(qName);
        return *index < 0 ? E_INVALIDARG : S_OK;
    }
    HRESULT getType(int index, std::wstring* type) override
    {
        return Get(index, &Attribute::type, type);
    }
    // A name that is not found gives -1, which Get turns away with E_INVALIDARG, so the lookups by
    // name need no test of their own.
    HRESULT getTypeFromName(const std::wstring& uri, const std::wstring& localName,
                            std::wstring* type) override
    {
        return Get(FindByName(uri, localName), &Attribute::type, type);
    }
    HRESULT getTypeFromQName(const std::wstring& qName, std::wstring* type) override
    {
        return Get(FindByQName(qName), &Attribute::type, type);
    }
    HRESULT getValue(int index, std::wstring* value) override
    {
        return Get(index, &Attribute::value, value);
    }
    HRESULT getValueFromName(const std::wstring& uri, const std::wstring& localName,
                             std::wstring* value) override
    {
        return Get(FindByName(uri, localName), &Attribute::value, value);
    }
    HRESULT getValueFromQName(const std::wstring& qName, std::wstring* value) override
    {
        return Get(FindByQName(qName), &Attribute::value, value);
    }

private:
    // Private, so that the object goes only by releasing its references, not by a delete or at the
    // end of a scope.
    ~SaxAttributes() override = default;

    bool Valid(int index) const { return index >= 0 && static_cast<std::size_t>(index) < list_.size(); }

    // Reads one field, chosen by member pointer, for the getters that return a single string. A
    // null `out` is reported ahead of a bad index, and `out` is written only on success.
    HRESULT Get(int index, std::wstring Attribute::*part, std::wstring* out) const
    {
        if (!out) return E_POINTER;
        if (!Valid(index)) return E_INVALIDARG;
        *out = list_[index].*part;
        return S_OK;
    }

    // Compares both parts exactly, case included. Adding does not turn duplicates away, so the
    // first match wins: with equal names at 1 and 3, the result is 1.
    int FindByName(const std::wstring& uri, const std::wstring& localName) const
    {
        for (std::size_t i = 0; i < list_.size(); ++i)
            if (list_[i].uri == uri && list_[i].localName == localName) return static_cast<int>(i);
        return -1;
    }

    // Compares the name as spelled, prefix included: "a:x" and "b:x" differ even when both
    // prefixes stand for one URI.
    int FindByQName(const std::wstring& qName) const
    {
        for (std::size_t i = 0; i < list_.size(); ++i)
            if (list_[i].qName == qName) return static_cast<int>(i);
        return -1;
    }

    std::vector<Attribute> list_;
};

// The initialiser does the registering, before the class can be looked up. In the factory, the
// reference QueryInterface hands out keeps the new list alive once the temporary pointer is gone.
const bool kRegistered = RegisterPlatformClass(
    CLSID_SAXAttributes40, "", [](REFIID iid, void** out) {
        return NewSaxAttributeList()->QueryInterface(iid, out);
    });

} // namespace

// Gives the building side; a caller that wants to read the list asks it for ISAXAttributes.
ComPtr<IMXAttributes> NewSaxAttributeList()
{
    return ComPtr<IMXAttributes>(MakeCom<SaxAttributes>());
}

} // namespace xml
