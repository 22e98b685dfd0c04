// A line that tells how a long step goes, with a Cancel button (Escape or
// Ctrl-C on the terminal): a modeless window on a thread of its own, which
// the console shows as its status line. The loading of a page and a batch
// of saves report through one. Where nothing would show it (--quiet, no
// terminal, no desktop) there is no window: Ctrl-C still cancels.
#pragma once

#include <memory>
#include <string>

class StatusWindow {
public:
    // Starts the window's thread with `title` and a first `text`; without
    // a thread the step runs without a window. Close() ends it.
    static std::shared_ptr<StatusWindow> Start(const std::string& title, const std::string& text);

    virtual ~StatusWindow() = default;
    // Shows `text` in place of the last.
    virtual void Report(const std::string& text) = 0;
    // True once Cancel was pressed.
    virtual bool CancelRequested() const = 0;
    virtual void Close() = 0;
};
