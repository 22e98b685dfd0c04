// The extension in Debian's Firefox ESR, as far as Firefox lets a test
// drive it: Firefox on a desktop of its own, the extension installed as a
// temporary add-on over Marionette (Firefox's remote protocol), the host
// registered for the test's home by `pagestower register --browser
// firefox`. The user logs in, clicks the button, types a name and presses
// the toolbar action's key; the save dialog is answered; the saved page,
// opened from disk with the network blocked, holds what the tab showed.
#include "tests/extension/members_site.h"
#include "tests/support/desktop_session.h"
#include "tests/support/eventually.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include "platform/html/json_members.h"
#include "platform/shell/process.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using extension_testing::kTypedName;
using extension_testing::MembersSite;
namespace json = boost::json;
using html::JsonBool;
using html::JsonObject;
using html::JsonString;
using testing_support::DesktopSession;
using testing_support::HeadlessChromium;
using testing_support::HostProgram;
using testing_support::ProgramOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

// The key of an element in WebDriver's answers.
constexpr char kElementKey[] = "element-6066-11e4-a52e-4f735466cecf";

// A port no one listens on now.
int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

// Marionette: each message "LENGTH:JSON"; a command [0, id, name,
// parameters] is answered [1, id, error, result].
class Marionette {
public:
    ~Marionette()
    {
        if (fd_ >= 0) close(fd_);
    }

