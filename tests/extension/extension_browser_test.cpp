// The extension in a real browser: Debian's Chromium with the extension
// loaded unpacked, its profile's native messaging folder holding the
// manifest `pagestower register --browser chromium` wrote, on a desktop of
// its own (the host's windows need one). The user logs in (a session
// cookie), clicks a button whose script builds a list and types into a
// form; the toolbar action runs (through the extension's service worker);
// the user answers the save dialog; the saved page, opened from disk with
// the network blocked, shows what the tab showed.
#include "platform/html/address.h"
#include "platform/html/devtools_pipe.h"
#include "tests/extension/members_site.h"
#include "tests/support/desktop_session.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::DesktopSession;
using testing_support::DifferingPixels;
using testing_support::HeadlessChromium;
using testing_support::HostProgram;
using testing_support::ProgramOptions;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using extension_testing::kTypedName;
using extension_testing::MembersSite;

// Chromium's id of an extension is the SHA-256 of its manifest's public
// key, its first 32 hex digits written with the letters a-p: the id the
// host's manifests allow and the host serves must be the key's.
TEST(ExtensionIdentity, ChromiumsIdIsThatOfTheManifestsKey)
{
    const json::value manifest = json::parse(ReadFileBytes(PAGESTOWER_EXTENSION_FOLDER "/manifest.json"));
    const auto key = html::DecodeBase64(html::JsonString(manifest.as_object(), "key"));
    ASSERT_TRUE(key);
    TempDir folder;
    testing_support::WriteFileBytes(folder.Path() / "key.der", *key);
    const auto digest = testing_support::RunOnPath("openssl", {"dgst", "-sha256", "-r", folder / "key.der"});
    ASSERT_EQ(digest.exitCode, 0) << digest.err;
    std::string id;
    for (char hex : digest.out.substr(0, 32)) id += static_cast<char>('a' + std::stoi(std::string(1, hex), nullptr, 16));
    EXPECT_EQ(id, PAGESTOWER_CHROMIUM_EXTENSION_ID);
}

class ExtensionInChromium : public testing::Test {
protected:
    void SetUp() override
    {
        if (!desktop.Available()) GTEST_SKIP() << "no X server for the host's windows: " << desktop.Problem();
        std::string whyNot;
        judge = HeadlessChromium::Start(whyNot);
        if (!judge) GTEST_SKIP() << whyNot;
    }

    // The browser of the user: the extension loaded, the host registered
    // in its profile, the desktop's display and a settings folder of its
    // own (the host's too: it inherits them).
    void StartBrowser()
    {
        ProgramOptions options;
        options.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
        const auto registered = RunProgram(HostProgram(), {"register", "--browser", "chromium"}, options);
        ASSERT_EQ(registered.exitCode, 0) << registered.err;
        const auto set = [this](const std::vector<std::string>& entries) {
            for (const std::string& entry : entries) {
                const std::size_t equals = entry.find('=');
                environment.push_back(std::make_unique<ScopedEnv>(entry.substr(0, equals), entry.substr(equals + 1)));
            }
        };
        set(desktop.Environment());
        // The fonts of the browser that judges the saved page, so that the
        // tab and the copy draw alike.
        set(testing_support::BrowserFontEnvironment((config.Path() / "cache").string()));
        environment.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config.Path().string()));
        std::vector<std::string> arguments {"chromium", "--headless", "--remote-debugging-pipe",
                                            "--user-data-dir=" + (config.Path() / "chromium").string(),
                                            "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                                            "--disable-background-networking", "--disable-component-update",
                                            "--disable-sync", "--no-proxy-server", "--hide-scrollbars",
                                            "--force-device-scale-factor=1",
                                            "--load-extension=" + std::string(PAGESTOWER_EXTENSION_FOLDER)};
        if (geteuid() == 0) arguments.push_back("--no-sandbox");
        arguments.push_back("about:blank");
        const char* named = std::getenv("PAGESTOWER_CHROMIUM");
        if (named && *named) arguments[0] = named;
        browser = html::DevToolsPipe::Start(arguments, config / "chromium.log");
    }

    // The session of the first target of `type` once it is there.
    std::string Attach(const std::string& type)
    {
        for (int tries = 0; tries < 100; ++tries) {
            const json::object targets = browser->Call("Target.getTargets");
            for (const json::value& target : html::JsonArray(targets, "targetInfos")) {
                if (html::JsonString(target.as_object(), "type") != type) continue;
                const json::object attached = browser->Call(
                    "Target.attachToTarget",
                    {{"targetId", html::JsonString(target.as_object(), "targetId")}, {"flatten", true}});
                return html::JsonString(attached, "sessionId");
            }
            browser->Pump(std::chrono::milliseconds(100));
        }
        return "";
    }

    json::value Evaluate(const std::string& session, const std::string& expression)
    {
        const json::object result = browser->Call(
            "Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, session);
        const json::value* value = html::JsonObject(result, "result").if_contains("value");
        return value ? *value : json::value();
    }

    bool WaitFor(const std::string& session, const std::string& condition)
    {
        for (int tries = 0; tries < 100; ++tries) {
            if (Evaluate(session, condition) == json::value(true)) return true;
            browser->Pump(std::chrono::milliseconds(100));
        }
        return false;
    }

    // A click of the user's at the middle of the element `selector`.
    void Click(const std::string& session, const std::string& selector)
    {
        const json::value box = Evaluate(session, "(() => { const r = document.querySelector('" + selector +
                                                      "').getBoundingClientRect(); return [r.x + r.width / 2, "
                                                      "r.y + r.height / 2]; })()");
        ASSERT_TRUE(box.is_array());
        const double x = box.as_array()[0].to_number<double>(), y = box.as_array()[1].to_number<double>();
        for (const char* type : {"mousePressed", "mouseReleased"})
            browser->Call("Input.dispatchMouseEvent",
                          {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}}, session);
    }

    DesktopSession desktop;
    std::unique_ptr<HeadlessChromium> judge;
    TempDir config, out;
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    std::unique_ptr<html::DevToolsPipe> browser;
};

