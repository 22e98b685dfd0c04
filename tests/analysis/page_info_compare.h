// Compares page-info documents the way readers use them: "frame" elements
// in order, their groups by name (group order follows the member set, which
// readers do not rely on), everything inside a group exactly.
#pragma once

#include <string>

namespace testing_support {

// Empty when `actual` matches `expected`; otherwise a description of the
// first difference. Both are XML texts; in `actual`, "127.0.0.1:<port>"
// addresses are written as "127.0.0.1:0" first, so expected files can be
// fixed.
std::string ComparePageInfo(const std::string& expected, const std::string& actual);

// The text of an XML document with each "frame" element's groups in name
// order and the server ports masked: the form expected files are kept in.
std::string CanonicalPageInfo(const std::string& xml);

} // namespace testing_support
