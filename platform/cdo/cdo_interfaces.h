// The message objects that build MHTML web archives: a message, its
// configuration with its fields, the stream a message is written through,
// and the body parts it holds.
//
// A message is made by class id (CLSID_Message, asked for IMessage), given a
// configuration (CLSID_Configuration), filled from a page's address with
// CreateMHTMLBody and AddRelatedBodyPart, and written out with GetStream and
// the stream's SaveToFile. Every call returns its HRESULT; the codes of
// cdo_errors.h say why a call failed, and their descriptions read as the
// system's text for them.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <string>

constexpr CLSID CLSID_Message = MakeGuid("{CD000001-8B95-11D1-82DB-00C04FB1625D}");
constexpr CLSID CLSID_Configuration = MakeGuid("{CD000002-8B95-11D1-82DB-00C04FB1625D}");
constexpr CLSID CLSID_Stream = MakeGuid("{00000566-0000-0010-8000-00AA006D2EA4}");

// What CreateMHTMLBody leaves out of the archive; only "nothing" is served.
enum CdoMHTMLFlags : std::int32_t {
    cdoSuppressNone = 0,
};

// How a related body part is found from the page: by its address
// (Content-Location).
enum CdoReferenceType : std::int32_t {
    cdoRefTypeId = 0,
    cdoRefTypeLocation = 1,
};

// What SaveToFile does with an existing file.
enum SaveOptionsEnum : std::int32_t {
    adSaveCreateNotExist = 1,   // fail when the file exists
    adSaveCreateOverWrite = 2,  // replace it
};

// The configuration field that lets a message take a page's resources from
// the browser's download cache (false) instead of fetching their latest
// versions (true, the default).
constexpr wchar_t cdoURLGetLatestVersion[] = L"urn:pagestower:cdo:configuration:urlgetlatestversion";

struct Field : IDispatch {
    static constexpr IID iid = MakeGuid("{5785CD48-54DF-44D7-92E8-B9BE3FA6A13D}");
    using Base = IDispatch;

    virtual HRESULT get_Name(std::wstring* name) = 0;
    // The value as last updated; VT_EMPTY for a field never set.
    virtual HRESULT get_Value(VARIANT* value) = 0;
    // Takes effect with the collection's Update.
    virtual HRESULT put_Value(VARIANT value) = 0;

protected:
    ~Field() = default;
};

struct Fields : IDispatch {
    static constexpr IID iid = MakeGuid("{12A2FB40-24B9-40D2-874B-3F07518FA3E5}");
    using Base = IDispatch;

    // The field of that name (a VT_BSTR index), made on first use.
    // DISP_E_TYPEMISMATCH for an index of another kind.
    virtual HRESULT get_Item(VARIANT index, Field** field) = 0;
    // Makes every value put since the last Update the current one.
    virtual HRESULT Update() = 0;

protected:
    ~Fields() = default;
};

struct IConfiguration : IDispatch {
    static constexpr IID iid = MakeGuid("{CD000022-8B95-11D1-82DB-00C04FB1625D}");
    using Base = IDispatch;

    virtual HRESULT get_Fields(Fields** fields) = 0;

protected:
    ~IConfiguration() = default;
};

struct IBodyPart : IDispatch {
    static constexpr IID iid = MakeGuid("{C613A14F-7B45-4FEA-8F03-689E50C38A7A}");
    using Base = IDispatch;

    // The part's media type ("image/png") and its address.
    virtual HRESULT get_ContentMediaType(std::wstring* type) = 0;
    virtual HRESULT get_ContentLocation(std::wstring* location) = 0;

protected:
    ~IBodyPart() = default;
};

struct _Stream : IDispatch {
    static constexpr IID iid = MakeGuid("{00000565-0000-0010-8000-00AA006D2EA4}");
    using Base = IDispatch;

    // Writes the stream's content to the file at `path` (a narrow path
    // widened). The file appears only when complete: an existing one stays
    // as it was until then, and whatever failed, no partial file is left.
    virtual HRESULT SaveToFile(const std::wstring& path, SaveOptionsEnum options) = 0;

protected:
    ~_Stream() = default;
};

struct IMessage : IDispatch {
    static constexpr IID iid = MakeGuid("{CD000020-8B95-11D1-82DB-00C04FB1625D}");
    using Base = IDispatch;

    virtual HRESULT put_From(const std::wstring& from) = 0;
    virtual HRESULT put_Subject(const std::wstring& subject) = 0;
    virtual HRESULT putref_Configuration(IConfiguration* configuration) = 0;

    // Loads the page at `url` as the browser does and makes the message a
    // multipart/related MHTML message (RFC 2557) of the page and every
    // resource the page and its frames loaded. `user` and `password` go to
    // the page's own origin (scheme, host, port) when its server asks for
    // them, never elsewhere; empty for none.
    virtual HRESULT CreateMHTMLBody(const std::wstring& url, CdoMHTMLFlags flags,
                                    const std::wstring& user, const std::wstring& password) = 0;

    // Fetches `url` and adds it as a related part located at `reference`
    // (cdoRefTypeLocation). An address already in the message is not added
    // twice; the part that holds it is returned.
    virtual HRESULT AddRelatedBodyPart(const std::wstring& url, const std::wstring& reference,
                                       CdoReferenceType referenceType, const std::wstring& user,
                                       const std::wstring& password, IBodyPart** part) = 0;

    // The whole message as a stream.
    virtual HRESULT GetStream(_Stream** stream) = 0;

protected:
    ~IMessage() = default;
};
