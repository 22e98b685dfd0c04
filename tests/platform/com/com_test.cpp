/*
 * Tests the small COM layer on its own: GUID text, the class table, reference-counted objects,
 * variants and error messages. The interfaces and the Sample class defined here serve the object
 * test, which follows an object from creation through interface queries to its release, with a
 * global counter recording destruction. The class table test instead runs object creation and
 * module loading on two threads at once. Classes registered there stay in the shared table, so
 * their identifiers must not clash with others in use.
 */
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// Accepted input may have braces or not and use either case; the formatted result has braces and
// capitals. Each refused row breaks a single rule, so a failure points to the check concerned.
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
    // Being constexpr, this also shows that MakeGuid can be evaluated while compiling, as the iid
    // constants below require.
    constexpr GUID known = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(known, IDispatch::iid);
}

struct IFirst : IUnknown {
    static constexpr IID iid = MakeGuid("{11111111-0000-0000-0000-000000000001}");
    using Base = IUnknown;
    virtual int First() = 0;
};

// Has IDispatch as its base, so an object that lists only this interface is also expected to
// answer a query for IDispatch.
struct IExtended : IDispatch {
    static constexpr IID iid = MakeGuid("{11111111-0000-0000-0000-000000000002}");
    using Base = IDispatch;
    virtual int Extended() = 0;
};

// Left out of Sample's interface list, so a query for it has to fail.
struct IXUnrelated : IUnknown {
    static constexpr IID iid = MakeGuid("{11111111-0000-0000-0000-000000000003}");
    using Base = IUnknown;
};

// Raised by Sample's destructor. It is shared by the process, so a test that reads it sets it to
// zero first.
int g_destroyed = 0;

// Reaches IUnknown by two paths, through IFirst and through IExtended, which is what makes the
// identity check in the test meaningful. The destructor is protected, so outside code cannot
// delete an object directly and has to release its references.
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
    // Lets an object deny an interface that is in its list. Only IExtended is affected, and only
    // when the object was made with the flag set.
    bool Refuses(REFIID iid) const override { return refuseExtended_ && iid == IExtended::iid; }

private:
    bool refuseExtended_;
};

// Loading a module runs its static initialisers, which may register classes,
// while other threads create objects and look up exports: none of it waits
// on another (loading once held the table's lock that registering takes).
TEST(ClassRegistry, AModuleThatRegistersClassesAsItLoadsLoadsWhileOthersUseTheTable)
{
    const GUID other = *ParseGuid("{0E7B2C44-91D3-4F5A-8C21-6A3F5E9D1B70}");
    // The factory always gives E_NOINTERFACE. The thread below expects exactly that code, so a
    // class missing from the table, which would give another one, counts as a failure.
    RegisterPlatformClass(other, "", [](REFIID, void** out) {
        *out = nullptr;
        return E_NOINTERFACE;
    });
    // Keeps the class table busy with 2000 lookups while the module loads on the other thread.
    auto user = std::async(std::launch::async, [&other] {
        for (int i = 0; i < 2000; ++i) {
            ComPtr<IUnknown> made;
            if (CoCreateInstance(other, nullptr, CLSCTX_ALL, IUnknown::iid, made.put_void()) != E_NOINTERFACE)
                return false;
        }
        return true;
    });
    auto loading = std::async(std::launch::async, [] { return CoLoadLibrary(REGISTERING_MODULE_FILE); });
    // The time limit turns a deadlock between the two threads into a reported failure. The module
    // handle is fetched only after the load is known to have ended.
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the load never ended";
    HMODULE module = loading.get();
    ASSERT_TRUE(module) << CoLastLoadError();
    EXPECT_TRUE(user.get());
    auto loaded = reinterpret_cast<int (*)()>(GetProcAddress(module, "RegisteringModuleLoaded"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded(), 1);
    CLSID registered {};
    // Finding the class by its ProgID shows that the registration made during loading reached the
    // table this program uses.
    ASSERT_EQ(CLSIDFromProgID(L"Pagestower.TestRegistered", &registered), S_OK);
    EXPECT_EQ(registered, *ParseGuid("{6B1D55E0-3C1F-4E0A-9A57-0D4C1B2E7F31}"));
}

TEST(ComObject, AnswersItsInterfacesAndTheirBasesAndCounts)
{
    g_destroyed = 0;
    {
        // The inner block ends the life of all the pointers together. The object must survive
        // while they exist and be destroyed exactly once when the last of them lets go.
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
    // Starts as a pointer that is not null, so the check below can tell that a refused query
    // really cleared it.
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
    // An empty variant and a null one have no text form, so the conversion reports false instead
    // of giving an empty string.
    EXPECT_FALSE(VARIANT().ToText(text));
    EXPECT_FALSE(VARIANT::Null().ToText(text));
}

TEST(ComError, MessagesAndFallbacks)
{
    struct Row {
        HRESULT hr;
        const char* expected;
    };
    // The rows stand on both sides of each limit. The numbered form covers 0x80040201 to
    // 0x8004FFFF, where the last gives 65535 less 512, which is 65023; codes just outside that
    // range fall back to the hexadecimal form.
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
        // Reached only if the check above did not throw, so a silent return is reported as a
        // failure.
        FAIL() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
        EXPECT_EQ(error.Interface(), IDispatch::iid);
    }
    // S_FALSE is not S_OK but is still a success code, so the check must let it pass.
    EXPECT_NO_THROW(CheckComResult(S_FALSE));
}

} // namespace
