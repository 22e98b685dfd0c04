#include "platform/html/live_page_loader.h"

#include "platform/base/text.h"
#include "platform/html/address.h"
#include "platform/html/devtools_pipe.h"
#include "platform/html/dom_serializer_script.h"
#include "platform/html/frame_documents.h"
#include "platform/html/live_frames.h"
#include "platform/html/live_request_settings.h"
#include "platform/net/credentials.h"
#include "platform/net/download_cache.h"
#include "platform/net/transfer_options.h"
#include "platform/shell/process.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace html {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The network is quiet once no request has run for this long.
constexpr milliseconds kQuietWindow {500};
// The longest each wait for quiet after the load event takes.
constexpr milliseconds kSettleLimit {10000};
// The longest Chromium may take to give its first answer.
constexpr milliseconds kStartLimit {15000};
// The reader's window; the viewport is made as tall as the document, up to
// kTallestViewport, and a taller document is scrolled through in that many
// steps at most.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kTallestViewport = 8192;
constexpr int kMostScrolls = 4;
// The longest a page may take to draw a frame.
constexpr milliseconds kFrameLimit {2000};
// How often the caller hears how far the load has come.
constexpr milliseconds kProgressInterval {100};
// Bodies longer than this are left to the transfers.
constexpr std::uint64_t kMostKeptBody = std::uint64_t {64} << 20;

// The resource types (the protocol's names) whose response bodies are kept.
constexpr const char* kKeptTypes[] = {"Stylesheet", "Script", "Image", "Font", "Other"};

bool KeptType(std::string_view type)
{
    for (const char* kept : kKeptTypes)
        if (type == kept) return true;
    return false;
}

// Requests that may run as long as the page is open; the network is quiet
// without them.
bool EndlessType(std::string_view type)
{
    return type == "EventSource" || type == "WebSocket" || type == "Media" || type == "Ping";
}

std::string HeaderValue(const json::array& headers, std::string_view name)
{
    for (const json::value& header : headers)
        if (header.is_object() && EqualIgnoringAsciiCase(JsonString(header.as_object(), "name"), name))
            return JsonString(header.as_object(), "value");
    return {};
}

// Chromium's network errors in the words of the built-in engine's messages.
std::string NetworkErrorText(const std::string& error)
{
    static const std::pair<const char*, const char*> kWords[] = {
        {"net::ERR_FILE_NOT_FOUND", "no such file"},
        {"net::ERR_CONNECTION_REFUSED", "the connection was refused"},
        {"net::ERR_NAME_NOT_RESOLVED", "the host name was not found"},
        {"net::ERR_CONNECTION_RESET", "the connection was reset"},
        {"net::ERR_EMPTY_RESPONSE", "the server sent nothing"},
        {"net::ERR_TIMED_OUT", "the connection timed out"},
        {"net::ERR_CONNECTION_TIMED_OUT", "the connection timed out"},
        {"net::ERR_INVALID_AUTH_CREDENTIALS", "the server refused the credentials"},
    };
    for (const auto& [code, words] : kWords)
        if (error == code) return std::string(words) + " (" + error + ")";
    if (error.rfind("net::ERR_CERT_", 0) == 0) return "the server's certificate is not trusted (" + error + ")";
    return "Chromium could not load it (" + error + ")";
}

constexpr char kProfilePrefix[] = "pagestower-chromium-";

// Removes the profile folders that runs killed before they could left
// behind: each folder's name holds its run's process id.
void RemoveAbandonedProfiles(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind(kProfilePrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + std::strlen(kProfilePrefix), nullptr, 10);
        std::error_code ignored;
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry->path(), ignored);
    }
}

