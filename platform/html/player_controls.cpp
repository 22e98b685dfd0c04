#include "platform/html/player_controls.h"

#include "platform/com/dispatch_object.h"
#include "platform/base/text.h"
#include "platform/com/variant.h"
#include "platform/html/html_object.h"
#include "platform/html/player_interfaces.h"

#include <array>

namespace html {

namespace {

struct PlayerSpec {
    PlayerKind kind;
    const wchar_t* classId;       // upper case, without "clsid:" and braces
    const wchar_t* embedType;
    DISPID dispId;
    WORD invokeKind;
    const wchar_t* memberName;    // for GetIDsOfNames
    // Where the player reads its movie from, in its order of preference.
    std::array<const wchar_t*, 4> sources;
};

// QuickTime plays qtsrc in preference to src: src is there for the
// browser to pick the plug-in.
constexpr PlayerSpec kPlayers[] = {
    {PlayerKind::Flash, L"D27CDB6E-AE6D-11CF-96B8-444553540000", L"application/x-shockwave-flash",
     DISPID_FLASH_MOVIE, DISPATCH_PROPERTYGET, L"Movie", {L"movie", L"src", nullptr, nullptr}},
    {PlayerKind::QuickTime, L"02BF25D5-8C17-4B23-BC80-D3488ABDDC6B", L"video/quicktime",
     DISPID_QUICKTIME_URL, DISPATCH_METHOD, L"URL", {L"qtsrc", L"src", nullptr, nullptr}},
    {PlayerKind::RealPlayer, L"CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA", L"audio/x-pn-realaudio-plugin",
     DISPID_REALPLAYER_SOURCE, DISPATCH_PROPERTYGET, L"Source", {L"src", nullptr, nullptr, nullptr}},
    {PlayerKind::MediaPlayer, L"22D6F312-B0F6-11D0-94AB-0080C74C7E95", L"application/x-mplayer2",
     DISPID_MEDIAPLAYER_FILENAME, DISPATCH_PROPERTYGET, L"FileName",
     {L"filename", L"url", L"src", nullptr}},
};

const PlayerSpec* SpecOf(PlayerKind kind)
{
    for (const PlayerSpec& spec : kPlayers)
        if (spec.kind == kind) return &spec;
    return nullptr;
}

std::wstring NormalisedClassId(std::wstring_view text)
{
    std::wstring id = AsciiUpper(TrimAsciiWhitespace(text));
    std::wstring_view view = id;
    if (view.substr(0, 6) == L"CLSID:") view = TrimAsciiWhitespace(view.substr(6));
    if (view.size() >= 2 && view.front() == L'{' && view.back() == L'}')
        view = view.substr(1, view.size() - 2);
    return std::wstring(view);
}

// A player control: its interface I's getter and IDispatch both give the
// address taken from the element when the control was made.
template <class I>
class PlayerControl : public DispatchObject<I> {
public:
    HRESULT GetIDsOfNames(REFIID, const std::vector<std::wstring>& names, LCID,
                          DISPID* ids) override
    {
        if (!ids) return E_POINTER;
        HRESULT hr = S_OK;
        for (std::size_t i = 0; i < names.size(); ++i) {
            bool known = i == 0 && AsciiLower(names[i]) == AsciiLower(std::wstring_view(spec_.memberName));
            ids[i] = known ? spec_.dispId : DISPID_UNKNOWN;
            if (!known) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override
    {
        if (id != spec_.dispId || !(flags & spec_.invokeKind)) return DISP_E_MEMBERNOTFOUND;
        if (params && !params->args.empty()) return DISP_E_BADPARAMCOUNT;
        if (result) *result = VARIANT(address_);
        return S_OK;
    }

    PlayerControl(const PlayerSpec& spec, std::wstring address)
        : spec_(spec), address_(std::move(address)) {}

protected:
    ~PlayerControl() override = default;

    HRESULT GiveAddress(std::wstring* out) const
    {
        if (!out) return E_POINTER;
        *out = address_;
        return S_OK;
    }

private:
    const PlayerSpec& spec_;
    std::wstring address_;
};

class FlashControl final : public PlayerControl<IShockwaveFlash> {
public:
    using PlayerControl::PlayerControl;
    HRESULT get_Movie(std::wstring* movie) override { return GiveAddress(movie); }

private:
    ~FlashControl() override = default;
};

class QuickTimeControl final : public PlayerControl<IQuickTimeControl> {
public:
    using PlayerControl::PlayerControl;
    HRESULT get_URL(std::wstring* url) override { return GiveAddress(url); }

private:
    ~QuickTimeControl() override = default;
};

class RealPlayerControl final : public PlayerControl<IRealPlayerControl> {
public:
    using PlayerControl::PlayerControl;
    HRESULT get_Source(std::wstring* source) override { return GiveAddress(source); }

private:
    ~RealPlayerControl() override = default;
};

class MediaPlayerControl final : public PlayerControl<IMediaPlayer> {
public:
    using PlayerControl::PlayerControl;
    HRESULT get_FileName(std::wstring* fileName) override { return GiveAddress(fileName); }

private:
    ~MediaPlayerControl() override = default;
};

// An embedded object of a kind the browser does not know: it runs, but
// answers none of the player interfaces.
class EmbeddedObject final : public HtmlObject<IDispatch> {
public:
    EmbeddedObject() = default;

private:
    ~EmbeddedObject() override = default;
};

} // namespace

bool IsEmbedding(const Node& element)
{
    return element.IsHtml(L"object") || element.IsHtml(L"embed");
}

PlayerKind PlayerOf(const Node& element)
{
    if (element.IsHtml(L"object")) {
        const std::wstring* classId = element.Attr(L"classid");
        if (!classId) return PlayerKind::None;
        std::wstring id = NormalisedClassId(*classId);
        for (const PlayerSpec& spec : kPlayers)
            if (id == spec.classId) return spec.kind;
    } else if (element.IsHtml(L"embed")) {
        const std::wstring* type = element.Attr(L"type");
        if (!type) return PlayerKind::None;
        std::wstring_view t = *type;
        t = TrimAsciiWhitespace(t.substr(0, t.find(L';')));
        std::wstring lower = AsciiLower(t);
        for (const PlayerSpec& spec : kPlayers)
            if (lower == spec.embedType) return spec.kind;
    }
    return PlayerKind::None;
}

std::wstring PlayerAddress(const Node& element, PlayerKind kind)
{
    const PlayerSpec* spec = SpecOf(kind);
    if (!spec) return {};
    const bool isObject = element.IsHtml(L"object");
    for (const wchar_t* source : spec->sources) {
        if (!source) break;
        if (!isObject) {
            if (const std::wstring* value = element.Attr(source)) return *value;
            continue;
        }
        for (const Node* child : element.children) {
            if (!child->IsHtml(L"param")) continue;
            const std::wstring* name = child->Attr(L"name");
            if (!name || AsciiLower(TrimAsciiWhitespace(*name)) != source) continue;
            const std::wstring* value = child->Attr(L"value");
            return value ? *value : std::wstring();
        }
    }
    return {};
}

ComPtr<IDispatch> MakePlayerControl(const Node& element)
{
    PlayerKind kind = PlayerOf(element);
    const PlayerSpec* spec = SpecOf(kind);
    if (!spec) return nullptr;
    std::wstring address = PlayerAddress(element, kind);
    switch (kind) {
    case PlayerKind::Flash: return MakeCom<FlashControl>(*spec, std::move(address));
    case PlayerKind::QuickTime: return MakeCom<QuickTimeControl>(*spec, std::move(address));
    case PlayerKind::RealPlayer: return MakeCom<RealPlayerControl>(*spec, std::move(address));
    case PlayerKind::MediaPlayer: return MakeCom<MediaPlayerControl>(*spec, std::move(address));
    case PlayerKind::None: break;
    }
    return nullptr;
}

ComPtr<IUnknown> MakeEmbeddedObject(const Node& element)
{
    if (ComPtr<IDispatch> control = MakePlayerControl(element))
        return QueryInterfaceAs<IUnknown>(control);
    return MakeCom<EmbeddedObject>();
}

} // namespace html
