// The base of every counted object: a reference count and an interface table.
#pragma once

#include "platform/com/unknown.h"

#include <atomic>
#include <concepts>
#include <type_traits>

namespace com_detail {

template <class I>
concept HasBase = requires { typename I::Base; };

// True when interface I, or one it extends, is identified by `iid`.
template <class I>
bool InterfaceChainHas(REFIID iid)
{
    if (I::iid == iid) return true;
    if constexpr (HasBase<I>) return InterfaceChainHas<typename I::Base>(iid);
    else return false;
}

} // namespace com_detail

// ComObject<I1, I2, ...> implements IUnknown for an object that offers the
// listed interfaces (and the interfaces they extend). A class may refuse one
// of them for a given instance by overriding Refuses, and offer further
// interfaces by overriding QueryOther.
//
// The count is atomic so that a reference may be released on another thread
// than the one that took it (the progress window shares its object with its
// own thread).
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IUnknown::iid) {
            *out = Identity();
        } else if (!Refuses(iid)) {
            (void)((com_detail::InterfaceChainHas<Interfaces>(iid)
                        ? (*out = static_cast<Interfaces*>(this), true)
                        : false) || ...);
            if (!*out) return QueryOther(iid, out);
        }
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++refs_; }

    ULONG Release() override
    {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    // The object's identity: the IUnknown of its first interface.
    IUnknown* Identity() { return static_cast<First*>(this); }

    // Refuses a listed interface for this instance.
    virtual bool Refuses(REFIID) const { return false; }

    // Answers an interface the list does not name; must AddRef what it gives.
    virtual HRESULT QueryOther(REFIID, void**) { return E_NOINTERFACE; }

private:
    template <class F, class...>
    struct FirstOf { using type = F; };
    using First = typename FirstOf<Interfaces...>::type;

    std::atomic<ULONG> refs_ {1};
};

// Makes a counted object; the result holds its one reference. It is the one
// way to create one: the class keeps its destructor protected (private when
// final), so that nothing but its last Release deletes it, and a class that
// keeps its constructors private befriends this function.
template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args)
{
    static_assert(!std::is_destructible_v<T>,
                  "a counted object's destructor is not public: only its last Release deletes it");
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}
