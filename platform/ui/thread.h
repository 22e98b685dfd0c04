// Threads with message queues.
#pragma once

#include "platform/ui/ui_types.h"

#include <cstddef>

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// Starts `start(parameter)` on a new thread that owns a message queue from
// the start, so PostThreadMessageA works as soon as this returns. `security`
// is ignored and `stackSize` 0 means the default; `flags` must be 0 (nothing
// else is offered). `threadId` (may be null) receives the thread's
// identifier. Returns the thread's handle, which the caller closes with
// CloseHandle (the thread runs on regardless), or null when no thread could
// be started.
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);

// Changes the scheduling priority of a thread (as a nice value relative to
// the process's). Raising it needs the privilege to do so: without it the
// call fails and changes nothing.
BOOL SetThreadPriority(HANDLE thread, int priority);

// Lets go of a thread handle; null is accepted.
BOOL CloseHandle(HANDLE handle);

// The identifier of the calling thread's queue (made on first use).
DWORD GetCurrentThreadId();
