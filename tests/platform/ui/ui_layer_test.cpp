/*
 * Drives the window layer from outside: dialogs live on threads of their own and are reached
 * through their handles, by sends, posts and Ctrl-C, while other tests check what is printed on
 * the console. A DialogThread is ready once its constructor returns, and its destructor ends the
 * thread and waits for it, so the dialog object outlives every use by that thread. The fields a
 * dialog records in are atomic because its thread writes them and the test reads them. Sent
 * messages have been served when the call returns; posted ones and signals have to be waited for
 * with Eventually.
 */
#include "platform/ui/console.h"
#include "platform/ui/console_backend.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"

#include "tests/support/eventually.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kText = 10;
constexpr int kBar = 11;

using testing_support::Eventually;
using testing_support::ThreadEnded;

// A dialog that records the commands it gets, on its own thread.
class RecordingDialog : public CDialogImpl {
public:
    RecordingDialog()
        : CDialogImpl(DialogTemplate {"Test", true,
                                      {{kText, ControlKind::Static, "first"},
                                       {kBar, ControlKind::ProgressBar, ""},
                                       {IDCANCEL, ControlKind::PushButton, "Cancel"}}})
    {
    }

    // Doubles as the sign that the dialog is made: it stays null until WM_INITDIALOG, and the
    // tests wait for it before they use the handle.
    std::atomic<HWND> window {nullptr};
    std::atomic<int> commands {0};
    std::atomic<int> lastCommand {-1};
    std::atomic<int> destroyed {0};

protected:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override
    {
        switch (message) {
        case WM_INITDIALOG:
            window = hwnd;
            result = 1;
            return true;
        case WM_COMMAND:
            ++commands;
            lastCommand = static_cast<int>(LOWORD(wParam));
            result = 0;
            return true;
        // Only counted; returning false leaves the message to the usual handling.
        case WM_DESTROY:
            ++destroyed;
            return false;
        }
        return false;
    }
};

// Runs a RecordingDialog on a thread of its own with a plain message loop.
struct DialogThread {
    RecordingDialog dialog;
    DWORD id = 0;

    DialogThread()
    {
        // `this` can be handed over already: the members are built before the constructor's body
        // runs, so the new thread finds `dialog` complete.
        HANDLE thread = CreateThread(nullptr, 0, &DialogThread::Run, this, 0, &id);
        EXPECT_NE(thread, nullptr);
        // Closing the handle does not end the thread, which is followed by its id from here on.
        CloseHandle(thread);
        EXPECT_TRUE(Eventually([this] { return dialog.window.load() != nullptr; }));
    }
    ~DialogThread()
    {
        // This post fails when a test has ended the thread already, as
        // HandlesOfDestroyedWindowsFailQuietly does, so its result is not checked.
        PostThreadMessageA(id, WM_QUIT, 0, 0);
        // The wait is needed for more than the check: the thread uses `dialog`, which is destroyed
        // right after this body.
        EXPECT_TRUE(ThreadEnded(id));
    }

    HWND Window() const { return dialog.window; }

    static DWORD Run(void* parameter)
    {
        auto* self = static_cast<DialogThread*>(parameter);
        // Made on this thread and not by the constructor, because a window is served, and may be
        // destroyed, only by the thread that made it.
        HWND window = self->dialog.Create(nullptr);
        MSG message;
        while (GetMessageA(&message) > 0) DispatchMessageA(&message);
        // WM_QUIT ends the loop but leaves the window standing, so it is destroyed here, on its
        // own thread.
        if (IsWindow(window)) DestroyWindow(window);
        return 0;
    }
};

