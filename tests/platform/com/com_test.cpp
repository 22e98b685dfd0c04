#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/text.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

namespace {

TEST(Guid, ParsesAndFormats)
{
    struct Row {
        const char* input;
        const char* expected; // "" when the input must be refused
    };
    const Row rows[] = {
        {"{2933BF95-7B36-11D2-B20E-00C04F983E60}", "{2933BF95-7B36-11D2-B20E-00C04F983E60}"},
        {"d27cdb6e-ae6d-11cf-96b8-444553540000", "{D27CDB6E-AE6D-11CF-96B8-444553540000}"},
        {"{D27CDB6E-AE6D-11CF-96B8-44455354000}", ""},   // one digit short
        {"{D27CDB6E-AE6D-11CF-96B8-44455354000G}", ""},  // not hex
        {"D27CDB6E+AE6D-11CF-96B8-444553540000", ""},    // wrong separator
        {"", ""},
    };
    for (const auto& row : rows) {
        auto parsed = ParseGuid(row.input);
        SCOPED_TRACE(row.input);
        if (*row.expected == '\0') {
            EXPECT_FALSE(parsed.has_value());
        } else {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(FormatGuid(*parsed), row.expected);
        }
    }
    constexpr GUID known = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(known, IDispatch::iid);
}

struct IFirst : IUnknown {
    static constexpr IID iid = MakeGuid("{11111111-0000-0000-0000-000000000001}");
    using Base = IUnknown;
    virtual int First() = 0;
};

struct IExtended : IDispatch {
    static constexpr IID iid = MakeGuid("{11111111-0000-0000-0000-000000000002}");
    using Base = IDispatch;
    virtual int Extended() = 0;
};

struct IXUnrelated : IUnknown {
    static constexpr IID iid = MakeGuid("{11111111-0000-0000-0000-000000000003}");
    using Base = IUnknown;
};

int g_destroyed = 0;

class Sample : public ComObject<IFirst, IExtended> {
public:
    explicit Sample(bool refuseExtended) : refuseExtended_(refuseExtended) {}
    int First() override { return 1; }
    int Extended() override { return 2; }
    HRESULT GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const std::vector<std::wstring>&, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    ~Sample() override { ++g_destroyed; }
    bool Refuses(REFIID iid) const override { return refuseExtended_ && iid == IExtended::iid; }

private:
    bool refuseExtended_;
};

TEST(ComObject, AnswersItsInterfacesAndTheirBasesAndCounts)
{
    g_destroyed = 0;
    {
        ComPtr<Sample> object = MakeCom<Sample>(false);
        auto first = QueryInterfaceAs<IFirst>(object);
        auto extended = QueryInterfaceAs<IExtended>(object);
        auto dispatch = QueryInterfaceAs<IDispatch>(object);
        ASSERT_TRUE(first && extended && dispatch);
        EXPECT_EQ(first->First(), 1);
        EXPECT_EQ(extended->Extended(), 2);
        // Identity: IUnknown asked of any interface is the same pointer.
        EXPECT_EQ(QueryInterfaceAs<IUnknown>(first).get(), QueryInterfaceAs<IUnknown>(extended).get());
        EXPECT_FALSE(QueryInterfaceAs<IXUnrelated>(object));
        EXPECT_EQ(g_destroyed, 0);
    }
    EXPECT_EQ(g_destroyed, 1);

    auto refusing = MakeCom<Sample>(true);
    EXPECT_FALSE(QueryInterfaceAs<IExtended>(refusing));
    EXPECT_TRUE(QueryInterfaceAs<IFirst>(refusing));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(refusing->QueryInterface(IExtended::iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST(Variant, TextForms)
{
    std::wstring text;
    EXPECT_TRUE(VARIANT(std::int32_t {-42}).ToText(text));
    EXPECT_EQ(text, L"-42");
    EXPECT_TRUE(VARIANT(L"abc").ToText(text));
    EXPECT_EQ(text, L"abc");
    EXPECT_TRUE(VARIANT(true).ToText(text));
    EXPECT_EQ(text, L"true");
    EXPECT_FALSE(VARIANT().ToText(text));
    EXPECT_FALSE(VARIANT::Null().ToText(text));
}

TEST(ComError, MessagesAndFallbacks)
{
    struct Row {
        HRESULT hr;
        const char* expected;
    };
    const Row rows[] = {
        {E_FAIL, "Unspecified error"},                       // description, break removed
        {E_INVALIDARG, "The parameter is incorrect."},
        {MakeHResult(0x80040201), "IDispatch error #1"},      // low word less 0x200
        {MakeHResult(0x8004FFFF), "IDispatch error #65023"},
        {MakeHResult(0x80040200), "Unknown error 0x80040200"}, // 0x200 itself excepted
        {MakeHResult(0x800401FF), "Unknown error 0x800401FF"},
        {MakeHResult(0x80050000), "Unknown error 0x80050000"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ComErrorMessage(row.hr), row.expected);
        EXPECT_EQ(_com_error(row.hr).ErrorMessage(), row.expected);
    }
    try {
        CheckComResult(E_POINTER, IDispatch::iid);
        FAIL() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
        EXPECT_EQ(error.Interface(), IDispatch::iid);
    }
    EXPECT_NO_THROW(CheckComResult(S_FALSE));
}

TEST(Text, ConversionsRoundTripAndReplaceBadInput)
{
    const std::wstring wide = L"a\u00e9\u4e2d\U0001F600";
    EXPECT_EQ(Widen(Narrow(wide)), wide);
    EXPECT_EQ(Narrow(L"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(Widen("a\xff" "b"), L"a\ufffd" L"b");          // invalid byte
    EXPECT_EQ(Widen("\xc0\xaf"), L"\ufffd\ufffd");           // overlong form
    EXPECT_EQ(Narrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
    const std::string utf16 = ToUtf16LeBytes(L"A\U0001F600");
    EXPECT_EQ(utf16, std::string("A\0\x3d\xd8\x00\xde", 6));
    EXPECT_EQ(FromUtf16LeBytes(utf16), L"A\U0001F600");
    EXPECT_EQ(AsciiUpper("clsid:d27c"), "CLSID:D27C");
}

// ASCII goes eight characters at a time: every position of a character
// outside ASCII, before, inside and after such runs, converts as it would
// alone.
TEST(Text, ConversionsOfLongTextMatchCharacterByCharacter)
{
    const char32_t others[] = {0xE9, 0x4E2D, 0x1F600, 0xD800, 0x110000, 0xFFFFFFFF};
    for (char32_t other : others) {
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::wstring wide;
                std::string narrow;
                for (std::size_t i = 0; i < length; ++i) {
                    const char32_t c = i == at ? other : U'a' + i % 26;
                    wide += static_cast<wchar_t>(c);
                    narrow += Utf8Encode(c);
                }
                SCOPED_TRACE(std::to_string(other) + " at " + std::to_string(at) + " of " + std::to_string(length));
                ASSERT_EQ(Narrow(wide), narrow);
                ASSERT_EQ(Widen(narrow), Widen(Narrow(wide)));
                if (other < 0xD800 || (other > 0xDFFF && other <= 0x10FFFF)) {
                    ASSERT_EQ(Widen(narrow), wide);
                }
            }
        }
    }
    // Invalid bytes inside long runs become one U+FFFD each.
    EXPECT_EQ(Widen("abcdefghij\xffklmnopqrstuvwxyz"), L"abcdefghij\ufffdklmnopqrstuvwxyz");
}

} // namespace
