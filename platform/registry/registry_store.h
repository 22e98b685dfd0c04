// Where the roots live and how their files are read and changed. Private
// to the registry layer.
//
// Each root is one REGEDIT4 file in RegStoreFolder(), read afresh by every
// call. A change holds the root's lock ("<root>.reg.lock") while it reads
// the file again, changes it and replaces it whole, so two processes
// writing at once lose neither change and a reader never sees half a file.
#pragma once

#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"

#include <functional>
#include <string>

namespace registry {

enum class Root { kClassesRoot, kCurrentUser };

// "HKEY_CLASSES_ROOT" or "HKEY_CURRENT_USER": the file's name and the
// start of its sections.
const char* RootName(Root root);

// Reads the root's file into `hive`; a missing file is an empty root.
// ERROR_CANTREAD when it cannot be read or is not a regular file, and
// ERROR_BADDB when it is damaged, with LastDetail() saying why.
LONG LoadHive(Root root, Hive& hive);

// Runs `change` on the root as its file holds it now, under the root's
// lock, and writes the result back when `change` returned ERROR_SUCCESS
// and set `changed`. `change` runs first on the file as read without the
// lock: when it changes nothing there, or fails, that is the answer, and
// no lock is taken. Returns what `change` returned, or ERROR_CANTWRITE
// (LastDetail() saying why) when the folder, the lock or the file could
// not be made or written; a root that cannot be read is never rewritten.
LONG ModifyHive(Root root, const std::function<LONG(Hive&, bool& changed)>& change);

// What went wrong in this thread's last failed read or write of a root's
// file ("<file>: <cause>"); ClearLastDetail() empties it.
const std::string& LastDetail();
void ClearLastDetail();

} // namespace registry
