/*
 * Plays the pipeline's part from the test thread against a real progress window, which lives on a
 * thread of its own. Steps go in through ReportStep, user actions are sent as window messages, and
 * the outcome is read back from the controls. Because the window appears and goes away
 * asynchronously, the tests poll for its handle before using it, and wait for its thread to end
 * before checking that the window is destroyed or the thread's count is gone.
 */
#include "ui/saving_progress_dialog.h"

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

#include "tests/support/eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using testing_support::Eventually;
using testing_support::ThreadEnded;

// What the window shows, read through the window layer.
struct Shown {
    std::string text;
    int low, high, position;
    bool visible;
};

Shown Read(HWND dialog)
{
    char text[128] = "";
    GetWindowTextA(GetDlgItem(dialog, CSavingProgressDialog::IDC_STEP_TEXT), text, sizeof text);
    HWND bar = GetDlgItem(dialog, CSavingProgressDialog::IDC_PROGRESS);
    PBRANGE range;
    // With 1 as its second parameter the message would return the low limit, but both limits also
    // land in the structure. The bar belongs to another thread, so the call waits until that
    // thread's message loop answers.
    SendMessageA(bar, PBM_GETRANGE, 1, reinterpret_cast<LPARAM>(&range));
    return Shown {text, range.iLow, range.iHigh, static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)),
                  IsWindowVisible(dialog) != 0};
}

ComPtr<CSavingProgressDialog> StartAndWait()
{
    auto progress = CSavingProgressDialog::StartSavingProgress(nullptr);
    // The handle is published in WM_INITDIALOG, some time after StartSavingProgress has returned.
    // This is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(Eventually([&] { return progress->Window() != nullptr; }));
    return progress;
}

TEST(SavingProgressDialog, ShowsTheTitledWindowAndItsFirstText)
{
    auto progress = StartAndWait();
    HWND dialog = progress->Window();
    char title[32];
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Saving...");
    Shown shown = Read(dialog);
    EXPECT_EQ(shown.text, "Initializing...");
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.low, 0);
    // ReportStep tells an untouched bar by this upper limit: anything above 99 makes it set 0 to
    // 99 and return before it shows the step.
    EXPECT_EQ(shown.high, 100);
    char button[32];
    GetWindowTextA(GetDlgItem(dialog, IDCANCEL), button, sizeof button);
    EXPECT_STREQ(button, "Cancel");
    progress->CloseProgress();
    EXPECT_TRUE(ThreadEnded(progress->ThreadId()));
}

TEST(SavingProgressDialog, FirstReportShowsNothing)
{
    auto progress = CSavingProgressDialog::StartSavingProgress(nullptr);
    // Usually made before the window exists, so it shows nothing; when the
    // window is already there, it only narrows the range. Either way
    // neither its text nor its percentage appear.
    EXPECT_TRUE(progress->ReportStep(10, "Analyzing..."));
    ASSERT_TRUE(Eventually([&] { return progress->Window() != nullptr; }));
    Shown shown = Read(progress->Window());
    EXPECT_EQ(shown.text, "Initializing...");
    EXPECT_EQ(shown.position, 0);
    progress->CloseProgress();
}

