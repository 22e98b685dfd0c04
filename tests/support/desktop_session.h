// A desktop for tests: an X server of its own (Xvfb, on a display number
// it picks), a window manager (metacity, for frames, stacking and the
// close box), key and pointer events by xdotool, and screenshots by
// ImageMagick's import, kept in the build's test artifacts.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class DesktopSession {
public:
    // Starts the X server and the window manager; Problem() tells why when
    // the server cannot start (tests skip then).
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool Available() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    // What a program on this desktop needs in its environment ("NAME=value"):
    // the display, and settings kept in memory instead of the user's.
    std::vector<std::string> Environment() const;

    // A window titled exactly `title` other than those `besides` names,
    // once it is shown; "" when none is within ten seconds.
    std::string WaitForWindow(const std::string& title, const std::vector<std::string>& besides = {});
    // Whether no window titled `title` is shown any more, within ten seconds.
    bool WaitForNoWindow(const std::string& title);
    // Whether the window is no longer shown, within ten seconds.
    bool WaitUntilClosed(const std::string& window);
    WindowGeometry Geometry(const std::string& window);

    // Keys by xdotool's names ("Return", "Escape", "ctrl+a", "alt+F4"), to
    // the window that has the focus; text typed as it stands, quickly.
    void Keys(const std::vector<std::string>& keys);
    void Type(const std::string& text);
    // A left click at (x, y) from the corner of the window's inside; a turn
    // of the wheel (down) there.
    void Click(const std::string& window, int x, int y);
    void ScrollDown(const std::string& window, int x, int y);
    // Gives the window the focus, as a click on its frame would, and waits
    // until it has it: keys sent next go to it.
    void Activate(const std::string& window);

    // A picture of the window with its frame, saved as `name`.png in the
    // artifacts folder; returns its path ("" when it could not be taken).
    std::string Screenshot(const std::string& window, const std::string& name);

    // The folder the screenshots go to: <build>/tests/artifacts/desktop.
    static std::string ArtifactsFolder();

private:
    std::string Run(const std::vector<std::string>& xdotool);

    std::string problem_;
    std::string display_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};

} // namespace testing_support
