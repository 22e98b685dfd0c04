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

    // The file the save writes: the accepted name with the stamp text before
    // its extension, and the chosen type's extension added when it has none.
    // The question whether to replace an existing file was asked about this
    // path. Empty until a name was accepted.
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

// The path saved for a chosen name: `stamp` goes before the name's
// extension when it has one ("page.htm" gives "page27 March 2004.htm"),
// otherwise at its end, and then `extension` is added when the name has
// none.
std::string StampedSavePath(const std::string& chosen, const std::string& stamp, const std::string& extension);
