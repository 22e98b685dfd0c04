// Content-type detection from bytes, on libmagic.
//
// libmagic's database is loaded on first use, once for each thread that
// detects at the same time as others (a libmagic handle is not shareable);
// the handles are kept for the process, and calls are safe from any thread.
#pragma once

#include "platform/base/hresult.h"

#include <cstddef>
#include <string>

// How much of a body its type is detected from, wherever a type is told by
// the bytes (the savers, the archive's parts).
constexpr std::size_t kMimeDetectionBytes = 1024 * 1024;

// Detects the content type of `size` bytes at `buffer` and sets `mimeType`
// ("image/gif"). Only a specific format counts: when libmagic can say no
// more than "some bytes" or "some text" (application/octet-stream,
// text/plain, an empty buffer), the call fails with E_FAIL and the caller
// keeps the name it had. E_INVALIDARG for a null buffer with a size; E_FAIL
// also when libmagic's database cannot be loaded. `mimeType` is emptied on
// failure.
HRESULT FindMimeFromData(const void* buffer, std::size_t size, std::wstring& mimeType);
