// Pages saved into a folder of the user's (-P): each under the name the
// dialog proposes, numbered when taken, and each marked with the address
// it was saved from, so that a batch run again (--no-clobber) knows which
// addresses it has saved without fetching them.
#pragma once

#include <string>

// Makes the folder of -P with the folders above it, when missing; false
// with the reason in `problem` when it is not there afterwards (several
// saves making it at once all succeed).
bool MakeFolder(const std::string& folder, std::string& problem);

// Takes a free name for a page's file at `path` (DIR/name.ext) or the first
// free numbered one (name1.ext, name2.ext ... name9999.ext): a name is taken
// when anything exists under it, or, for a complete page, under its
// companion folder (name_files). The name is held by an empty file made in
// its place, exclusively, so that saves running at once never take the same
// one; the save then replaces it. False, `path` unchanged, when every name
// is taken or none can be made.
bool ClaimPageName(std::string& path);

// Removes a claim the save never filled (an empty file at `path`).
void ReleasePageName(const std::string& path);

// Marks the saved file at `path` with the address it was saved from, in
// the extended attribute user.xdg.origin.url (the one wget --xattr, curl
// --xattr and browsers write for downloads). False where the file system
// keeps no such attributes.
bool MarkOrigin(const std::string& path, const std::string& address);

// The file in `folder` marked with `address`; empty when there is none.
std::string FileSavedFrom(const std::string& folder, const std::string& address);
