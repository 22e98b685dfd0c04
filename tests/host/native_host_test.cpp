// pagestower native-host as the browsers run it: started by its link's
// name with the caller's identity, spoken to over its standard input and
// output in native messaging's frames. The framing's faults, each answered
// with an error while the host goes on; callers other than the extension
// refused; a page handed over in parts with a session cookie, saved with
// the desktop's windows; the manifests register writes and unregister
// removes.
#include "platform/html/page_loader.h"
#include "tests/support/desktop_session.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::DesktopSession;
using testing_support::HostProgram;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TestServer;

const std::string kChromiumCaller = "chrome-extension://" PAGESTOWER_CHROMIUM_EXTENSION_ID "/";
const std::string kFirefoxCaller = PAGESTOWER_FIREFOX_EXTENSION_ID;

std::string NativeHostLink() { return (fs::path(HostProgram()).parent_path() / "pagestower-native-host").string(); }

// One native messaging frame: the length in the machine's byte order, then
// the text.
std::string Frame(const std::string& text)
{
    const auto length = static_cast<std::uint32_t>(text.size());
    return std::string(reinterpret_cast<const char*>(&length), sizeof length) + text;
}

// The host started as a browser starts it, its pipes held by the test.
class HostProcess {
public:
    // In `folder` (where a save dialog opens first); the test's own when
    // empty.
    HostProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                const std::string& folder = "")
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        const std::string program = NativeHostLink();
        testing_support::ExecVectors vectors(program, args, environment);
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, vectors.Argv(), vectors.Envp());
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~HostProcess()
    {
        CloseInput();
        if (output_ >= 0) close(output_);
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void Write(const std::string& bytes)
    {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t written = write(input_, bytes.data() + at, bytes.size() - at);
            if (written <= 0) return;
            at += static_cast<std::size_t>(written);
        }
    }
    void Send(const json::value& message) { Write(Frame(json::serialize(message))); }
    void CloseInput()
    {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    // The next message, an object; nullopt when none comes within
    // `seconds` or the host ended. Its text stays in `Text()`.
    std::optional<json::object> Receive(int seconds = 10)
    {
        std::uint32_t length = 0;
        std::string header(sizeof length, '\0');
        if (!Read(header, seconds)) return std::nullopt;
        std::memcpy(&length, header.data(), sizeof length);
        text_.assign(length, '\0');
        if (!Read(text_, seconds)) return std::nullopt;
        boost::system::error_code failed;
        json::value message = json::parse(text_, failed);
        if (failed || !message.is_object()) return json::object {};
        return message.get_object();
    }
    const std::string& Text() const { return text_; }

    // Its exit status once it ended; -1 when it did not within a minute
    // (the sanitizer build's leak check takes its time on a busy machine).
    int Wait()
    {
        for (int tries = 0; tries < 6000; ++tries) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    bool Read(std::string& into, int seconds)
    {
        for (std::size_t at = 0; at < into.size();) {
            pollfd wait {output_, POLLIN, 0};
            if (poll(&wait, 1, seconds * 1000) != 1) return false;
            const ssize_t got = read(output_, into.data() + at, into.size() - at);
            if (got <= 0) return false;
            at += static_cast<std::size_t>(got);
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string text_;
};

// The member `name` of a message as text; "" when it holds none.
std::string Member(const json::object& message, const char* name)
{
    const json::value* value = message.if_contains(name);
    return value && value->is_string() ? std::string(value->get_string()) : "";
}

// What the host answers to "version": the sign it still serves. Each
// answer's members come in the order of their names.
bool StillServes(HostProcess& host)
{
    host.Send({{"command", "version"}});
    const auto answer = host.Receive();
    return answer && host.Text() == "{\"type\":\"version\",\"version\":\"" + Member(*answer, "version") + "\"}" &&
           Member(*answer, "version") != "";
}

json::object SaveMessage(const std::string& page, json::array frames, json::array cookies = {})
{
    return {{"command", "save"}, {"way", "toolbar"}, {"page", page}, {"frames", frames}, {"cookies", cookies}};
}

TEST(NativeHost, AnswersEveryFaultyMessageWithAnErrorAndGoesOnServing)
{
    const std::string oversized = [] {
        const std::uint32_t length = (64u << 20) + 1;
        return std::string(reinterpret_cast<const char*>(&length), sizeof length) + std::string(length, ' ');
    }();
    const json::array page {json::object {{"address", "http://127.0.0.1:1/"}}};
    struct Case {
        const char* what;
        std::string bytes;  // as they go to the host
        const char* error;  // what the answer says
    } cases[] = {
        {"malformed JSON", Frame("{\"command\": \"version\""), "a message is no JSON"},
        {"no object", Frame("[\"version\"]"), "a message is no JSON object"},
        {"no command", Frame("{\"way\": \"toolbar\"}"), "a message names no command"},
        {"unknown command", Frame("{\"command\": \"fly\"}"), "unknown command 'fly'"},
        {"longer than a message may be", oversized, "a message of 67108865 bytes is longer than the 64 MiB"},
        {"a part before its save", Frame(R"({"command": "part", "frame": 0, "text": "<p>"})"),
         "a part came before its save"},
        {"the end before a save", Frame(R"({"command": "end"})"), "no save has begun"},
        {"no way", Frame(json::serialize(json::object {{"command", "save"}, {"page", "http://127.0.0.1:1/"}, {"frames", page}})),
         "the save names no way (toolbar or menu)"},
        {"a script's address", Frame(json::serialize(SaveMessage("javascript:alert(1)", page))),
         "is not an http:, https: or file:"},
        {"a login in an address",
         Frame(json::serialize(SaveMessage("http://user:secret@127.0.0.1:1/",
                                           {json::object {{"address", "http://user:secret@127.0.0.1:1/"}}}))),
         "carries a login"},
        {"a local file framed by a web page",
         Frame(json::serialize(SaveMessage("http://127.0.0.1:1/", {json::object {{"address", "http://127.0.0.1:1/"}},
                                                                   json::object {{"address", "file:///etc/passwd"}}}))),
         "a web page's frame cannot be a local file"},
        {"two frames at one address",
         Frame(json::serialize(SaveMessage("http://127.0.0.1:1/", {json::object {{"address", "http://127.0.0.1:1/"}},
                                                                   json::object {{"address", "http://127.0.0.1:1/"}}}))),
         "two frames are at http://127.0.0.1:1/"},
        {"a cookie that breaks its line",
         Frame(json::serialize(SaveMessage("http://127.0.0.1:1/", page,
                                           {json::object {{"domain", "127.0.0.1"}, {"name", "a"}, {"value", "b\tc"}}}))),
         "a cookie cannot be used"},
        {"no desktop to ask where to save", Frame(json::serialize(SaveMessage("http://127.0.0.1:1/", page))), "no desktop"},
    };
    HostProcess host({kChromiumCaller}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Write(c.bytes);
        const auto answer = host.Receive();
        ASSERT_TRUE(answer);
        EXPECT_EQ(host.Text(), "{\"message\":" + json::serialize(json::string(Member(*answer, "message"))) +
                                   ",\"type\":\"error\"}");
        EXPECT_NE(Member(*answer, "message").find(c.error), std::string::npos) << host.Text();
        ASSERT_TRUE(StillServes(host));
    }
    // A message whose bytes come in pieces, apart in time, is one message.
    const std::string version = Frame(R"({"command": "version"})");
    for (std::size_t cut : {std::size_t {2}, std::size_t {6}, version.size() - 1}) {
        host.Write(version.substr(0, cut));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host.Write(version.substr(cut));
        const auto answer = host.Receive();
        ASSERT_TRUE(answer);
        EXPECT_EQ(Member(*answer, "type"), "version");
    }
    // A browser that closes the channel mid-message ends the host, quietly.
    host.Write(version.substr(0, 5));
    host.CloseInput();
    EXPECT_FALSE(host.Receive(2));
    EXPECT_EQ(host.Wait(), 1);
}

TEST(NativeHost, ServesTheExtensionAloneAsEachBrowserNamesIt)
{
    TempDir manifest;
    struct Case {
        std::vector<std::string> args;
        bool served;
    } cases[] = {
        {{kChromiumCaller}, true},
        {{kChromiumCaller, "--parent-window=0"}, true},
        {{manifest / "com.tarvolen.pagestower.json", kFirefoxCaller}, true},
        {{}, false},
        {{"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, false},
        {{manifest / "com.tarvolen.pagestower.json", "someone@else"}, false},
        {{"https://127.0.0.1/"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no caller" : c.args.back());
        HostProcess host(c.args, {});
        EXPECT_EQ(StillServes(host), c.served);
        host.CloseInput();
        EXPECT_EQ(host.Wait(), c.served ? 1 : 2);
    }
}

TEST(NativeHost, RegisterWritesTheHostsManifestsAndUnregisterRemovesExactlyThose)
{
    TempDir home, config;
    ProgramOptions options;
    options.environment = {"HOME=" + home.Path().string(), "XDG_CONFIG_HOME=" + config.Path().string()};
    const fs::path chromium = config.Path() / "chromium/NativeMessagingHosts/com.tarvolen.pagestower.json";
    const fs::path firefox = home.Path() / ".mozilla/native-messaging-hosts/com.tarvolen.pagestower.json";
    const fs::path neighbour = chromium.parent_path() / "org.example.other.json";

    ProgramResult run = RunProgram(HostProgram(), {"register", "--browser", "all"}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json::object forChromium = json::parse(ReadFileBytes(chromium)).as_object();
    const json::object forFirefox = json::parse(ReadFileBytes(firefox)).as_object();
    EXPECT_EQ(Member(forChromium, "name"), "com.tarvolen.pagestower");
    EXPECT_EQ(Member(forChromium, "type"), "stdio");
    EXPECT_EQ(Member(forChromium, "path"), NativeHostLink());
    EXPECT_EQ(forChromium.at("allowed_origins"), json::array {json::string(kChromiumCaller)});
    EXPECT_EQ(Member(forFirefox, "path"), NativeHostLink());
    EXPECT_EQ(forFirefox.at("allowed_extensions"), json::array {json::string(kFirefoxCaller)});
    EXPECT_FALSE(forChromium.contains("allowed_extensions"));

    testing_support::WriteFileBytes(neighbour, "{}");
    run = RunProgram(HostProgram(), {"unregister", "--browser", "chromium"}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(chromium));
    EXPECT_TRUE(fs::exists(neighbour));
    EXPECT_TRUE(fs::exists(firefox));
    run = RunProgram(HostProgram(), {"unregister", "--browser", "firefox"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(firefox));
    EXPECT_TRUE(fs::is_directory(firefox.parent_path()));
    EXPECT_EQ(RunProgram(HostProgram(), {"register", "--browser", "opera"}, options).exitCode, 2);
}

// A page handed over as the extension hands it: a session cookie that alone
// opens its image, its frames' text in several parts, then the desktop's
// save dialog answered by the user; by the toolbar button's way and by the
// context menu's (which finds the module by its ProgID: registered).
class HandedPageSave : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Ways, HandedPageSave, testing::Values("toolbar", "menu"));

TEST_P(HandedPageSave, SavesThePageWithItsSessionCookieThroughTheDesktopsWindows)
{
    DesktopSession desktop;
    if (!desktop.Available()) GTEST_SKIP() << "no X server for the desktop's windows: " << desktop.Problem();
    const std::string png = ReadFileBytes(testing_support::SourceDir() + "/tests/fixtures/sites/images/pic.png");
    TestServer server([&](httplib::Server& http) {
        http.Get("/secret.png", [&](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Cookie").find("session=opened") == std::string::npos) response.status = 403;
            else response.set_content(png, "image/png");
        });
    });
    TempDir config, temporary, out;
    if (std::string(GetParam()) == "menu") {
        ProgramOptions options;
        options.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
        ASSERT_EQ(RunProgram(HostProgram(), {"register", "--quiet"}, options).exitCode, 0);
    }
    HostProcess host({kChromiumCaller}, [&] {
        auto environment = desktop.Environment();
        environment.push_back("XDG_CONFIG_HOME=" + config.Path().string());
        environment.push_back("TMPDIR=" + temporary.Path().string());
        return environment;
    }(), out.Path().string());
    const std::string page = server.Url("/page.htm"), frame = server.Url("/page-frame-1.htm");
    const json::array cookies {json::object {{"domain", "127.0.0.1"}, {"hostOnly", true}, {"path", "/"},
                                             {"name", "session"}, {"value", "opened"}, {"httpOnly", true}}};
    json::object save = SaveMessage(
        page, {json::object {{"address", page}, {"characterSet", "UTF-8"}}, json::object {{"address", frame}}}, cookies);
    save["way"] = GetParam();
    host.Send(save);
    const auto ready = host.Receive();
    ASSERT_TRUE(ready);
    ASSERT_EQ(host.Text(), "{\"type\":\"ready\"}");
    for (const char* part : {"<!DOCTYPE html><html><head><title>Handed</title></head><body>",
                             "<ul id=\"list\"><li>built by a script</li></ul><img src=\"/secret.png\">",
                             "<iframe src=\"", "/page-frame-1.htm\"></iframe></body></html>"})
        host.Send({{"command", "part"}, {"frame", 0}, {"text", part}});
    host.Send({{"command", "part"}, {"frame", 1}, {"text", "<p>the frame as the script wrote it</p>"}});
    host.Send({{"command", "end"}});

    const std::string chooser = desktop.WaitForWindow("Save Web Page - Tarvolen Pagestower");
    ASSERT_NE(chooser, "");
    desktop.Activate(chooser);
    desktop.Keys({"alt+n", "ctrl+a"});
    desktop.Type(out / "handed");
    desktop.Keys({"Return"});
    const auto outcome = host.Receive(60);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(host.Text(), "{\"file\":" + json::serialize(json::string(out / "handed.htm")) +
                               ",\"message\":\"\",\"status\":0,\"type\":\"outcome\"}");
    EXPECT_EQ(host.Wait(), 0);

    const std::string saved = ReadFileBytes(out / "handed.htm");
    EXPECT_NE(saved.find("<li>built by a script</li>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("src=\"./handed_files/secret.png\""), std::string::npos) << saved;
    EXPECT_EQ(ReadFileBytes(out / "handed_files/secret.png"), png);
    EXPECT_NE(ReadFileBytes(out / "handed_files/page-frame-1.htm").find("the frame as the script wrote it"),
              std::string::npos);
    // The cookie went to the server and nowhere on disk.
    for (const TempDir* folder : {&config, &temporary, &out}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder->Path())) {
            if (!entry.is_regular_file()) continue;
            EXPECT_EQ(ReadFileBytes(entry.path()).find("opened"), std::string::npos) << entry.path();
        }
    }
}

} // namespace
