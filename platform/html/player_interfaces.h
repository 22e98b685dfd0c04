// The control interfaces of the four player plug-ins a page may embed. Each
// control also answers IDispatch; the dispatch identifier of its address
// getter is given beside it.
#pragma once

#include "platform/com/dispatch.h"

#include <string>

// The Flash player. Dispatch identifier 102, a property get.
struct IShockwaveFlash : IDispatch {
    static constexpr IID iid = MakeGuid("{D27CDB6C-AE6D-11CF-96B8-444553540000}");
    using Base = IDispatch;

    // The movie address as the page gave it.
    virtual HRESULT get_Movie(std::wstring* movie) = 0;

protected:
    ~IShockwaveFlash() = default;
};

// The QuickTime player. Dispatch identifier 304, a method call.
struct IQuickTimeControl : IDispatch {
    static constexpr IID iid = MakeGuid("{02BF25D3-8C17-4B23-BC80-D3488ABDDC6B}");
    using Base = IDispatch;

    // The movie address as the page gave it.
    virtual HRESULT get_URL(std::wstring* url) = 0;

protected:
    ~IQuickTimeControl() = default;
};

// The RealPlayer control. Dispatch identifier 102, a property get.
struct IRealPlayerControl : IDispatch {
    static constexpr IID iid = MakeGuid("{CFCDAA01-8BE4-11CF-B84B-0020AFBBCCFA}");
    using Base = IDispatch;

    // The source address as the page gave it.
    virtual HRESULT get_Source(std::wstring* source) = 0;

protected:
    ~IRealPlayerControl() = default;
};

// The Media Player control. Dispatch identifier 1026, a property get.
struct IMediaPlayer : IDispatch {
    static constexpr IID iid = MakeGuid("{22D6F311-B0F6-11D0-94AB-0080C74C7E95}");
    using Base = IDispatch;

    // The file address as the page gave it.
    virtual HRESULT get_FileName(std::wstring* fileName) = 0;

protected:
    ~IMediaPlayer() = default;
};

// Dispatch identifiers of the address getters.
constexpr DISPID DISPID_FLASH_MOVIE = 102;
constexpr DISPID DISPID_QUICKTIME_URL = 304;
constexpr DISPID DISPID_REALPLAYER_SOURCE = 102;
constexpr DISPID DISPID_MEDIAPLAYER_FILENAME = 1026;
