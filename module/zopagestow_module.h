// The module object: the module's lock count, the class factories of its
// object map (behind one lock), its AppID, and its registration.
//
// One instance, gModule, constant-initialised: it is there before any of
// the module's code runs and needs nothing at its end. The load hook calls
// Init, the unload hook Term (module/entry_points.cpp). Objects of the
// module, and threads that run its code, hold a CModuleLock while they
// live, so that DllCanUnloadNow answers S_FALSE meanwhile.
#pragma once

#include "module/interfaces.h"
#include "module/object_map.h"
#include "platform/com/class_factory.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

class CZoPagestowModule {
public:
    constexpr CZoPagestowModule() = default;
    CZoPagestowModule(const CZoPagestowModule&) = delete;
    CZoPagestowModule& operator=(const CZoPagestowModule&) = delete;

    // The module was loaded: its file is recorded.
    void Init();
    // The module is being unloaded: the class factories it handed out are
    // released (nobody may hold one without a LockServer).
    void Term();

    long Lock() { return ++lockCount_; }
    long Unlock() { return --lockCount_; }
    long GetLockCount() const { return lockCount_.load(); }

    // The class factory of `clsid`, asked for `iid`; CLASS_E_CLASSNOTAVAILABLE
    // for a class the object map does not hold.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);
    // S_OK when the lock count is 0, else S_FALSE.
    HRESULT CanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }

    // The AppID script first, then each class's registration, then the type
    // library's; the first failure ends it and is returned.
    HRESULT RegisterServer();
    // The classes' and the type library's registrations are removed first,
    // then the AppID script's keys; the AppID and CLSID keys stay.
    HRESULT UnregisterServer();

    // Runs a class's registration script (class_registration.h) with the
    // module's replacements and `friendlyName`.
    HRESULT UpdateRegistryClass(const std::string& script, const std::string& friendlyName, bool registering);
    // The AppID script (resource REGISTRY 101) with the replacement APPID.
    HRESULT UpdateRegistryAppId(bool registering);

    static constexpr const GUID& AppId() { return LIBID_ZoPagestow; }
    // The module's file: as recorded at its load, else (the system linked
    // into a program) the file holding its code.
    std::string FileName() const;

private:
    std::atomic<long> lockCount_ {0};
    mutable std::mutex lock_;  // guards factories_ and fileName_
    std::array<IClassFactory*, kObjectMapSize> factories_ {};  // owned: one count each
    char fileName_[4096] {};
};

extern constinit CZoPagestowModule gModule;

// Holds the module's lock count up while it lives.
class CModuleLock {
public:
    CModuleLock() { gModule.Lock(); }
    ~CModuleLock() { gModule.Unlock(); }
    CModuleLock(const CModuleLock&) = delete;
    CModuleLock& operator=(const CModuleLock&) = delete;
};
