// A stand-in for the desktop's viewer (there is no desktop on a test
// machine): an xdg-open first on PATH that records its arguments, and a
// desktop session said to be there, for the object's lifetime.
#pragma once

#include "tests/support/temp_dir.h"

#include <string>

namespace testing_support {

class FakeViewer {
public:
    FakeViewer();

    // The arguments it was started with, one a line; empty when it has not
    // run within ten seconds (it is not waited for by who starts it).
    std::string Opened();

private:
    TempDir dir_;
    ScopedEnv path_;
    ScopedEnv display_;
};

} // namespace testing_support
