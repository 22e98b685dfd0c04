// The shell's file operation: copying files as the desktop does, with its
// questions and its error messages, for a program that hands the copy to
// the shell instead of writing it itself. It lives with the windows, which
// ask its questions; the copy itself is the shell's file calls.
#pragma once

#include "platform/ui/ui_types.h"

#include <cstdint>

using FILEOP_FLAGS = std::uint16_t;

// Operations.
constexpr UINT FO_COPY = 0x2;

// Flags.
constexpr FILEOP_FLAGS FOF_SILENT = 0x4;            // no progress is shown
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x10;    // every question is answered Yes: replace, make folders
constexpr FILEOP_FLAGS FOF_SIMPLEPROGRESS = 0x100;   // progress without file names (the console shows none)
constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x200;   // missing folders of a target are made without asking
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x400;        // failures are not shown, only returned

struct SHFILEOPSTRUCTA {
    HWND hwnd = nullptr;        // the owner of the questions and messages
    UINT wFunc = 0;             // FO_COPY
    // Lists of paths, each ending in a zero, the list in a second zero.
    const char* pFrom = nullptr;
    const char* pTo = nullptr;  // as many targets as sources, or one folder for them all
    FILEOP_FLAGS fFlags = 0;
    BOOL fAnyOperationsAborted = false;  // out: the user declined a question
    const char* lpszProgressTitle = nullptr;
};

// Copies each file of pFrom to its target (into it, when the target is an
// existing folder). Each copy is written under a temporary name and put in
// place only when complete, so a failed copy leaves the earlier target.
// Asks before replacing a file and before making a missing folder, unless
// the flags say not to; a question answered No skips that file and sets
// fAnyOperationsAborted. A failure (a source that cannot be read, a source
// that is its own target, a target that cannot be written) is shown in a
// message box, caption "Error Copying File", unless FOF_NOERRORUI, and ends
// the operation. Returns 0 when every copy asked for was made or skipped,
// otherwise the failure's errno value (EINVAL for an operation other than
// FO_COPY or empty lists).
int SHFileOperationA(SHFILEOPSTRUCTA* operation);
