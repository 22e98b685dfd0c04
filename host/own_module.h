// The program's own module: libzopagestow.so at a fixed place relative to
// the program (the build tree and an installation lay them out alike), so
// that the program reaches it without registration.
#pragma once

#include "browser/pagestow_host.h"
#include "platform/com/class_registry.h"

#include <string>
#include <thread>

// The module's full path.
std::string OwnModulePath();

// Loads the module; null with `problem` saying why when it cannot.
HMODULE LoadOwnModule(std::string& problem);

// A new browser command object from the module, made through the module's
// class factory as a browser makes its toolbar button's command target;
// null with `problem` saying why when it cannot be had.
ComPtr<IPagestowHost> CreateOwnObject(std::string& problem);

// Loads the module on a thread of its own while the caller goes on (the
// page loads meanwhile), so that CreateOwnObject finds it loaded. Wait, or
// the end of the object, waits for the load. A load that fails is left for
// CreateOwnObject to meet and report; without a thread to be had, nothing
// is loaded ahead. Once the module is loaded (an earlier page of a batch),
// no thread is started.
class OwnModuleLoad {
public:
    OwnModuleLoad();
    ~OwnModuleLoad() { Wait(); }
    OwnModuleLoad(const OwnModuleLoad&) = delete;
    OwnModuleLoad& operator=(const OwnModuleLoad&) = delete;
    void Wait();

private:
    std::thread thread_;
};
