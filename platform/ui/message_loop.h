// Message loops: getting, posting, sending and dispatching window messages.
#pragma once

#include "platform/ui/ui_types.h"

// Waits for the next message posted to the calling thread or its windows,
// handling messages that other threads send meanwhile. Returns 0 for
// WM_QUIT, -1 when `message` is null, 1 otherwise. Every window of the
// thread is taken; there is no filter.
BOOL GetMessageA(MSG* message);

// Hands a message to its window's procedure and returns the answer; thread
// messages (no window) and messages for windows that are gone give 0.
LRESULT DispatchMessageA(const MSG* message);

// Posts a message to a thread's queue. False when no such thread lives.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Posts a message for a window to its thread's queue. False when the window
// is gone.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window's procedure and returns its answer. From another thread
// than the window's, the call waits until the window's thread has handled
// the message (it does so whenever it waits for messages). 0 when the
// window is gone or its thread ends before handling it.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
