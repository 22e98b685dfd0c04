// What the tests of the browser command object share: the object made by
// the loaded module's class factory, as the browser makes it, given the
// browser's site or called as the context-menu script calls it, with its
// save requests run through the real save dialog (answered as the command
// line answers it), the real pipelines and a registry of the test's own.
#pragma once

#include "browser/pagestow_host.h"
#include "module/interfaces.h"
#include "module/settings.h"
#include "platform/cdo/cdo_interfaces.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/ole_interfaces.h"
#include "platform/html/address.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/registry/registry.h"
#include "platform/ui/console.h"
#include "platform/ui/window.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "ui/save_dialog.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>

namespace browser_testing {

namespace fs = std::filesystem;
using Kind = SaveRequestOutcome::Kind;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

inline constexpr char kDate[] = R"(\d{1,2} [A-Z][a-z]+ \d{4})";

class BrowserObject : public testing::Test {
protected:
    void SetUp() override
    {
        SetConsoleQuiet(true);
        server.Serve("/page.htm", "<html><head><title>A page</title></head><body><p>hello</p></body></html>");
    }
    void TearDown() override
    {
        SetConsoleFileDialogAnswers({});
    }

    // A new object from the module's class factory, as the browser makes it.
    static ComPtr<IUnknown> NewObject()
    {
        HMODULE module = CoLoadLibrary(testing_support::ModuleFile());
        auto get = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
        ComPtr<IClassFactory> factory;
        ComPtr<IUnknown> object;
        if (get && SUCCEEDED(get(CLSID_Pagestow, IClassFactory::iid, factory.put_void())))
            factory->CreateInstance(nullptr, IUnknown::iid, object.put_void());
        EXPECT_TRUE(object) << CoLastLoadError();
        return object;
    }

    // A browser showing `url`, and the site it gives the object.
    void GiveSite(const ComPtr<IUnknown>& object, const std::string& url)
    {
        browser = WebBrowser::Create();
        browser->Navigate(url);
        QueryInterfaceAs<IObjectWithSite>(object)->SetSite(MakeBrowserSite(browser).get());
    }

    static DWORD ButtonState(const ComPtr<IUnknown>& object)
    {
        OLECMD command;
        EXPECT_EQ(QueryInterfaceAs<IOleCommandTarget>(object)->QueryStatus(nullptr, 1, &command, nullptr), S_OK);
        return command.cmdf;
    }

    ConsoleFileDialogAnswers Answers(const std::string& name, std::optional<std::string> type = std::nullopt,
                                     bool dateStamp = false)
    {
        ConsoleFileDialogAnswers answers;
        answers.fileName = name.empty() ? name : (dir.Path() / name).string();
        answers.fileType = std::move(type);
        answers.checks = {{CSaveDialog::kDateStampText, dateStamp}, {CSaveDialog::kTimeStampText, false}};
        return answers;
    }

    // The toolbar button pressed: Exec, with the dialog answered so.
    SaveRequestOutcome Press(const ComPtr<IUnknown>& object, ConsoleFileDialogAnswers answers)
    {
        SetConsoleFileDialogAnswers(std::move(answers));
        EXPECT_EQ(QueryInterfaceAs<IOleCommandTarget>(object)->Exec(nullptr, 0, 0, nullptr, nullptr), S_OK);
        return OutcomeOf(object);
    }

    // The context-menu script's call: Save2 with `document`.
    SaveRequestOutcome Save2(const ComPtr<IUnknown>& object, IDispatch* document, ConsoleFileDialogAnswers answers)
    {
        SetConsoleFileDialogAnswers(std::move(answers));
        EXPECT_EQ(QueryInterfaceAs<IPagestow>(object)->Save2(document), S_OK);
        return OutcomeOf(object);
    }

    static SaveRequestOutcome OutcomeOf(const ComPtr<IUnknown>& object)
    {
        SaveRequestOutcome outcome;
        QueryInterfaceAs<IPagestowHost>(object)->GetLastRequestOutcome(&outcome);
        return outcome;
    }

    // The remembered file type; nullopt when none is.
    static std::optional<DWORD> FilterIndexSetting()
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
        DWORD value = 0, type = 0, size = sizeof value;
        const LONG found = RegQueryValueEx(key, "FilterIndex", &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        if (found != ERROR_SUCCESS) return std::nullopt;
        EXPECT_EQ(type, REG_DWORD);
        return value;
    }

    static ComPtr<IDispatch> Document(const std::wstring& html, const std::string& url)
    {
        return QueryInterfaceAs<IDispatch>(HtmlDocument::Parse(html, url));
    }

    TempDir config;
    TempDir dir;
    ScopedEnv xdg {"XDG_CONFIG_HOME", config.Path().string()};
    ScopedEnv noDesktop {"DISPLAY", ""};
    testing_support::TestServer server;
    ComPtr<WebBrowser> browser;
    testing_support::ScopedNullInput noTerminal;  // no terminal answers here
};

} // namespace browser_testing
