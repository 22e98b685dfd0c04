// The save dialog of a page: the save file dialog with a panel of its own,
// two check boxes that add the date and the time to the file name, and the
// links "Help" and "About". The check boxes' states are remembered in the
// settings ("AddDateStamp", "AddTimeStamp": REG_BINARY, one byte each):
// read when the dialog is made, written when it goes, changed only when a
// name is accepted, so a cancelled dialog leaves them as they were.
//
// One dialog serves one save request, on the request's thread: made,
// filled in by the request (type list, proposed name, title), run once or
// twice, asked for the path to save to, destroyed.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "ui/zo_link_ctrl.h"

#include <ctime>
#include <functional>
#include <string>

class CSaveDialog final : public CFileDialogImpl {
public:
    static constexpr int IDD = 207;
    static constexpr int IDC_ADD_DATE_STAMP = 202;
    static constexpr int IDC_ADD_TIME_STAMP = 203;
    static constexpr int IDC_HELP_LINK = 219;
    static constexpr int IDC_ABOUT_LINK = 220;
    static constexpr char kDateStampText[] = "Add date stamp to file name";
    static constexpr char kTimeStampText[] = "Add time stamp to file name";
    // The links' own colour, so that no configured link colour applies.
    static constexpr COLORREF kLinkColor = 0xA86A2B;  // RGB(43, 106, 168)

    CSaveDialog();
    ~CSaveDialog();

    // The text added to the chosen name: the date, the time or both, as the
    // check boxes said when the name was accepted, at that moment; before
    // that, as the settings say, now. Empty when neither is wanted.
    std::string GetStampText() const;

    // How an accepted name becomes the path the save writes, given the
    // chosen type (one-based) and the stamp text. The request that runs the
    // dialog gives it; without one the path is the name as accepted.
    using SavePathRule =
        std::function<std::string(const std::string& chosen, DWORD typeIndex, const std::string& stamp)>;
    void SetSavePathRule(SavePathRule rule) { savePathRule_ = std::move(rule); }

    // The file the save writes, as the rule made it from the accepted name.
    // The dialog refused it when it is a folder and asked before taking it
    // when a file is there. Empty until a name was accepted.
    const std::string& GetSavePath() const { return savePath_; }

    bool AddsDateStamp() const { return addDateStamp; }
    bool AddsTimeStamp() const { return addTimeStamp; }

protected:
    void OnInitDone(const OFNOTIFY& notify) override;
    LRESULT OnFileOK(const OFNOTIFY& notify) override;
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    static DialogTemplate PanelTemplate();

    bool addDateStamp = false;
    bool addTimeStamp = false;
    CZoLinkCtrl helpLink;
    CZoLinkCtrl aboutLink;
    DialogTemplate panel_;
    std::string stampText_;   // fixed when a name is accepted
    bool accepted_ = false;
    SavePathRule savePathRule_;
    std::string savePath_;
};

// The stamp text for `local` (null: the local time could not be had): the
// date "27 March 2004" (the month's English name whatever the locale), the
// time "14h 3m 5s" (no leading zeros), both " (27 March 2004, 14h 3m 5s)";
// empty when neither is wanted. Without a local time the numbers are 0 (the
// date, with no month name) and -1 (the time).
std::string FormatStampText(bool date, bool time, const std::tm* local);
// The same for the moment `now`, in local time.
std::string StampText(bool date, bool time, std::time_t now);
