// Hyperlinks: a static control of a dialog taken over and shown as a link,
// underlined in the link colour, taking the focus. It is activated by a
// click (the button goes down and comes up on its text) or, with the focus,
// by Enter or Space.
#pragma once

#include "platform/ui/ui_types.h"
#include "platform/ui/window_impl.h"

#include <string>

class CHyperLinkImpl : public CWindowImpl {
public:
    // Default colours: a link's blue and a visited link's purple.
    static constexpr COLORREF kLinkColor = RGB(0, 0, 255);
    static constexpr COLORREF kVisitedColor = RGB(128, 0, 128);

    // Makes the window this object took over (SubclassWindow) a link. False
    // when it holds none.
    BOOL Init();

    void SetLinkColor(COLORREF color);
    // The text shown; the target is what activation opens.
    BOOL SetLabel(const char* label);
    BOOL SetHyperLink(const char* target);
    bool IsVisited() const;

protected:
    CHyperLinkImpl() = default;
    ~CHyperLinkImpl() = default;

    // What activation does. Here: open the target with the shell's "open"
    // (the desktop's viewer) and, when that worked, show the link visited.
    virtual void Navigate();

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    std::string target_;
};

// The standard hyperlink: activation opens its target.
class CHyperLink final : public CHyperLinkImpl {
public:
    CHyperLink() = default;
    ~CHyperLink() = default;
};
