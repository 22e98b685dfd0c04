/*
 * Describes the About box as a template in memory and completes it when the window starts: the
 * site's control becomes a link and the version number is filled in. ShowAboutBox runs it modally
 * and returns once the button's command has ended it.
 */
#include "ui/about_box.h"

#include "module/version.h"
#include "platform/ui/window.h"

#include <cstdio>

namespace {

DialogTemplate AboutTemplate()
{
    DialogTemplate form;
    form.title = "About";
    form.width = 248;
    form.height = 134;
    // The controls with id 0 are not looked up later. The text "VersionPlace" is a placeholder
    // that OnInitDialog overwrites.
    form.controls = {
        {0, ControlKind::Static, "Tarvolen Pagestower", {58, 21, 105, 8}},
        {0, ControlKind::Static, "Version", {58, 34, 24, 8}},
        {CAboutPP::IDC_VERSION, ControlKind::Static, "VersionPlace", {84, 34, 41, 8}},
        {CAboutPP::IDC_SITE_LINK, ControlKind::Static, CAboutPP::kSiteHost, {58, 83, 61, 8}},
        {0, ControlKind::EtchedLine, "", {7, 105, 234, 1}},
        {IDCANCEL, ControlKind::DefPushButton, "OK", {191, 113, 50, 14}},
    };
    return form;
}

} // namespace

CAboutPP::CAboutPP() : CDialogImpl(AboutTemplate()) {}

void CAboutPP::OnInitDialog(HWND window)
{
    // The control has to be taken over first, as the calls after it work on the window the link
    // then holds.
    siteLink.SubclassWindow(GetDlgItem(window, IDC_SITE_LINK));
    siteLink.Init();
    siteLink.SetLabel(kSiteHost);
    siteLink.SetHyperLink(kSiteAddress);

    ProductVersion version = PagestowerProductVersion();
    // Large enough for any four numbers: at most 11 characters each, three dots and the closing
    // zero make 48.
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", version.major, version.minor, version.patch, version.tweak);
    SetWindowTextA(GetDlgItem(window, IDC_VERSION), text);
}

BOOL CAboutPP::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(window);
        result = 1;
        return true;
    case WM_COMMAND:
        // The OK button has the Cancel command's id, so Escape ends the box too.
        if (LOWORD(wParam) != IDCANCEL || HIWORD(wParam) != BN_CLICKED) return false;
        EndDialog(window, IDCANCEL);
        result = 0;
        return true;
    default:
        return false;
    }
}

LRESULT ShowAboutBox()
{
    CAboutPP about;
    about.DoModal(GetActiveWindow());
    return 0;
}
