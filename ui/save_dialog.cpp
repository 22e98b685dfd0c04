/*
 * Implements the save dialog with a panel of two stamp boxes and two links. The constructor reads
 * the remembered flags, OnInitDone shows them in the boxes, OnFileOK takes the boxes over when a
 * name is accepted, and the destructor stores the flags. OnFileOK works out the stamp once and
 * hands it to the path rule, so the path and a later GetStampText() speak of the same moment.
 */
#include "ui/save_dialog.h"

#include "module/settings.h"
#include "platform/registry/registry.h"
#include "platform/shell/path_functions.h"
#include "platform/ui/window.h"
#include "ui/about_box.h"
#include "ui/help_launcher.h"

#include <locale.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The runtime's default locale, for English month names whatever the
// program's locale is.
locale_t ClassicLocale()
{
    // Made on the first call and kept for the life of the process, so callers do not free it.
    static locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    return classic;
}

HKEY OpenSettings()
{
    // Creating a key also opens one that exists, so first use needs no separate case. On failure
    // the callers get null and leave the flags as they are.
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ | KEY_WRITE, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

void ReadFlag(HKEY key, const char* name, bool& flag)
{
    // The flag changes just when exactly one byte was read; a missing value or one of another size
    // leaves the caller's default. Any byte but 0 counts as set.
    BYTE value = 0;
    DWORD size = 1;
    if (RegQueryValueEx(key, name, nullptr, &value, &size) == ERROR_SUCCESS && size == 1) flag = value != 0;
}

void WriteFlag(HKEY key, const char* name, bool flag)
{
    BYTE value = flag ? 1 : 0;
    RegSetValueEx(key, name, REG_BINARY, &value, 1);
}

} // namespace

std::string FormatStampText(bool date, bool time, const std::tm* local)
{
    if (!date && !time) return "";
    char dateText[200] = "";
    char timeText[64] = "";
    if (date) {
        char month[128] = "";
        // A result of 0 means the name did not fit, and the buffer's content is then undefined, so
        // it is emptied before being printed.
        if (local && strftime_l(month, sizeof month, "%B", local, ClassicLocale()) == 0) month[0] = '\0';
        std::snprintf(dateText, sizeof dateText, "%d %s %d", local ? local->tm_mday : 0, month,
                      local ? local->tm_year + 1900 : 0);
    }
    if (time) {
        std::snprintf(timeText, sizeof timeText, "%dh %dm %ds", local ? local->tm_hour : -1,
                      local ? local->tm_min : -1, local ? local->tm_sec : -1);
    }
    if (date && time) return std::string(" (") + dateText + ", " + timeText + ")";
    return date ? dateText : timeText;
}

std::string StampText(bool date, bool time, std::time_t now)
{
    std::tm local {};
    return FormatStampText(date, time, localtime_r(&now, &local) ? &local : nullptr);
}

DialogTemplate CSaveDialog::PanelTemplate()
{
    DialogTemplate form;
    form.width = 372;
    form.height = 33;
    form.controls = {
        {IDC_ADD_DATE_STAMP, ControlKind::CheckBox, kDateStampText, {130, 3, 106, 10}},
        {IDC_ADD_TIME_STAMP, ControlKind::CheckBox, kTimeStampText, {130, 17, 105, 10}},
        {IDC_HELP_LINK, ControlKind::Static, "Help", {325, 18, 15, 8}},
        {IDC_ABOUT_LINK, ControlKind::Static, "About", {344, 18, 23, 8}},
    };
    return form;
}

// The replace question is the dialog's own, asked in OnFileOK about the
// path the save will write (the rule's, stamp and extension included), so
// the dialog runs without the platform's question about the name as typed.
CSaveDialog::CSaveDialog()
    : CFileDialogImpl(nullptr, nullptr, OFN_HIDEREADONLY | OFN_ENABLETEMPLATE, nullptr, nullptr),
      panel_(PanelTemplate())
{
    // The record keeps the address of the template, so the panel is a member and lives as long as
    // the dialog.
    m_ofn.lpTemplate = &panel_;
    m_ofn.Flags &= ~OFN_ENABLESIZING;
    if (HKEY key = OpenSettings()) {
        ReadFlag(key, kAddDateStampSetting, addDateStamp);
        ReadFlag(key, kAddTimeStampSetting, addTimeStamp);
        RegCloseKey(key);
    }
}

CSaveDialog::~CSaveDialog()
{
    // Runs for every dialog, also a cancelled one, which writes back the flags it read because
    // OnFileOK did not change them.
    if (HKEY key = OpenSettings()) {
        WriteFlag(key, kAddDateStampSetting, addDateStamp);
        WriteFlag(key, kAddTimeStampSetting, addTimeStamp);
        RegCloseKey(key);
    }
}

std::string CSaveDialog::GetStampText() const
{
    // Before a name is accepted the text follows the clock and may differ from call to call;
    // afterwards it is the stamp the path was made with.
    return accepted_ ? stampText_ : StampText(addDateStamp, addTimeStamp, std::time(nullptr));
}

void CSaveDialog::OnInitDone(const OFNOTIFY&)
{
    for (auto [link, id] : {std::pair {&helpLink, IDC_HELP_LINK}, std::pair {&aboutLink, IDC_ABOUT_LINK}}) {
        link->SubclassWindow(GetDlgItem(m_hWnd, id));
        link->Init();
        link->SetLinkColor(kLinkColor);
    }
    CheckDlgButton(m_hWnd, IDC_ADD_DATE_STAMP, addDateStamp ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_ADD_TIME_STAMP, addTimeStamp ? BST_CHECKED : BST_UNCHECKED);
}

// Returning 1 refuses the name and 0 accepts it. The boxes are read into locals first, so a
// refusal leaves the members untouched.
LRESULT CSaveDialog::OnFileOK(const OFNOTIFY& notify)
{
    const bool date = IsDlgButtonChecked(m_hWnd, IDC_ADD_DATE_STAMP) == BST_CHECKED;
    const bool time = IsDlgButtonChecked(m_hWnd, IDC_ADD_TIME_STAMP) == BST_CHECKED;
    const std::string stamp = StampText(date, time, std::time(nullptr));
    const OPENFILENAMEA& record = *notify.lpOFN;
    const std::string path =
        savePathRule_ ? savePathRule_(record.lpstrFile, record.nFilterIndex, stamp) : std::string(record.lpstrFile);
    std::error_code error;
    // Folders are turned away before the replace question, which makes sense for files alone. The
    // error code keeps a path that does not exist from throwing.
    if (std::filesystem::is_directory(path, error)) {
        RejectFileName(GetFileDialogWindow(), path + " is a folder");
        return 1;
    }
    if (shell::PathFileExists(path) && !AskToReplaceFile(GetFileDialogWindow(), path)) return 1;
    // Reached after the last possible refusal, so flags, stamp and path change together.
    addDateStamp = date;
    addTimeStamp = time;
    stampText_ = stamp;
    savePath_ = path;
    accepted_ = true;
    return 0;
}

BOOL CSaveDialog::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result)
{
    // A high word of 0 is what an activated link sends. Other ids, such as those of the two boxes,
    // go on to the base class.
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {
        switch (LOWORD(wParam)) {
        case IDC_ABOUT_LINK:
            result = ShowAboutBox();
            return true;
        case IDC_HELP_LINK:
            result = OpenHelpTopic();
            return true;
        }
    }
    return CFileDialogImpl::ProcessWindowMessage(window, message, wParam, lParam, result);
}
