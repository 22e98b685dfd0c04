// The About box: the product's name, its version and a link to the maker's
// web site, run modally.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/hyperlink.h"

class CAboutPP final : public CDialogImpl {
public:
    static constexpr int IDD = 210;
    static constexpr int IDC_SITE_LINK = 221;
    static constexpr int IDC_VERSION = 263;

    // The maker's site: the link's text and the address it opens.
    static constexpr char kSiteHost[] = "www.tarvolen.example";
    static constexpr char kSiteAddress[] = "https://www.tarvolen.example/";

    CAboutPP();
    ~CAboutPP() = default;

protected:
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void OnInitDialog(HWND window);

    CHyperLink siteLink;
};

// Runs the About box with the active window as owner. Returns 0.
LRESULT ShowAboutBox();