TEST_F(ExtensionInChromium, TheToolbarActionSavesThePageAsTheTabShowsIt)
{
    const MembersSite site;
    ASSERT_NO_FATAL_FAILURE(StartBrowser());

    // The user logs in, shows the list and types a name.
    const std::string tab = Attach("page");
    ASSERT_NE(tab, "");
    browser->Call("Emulation.setDeviceMetricsOverride",
                  {{"width", 1024}, {"height", 768}, {"deviceScaleFactor", 1}, {"mobile", false}}, tab);
    browser->Call("Page.navigate", {{"url", site.LoginUrl()}}, tab);
    ASSERT_TRUE(WaitFor(tab, "document.readyState === 'complete' && document.images[0].naturalWidth > 0 && "
                             "frames.length === 1 && frames[0].document.readyState === 'complete'"));
    Click(tab, "#more");
    Click(tab, "#name");
    browser->Call("Input.insertText", {{"text", kTypedName}}, tab);
    ASSERT_TRUE(WaitFor(tab, "document.querySelectorAll('li').length === 3 && "
                             "document.getElementById('name').value === '" + std::string(kTypedName) + "'"));
    // What the tab shows, without the caret and focus ring a saved page
    // has no reason to show.
    Evaluate(tab, "document.activeElement.blur(); 0");
    const json::object shot = browser->Call("Page.captureScreenshot", {{"format", "png"}}, tab);
    const auto bytes = html::DecodeBase64(html::JsonString(shot, "data"));
    ASSERT_TRUE(bytes);
    std::ofstream(out / "tab.png", std::ios::binary) << *bytes;

    // The toolbar action, as the button's click runs it.
    const std::string worker = Attach("service_worker");
    ASSERT_NE(worker, "");
    std::optional<json::value> outcome;
    browser->Send("Runtime.evaluate",
                  {{"expression", "chrome.tabs.query({url: '" + site.PageUrl() +
                                      "'}).then(([tab]) => saveTab(tab, 'toolbar'))"},
                   {"awaitPromise", true},
                   {"returnByValue", true}},
                  worker, [&](const json::object& result, const std::string& error) {
                      const json::value* value = html::JsonObject(result, "result").if_contains("value");
                      outcome = value ? *value : json::value(error);
                  });
    browser->Pump(std::chrono::milliseconds(100));
    const std::string chooser = desktop.WaitForWindow("Save Web Page - Tarvolen Pagestower");
    ASSERT_NE(chooser, "") << ReadFileBytes(config / "chromium.log");
    desktop.Activate(chooser);
    desktop.Keys({"alt+n", "ctrl+a"});
    desktop.Type(out / "members");
    desktop.Keys({"Return"});
    for (int tries = 0; tries < 600 && !outcome; ++tries) browser->Pump(std::chrono::milliseconds(100));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->is_object()) << json::serialize(*outcome);
    EXPECT_EQ(html::JsonNumber(outcome->as_object(), "status", -1), 0) << json::serialize(*outcome);
    EXPECT_EQ(html::JsonString(outcome->as_object(), "file"), out / "members.htm");

    // The saved page holds what the tab held, and shows it from disk.
    site.ExpectSavedAsShown(out / "members.htm", *judge, out / "saved.png");
    std::string error;
    const long differing = DifferingPixels(out / "tab.png", out / "saved.png", error, out / "diff.png");
    EXPECT_EQ(differing, 0) << error;
    // Kept for a look: what the tab showed and what the saved page shows.
    fs::create_directories(DesktopSession::ArtifactsFolder());
    for (const char* picture : {"tab.png", "saved.png"})
        fs::copy_file(out / picture, DesktopSession::ArtifactsFolder() + "/extension-" + picture,
                      fs::copy_options::overwrite_existing);
}

} // namespace
