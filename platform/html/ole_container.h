// The document as a container of embedded objects (plug-in controls).
#pragma once

#include "platform/com/unknown.h"

#include <cstdint>

// Enumerator over objects, one reference per object handed out.
struct IEnumUnknown : IUnknown {
    static constexpr IID iid = MakeGuid("{8A6EA4C2-3F72-464D-9335-219F9495A1E0}");
    using Base = IUnknown;

    // Hands out up to `count` objects into out[0..count-1], each carrying a
    // reference the caller releases; `fetched` (may be null when count is 1)
    // receives how many. S_OK when all `count` were given, S_FALSE when
    // fewer (the end was reached).
    virtual HRESULT Next(ULONG count, IUnknown** out, ULONG* fetched) = 0;
    // Skips `count` objects; S_FALSE when the end came first.
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    // A new enumerator at the same position.
    virtual HRESULT Clone(IEnumUnknown** copy) = 0;

protected:
    ~IEnumUnknown() = default;
};

// EnumObjects flags; only embeddings are held by a browser document.
constexpr std::uint32_t OLECONTF_EMBEDDINGS = 1;
constexpr std::uint32_t OLECONTF_LINKS = 2;
constexpr std::uint32_t OLECONTF_OTHERS = 4;
constexpr std::uint32_t OLECONTF_ONLYUSER = 8;
constexpr std::uint32_t OLECONTF_ONLYIFRUNNING = 16;

struct IOleContainer : IUnknown {
    static constexpr IID iid = MakeGuid("{0000011B-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // An enumerator over the objects `flags` selects: with
    // OLECONTF_EMBEDDINGS, the document's embedded objects (<object> and
    // <embed>) in document order; otherwise none.
    virtual HRESULT EnumObjects(std::uint32_t flags, IEnumUnknown** objects) = 0;

protected:
    ~IOleContainer() = default;
};