    // Connects and reads Firefox's greeting; false when it does not answer
    // within 60 s.
    bool Connect(int port)
    {
        for (int tries = 0; tries < 600; ++tries) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            std::string greeting;
            if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && Read(greeting)) return true;
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The command's result; a failure of the test, and an empty object, on
    // an error.
    json::object Call(const std::string& command, const json::object& parameters = {})
    {
        const std::string message = json::serialize(json::array {0, ++id_, command, parameters});
        const std::string framed = std::to_string(message.size()) + ":" + message;
        if (write(fd_, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) return {};
        std::string text;
        if (!Read(text)) {
            ADD_FAILURE() << command << ": Firefox did not answer";
            return {};
        }
        boost::system::error_code failed;
        const json::value answer = json::parse(text, failed);
        if (failed || !answer.is_array() || answer.get_array().size() != 4 || !answer.get_array()[2].is_null() ||
            !answer.get_array()[3].is_object()) {
            ADD_FAILURE() << command << ": " << text;
            return {};
        }
        return answer.get_array()[3].get_object();
    }

    // The id of the element `selector` finds.
    std::string Element(const std::string& selector)
    {
        return JsonString(JsonObject(Call("WebDriver:FindElement", {{"using", "css selector"}, {"value", selector}}),
                                     "value"),
                          kElementKey);
    }

    json::object Script(const std::string& body)
    {
        return Call("WebDriver:ExecuteScript", {{"script", body}, {"args", json::array()}});
    }

private:
    bool Read(std::string& text)
    {
        std::string length;
        for (char c = 0; c != ':';) {
            if (!ReadBytes(&c, 1)) return false;
            if (c != ':') length += c;
        }
        text.assign(std::stoul(length), '\0');
        return ReadBytes(text.data(), text.size());
    }
    bool ReadBytes(char* data, std::size_t size)
    {
        while (size > 0) {
            pollfd wait {fd_, POLLIN, 0};
            if (poll(&wait, 1, 60000) != 1) return false;
            const ssize_t got = read(fd_, data, size);
            if (got <= 0) return false;
            data += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    int fd_ = -1;
    int id_ = 0;
};

// Firefox ESR in a process group of its own, ended with it.
class Firefox {
public:
    Firefox(const std::string& program, const fs::path& profile, const std::vector<std::string>& environment)
    {
        testing_support::ExecVectors vectors(
            program, {"--marionette", "--no-remote", "--new-instance", "--profile", profile.string(), "about:blank"},
            environment);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (profile / "firefox.log").c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn(&pid_, program.c_str(), &actions, &attributes, vectors.Argv(), vectors.Envp());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~Firefox()
    {
        if (pid_ <= 0) return;
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Firefox(const Firefox&) = delete;
    Firefox& operator=(const Firefox&) = delete;

private:
    pid_t pid_ = -1;
};

TEST(ExtensionInFirefox, TheToolbarActionsKeySavesThePageAsTheTabShowsIt)
{
    const std::string program = shell::FindProgram("firefox-esr");
    if (program.empty()) GTEST_SKIP() << "Firefox ESR is not installed (the firefox-esr package)";
    DesktopSession desktop;
    if (!desktop.Available()) GTEST_SKIP() << "no X server for Firefox and the host's windows: " << desktop.Problem();
    std::string whyNot;
    const auto judge = HeadlessChromium::Start(whyNot);
    if (!judge) GTEST_SKIP() << whyNot;

    const MembersSite site;
    TempDir home, profile, out;
    std::vector<std::string> environment = desktop.Environment();
    for (const std::string& entry : {"HOME=" + home.Path().string(), "XDG_CONFIG_HOME=" + (home / "config"),
                                     std::string("MOZ_CRASHREPORTER_DISABLE=1")})
        environment.push_back(entry);
    ProgramOptions options;
    options.environment = environment;
    const auto registered = RunProgram(HostProgram(), {"register", "--browser", "firefox"}, options);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;

    const int port = FreePort();
    testing_support::WriteFileBytes(profile.Path() / "user.js",
                                    "user_pref(\"marionette.port\", " + std::to_string(port) + ");\n"
                                    "user_pref(\"network.proxy.type\", 0);\n"
                                    "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n");
    const Firefox firefox(program, profile.Path(), environment);
    Marionette marionette;
    ASSERT_TRUE(marionette.Connect(port)) << testing_support::ReadFileBytes(profile.Path() / "firefox.log");
    marionette.Call("WebDriver:NewSession", {{"capabilities", json::object()}});
    const json::object installed = marionette.Call(
        "Addon:Install", {{"path", PAGESTOWER_EXTENSION_FOLDER}, {"temporary", true}});
    ASSERT_EQ(JsonString(installed, "value"), PAGESTOWER_FIREFOX_EXTENSION_ID);

    // The user logs in, shows the list and types a name.
    marionette.Call("WebDriver:Navigate", {{"url", site.LoginUrl()}});
    ASSERT_TRUE(testing_support::Eventually([&] {
        return JsonBool(marionette.Script("return document.images[0].naturalWidth > 0 && frames.length === 1 && "
                                          "frames[0].document.readyState === 'complete'"),
                        "value");
    }));
    marionette.Call("WebDriver:ElementClick", {{"id", marionette.Element("#more")}});
    marionette.Call("WebDriver:ElementSendKeys", {{"id", marionette.Element("#name")}, {"text", kTypedName}});
    marionette.Script("document.activeElement.blur()");

    // The toolbar action, by its key, in Firefox's window.
    const std::string window = desktop.WaitForWindow("Members' page.*");
    ASSERT_NE(window, "");
    desktop.Activate(window);
    desktop.Keys({"alt+shift+p"});
    const std::string chooser = desktop.WaitForWindow("Save Web Page - Tarvolen Pagestower");
    ASSERT_NE(chooser, "") << testing_support::ReadFileBytes(profile.Path() / "firefox.log");
    desktop.Activate(chooser);
    desktop.Keys({"alt+n", "ctrl+a"});
    desktop.Type(out / "members");
    desktop.Keys({"Return"});
    // The page's file is put in place last, whole.
    ASSERT_TRUE(testing_support::Eventually([&] { return fs::exists(out / "members.htm"); }));
    site.ExpectSavedAsShown(out / "members.htm", *judge, out / "saved.png");
}

} // namespace
