// Headless Chromium for the tests that judge a saved page as a user sees
// it: a page opened in a fresh profile with fixed fonts, its screenshot
// taken, and two screenshots compared pixel by pixel (ImageMagick's
// compare).
//
// The browser is "chromium" on PATH, or the program $PAGESTOWER_CHROMIUM
// names. Every run is bounded in time (60 s).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class HeadlessChromium {
public:
    // Where the page's own requests may go.
    enum class Network {
        kLoopback,  // to servers on this machine, as the live page loads
        kBlocked,   // nowhere, loopback included: a saved page must not need the web
    };

    // A browser that was seen to take a screenshot; null when there is none
    // or it cannot start, with the reason in `whyNot`.
    static std::unique_ptr<HeadlessChromium> Start(std::string& whyNot);

    // Opens `url` (http:, file:, a saved page or archive) in a window of
    // width x height and writes its screenshot as PNG to `png`; false with
    // the browser's last words in `error` when no screenshot came. With
    // `requests`, it gets the addresses of the network requests the page
    // made (from Chromium's net log; the browser's own, to its services,
    // left out): with the network blocked, each of them failed.
    // `extraSwitches` go on Chromium's command line too.
    bool Screenshot(const std::string& url, const std::string& png, Network network, std::string& error,
                    int width = 1024, int height = 768, std::vector<std::string>* requests = nullptr,
                    const std::vector<std::string>& extraSwitches = {}) const;

private:
    explicit HeadlessChromium(std::string program) : program_(std::move(program)) {}
    std::string program_;
};

// The environment that gives the browser its fixed fonts (the faces of
// fonts-dejavu-core, drawn one way: chromium-fonts.conf), whatever fonts and
// settings the machine has, so that two screenshots of one page agree to the
// pixel on any desktop; the font cache goes into `cacheFolder`.
std::vector<std::string> BrowserFontEnvironment(const std::string& cacheFolder);

// How many pixels differ between two images; -1 when they cannot be
// compared (a file missing or unreadable, other sizes), with the reason in
// `error`. With `diff`, an image marking the differences is written there.
long DifferingPixels(const std::string& a, const std::string& b, std::string& error, const std::string& diff = "");

} // namespace testing_support
