// The module as a browser loads it: libzopagestow.so through the COM layer,
// with a registry of the test's own. Its registration, the creation of its
// class by ProgID and class id, its type library, and when it may be
// unloaded.
#include "module/interfaces.h"
#include "module/resources.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/ole_interfaces.h"
#include "platform/base/text.h"
#include "platform/com/type_library.h"
#include "platform/registry/registry.h"
#include "tests/support/registry_tree.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::RegistryTree;
using testing_support::ScopedEnv;
using testing_support::TempDir;

using EntryPoint = HRESULT (*)();
using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

// The ids in the one spelling FormatGuid gives them. They serve both as parts of key paths and as
// expected values, so the registry has to hold exactly this text.
const std::string kClsid = FormatGuid(CLSID_Pagestow);
const std::string kLibid = FormatGuid(LIBID_ZoPagestow);
const std::string kIid = FormatGuid(IPagestow::iid);

// Loads the module afresh for each test, after the members have pointed XDG_CONFIG_HOME at an
// empty folder. Tests reach it by two routes: straight through its exported functions (Call,
// Factory), which needs no registration, or through CLSIDFromProgID and CoCreateInstance, which go
// by the registry and so need DllRegisterServer first.
class Module : public testing::Test {
protected:
    void SetUp() override
    {
        module = CoLoadLibrary(File());
        ASSERT_TRUE(module) << CoLastLoadError();
    }

    // The canonical path, because it is compared as text with the path that registration writes; a
    // symbolic link or ".." in it would make the two differ. It throws when the file does not
    // exist.
    static std::string File() { return std::filesystem::canonical(testing_support::ModuleFile()).string(); }

    // A missing export gives E_NOTIMPL, so the caller's expectation fails with a readable code
    // instead of the test calling a null pointer.
    HRESULT Call(const char* entryPoint)
    {
        auto function = reinterpret_cast<EntryPoint>(GetProcAddress(module, entryPoint));
        return function ? function() : E_NOTIMPL;
    }

    // Asks the module's own DllGetClassObject, past the registry. On failure the pointer returned
    // is empty and the reason is in result, if the caller passed one.
    ComPtr<IClassFactory> Factory(REFCLSID clsid, HRESULT* result = nullptr)
    {
        auto get = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
        ComPtr<IClassFactory> factory;
        const HRESULT hr = get ? get(clsid, IClassFactory::iid, factory.put_void()) : E_NOTIMPL;
        if (result) *result = hr;
        return factory;
    }

    // Creates missing parent keys on the way. An empty value leaves the key without a default
    // value instead of writing an empty one. The ASSERT leaves this helper alone, not the test
    // that called it.
    static void CreateKey(const std::string& path, const std::string& value = "")
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path, KEY_WRITE, &key, nullptr), ERROR_SUCCESS);
        // The size counts the terminating null, as REG_SZ data is stored with it: "Another" is
        // passed as 8 bytes.
        if (!value.empty())
            RegSetValueEx(key, "", REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }

    // Whether the module's file is mapped in the process.
    static bool Loaded()
    {
        // RTLD_NOLOAD yields a handle only if the file is already mapped, so asking never loads
        // it. A handle that is returned counts as one more reference, and without the dlclose the
        // check itself would keep the module in the process.
        void* handle = dlopen(File().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    }

    // Must stay declared before xdg, whose initialiser reads its path.
    TempDir config;
    ScopedEnv xdg {"XDG_CONFIG_HOME", config.Path().string()};
    HMODULE module = nullptr;
};