std::string TextOf(HWND window)
{
    // Not initialised, so the result depends on GetWindowTextA ending it with a null even for a
    // window that is gone; the test of destroyed windows expects "" then. Texts of more than 63
    // bytes are cut.
    char buffer[64];
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

DWORD CountMessages(void* parameter)
{
    // The vector has no lock: the thread alone fills it, and the test reads it only after the
    // thread has ended.
    auto* seen = static_cast<std::vector<UINT>*>(parameter);
    MSG message;
    while (GetMessageA(&message) > 0) seen->push_back(message.message);
    return 0;
}

TEST(ConsoleInterrupts, CtrlCIsTheCancelOfAStepWithoutAWindowUntilItStops)
{
    // With the console quiet no modeless dialog is shown, which leaves Ctrl-C as the way to cancel
    // a step. Set back at the end of the test for those that follow.
    SetConsoleQuiet(true);
    EXPECT_FALSE(ModelessDialogsShown());
    {
        ConsoleInterrupts step;
        EXPECT_FALSE(step.Interrupted());
        // raise returns only after the handler has run in this thread, so the next line needs no
        // waiting.
        ASSERT_EQ(raise(SIGINT), 0);
        EXPECT_TRUE(step.Interrupted());
        // A step made after the Ctrl-C starts uninterrupted, though the earlier one still reports
        // it.
        ConsoleInterrupts later;
        EXPECT_FALSE(later.Interrupted());
        later.Stop();
        // Stopping twice must count once, or the second call would undo what `step` still needs.
        later.Stop();
        EXPECT_TRUE(step.Interrupted()) << "another step's end took this one's handlers";
    }
    // Once no step takes it, Ctrl-C ends the program as it does by default.
    const pid_t child = fork();
    if (child == 0) {
        // The default action kills the child here, so _exit is reached only if something still
        // catches the signal. It is _exit and not exit so that the child does not run the exit
        // handlers or flush the buffers it got from the test.
        raise(SIGINT);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    // The Ctrl-C the step took does not reach a dialog made afterwards.
    DialogThread thread;
    // That nothing comes cannot be waited for with Eventually, so a stray command gets a fixed
    // time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(thread.dialog.commands, 0);
    // With a dialog open, the same signal arrives there as its Cancel command.
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(Eventually([&] { return thread.dialog.commands == 1; }));
    EXPECT_EQ(thread.dialog.lastCommand, IDCANCEL);
    SetConsoleQuiet(false);
}

TEST(ThreadQueue, KeepsWhatIsPostedBeforeTheLoopRunsAndEndsOnQuit)
{
    std::vector<UINT> seen;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, CountMessages, &seen, 0, &id);
    ASSERT_NE(thread, nullptr);
    // Posted at once, perhaps before the thread has looked at its queue.
    EXPECT_TRUE(PostThreadMessageA(id, WM_USER + 5, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(id, WM_USER + 6, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(id, WM_QUIT, 0, 0));
    CloseHandle(thread);
    // Only after this may `seen` be read. WM_QUIT is not in it, since GetMessageA answers 0 for it
    // and the loop stops before recording.
    ASSERT_TRUE(ThreadEnded(id));
    EXPECT_EQ(seen, (std::vector<UINT> {WM_USER + 5, WM_USER + 6}));
    // The id of an ended thread takes no more messages.
    EXPECT_FALSE(PostThreadMessageA(id, WM_QUIT, 0, 0));
}

TEST(ThreadQueue, RefusesWhatItDoesNotOffer)
{
    // Each call refuses in its own way: GetMessageA with -1, which also ends a loop that tests for
    // > 0, CreateThread with null, the post with false and DispatchMessageA with 0.
    EXPECT_EQ(GetMessageA(nullptr), -1);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(CreateThread(nullptr, 0, CountMessages, nullptr, 4, nullptr), nullptr);
    EXPECT_FALSE(PostThreadMessageA(0xFFFFFF, WM_NULL, 0, 0));
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
}

TEST(Dialog, ControlsAreServedByTheDialogsThread)
{
    DialogThread thread;
    HWND dialog = thread.Window();
    HWND text = GetDlgItem(dialog, kText);
    HWND bar = GetDlgItem(dialog, kBar);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
    EXPECT_EQ(GetDlgItem(text, kText), nullptr);  // a control holds no controls

    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(TextOf(dialog), "Test");
    EXPECT_EQ(TextOf(text), "first");
    EXPECT_TRUE(SetWindowTextA(text, "second"));
    EXPECT_EQ(TextOf(text), "second");
    EXPECT_FALSE(SetWindowTextA(text, nullptr));

    // ShowWindow answers whether the window was visible before, not whether it succeeded, so true
    // here and false for SW_SHOW below are both as they should be.
    EXPECT_TRUE(ShowWindow(dialog, SW_HIDE));   // it was visible
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_FALSE(IsWindowVisible(text));         // a control of a hidden dialog
    EXPECT_FALSE(ShowWindow(dialog, SW_SHOW));  // it was hidden
    EXPECT_TRUE(IsWindowVisible(text));

    // Only the window's own thread may destroy it.
    EXPECT_FALSE(DestroyWindow(dialog));
    EXPECT_TRUE(IsWindow(dialog));
}

TEST(Dialog, ProgressBarKeepsItsPositionWithinItsRange)
{
    DialogThread thread;
    HWND bar = GetDlgItem(thread.Window(), kBar);
    PBRANGE range;
    // With wParam 1 the answer is the low end of the range, with 0 the high end; the structure
    // gets both ends either way, and may be null. A new bar runs from 0 to 100.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, 1, reinterpret_cast<LPARAM>(&range)), 0);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, 0, 0), 100);

    struct Row {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int position;  // PBM_GETPOS afterwards
    };
    // The rows build on one another, as all go to the same bar. Position 40 becomes 30 when the
    // range shrinks to 0..30, 99 is held at 30, and -5 is read as a negative number and held at 0.
    // Widening the range to 99 then leaves the position at 0.
    const Row rows[] = {
        {PBM_SETPOS, 40, 0, 40},
        {PBM_SETRANGE, 0, MAKELPARAM(0, 30), 30},  // narrowing pulls the position in
        {PBM_SETPOS, 99, 0, 30},                   // above the top
        {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 0},  // below the bottom
        {PBM_SETRANGE, 0, MAKELPARAM(0, 99), 0},
        {PBM_SETPOS, 80, 0, 80},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.message << " " << row.wParam);
        SendMessageA(bar, row.message, row.wParam, row.lParam);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), row.position);
    }
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range)), 99);
    EXPECT_EQ(range.iLow, 0);
}

