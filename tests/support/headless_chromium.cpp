#include "tests/support/headless_chromium.h"

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace testing_support {

namespace {

constexpr const char* kTimeLimit = "60";

// `name` found on PATH; "" when it is not there.
std::string OnPath(const std::string& name)
{
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The last line of a program's error output, for messages.
std::string LastLine(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
    const std::size_t newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

// The addresses of the requests in a net log that a page made: the log
// holds one event a line, and a page's requests name their initiator (the
// page's origin, "null" for a file), the browser's own "not an origin".
std::vector<std::string> PageRequests(const std::string& netLog)
{
    std::vector<std::string> requests;
    std::stringstream lines(netLog);
    const std::string initiator = "\"initiator\":\"", url = "\"url\":\"";
    for (std::string line; std::getline(lines, line);) {
        const std::size_t from = line.find(initiator);
        if (from == std::string::npos || line.compare(from + initiator.size(), 13, "not an origin") == 0) continue;
        const std::size_t at = line.find(url);
        if (at == std::string::npos) continue;
        const std::size_t start = at + url.size();
        requests.push_back(line.substr(start, line.find('"', start) - start));
    }
    return requests;
}

} // namespace

std::unique_ptr<HeadlessChromium> HeadlessChromium::Start(std::string& whyNot)
{
    const char* named = std::getenv("PAGESTOWER_CHROMIUM");
    const std::string program = OnPath(named && *named ? named : "chromium");
    if (program.empty()) {
        whyNot = std::string("no Chromium: ") + (named && *named ? named : "chromium") +
                 " is not on PATH (install the chromium package, or set PAGESTOWER_CHROMIUM)";
        return nullptr;
    }
    std::unique_ptr<HeadlessChromium> browser(new HeadlessChromium(program));
    TempDir probe;
    std::string error;
    if (!browser->Screenshot("about:blank", probe / "blank.png", Network::kBlocked, error, 64, 64)) {
        whyNot = "Chromium (" + program + ") cannot start: " + error;
        return nullptr;
    }
    return browser;
}

bool HeadlessChromium::Screenshot(const std::string& url, const std::string& png, Network network,
                                  std::string& error, int width, int height, std::vector<std::string>* requests,
                                  const std::vector<std::string>& extraSwitches) const
{
    TempDir profile;
    std::vector<std::string> args = {kTimeLimit, program_, "--headless", "--disable-gpu", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--disable-extensions", "--hide-scrollbars",
                                     "--force-device-scale-factor=1", "--user-data-dir=" + profile.Path().string(),
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                     "--screenshot=" + png};
    // The sandbox needs an unprivileged user; as root Chromium refuses to
    // start with it.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    if (network == Network::kBlocked) {
        // A proxy that answers nothing, for loopback addresses too (which
        // Chromium otherwise sends past any proxy).
        args.push_back("--proxy-server=127.0.0.1:9");
        args.push_back("--proxy-bypass-list=<-loopback>");
    } else {
        args.push_back("--no-proxy-server");
    }
    const std::string netLog = profile / "net-log.json";
    if (requests) args.push_back("--log-net-log=" + netLog);
    args.insert(args.end(), extraSwitches.begin(), extraSwitches.end());
    args.push_back(url);
    std::filesystem::remove(png);
    ProgramOptions options;
    options.environment = BrowserFontEnvironment(profile.Path().string());
    const ProgramResult result = RunProgram(OnPath("timeout"), args, options);
    if (requests) *requests = PageRequests(ReadFileBytes(netLog));
    if (result.exitCode == 0 && std::filesystem::is_regular_file(png)) return true;
    error = "exit status " + std::to_string(result.exitCode) + ": " + LastLine(result.err);
    return false;
}

std::vector<std::string> BrowserFontEnvironment(const std::string& cacheFolder)
{
    return {"FONTCONFIG_FILE=" PAGESTOWER_CHROMIUM_FONTS, "XDG_CACHE_HOME=" + cacheFolder};
}

long DifferingPixels(const std::string& a, const std::string& b, std::string& error, const std::string& diff)
{
    const std::string compare = OnPath("compare");
    if (compare.empty()) {
        error = "ImageMagick's compare is not on PATH";
        return -1;
    }
    // compare prints the count on standard error and exits 0 (same), 1
    // (different) or 2 (could not compare).
    const ProgramResult result = RunProgram(compare, {"-metric", "AE", a, b, diff.empty() ? "null:" : diff});
    if (result.exitCode != 0 && result.exitCode != 1) {
        error = "compare failed: " + LastLine(result.err);
        return -1;
    }
    try {
        // Large counts come in floating-point notation ("1.2e+06").
        return static_cast<long>(std::stod(result.err));
    } catch (const std::exception&) {
        error = "compare printed no count: " + LastLine(result.err);
        return -1;
    }
}

} // namespace testing_support