TEST_F(Module, RegistrationWritesItsKeysAndUnregistrationRemovesThemKeepingTheParents)
{
    // Another module's entries, and a leftover below the class's own key.
    const std::string other = "{11111111-2222-3333-4444-555555555555}";
    CreateKey("AppID\\" + other, "Another");
    CreateKey("CLSID\\" + other + "\\InprocServer32", "/opt/another.so");
    // The tree expected after registration has no Leftover key, so registering has to replace the
    // class's key, not merge into it.
    CreateKey("CLSID\\" + kClsid + "\\Leftover");

    ASSERT_EQ(Call("DllRegisterServer"), S_OK) << RegLastErrorDetail();
    const std::string help = testing_support::DataFolder();
    const std::string anothers = "AppID\\" + other + "\n  @ = Another\n";
    const std::string anotherClass = "CLSID\\" + other + "\nCLSID\\" + other + "\\InprocServer32\n  @ = /opt/another.so\n";
    // Compares the whole tree, so a key or value too many fails as surely as a missing one, and
    // the other module's entries must come through unchanged.
    EXPECT_EQ(RegistryTree(HKEY_CLASSES_ROOT),
              "AppID\n"
              "AppID\\ZoPagestow.DLL\n"
              "  AppID = " + kLibid + "\n"
              "AppID\\" + kLibid + "\n"
              "  @ = ZoPagestow\n" + anothers +
              "CLSID\n" + anotherClass +
              "CLSID\\" + kClsid + "\n"
              "  @ = CPagestow Object\n"
              "  AppID = " + kLibid + "\n"
              "CLSID\\" + kClsid + "\\InprocServer32\n"
              "  @ = " + File() + "\n"
              "  ThreadingModel = apartment\n"
              "CLSID\\" + kClsid + "\\ProgID\n"
              "  @ = ZoPagestow.Pagestow.1\n"
              "CLSID\\" + kClsid + "\\Programmable\n"
              "CLSID\\" + kClsid + "\\TypeLib\n"
              "  @ = " + kLibid + "\n"
              "CLSID\\" + kClsid + "\\VersionIndependentProgID\n"
              "  @ = ZoPagestow.Pagestow\n"
              "Interface\n"
              "Interface\\" + kIid + "\n"
              "  @ = IPagestow\n"
              "Interface\\" + kIid + "\\TypeLib\n"
              "  @ = " + kLibid + "\n"
              "  Version = 1.0\n"
              "TypeLib\n"
              "TypeLib\\" + kLibid + "\n"
              "TypeLib\\" + kLibid + "\\1.0\n"
              "  @ = ZoPagestow 1.0 Type Library\n"
              "TypeLib\\" + kLibid + "\\1.0\\0\n"
              "TypeLib\\" + kLibid + "\\1.0\\0\\linux\n"
              "  @ = " + File() + "\n"
              "TypeLib\\" + kLibid + "\\1.0\\FLAGS\n"
              "  @ = 0\n"
              "TypeLib\\" + kLibid + "\\1.0\\HELPDIR\n"
              "  @ = " + help + "\n"
              "ZoPagestow.Pagestow\n"
              "  @ = CPagestow Object\n"
              "ZoPagestow.Pagestow\\CLSID\n"
              "  @ = " + kClsid + "\n"
              "ZoPagestow.Pagestow\\CurVer\n"
              "  @ = ZoPagestow.Pagestow.1\n"
              "ZoPagestow.Pagestow.1\n"
              "  @ = CPagestow Object\n"
              "ZoPagestow.Pagestow.1\\CLSID\n"
              "  @ = " + kClsid + "\n");

    ASSERT_EQ(Call("DllUnregisterServer"), S_OK) << RegLastErrorDetail();
    // Interface and TypeLib stay although registration itself created them: these four parents are
    // shared between modules, so they are kept even when empty. The two ProgID keys at the root
    // belong to this class and go.
    EXPECT_EQ(RegistryTree(HKEY_CLASSES_ROOT), "AppID\n" + anothers + "CLSID\n" + anotherClass + "Interface\nTypeLib\n");
    // Once more: nothing left to remove is no failure.
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
}

