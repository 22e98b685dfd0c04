/*
 * Finds the module by its place relative to the program, loads it and makes objects through its
 * class factory. The handle in gLoaded is shared between threads: a load started ahead stores it
 * there, and later calls take it from there. A caller that wants to profit from the early load
 * waits for it before making an object; otherwise it may call the loader itself.
 */
#include "host/own_module.h"

#include "module/interfaces.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_error.h"

#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

// The module once loaded: it stays until the program ends (CoUninitialize),
// so the pages of a batch find it without looking for it again.
std::atomic<HMODULE> gLoaded {nullptr};

} // namespace

std::string OwnModulePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return PAGESTOWER_MODULE_FROM_PROGRAM;
    // If the relative part were ../lib/m.so, a program in /opt/bin would give /opt/lib/m.so.
    return (program.parent_path() / PAGESTOWER_MODULE_FROM_PROGRAM).lexically_normal().string();
}

HMODULE LoadOwnModule(std::string& problem)
{
    if (HMODULE module = gLoaded.load()) return module;
    HMODULE module = CoLoadLibrary(OwnModulePath());
    // Only a successful load is remembered, so after a failure the next call tries again and gets
    // its own message.
    if (!module) problem = CoLastLoadError();
    else gLoaded.store(module);
    return module;
}

ComPtr<IPagestowHost> CreateOwnObject(std::string& problem)
{
    HMODULE module = LoadOwnModule(problem);
    if (!module) return nullptr;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) {
        problem = OwnModulePath() + " is not the module: it offers no DllGetClassObject";
        return nullptr;
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_Pagestow, IClassFactory::iid, factory.put_void());
    ComPtr<IPagestowHost> object;
    // The factory is used only if it was obtained; hr carries a failure of either step to the one
    // message below.
    if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IPagestowHost::iid, object.put_void());
    if (FAILED(hr)) problem = "the module makes no browser object: " + ComErrorMessage(hr);
    return object;
}

OwnModuleLoad::OwnModuleLoad()
{
    if (gLoaded.load()) return;
    try {
        thread_ = std::thread([] {
            std::string problem;
            // The message is dropped with the thread.
            LoadOwnModule(problem);
        });
    } catch (const std::system_error&) {
    }
}

void OwnModuleLoad::Wait()
{
    // A thread never started or already joined is not joinable, so Wait may be called early and
    // again by the destructor.
    if (thread_.joinable()) thread_.join();
}
