/*
 * Takes a snapshot of a document's embedded objects and hands it out through a COM enumerator.
 * EnumEmbeddedObjects creates all the objects up front; the enumerator then only moves a position
 * through that fixed list. Clones share the list but each has its own position.
 */
#include "platform/html/embedded_objects.h"

#include "platform/html/dom_tree.h"
#include "platform/html/player_controls.h"

#include <memory>
#include <vector>

namespace html {

namespace {

using ObjectList = std::vector<ComPtr<IUnknown>>;

class ObjectEnumerator final : public ComObject<IEnumUnknown> {
public:
    ObjectEnumerator(std::shared_ptr<const ObjectList> objects, std::size_t position)
        : objects_(std::move(objects)), position_(position) {}

    HRESULT Next(ULONG count, IUnknown** out, ULONG* fetched) override
    {
        if (fetched) *fetched = 0;
        if (count == 0) return S_OK;
        // `fetched` may be null only when a single object is asked for, since S_OK or S_FALSE then
        // tells the whole result.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG given = 0;
        while (given < count && position_ < objects_->size()) {
            out[given] = (*objects_)[position_++].get();
            // The caller owns this reference; the list keeps its own.
            out[given]->AddRef();
            ++given;
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) override
    {
        std::size_t left = objects_->size() - position_;
        // Capped at what is left, so position_ never passes the end: Skip(5) with 3 left moves by
        // 3 and returns S_FALSE.
        position_ += std::min<std::size_t>(left, count);
        return count <= left ? S_OK : S_FALSE;
    }

    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }

    HRESULT Clone(IEnumUnknown** copy) override
    {
        if (!copy) return E_POINTER;
        *copy = MakeCom<ObjectEnumerator>(objects_, position_).detach();
        return S_OK;
    }

private:
    ~ObjectEnumerator() override = default;

    std::shared_ptr<const ObjectList> objects_;   // shared with clones
    std::size_t position_;
};

} // namespace

ComPtr<IEnumUnknown> EnumEmbeddedObjects(const HtmlDocument& document, std::uint32_t flags)
{
    auto objects = std::make_shared<ObjectList>();
    // Without the flag the list stays empty, but the caller still gets a working enumerator.
    if (flags & OLECONTF_EMBEDDINGS)
        for (const Node* element : document.Tree().Elements())
            if (IsEmbedding(*element)) objects->push_back(MakeEmbeddedObject(*element));
    return MakeCom<ObjectEnumerator>(std::move(objects), 0);
}

} // namespace html