TEST_F(Module, ServesItsClassByProgIdAndClassIdOnceRegistered)
{
    CLSID clsid {};
    ComPtr<IDispatch> object;
    // The fixture has already loaded the module, yet its class is unknown: lookup goes by the
    // registry, not by what is loaded.
    EXPECT_EQ(CLSIDFromProgID(L"ZoPagestow.Pagestow", &clsid), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_Pagestow, nullptr, CLSCTX_ALL, IDispatch::iid, object.put_void()),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(Call("DllRegisterServer"), S_OK) << RegLastErrorDetail();
    // The second ProgID is in lower case though registered as ZoPagestow.Pagestow.1, so lookup
    // must ignore case. Clearing clsid in each round keeps the first round's answer from passing
    // for the second's.
    for (const wchar_t* progId : {L"ZoPagestow.Pagestow", L"zopagestow.pagestow.1"}) {
        clsid = GUID_NULL;
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_Pagestow);
    }
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, object.put_void()), S_OK);
    EXPECT_TRUE(QueryInterfaceAs<IPagestow>(object));
    // The temporary pointer lives to the end of the full expression, so the reference each query
    // gains is given back at once.
    for (REFIID iid : {IObjectWithSite::iid, IOleCommandTarget::iid, IProvideClassInfo::iid})
        EXPECT_TRUE(QueryInterfaceAs<IUnknown>(object)->QueryInterface(iid, ComPtr<IUnknown>().put_void()) == S_OK);

    // The dispatch half comes from the type library: Save2 is identifier 1.
    UINT count = 0;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    DISPID id = 0;
    // Names match without regard to case but in full: "save2" is found, while "Save", a mere
    // beginning of it, is not.
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, {L"save2"}, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_SAVE2);
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, {L"Save"}, 0, &id), DISP_E_UNKNOWNNAME);
    DISPPARAMS none;
    EXPECT_EQ(object->Invoke(DISPID_SAVE2, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    DISPPARAMS text;
    text.args.emplace_back(L"not a document");
    // Starts at 9 so that the 0 expected below can come only from Invoke, naming the first
    // argument as the one of the wrong type.
    UINT argErr = 9;
    EXPECT_EQ(object->Invoke(DISPID_SAVE2, GUID_NULL, 0, DISPATCH_METHOD, &text, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    ComPtr<ITypeInfo> interface;
    ASSERT_EQ(object->GetTypeInfo(0, 0, interface.put()), S_OK);
    TYPEATTR attr;
    interface->GetTypeAttr(&attr);
    EXPECT_EQ(attr.guid, IPagestow::iid);
    EXPECT_TRUE(attr.wTypeFlags & TYPEFLAG_FDUAL);
    std::wstring help;
    interface->GetDocumentation(DISPID_SAVE2, nullptr, &help);
    EXPECT_EQ(help, L"method Save2");

    // Its class, as IProvideClassInfo tells it: IPagestow is the default.
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(QueryInterfaceAs<IProvideClassInfo>(object)->GetClassInfo(coclass.put()), S_OK);
    std::wstring name;
    // MEMBERID_NIL asks for the documentation of the type itself, not of one of its members.
    coclass->GetDocumentation(MEMBERID_NIL, &name, &help);
    EXPECT_EQ(name, L"CPagestow");
    EXPECT_EQ(help, L"Pagestow Class");
    ComPtr<ITypeInfo> defaultInterface;
    ASSERT_EQ(coclass->GetImplTypeInfo(0, defaultInterface.put()), S_OK);
    defaultInterface->GetTypeAttr(&attr);
    EXPECT_EQ(attr.guid, IPagestow::iid);

    // What the class factory refuses.
    HRESULT result = S_OK;
    // An interface's id stands in for a class id the module does not have.
    EXPECT_FALSE(Factory(IPagestow::iid, &result));
    EXPECT_EQ(result, CLASS_E_CLASSNOTAVAILABLE);
    ComPtr<IUnknown> aggregated;
    // Any outer object would do here; a non-null one is what asks for aggregation.
    EXPECT_EQ(CoCreateInstance(clsid, object.get(), CLSCTX_ALL, IUnknown::iid, aggregated.put_void()),
              CLASS_E_NOAGGREGATION);

    // A registration naming a module that is not there.
    CreateKey("CLSID\\" + kClsid + "\\InprocServer32", (config.Path() / "gone.so").string());
    // The same class id worked above and the module is still loaded, so the path is read from the
    // registry again for each creation.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, object.put_void()), CO_E_DLLNOTFOUND);
    EXPECT_NE(CoLastLoadError().find("gone.so"), std::string::npos) << CoLastLoadError();
}

TEST_F(Module, IsUnloadedOnlyWhenNoObjectAndNoLockHoldsIt)
{
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
    ComPtr<IUnknown> object;
    {
        ComPtr<IClassFactory> factory = Factory(CLSID_Pagestow);
        ASSERT_TRUE(factory);
        ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::iid, object.put_void()), S_OK);
        // From here the count is followed step by step: a live object holds the module, then the
        // lock alone does, then nothing. The last S_OK comes while factory is still held, so a
        // reference to the factory does not count; a caller who needs the module kept must use
        // LockServer.
        EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
        factory->LockServer(true);
        object.reset();
        EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);  // locked
        factory->LockServer(false);
        EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
        // Declared outside this block, the object outlives the factory and is the one thing
        // holding the module below.
        ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::iid, object.put_void()), S_OK);
    }
    // The end of COM keeps a module whose object still lives.
    EXPECT_EQ(CoUninitialize(), 1);
    EXPECT_TRUE(Loaded());
    object.reset();
    EXPECT_EQ(CoUninitialize(), 0);
    EXPECT_FALSE(Loaded());
    // The handle outlives the mapping: looking up a name through it fails quietly with null.
    EXPECT_EQ(GetProcAddress(module, "DllCanUnloadNow"), nullptr);
    // Loaded again on demand, under the same handle.
    EXPECT_EQ(CoLoadLibrary(File()), module);
    // Factory goes through the fixture's module handle, which works again because the reload gave
    // back the same one.
    EXPECT_TRUE(Factory(CLSID_Pagestow));
}

TEST(ModuleResources, AreFoundByTypeAndNameIgnoringCase)
{
    const std::string_view script = LoadModuleResource("html", "zops.htm");
    // The context-menu script: the object by its ProgID, the message when
    // that fails, else Save2 with the menu's document.
    const std::size_t create = script.find("CreateObject(\"ZoPagestow.Pagestow\")");
    const std::size_t message = script.find("\"Module ZoPagestow.Pagestow not installed\"");
    const std::size_t save = script.find(".Save2 external.menuArguments.document");
    EXPECT_LT(script.find("On Error Resume Next"), create);
    EXPECT_LT(create, message);
    EXPECT_LT(message, save);
    // The one check for npos is enough for all four texts. npos is the largest value, so a text
    // not found cannot be less than the next, and the chain of comparisons above would fail.
    EXPECT_NE(save, std::string_view::npos);
    EXPECT_NE(LoadModuleResource("REGISTRY", "101").find("NoRemove AppID"), std::string_view::npos);
    // An unknown name gives an empty view, which is how a caller tells a missing resource.
    EXPECT_TRUE(LoadModuleResource("REGISTRY", "102").empty());
}

} // namespace
