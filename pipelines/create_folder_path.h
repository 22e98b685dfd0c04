// Creating a folder together with every missing folder above it.
#pragma once

#include <string>

// Creates every missing folder along `path`, from the top down, and stops
// at the first one that cannot be created. Returns whether anything exists
// at `path` afterwards; a file of that name counts as existing. `why` (may
// be null) gets, on failure, what went wrong in words ("the folder it goes
// in is read-only", "its name is longer than 255 bytes").
bool CreateFolderPath(const std::string& path, std::string* why = nullptr);
