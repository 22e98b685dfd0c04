// The exceptions of the COM-style layers.
//
// - _com_error: a checked COM call failed. Carries the result code and the
//   identifier of the interface whose call failed.
// - CAtlException: memory could not be had, or an argument was invalid
//   (E_OUTOFMEMORY, E_INVALIDARG), raised by the string and container work of
//   the system.
// The request flow is the one place that turns either into a message.
#pragma once

#include "platform/com/guid.h"
#include "platform/base/hresult.h"

#include <cstddef>
#include <exception>
#include <string>

class _com_error : public std::exception {
public:
    explicit _com_error(HRESULT hr, const IID& iid = GUID_NULL);

    HRESULT Error() const { return hr_; }
    const IID& Interface() const { return iid_; }
    // The system's description of the code, without a trailing line break;
    // the fallback texts when it has none (ComErrorMessage).
    std::string ErrorMessage() const;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    HRESULT hr_;
    IID iid_;
    std::string message_;
};

class CAtlException : public std::exception {
public:
    explicit CAtlException(HRESULT hr) : hr_(hr) {}
    HRESULT Error() const { return hr_; }
    const char* what() const noexcept override;

private:
    HRESULT hr_;
};

// The system's description of a result code ("" when it has none).
std::string SystemErrorDescription(HRESULT hr);

// A result code of a component's own with its description, as a message
// table holds it.
struct ErrorDescription {
    HRESULT hr;
    const char* text;  // static text
};

// Adds a component's descriptions to the system's, so that its codes read
// as text. Called once from a static initialiser of the layer that raises
// them; returns true for that. A code described twice keeps the first text.
bool RegisterErrorDescriptions(const ErrorDescription* descriptions, std::size_t count);

// The text shown for a result code: its description, else
// "IDispatch error #N" for codes 0x80040201..0x8004FFFF (N = low word less
// 0x200), else "Unknown error 0xXXXXXXXX".
std::string ComErrorMessage(HRESULT hr);

// True for the exceptions that say memory ran out: std::bad_alloc, and a
// CAtlException or _com_error carrying E_OUTOFMEMORY.
bool IsOutOfMemory(const std::exception& error);

// Raises _com_error when `hr` is a failure; the checking call of the system.
inline void CheckComResult(HRESULT hr, const IID& iid = GUID_NULL)
{
    if (FAILED(hr)) throw _com_error(hr, iid);
}

// Raises CAtlException(hr).
[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }
