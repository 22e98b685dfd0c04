/*
 * Checks that FindMimeFromData names a type from the bytes alone, with no file name or header to
 * help. One table covers recognised formats and inputs that must fail with an emptied result, and
 * a second test runs the same call from eight threads at once.
 */
#include "platform/mime/find_mime.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The smallest GIF: header, screen, a one-colour table, one image, trailer.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                       "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                       35);
// The length is passed because the data holds NUL bytes: built from the literal alone, the string
// would end after the 8 bytes of the signature.
const std::string kPng("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01"
                       "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89",
                       33);
const std::string kJpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);

TEST(FindMimeTest, DetectsFormatsFromBytes)
{
    struct Row {
        const char* what;
        std::string bytes;
        HRESULT result;
        std::wstring type;
    };
    const Row rows[] = {
        {"gif", kGif, S_OK, L"image/gif"},
        {"png", kPng, S_OK, L"image/png"},
        {"jpeg", kJpeg, S_OK, L"image/jpeg"},
        {"svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n", S_OK,
         L"image/svg+xml"},
        {"html", "<!DOCTYPE html>\n<html><head><title>t</title></head><body></body></html>\n", S_OK,
         L"text/html"},
        // Answers that name no format are failures: the caller keeps its name.
        {"plain text", "just some words of text\n", E_FAIL, L""},
        {"random bytes", std::string("\x13\x37\x00\xfe\x01\x02\x03\x04", 8), E_FAIL, L""},
        {"empty", "", E_FAIL, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Starting from a non-empty value shows that a failure clears the output instead of
        // leaving the caller's old text in it.
        std::wstring type = L"stale";
        EXPECT_EQ(FindMimeFromData(row.bytes.data(), row.bytes.size(), type), row.result);
        EXPECT_EQ(type, row.type);
    }
    std::wstring type;
    // A null pointer with a length is a bad argument, unlike the "empty" row, whose valid pointer
    // with length 0 gives E_FAIL.
    EXPECT_EQ(FindMimeFromData(nullptr, 3, type), E_INVALIDARG);
}

TEST(FindMimeTest, SafeFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // One slot per thread, sized beforehand, so the threads count without a lock. The slots are
    // read only after every join.
    std::vector<int> correct(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::wstring type;
                // Neighbouring threads start on different formats: thread 0 begins with the PNG,
                // thread 1 with the GIF, and each alternates. A result leaking from one call into
                // another would then show as a wrong type.
                const std::string& bytes = (i + t) % 2 ? kGif : kPng;
                if (SUCCEEDED(FindMimeFromData(bytes.data(), bytes.size(), type)) &&
                    type == ((i + t) % 2 ? L"image/gif" : L"image/png"))
                    ++correct[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int count : correct) EXPECT_EQ(count, 50);
}

} // namespace