TEST(SavingProgressDialog, StepsNarrowTheRangeThenMoveBarAndText)
{
    auto progress = StartAndWait();
    HWND dialog = progress->Window();
    struct Row {
        int percent;
        const char* text;
        Shown expected;
    };
    // The order matters, since each row starts from the state the one before left. At 20 the upper
    // limit is still 100, so only the range changes; at 30 it is 99, so position and text follow.
    const Row rows[] = {
        {20, "Detecting movies...", {"Initializing...", 0, 99, 0, true}},  // only narrows
        {30, "Analyzing links...", {"Analyzing links...", 0, 99, 30, true}},
        {40, "", {"Analyzing links...", 0, 99, 40, true}},  // empty text keeps the text
        {80, "Finalizing...", {"Finalizing...", 0, 99, 80, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.percent);
        EXPECT_TRUE(progress->ReportStep(row.percent, row.text));
        // The window's own thread shows the step: it is read once it has.
        Shown shown;
        // The result is dropped on purpose: after a timeout the checks below name the field that
        // differs.
        Eventually([&] {
            shown = Read(dialog);
            return shown.text == row.expected.text && shown.high == row.expected.high &&
                   shown.position == row.expected.position;
        });
        EXPECT_EQ(shown.text, row.expected.text);
        EXPECT_EQ(shown.low, row.expected.low);
        EXPECT_EQ(shown.high, row.expected.high);
        EXPECT_EQ(shown.position, row.expected.position);
        EXPECT_EQ(shown.visible, row.expected.visible);
    }
    EXPECT_FALSE(progress->ReportStep(-1, "ignored"));
    EXPECT_FALSE(IsWindowVisible(dialog));
    // WindowThread destroys the window only after its message loop has ended, so the handle is
    // checked after this wait.
    ASSERT_TRUE(ThreadEnded(progress->ThreadId()));
    EXPECT_FALSE(IsWindow(dialog));
    // Once closed, every report says stop, and closing again is harmless.
    EXPECT_FALSE(progress->ReportStep(50, "late"));
    progress->CloseProgress();
}

TEST(SavingProgressDialog, CancelHidesAndTheNextReportStops)
{
    struct Row {
        const char* how;
        UINT message;
        WPARAM wParam;
    };
    const Row rows[] = {
        {"the Cancel button (or Escape)", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)},
        {"the close box", WM_CLOSE, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        auto progress = StartAndWait();
        HWND dialog = progress->Window();
        EXPECT_TRUE(progress->ReportStep(20, "Detecting movies..."));
        // SendMessageA returns once the window thread has handled the message, so the checks that
        // follow need no polling.
        SendMessageA(dialog, row.message, row.wParam,
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        // Hidden at once; the thread runs on until the next report.
        EXPECT_FALSE(IsWindowVisible(dialog));
        EXPECT_TRUE(IsWindow(dialog));
        // Cancelling only sets a flag and hides the window; this report sees the flag, posts
        // WM_QUIT and returns false.
        EXPECT_FALSE(progress->ReportStep(30, "Analyzing links..."));
        EXPECT_TRUE(ThreadEnded(progress->ThreadId()));
        EXPECT_FALSE(progress->ReportStep(40, "Saving files..."));
        progress->CloseProgress();
    }
}

TEST(SavingProgressDialog, OtherCommandsDoNotCancel)
{
    auto progress = StartAndWait();
    HWND dialog = progress->Window();
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The high word is 1 where BN_CLICKED is 0, so the command is turned down although the id
    // matches.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 1), 0);  // not a click
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(progress->ReportStep(20, ""));
    progress->CloseProgress();
}

TEST(SavingProgressDialog, WindowThreadGivesItsCountUpWhenItEnds)
{
    auto progress = StartAndWait();
    // The pipeline's count, the thread's and the one taken here.
    EXPECT_EQ(progress->AddRef(), 3u);
    // Gives back the count just taken, leaving two: the pipeline's and the thread's.
    progress->Release();
    progress->CloseProgress();
    ASSERT_TRUE(ThreadEnded(progress->ThreadId()));
    // One count remains after the thread's release, and this call makes it two.
    EXPECT_EQ(progress->AddRef(), 2u);
    progress->Release();
}

TEST(SavingProgressDialog, PipelineMayLetGoFirst)
{
    auto progress = StartAndWait();
    // Id and handle are copied out first, because the pointer is null after the reset.
    DWORD thread = progress->ThreadId();
    HWND dialog = progress->Window();
    progress->CloseProgress();
    progress.reset();  // the window thread may still be running; it frees the object
    EXPECT_TRUE(ThreadEnded(thread));
    EXPECT_FALSE(IsWindow(dialog));
}

} // namespace
