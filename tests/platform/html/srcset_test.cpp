#include "platform/html/srcset.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseSrcset, ListsEveryCandidateAddress)
{
    struct Row {
        const wchar_t* value;
        const char* expected;   // the addresses, "|" between
    };
    const Row rows[] = {
        {L"a.png", "a.png"},
        {L"a.png 1x, b.png 2x", "a.png|b.png"},
        {L"  a.png  480w,\n\tb.png 800w  ", "a.png|b.png"},
        // A comma ends an address only at its end: "a,b.png" is one address.
        {L"a,b.png 1x,c.png", "a,b.png|c.png"},
        {L"a.png,b.png", "a.png,b.png"},
        {L"a.png, b.png,, ,c.png", "a.png|b.png|c.png"},
        // A comma inside parentheses does not end the descriptors.
        {L"a.png (x, y) 1x, b.png", "a.png|b.png"},
        {L"data:image/gif;base64,R0lGOD 1x, b.png 2x", "data:image/gif;base64,R0lGOD|b.png"},
        {L"", ""},
        {L" , ,", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.value));
        const std::wstring_view value = row.value;
        std::string found;
        for (const html::SrcsetCandidate& candidate : html::ParseSrcset(value)) {
            if (!found.empty()) found += '|';
            found += Narrow(value.substr(candidate.begin, candidate.end - candidate.begin));
        }
        EXPECT_EQ(found, row.expected);
    }
}

} // namespace
