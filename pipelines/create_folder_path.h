// Creating a folder together with every missing folder above it.
#pragma once

#include <string>

// Creates every missing folder along `path`, from the top down, and stops
// at the first one that cannot be created. Returns whether anything exists
// at `path` afterwards; a file of that name counts as existing.
bool CreateFolderPath(const std::string& path);
