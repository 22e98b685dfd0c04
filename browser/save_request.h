// The save request of one page (CPagestow::SaveDocument), and its pieces.
//
// One request, on the calling thread:
//  1. The page's address and title are read; the wait cursor is shown
//     until the request ends, whichever way.
//  2. The name proposed is the title made a valid file name (dots too), at
//     most 60 characters, cut between characters; "Untitled" without one.
//  3. The address's scheme decides: one the system does not know (also an
//     address that cannot be cracked, such as about:blank) shows "File
//     location unknown"; a file: page is a local file; any other is a web
//     page.
//  4. A web page gets the save dialog with the complete type, and the web
//     archive too unless the page came by https or the site lacked the
//     archive objects; the type last chosen is preselected. The chosen
//     type's save runs: SaveCompletePage or SaveWebArchive.
//  5. A local file gets the complete type for .htm and .html (and is saved
//     complete), the archive type for .mht, otherwise a type of its own
//     extension; anything but HTML is copied unchanged by the shell.
//  6. The path saved to is the chosen name with the stamps before its
//     extension and the type's extension added when it has none; the
//     dialog asks before replacing a file at that path.
// Every exception below ends here: "Sorry, unexpected failure" (caption
// "Pagestower error"), and what was written stays.
#pragma once

#include "platform/html/document_interfaces.h"

#include <cstddef>
#include <string>

// The dialog's file types: label and pattern.
inline constexpr char kCompletePageTypeLabel[] = "Web Page, complete (*.htm;*.html)";
inline constexpr char kCompletePageTypePattern[] = "*.htm";
inline constexpr char kWebArchiveTypeLabel[] = "Web Archive, single file(*.mht)";
inline constexpr char kWebArchiveTypePattern[] = "*.mht";
inline constexpr char kSaveDialogTitle[] = "Save Web Page - Tarvolen Pagestower";
// How many characters of the title the proposed name keeps.
inline constexpr std::size_t kProposedNameLength = 60;

// The page's title made a valid file name, dots included ("notes 2.1" gives
// "notes 2_1"); "Untitled" when the page has none. Never empty.
std::string GetDefaultFileName(IHTMLDocument2& document);

// The dialog's type list of one type: "label\0pattern\0\0".
std::string OneTypeFilter(const std::string& label, const std::string& pattern);
// The type list of a local file's own type: ".txt" gives "(*.txt)" with the
// pattern "*.txt"; no extension gives "(*)" with "*".
std::string OwnTypeFilter(const std::string& extension);

// The path saved for a chosen name: `stamp` goes before the name's
// extension when it has one ("page.htm" with a date gives "page27 March
// 2004.htm"), otherwise at its end, and then `extension` is added when the
// name has none.
std::string StampedSavePath(const std::string& chosen, const std::string& stamp, const std::string& extension);

// Copies the file `source` to `target` through the shell's file operation
// (shown progress titled `progressTitle`, no questions, missing folders
// made, failures shown by the shell). True when the shell reported success.
bool CopyFileWithShell(const std::string& source, const std::string& target, const std::string& progressTitle);
