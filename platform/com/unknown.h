// IUnknown, counted references and interface queries.
//
// Counting rules, written once for every layer:
// - An object made with MakeCom starts with a count of one, held by the
//   ComPtr that MakeCom returns.
// - An interface pointer handed out through an out-parameter (T** out) or a
//   QueryInterface carries one reference that the receiver owns and releases;
//   ComPtr::put() receives such a pointer.
// - A raw interface pointer passed as an in-parameter is borrowed: the callee
//   takes a reference of its own (a ComPtr copy) when it keeps it.
// - A counted object's destructor is not public (protected, private in a
//   final class); the last Release deletes it. MakeCom, the one way to make
//   one, refuses at compile time a class whose destructor is public.
#pragma once

#include "platform/com/guid.h"
#include "platform/base/hresult.h"
#include "platform/base/integer_types.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// Every interface declares its identifier as `iid` and, except IUnknown, the
// interface it extends as `Base`, so that an object's interface table can
// answer for the whole chain.
struct IUnknown {
    static constexpr IID iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// A counted reference to an interface. Copying adds a reference, destruction
// releases it.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference of its own to a borrowed pointer.
    ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    // From a pointer to a class that offers T (never a cast down: asking
    // for another interface is QueryInterfaceAs).
    template <class U>
        requires std::is_convertible_v<U*, T*>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.get())) {}
    // The same, taking over the other pointer's reference.
    template <class U>
        requires std::is_convertible_v<U*, T*>
    ComPtr(ComPtr<U>&& other) noexcept : p_(other.detach()) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr other) noexcept { std::swap(p_, other.p_); return *this; }

    // Adopts a pointer that already carries a reference.
    static ComPtr Adopt(T* p) { ComPtr r; r.p_ = p; return r; }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    void reset() { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
    // Releases what is held and gives the slot for an out-parameter.
    T** put() { reset(); return &p_; }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // Gives up the reference without releasing it; the caller now owns it.
    T* detach() { return std::exchange(p_, nullptr); }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// Asks an object for interface T; a null ComPtr when it does not answer or
// when `object` is null.
template <class T, class U>
ComPtr<T> QueryInterfaceAs(U* object)
{
    ComPtr<T> result;
    if (object) object->QueryInterface(T::iid, result.put_void());
    return result;
}

template <class T, class U>
ComPtr<T> QueryInterfaceAs(const ComPtr<U>& object)
{
    return QueryInterfaceAs<T>(object.get());
}

// Hands a counted reference out through an out-parameter; E_POINTER when
// the slot is null.
template <class T>
HRESULT CopyOut(const ComPtr<T>& value, T** out)
{
    if (!out) return E_POINTER;
    *out = value.get();
    if (*out) (*out)->AddRef();
    return S_OK;
}