TEST(Dialog, CloseBoxAndPostedCommandsReachTheDialog)
{
    DialogThread thread;
    HWND dialog = thread.Window();
    // The close box turns into the command IDCANCEL. The send waits for the dialog's thread, so
    // the count can be checked at once, unlike that of the post below.
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(thread.dialog.commands, 1);
    EXPECT_EQ(thread.dialog.lastCommand, IDCANCEL);

    EXPECT_TRUE(PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
    EXPECT_TRUE(Eventually([&] { return thread.dialog.commands == 2; }));
    EXPECT_EQ(thread.dialog.lastCommand, IDOK);
}

TEST(Dialog, HandlesOfDestroyedWindowsFailQuietly)
{
    // Kept outside the block so that the handles outlive the windows they stood for.
    HWND dialog = nullptr;
    HWND text = nullptr;
    int destroyed = 0;
    {
        DialogThread thread;
        dialog = thread.Window();
        text = GetDlgItem(dialog, kText);
        // The thread is ended here, ahead of the destructor, so that `destroyed` can be read once
        // it is final and while the dialog object still exists.
        PostThreadMessageA(thread.id, WM_QUIT, 0, 0);
        ASSERT_TRUE(ThreadEnded(thread.id));
        destroyed = thread.dialog.destroyed;
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(text));
    EXPECT_FALSE(ShowWindow(dialog, SW_HIDE));
    EXPECT_FALSE(SetWindowTextA(text, "late"));
    EXPECT_EQ(TextOf(text), "");
    EXPECT_EQ(SendMessageA(text, PBM_GETPOS, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(dialog, WM_CLOSE, 0, 0));
    EXPECT_FALSE(DestroyWindow(dialog));
    EXPECT_EQ(GetDlgItem(dialog, kText), nullptr);
}

// A thread that makes a dialog and ends without ever running its loop: a
// message sent to the dialog meanwhile must come back (with 0) rather than
// leave its sender waiting for ever.
struct SilentThread {
    RecordingDialog dialog;
    // Holds the thread, with its dialog made but no loop running, until the test lets it go.
    std::promise<void> release;
    static DWORD Run(void* parameter)
    {
        auto* self = static_cast<SilentThread*>(parameter);
        self->dialog.Create(nullptr);
        self->release.get_future().wait();
        // The window is not destroyed here, yet the test finds one WM_DESTROY: the layer clears
        // away the windows of a thread that ends.
        return 0;
    }
};

TEST(Dialog, SendsStillWaitingWhenTheThreadEndsAreAnswered)
{
    SilentThread silent;
    DWORD id = 0;
    CloseHandle(CreateThread(nullptr, 0, SilentThread::Run, &silent, 0, &id));
    ASSERT_TRUE(Eventually([&] { return silent.dialog.window.load() != nullptr; }));
    HWND bar = GetDlgItem(silent.dialog.window, kBar);
    // Sent from another thread because the call blocks until it is answered. A bar that served it
    // would answer 100, the top of a new bar's range, so the 0 expected below shows that it was
    // never served.
    auto answer = std::async(std::launch::async, [bar] { return SendMessageA(bar, PBM_GETRANGE, 0, 0); });
    // The send is queued; let the thread end without serving it.
    ASSERT_TRUE(Eventually([&] {
        return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout;
    }));
    silent.release.set_value();
    ASSERT_TRUE(ThreadEnded(id));
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(silent.dialog.destroyed, 1);
}

TEST(ConsoleLine, ShowsTitleTextBarAndHint)
{
    // Stands for the Cancel button in the view: the rows that have null in its place show no hint.
    HWND someButton = reinterpret_cast<HWND>(1);
    struct Row {
        const char* comment;
        ui_detail::DialogView view;
        int width;
        const char* expected;
    };
    // The first line needs 67 columns: 9 for the title, 12 for the text, 22 for the bar, 5 for the
    // percentage, 15 for the hint with its blanks, and two blanks after title and text each.
    // Without the hint it is 52, exactly the second row's width. At 45 columns the text keeps 5,
    // "Sa...". Position 40 of 99 fills 8 of the 20 cells and shows as 40%, both rounded down.
    const Row rows[] = {
        {"everything fits",
         {"Saving...", {"Analyzing..."}, true, 0, 99, 40, true, someButton}, 80,
         "Saving...  Analyzing...  [########............]  40%  (Esc: cancel)"},
        {"the hint goes first",
         {"Saving...", {"Analyzing..."}, true, 0, 99, 40, true, someButton}, 52,
         "Saving...  Analyzing...  [########............]  40%"},
        {"then the text is cut",
         {"Saving...", {"Saving files..."}, true, 0, 100, 100, true, nullptr}, 45,
         "Saving...  Sa...  [####################] 100%"},
        {"texts are cut by characters, not bytes",
         {"T", {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}, false, 0, 0, 0, true, nullptr}, 10,
         "T  \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9..."},
        {"an empty range shows an empty bar",
         {"T", {}, true, 5, 5, 5, true, nullptr}, 80, "T  [....................]   0%"},
        {"no room at all",
         {"Saving...", {"x"}, true, 0, 100, 0, true, nullptr}, 5, "Savin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        EXPECT_EQ(ui_detail::FormatConsoleLine(row.view, row.width), row.expected);
    }
}

TEST(MessageBox, PrintsCaptionAndTextOnStandardError)
{
    testing::internal::CaptureStderr();
    int answer = MessageBoxA(nullptr, "Sorry, cannot create folder", "Error", MB_ICONERROR);
    MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    // The second box had null for caption and text; both print as empty, which leaves ": " and the
    // line end.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Sorry, cannot create folder\n: \n");
    EXPECT_EQ(answer, IDOK);
}

// A modal dialog that, when its Cancel comes, waits a while, with another
// like it shown over it first when it is the outer one.
class WaitingDialog : public CDialogImpl {
public:
    explicit WaitingDialog(bool nest)
        : CDialogImpl(DialogTemplate {"Waiting", true, {{IDCANCEL, ControlKind::PushButton, "Cancel"}}}), nest_(nest)
    {
    }

protected:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override
    {
        result = 1;
        if (message == WM_INITDIALOG) return true;
        if (message != WM_COMMAND || LOWORD(wParam) != IDCANCEL) return false;
        // Runs the inner dialog to its end within the outer one's command, on the same thread. Its
        // 100 ms are over before the outer one's own wait begins, so the two add up to at least
        // 200 ms.
        if (nest_) WaitingDialog(false).DoModal(hwnd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EndDialog(hwnd, IDCANCEL);
        return true;
    }

private:
    bool nest_;
};

TEST(Dialog, ModalWaitsAreCountedOnceAndWhileTheyRun)
{
    testing::internal::CaptureStdout();  // no terminal: the dialogs are printed
    // The count runs for the whole process and may hold waits of earlier tests, so only
    // differences from here are compared.
    const auto before = ModalWaitTime();
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration during {};
    // Looks after 50 ms, while the dialogs still have at least 200 ms of waiting to do, to see
    // that a wait counts before it ends. `during` is read only after the join.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        during = ModalWaitTime() - before;
    });
    WaitingDialog(true).DoModal();
    const auto wall = std::chrono::steady_clock::now() - start;
    reader.join();
    const auto waited = ModalWaitTime() - before;
    testing::internal::GetCapturedStdout();
    // The outer dialog waited the whole time, the inner one within it: two
    // waits of 100 ms, no more than the time that passed.
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    // This is what catches double counting: the outer dialog's 200 ms and the inner one's 100 ms
    // added up would give 300 ms, more than the time that passed.
    EXPECT_LE(waited, wall);
    EXPECT_GT(during, std::chrono::steady_clock::duration::zero());  // the wait under way counts
    // Nothing runs now: the count stands still.
    const auto after = ModalWaitTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ModalWaitTime(), after);
}

} // namespace
