// The interfaces by which a container meets an object it hosts: the site it
// gives the object, the commands it asks the object about and sends it, the
// services it offers through the site, and the object's class description.
#pragma once

#include "platform/base/integer_types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct ITypeInfo;

// The object is given its container's site, and can be asked for it.
struct IObjectWithSite : IUnknown {
    static constexpr IID iid = MakeGuid("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
    using Base = IUnknown;

    // `site` is borrowed; the object takes a reference of its own when it
    // keeps it. Null takes the site away.
    virtual HRESULT SetSite(IUnknown* site) = 0;
    virtual HRESULT GetSite(REFIID iid, void** site) = 0;

protected:
    ~IObjectWithSite() = default;
};

// One command's state, as QueryStatus fills it in.
struct OLECMD {
    ULONG cmdID = 0;
    DWORD cmdf = 0;  // OLECMDF_...
};

// The name or status text of a command; not used by any object here.
struct OLECMDTEXT {
    DWORD cmdtextf = 0;
    std::wstring text;
};

constexpr DWORD OLECMDF_SUPPORTED = 0x1;
constexpr DWORD OLECMDF_ENABLED = 0x2;

// How Exec is to run a command.
constexpr DWORD OLECMDEXECOPT_DODEFAULT = 0;

// The commands a container sends its object (a toolbar button's press).
struct IOleCommandTarget : IUnknown {
    static constexpr IID iid = MakeGuid("{B722BCCB-4E68-101B-A2BC-00AA00404770}");
    using Base = IUnknown;

    // Fills in the state of `count` commands of `group` (null: the
    // standard group).
    virtual HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) = 0;
    virtual HRESULT Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) = 0;

protected:
    ~IOleCommandTarget() = default;
};

// Services the container offers through its site, each asked for by its
// service identifier and an interface.
struct IServiceProvider : IUnknown {
    static constexpr IID iid = MakeGuid("{6D5140C1-7436-11CE-8034-00AA006009FA}");
    using Base = IUnknown;

    // E_NOINTERFACE for a service or interface the container does not offer.
    virtual HRESULT QueryService(REFGUID service, REFIID iid, void** out) = 0;

protected:
    ~IServiceProvider() = default;
};

// The description of the object's class, from its type library.
struct IProvideClassInfo : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;

protected:
    ~IProvideClassInfo() = default;
};