// A fresh profile folder for one run of the browser, in `folder`, removed
// with all it holds.
class TemporaryProfile {
public:
    explicit TemporaryProfile(const fs::path& folder)
    {
        RemoveAbandonedProfiles(folder);
        std::string pattern = (folder / (kProfilePrefix + std::to_string(getpid()) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw DevToolsError("cannot make a profile folder for Chromium");
        path_ = pattern;
    }
    ~TemporaryProfile()
    {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    TemporaryProfile(const TemporaryProfile&) = delete;
    TemporaryProfile& operator=(const TemporaryProfile&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::vector<std::string> ChromiumArguments(const std::string& program, const std::string& profile,
                                           const LiveRequestSettings& settings)
{
    std::vector<std::string> arguments = {
        program, "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile,
        "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--hide-scrollbars", "--mute-audio",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-extensions", "--disable-default-apps", "--password-store=basic",
        "--window-size=" + std::to_string(kWindowWidth) + "," + std::to_string(kWindowHeight)};
    // Chromium's sandbox needs an unprivileged user: as root it refuses to
    // start with it.
    if (geteuid() == 0) arguments.push_back("--no-sandbox");
    for (std::string& setting : settings.Switches()) arguments.push_back(std::move(setting));
    arguments.push_back("about:blank");
    return arguments;
}

// What the browser told about one request.
struct RequestRecord {
    std::string session;    // where it was first seen
    std::string url;        // as first asked for
    std::string type;       // the protocol's resource type
    bool running = true;
    bool counted = true;    // counts against quiet
};

class LiveLoad {
public:
    LiveLoad(std::string url, const LoadOptions& options);

    // The page's document; null when the built-in engine is to load it (a
    // download, a page that is no HTML).
    ComPtr<HtmlDocument> Run();

private:
    void Start();
    void OpenPage();
    void SetUpTarget(const std::string& session, bool wait);
    void OnEvent(std::string_view method, const json::object& params, const std::string& session);
    void OnAttached(const json::object& params);
    void OnRequestSent(const json::object& params, const std::string& session);
    void OnRequestEnded(const json::object& params, bool finished);
    void OnRequestPaused(const json::object& params, const std::string& session);
    void KeepBody(const json::object& paused, const json::object& body);
    void SetCookies();
    void OnAuthRequired(const json::object& params, const std::string& session);

    void Navigate();
    bool WaitUntil(const std::function<bool()>& done, Clock::time_point end);
    bool WaitForQuiet(milliseconds most);
    void Settle();
    void ShowWholePage();
    void AfterRendering();

    void ReportProgress();
    void Notice(const std::string& text) const;

    const std::string url_;
    const LoadOptions& options_;
    const LiveRequestSettings settings_ {net::CurrentTransferOptions()};
    Clock::time_point settleEnd_;
    std::unique_ptr<TemporaryProfile> profile_;
    std::unique_ptr<DevToolsPipe> pipe_;
    std::string context_;
    std::string pageTarget_;
    std::string pageSession_;
    std::set<std::string> sessions_;                   // the page's and its frames' targets
    // By request id: one request may be told of in two sessions (a frame's
    // document, asked for by its parent, loaded in the frame's target).
    std::map<std::string, RequestRecord> requests_;
    std::size_t running_ = 0;
    Clock::time_point lastActivity_;
    net::TransferProgress progress_;
    Clock::time_point lastReport_;
    bool loaded_ = false;
    bool crashed_ = false;
    bool download_ = false;
    long pageStatus_ = 0;
    std::map<std::string, int> pageWorlds_;            // frame id -> the page's own world there
    std::set<std::string> answeredChallenges_;         // interception ids given credentials
};

LiveLoad::LiveLoad(std::string url, const LoadOptions& options) : url_(std::move(url)), options_(options)
{
    // Without a bound of its own, the longest one transfer may take; with
    // neither, none.
    const long transferSeconds = net::CurrentTransferOptions().totalTimeoutSeconds;
    const milliseconds limit = options.settleLimit.count() > 0 ? options.settleLimit : milliseconds(transferSeconds * 1000);
    const auto now = Clock::now();
    settleEnd_ = limit.count() > 0 ? now + limit : Clock::time_point::max();
    lastActivity_ = lastReport_ = now;
}

void LiveLoad::Start()
{
    const std::string program = ChromiumProgram();
    if (program.empty()) throw DevToolsError("Chromium was not found (no chromium on PATH, PAGESTOWER_CHROMIUM not set)");
    std::error_code error;
    profile_ = std::make_unique<TemporaryProfile>(fs::temp_directory_path(error));
    // A home of its own, where it writes what it would write in the user's
    // (its crash reports' settings, NSS's database, dconf's cache).
    const std::string home = profile_->Path() + "/home";
    fs::create_directory(home, error);
    if (settings_.TrustsCertificates()) {
        // Made where writes cost no syncs, memory's file system, if it can.
        const bool memory = access("/dev/shm", W_OK | X_OK) == 0;
        const TemporaryProfile scratch(memory ? fs::path("/dev/shm") : fs::path(profile_->Path()));
        try {
            settings_.TrustCertificates(home, scratch.Path());
        } catch (const DevToolsError& failure) {
            throw PageLoadError("cannot load " + url_ + ": " + failure.what(), PageLoadError::Cause::Tls);
        }
    }
    // Its temporary files go with the profile too; not in a folder deeper
    // down, since the path of the socket Chromium makes among them must
    // stay short (108 bytes).
    pipe_ = DevToolsPipe::Start(ChromiumArguments(program, profile_->Path(), settings_), profile_->Path() + "/output.log",
                                {"TMPDIR=" + profile_->Path(), "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                 "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share"});
    pipe_->SetEventHandler([this](std::string_view method, const json::object& params, const std::string& session) {
        OnEvent(method, params, session);
    });
    const milliseconds startLimit = std::min<milliseconds>(
        kStartLimit, std::chrono::duration_cast<milliseconds>(settleEnd_ - std::min(settleEnd_, Clock::now())));
    try {
        pipe_->Call("Browser.getVersion", {}, {}, std::max(startLimit, milliseconds(1000)));
    } catch (const DevToolsTimeout&) {
        throw DevToolsError("Chromium (" + program + ") started but does not answer");
    } catch (const DevToolsRefused&) {
        throw;
    } catch (const DevToolsError& error) {
        throw DevToolsError("Chromium (" + program + ") did not start: " + error.what());
    }
}

void LiveLoad::OpenPage()
{
    // A context of its own, whose cookies are held in memory only.
    context_ = JsonString(pipe_->Call("Target.createBrowserContext"), "browserContextId");
    pipe_->Call("Browser.setDownloadBehavior",
                {{"behavior", "deny"}, {"eventsEnabled", true}, {"browserContextId", context_}});
    pageTarget_ = JsonString(pipe_->Call("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", context_}}),
                             "targetId");
    pageSession_ = JsonString(pipe_->Call("Target.attachToTarget", {{"targetId", pageTarget_}, {"flatten", true}}),
                              "sessionId");
    sessions_.insert(pageSession_);
    // Popups are closed as they open (OnEvent).
    pipe_->Call("Target.setDiscoverTargets", {{"discover", true}});
    SetUpTarget(pageSession_, true);
    SetCookies();
    pipe_->Call("Emulation.setDeviceMetricsOverride", {{"width", kWindowWidth}, {"height", kWindowHeight},
                                                       {"deviceScaleFactor", 1}, {"mobile", false}},
                pageSession_);
}

// The domains a page or frame target reports with, and the font watcher
// before its scripts; its own frames of other sites attach paused, to be
// set up the same way before they run.
void LiveLoad::SetUpTarget(const std::string& session, bool wait)
{
    json::array patterns;
    for (const char* type : kKeptTypes)
        patterns.push_back(json::object {{"resourceType", type}, {"requestStage", "Response"}});
    // A server's challenge is heard only for requests that are held, so
    // with credentials to give every request is held at its start too; so
    // it is when a login's request lines go to one site only.
    if (!options_.user.empty() || net::HasCredentials(url_) || settings_.HoldsRequests())
        patterns.push_back(json::object {{"urlPattern", "*"}, {"requestStage", "Request"}});
    const std::string watcher = std::string(kDomSerializerScript) + ".watchFontFaces()";
    for (auto& [method, params] : std::vector<std::pair<const char*, json::object>> {
             {"Page.enable", {}},
             {"Runtime.enable", {}},
             {"Network.enable", {}},
             {"Network.setExtraHTTPHeaders", {{"headers", settings_.ExtraHeaders()}}},
             {"Fetch.enable", {{"patterns", patterns}, {"handleAuthRequests", true}}},
             {"Page.addScriptToEvaluateOnNewDocument", {{"source", watcher}}},
             {"Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}},
         }) {
        // The page's own target is set up before it navigates; a frame's
        // while it waits, paused.
        if (wait) pipe_->Call(method, std::move(params), session);
        else pipe_->Send(method, std::move(params), session, {});
    }
}

void LiveLoad::OnEvent(std::string_view method, const json::object& params, const std::string& session)
{
    if (method == "Network.requestWillBeSent") return OnRequestSent(params, session);
    if (method == "Network.loadingFinished") return OnRequestEnded(params, true);
    if (method == "Network.loadingFailed") return OnRequestEnded(params, false);
    if (method == "Fetch.requestPaused") return OnRequestPaused(params, session);
    if (method == "Fetch.authRequired") return OnAuthRequired(params, session);
    if (method == "Target.attachedToTarget") return OnAttached(params);
    if (method == "Network.responseReceived") {
        const json::object& response = JsonObject(params, "response");
        if (session == pageSession_ && JsonString(params, "type") == "Document" &&
            JsonString(params, "frameId") == pageTarget_)
            pageStatus_ = static_cast<long>(JsonNumber(response, "status"));
        return;
    }
    if (method == "Runtime.executionContextCreated") {
        const json::object& context = JsonObject(params, "context");
        const json::object& data = JsonObject(context, "auxData");
        if (JsonBool(data, "isDefault"))
            pageWorlds_[JsonString(data, "frameId")] = static_cast<int>(JsonNumber(context, "id"));
        return;
    }
    if (method == "Page.loadEventFired") {
        if (session == pageSession_) loaded_ = true;
        return;
    }
    if (method == "Page.javascriptDialogOpening") {
        pipe_->Send("Page.handleJavaScriptDialog", {{"accept", false}}, session, {});
        return;
    }
    if (method == "Browser.downloadWillBegin" || method == "Page.downloadWillBegin") {
        if (JsonString(params, "frameId") == pageTarget_) download_ = true;
        return;
    }
    if (method == "Inspector.targetCrashed") {
        if (sessions_.count(session)) crashed_ = true;
        return;
    }
    if (method == "Target.targetCreated") {
        // A popup: a page of its own that the page opened.
        const json::object& target = JsonObject(params, "targetInfo");
        const std::string id = JsonString(target, "targetId");
        if (JsonString(target, "type") == "page" && id != pageTarget_)
            pipe_->Send("Target.closeTarget", {{"targetId", id}}, {}, {});
        return;
    }
    if (method == "Target.detachedFromTarget") {
        const std::string gone = JsonString(params, "sessionId");
        if (gone == pageSession_) crashed_ = true;
        sessions_.erase(gone);
        for (auto& [id, request] : requests_) {
            if (request.session != gone || !request.running) continue;
            request.running = false;
            if (request.counted) --running_;
        }
    }
}

void LiveLoad::OnAttached(const json::object& params)
{
    const std::string session = JsonString(params, "sessionId");
    const std::string type = JsonString(JsonObject(params, "targetInfo"), "type");
    if (type == "iframe") {
        sessions_.insert(session);
        SetUpTarget(session, false);
    } else if (type == "worker") {
        pipe_->Send("Network.enable", {}, session, {});
        pipe_->Send("Network.setExtraHTTPHeaders", {{"headers", settings_.ExtraHeaders()}}, session, {});
    }
    pipe_->Send("Runtime.runIfWaitingForDebugger", {}, session, {});
}

void LiveLoad::OnRequestSent(const json::object& params, const std::string& session)
{
    const std::string id = JsonString(params, "requestId");
    lastActivity_ = Clock::now();
    if (requests_.count(id)) return;  // a redirect: the same request goes on
    RequestRecord& request = requests_[id];
    request.session = session;
    request.url = JsonString(JsonObject(params, "request"), "url");
    request.type = JsonString(params, "type");
    request.counted = !EndlessType(request.type);
    if (request.counted) ++running_;
    ++progress_.requested;
}

void LiveLoad::OnRequestEnded(const json::object& params, bool finished)
{
    const auto found = requests_.find(JsonString(params, "requestId"));
    lastActivity_ = Clock::now();
    if (found == requests_.end() || !found->second.running) return;
    found->second.running = false;
    if (found->second.counted) --running_;
    ++progress_.finished;
    if (finished) progress_.bytes += static_cast<std::uint64_t>(JsonNumber(params, "encodedDataLength"));
}

// A response held at its headers (or a request at its start): its body is
// read into the download cache when it is one to keep, then it goes on.
void LiveLoad::OnRequestPaused(const json::object& params, const std::string& session)
{
    const std::string id = JsonString(params, "requestId");
    const auto goOn = [this, id, session] { pipe_->Send("Fetch.continueRequest", {{"requestId", id}}, session, {}); };
    if (!params.contains("responseStatusCode")) {
        const json::object& request = JsonObject(params, "request");
        auto headers = settings_.RequestHeaders(JsonString(request, "url"), JsonObject(request, "headers"));
        if (!headers) return goOn();
        pipe_->Send("Fetch.continueRequest", {{"requestId", id}, {"headers", std::move(*headers)}}, session, {});
        return;
    }
    const long status = static_cast<long>(JsonNumber(params, "responseStatusCode"));
    const std::string length = HeaderValue(JsonArray(params, "responseHeaders"), "content-length");
    const bool tooLong = !length.empty() && std::strtoull(length.c_str(), nullptr, 10) > kMostKeptBody;
    const bool noBody = (status >= 300 && status < 400) || status == 204 || status == 206 || status == 304;
    const std::string method = JsonString(JsonObject(params, "request"), "method", "GET");
    if (noBody || tooLong || method != "GET" || !KeptType(JsonString(params, "resourceType"))) return goOn();
    pipe_->Send("Fetch.getResponseBody", {{"requestId", id}}, session,
                [this, paused = params, goOn](const json::object& body, const std::string& error) {
                    if (error.empty()) KeepBody(paused, body);
                    goOn();
                });
}

void LiveLoad::KeepBody(const json::object& paused, const json::object& body)
{
    const std::string text = JsonString(body, "body");
    std::optional<std::string> bytes = JsonBool(body, "base64Encoded") ? DecodeBase64(text) : text;
    if (!bytes) return;
    net::CachedResponse response;
    response.finalUrl = JsonString(JsonObject(paused, "request"), "url");
    // Kept under the address first asked for too, as the transfers keep a
    // redirected response.
    const auto request = requests_.find(JsonString(paused, "networkId"));
    response.url = request != requests_.end() ? request->second.url : response.finalUrl;
    response.status = static_cast<long>(JsonNumber(paused, "responseStatusCode"));
    response.contentType = HeaderValue(JsonArray(paused, "responseHeaders"), "content-type");
    net::BodyWriter writer;
    if (!writer.Append(bytes->data(), bytes->size()) || !writer.Flush()) return;
    response.body = writer.Finish();
    response.complete = true;
    net::DownloadCache::Instance().Store(std::move(response));
}

// The cookies the transfers send, in the page's cookie store before it
// loads; those Chromium refuses are told of (by number: no cookie is named).
void LiveLoad::SetCookies()
{
    std::size_t refused = 0, asked = 0;
    for (json::object& cookie : settings_.Cookies()) {
        ++asked;
        pipe_->Send("Network.setCookie", std::move(cookie), pageSession_,
                    [&refused](const json::object& result, const std::string& error) {
                        if (!error.empty() || !JsonBool(result, "success", true)) ++refused;
                    });
    }
    // (The answers count into `refused`: none may come after this.)
    if (!WaitUntil([this] { return pipe_->Pending() == 0; }, Clock::now() + DevToolsPipe::kCallLimit))
        throw DevToolsError("the browser did not answer Network.setCookie");
    if (refused > 0)
        Notice("Chromium refused " + std::to_string(refused) + " of the " + std::to_string(asked) +
               " cookies; the page's requests go without them");
}

// The page's server asks for a login: the credentials of the page's origin
// go to that origin only, once a request; any other challenge is refused.
void LiveLoad::OnAuthRequired(const json::object& params, const std::string& session)
{
    const std::string id = JsonString(params, "requestId");
    const std::string url = JsonString(JsonObject(params, "request"), "url");
    std::string user = options_.user, password = options_.password;
    if (user.empty()) net::CredentialsFor(url, user, password);
    const bool give = JsonString(JsonObject(params, "authChallenge"), "source") == "Server" && SameOrigin(url_, url) &&
                      !user.empty() && answeredChallenges_.insert(id).second;
    json::object answer {{"response", give ? "ProvideCredentials" : "CancelAuth"}};
    if (give) {
        answer["username"] = user;
        answer["password"] = password;
    }
    pipe_->Send("Fetch.continueWithAuth", {{"requestId", id}, {"authChallengeResponse", std::move(answer)}}, session, {});
}

void LiveLoad::Navigate()
{
    // Answered once the page's response has come (or failed to).
    const auto left = std::chrono::duration_cast<milliseconds>(settleEnd_ - std::min(settleEnd_, Clock::now()));
    json::object navigation {{"url", url_}};
    if (!settings_.Referer().empty()) {
        // Sent as given, as the transfers send it, to any site.
        navigation["referrer"] = settings_.Referer();
        navigation["referrerPolicy"] = "unsafeUrl";
    }
    json::object result;
    try {
        result = pipe_->Call("Page.navigate", std::move(navigation), pageSession_, std::max(left, milliseconds(1000)));
    } catch (const DevToolsTimeout&) {
        throw PageLoadError("cannot load " + url_ + ": the server did not answer in time",
                            PageLoadError::Cause::Transfer);
    }
    if (JsonBool(result, "isDownload")) download_ = true;
    const std::string error = JsonString(result, "errorText");
    if (download_ || error.empty()) return;
    if (error == "net::ERR_ABORTED" && WaitUntil([this] { return download_; }, Clock::now() + milliseconds(500)))
        return;
    const bool tls = error.rfind("net::ERR_CERT_", 0) == 0 || error.rfind("net::ERR_SSL_", 0) == 0;
    throw PageLoadError("cannot load " + url_ + ": " + NetworkErrorText(error),
                        tls ? PageLoadError::Cause::Tls : PageLoadError::Cause::Transfer);
}

bool LiveLoad::WaitUntil(const std::function<bool()>& done, Clock::time_point end)
{
    for (;;) {
        if (crashed_) throw DevToolsError("Chromium's renderer crashed while showing the page");
        if (done()) return true;
        const auto now = Clock::now();
        if (now >= end) return false;
        pipe_->Pump(std::min(milliseconds(50), std::chrono::duration_cast<milliseconds>(end - now)));
        ReportProgress();
    }
}

bool LiveLoad::WaitForQuiet(milliseconds most)
{
    const auto end = std::min(settleEnd_, Clock::now() + most);
    return WaitUntil([this] { return running_ == 0 && Clock::now() - lastActivity_ >= kQuietWindow; }, end);
}

// After the load: quiet, the whole page shown (lazy parts load), fonts
// ready in every frame (ReadFrame), quiet again.
void LiveLoad::Settle()
{
    bool settled = WaitUntil([this] { return loaded_ || download_; }, settleEnd_);
    if (download_) return;
    settled = settled && WaitForQuiet(kSettleLimit);
    ShowWholePage();
    settled = WaitForQuiet(kSettleLimit) && settled;
    if (!settled)
        Notice("the page " + url_ + (loaded_ ? " kept loading" : " had not finished loading") +
               "; it is saved as it stands");
}

// The page as a reader scrolling through it sees it: a viewport as tall as
// the document, then, for a taller one, scrolled down a viewport at a time.
void LiveLoad::ShowWholePage()
{
    const char* height = "Math.max(document.documentElement ? document.documentElement.scrollHeight : 0,"
                         " document.body ? document.body.scrollHeight : 0)";
    const json::value measured = Evaluate(*pipe_, height, pageSession_);
    const double documentHeight = measured.is_number() ? measured.to_number<double>() : 0;
    if (documentHeight <= kWindowHeight) return;
    const int viewport = static_cast<int>(std::min<double>(documentHeight, kTallestViewport));
    pipe_->Call("Emulation.setDeviceMetricsOverride",
                {{"width", kWindowWidth}, {"height", viewport}, {"deviceScaleFactor", 1}, {"mobile", false}},
                pageSession_);
    AfterRendering();
    int step = 1;
    for (; step <= kMostScrolls && step * viewport < documentHeight; ++step) {
        WaitForQuiet(kSettleLimit);
        Evaluate(*pipe_, "window.scrollTo(0, " + std::to_string(step * viewport) + ")", pageSession_);
        AfterRendering();
    }
    if (step == 1) return;
    WaitForQuiet(kSettleLimit);
    Evaluate(*pipe_, "window.scrollTo(0, 0)", pageSession_);
}

// Once the page has drawn what it now shows (two animation frames: its
// intersection observers have run), the quiet it had before counts no more.
void LiveLoad::AfterRendering()
{
    try {
        Evaluate(*pipe_, "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))",
                 pageSession_, 0, kFrameLimit, true);
    } catch (const DevToolsTimeout&) {
        // A page that draws no frame: its quiet is waited for all the same.
    }
    lastActivity_ = Clock::now();
}

void LiveLoad::ReportProgress()
{
    const auto now = Clock::now();
    if (!options_.progress || now - lastReport_ < kProgressInterval) return;
    lastReport_ = now;
    options_.progress(progress_);
}

void LiveLoad::Notice(const std::string& text) const
{
    if (options_.notice) options_.notice(text);
}

ComPtr<HtmlDocument> LiveLoad::Run()
{
    Start();
    OpenPage();
    Navigate();
    Settle();
    // What the servers set meanwhile goes with the transfers that follow.
    if (settings_.SendsCookies())
        GiveCookiesToTransfers(JsonArray(pipe_->Call("Storage.getCookies", {{"browserContextId", context_}}), "cookies"));
    if (download_) return nullptr;
    if (pageStatus_ >= 400)
        throw PageLoadError("cannot load " + url_ + ": the server answered HTTP " + std::to_string(pageStatus_),
                            PageLoadError::Cause::Status, pageStatus_);
    LiveFrames frames(*pipe_, pageTarget_, url_);
    frames.Collect(sessions_, pageSession_);
    if (!frames.Read()) return nullptr;
    frames.Serialise(pageWorlds_);
    // The browser's part is done: it ends before the files load.
    pipe_.reset();
    profile_.reset();
    const std::string pageAddress = frames.Page().address;
    return MakeFrameDocuments(frames.TakeSerialisations(), pageAddress, options_);
}

} // namespace

std::string ChromiumProgram()
{
    const char* named = std::getenv("PAGESTOWER_CHROMIUM");
    return shell::FindProgram(named && *named ? named : "chromium");
}

ComPtr<HtmlDocument> LoadLivePage(const std::string& url, const LoadOptions& options)
{
    ComPtr<HtmlDocument> document;
    try {
        LiveLoad load(url, options);
        document = load.Run();
    } catch (const DevToolsCancelled&) {
        throw LoadCancelled("loading " + url + " was cancelled");
    } catch (const DevToolsError& failure) {
        throw PageLoadError("cannot load " + url + ": " + failure.what(), PageLoadError::Cause::Transfer);
    }
    if (document) return document;
    // A download, or no HTML page: loaded as the built-in engine loads it.
    LoadOptions builtin = options;
    builtin.engine = Engine::Builtin;
    return LoadPage(url, builtin);
}

} // namespace html
