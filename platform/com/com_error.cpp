/*
 * Turns result codes into text and recognises the exceptions that mean memory ran out. A code is
 * looked up in the built-in table first, then among the descriptions that components registered,
 * which share one list behind a lock. ComErrorMessage builds on that lookup and adds numbered
 * texts for codes without a description. An exception takes its text when it is constructed, so a
 * component must register before its codes are raised.
 */
#include "platform/com/com_error.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The descriptions this environment knows, as a system message table would
// give them (with their line break, which ErrorMessage removes).
constexpr ErrorDescription kDescriptions[] = {
    {S_OK, "The operation completed successfully.\r\n"},
    {E_NOTIMPL, "Not implemented\r\n"},
    {E_NOINTERFACE, "No such interface supported\r\n"},
    {E_POINTER, "Invalid pointer\r\n"},
    {E_FAIL, "Unspecified error\r\n"},
    {E_UNEXPECTED, "Catastrophic failure\r\n"},
    {E_OUTOFMEMORY, "Not enough storage is available to complete this operation.\r\n"},
    {E_INVALIDARG, "The parameter is incorrect.\r\n"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class\r\n"},
    {REGDB_E_CLASSNOTREG, "Class not registered\r\n"},
    {DISP_E_UNKNOWNINTERFACE, "Unknown interface.\r\n"},
    {DISP_E_MEMBERNOTFOUND, "Member not found.\r\n"},
    {DISP_E_PARAMNOTFOUND, "Parameter not found.\r\n"},
    {DISP_E_TYPEMISMATCH, "Type mismatch.\r\n"},
    {DISP_E_UNKNOWNNAME, "Unknown name.\r\n"},
    {DISP_E_BADVARTYPE, "Bad variable type.\r\n"},
    {DISP_E_EXCEPTION, "Exception occurred.\r\n"},
    {DISP_E_BADINDEX, "Invalid index.\r\n"},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters.\r\n"},
};

// Strips every trailing CR and LF, so a text of line breaks alone comes out empty and
// ComErrorMessage treats it as no description.
std::string WithoutTrailingBreak(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The components' own descriptions, added at load time.
struct ComponentDescriptions {
    std::mutex lock;
    std::vector<ErrorDescription> entries;
};

ComponentDescriptions& Components()
{
    // Built on the first call, so static initialisers in other source files can register in
    // whatever order they run.
    static ComponentDescriptions components;
    return components;
}

} // namespace

bool RegisterErrorDescriptions(const ErrorDescription* descriptions, std::size_t count)
{
    ComponentDescriptions& components = Components();
    std::lock_guard<std::mutex> hold(components.lock);
    // Copies the entries but not the characters they point to, so each text must outlive all later
    // lookups.
    components.entries.insert(components.entries.end(), descriptions, descriptions + count);
    return true;
}

std::string SystemErrorDescription(HRESULT hr)
{
    // The built-in table is constant and needs no lock; being searched first, it wins over a
    // component's text for the same code.
    for (const auto& d : kDescriptions)
        if (d.hr == hr) return d.text;
    ComponentDescriptions& components = Components();
    std::lock_guard<std::mutex> hold(components.lock);
    for (const auto& d : components.entries)
        if (d.hr == hr) return d.text;
    return {};
}

std::string ComErrorMessage(HRESULT hr)
{
    std::string text = WithoutTrailingBreak(SystemErrorDescription(hr));
    if (!text.empty()) return text;
    auto code = static_cast<std::uint32_t>(hr);
    char buffer[64];
    // Within this range the low word is at least 0x200, so N is never negative, and the last test
    // excludes just 0x80040200. For example, 0x80040205 gives 0x205 - 0x200, "IDispatch error #5".
    if (code >= 0x80040200u && code <= 0x8004FFFFu && (code & 0xFFFF) != 0x200)
        std::snprintf(buffer, sizeof buffer, "IDispatch error #%d",
                      static_cast<int>(code & 0xFFFF) - 0x200);
    else
        std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0X", code);
    return buffer;
}

// The message is stored here because what() is noexcept and returns a pointer into it.
_com_error::_com_error(HRESULT hr, const IID& iid)
    : hr_(hr), iid_(iid), message_(ComErrorMessage(hr))
{
}

std::string _com_error::ErrorMessage() const { return message_; }

const char* CAtlException::what() const noexcept
{
    // String literals need no allocation, which matters when the failure is lack of memory.
    return hr_ == E_OUTOFMEMORY ? "out of memory"
         : hr_ == E_INVALIDARG ? "invalid argument"
                               : "failure";
}

bool IsOutOfMemory(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error)) return true;
    if (const auto* atl = dynamic_cast<const CAtlException*>(&error)) return atl->Error() == E_OUTOFMEMORY;
    if (const auto* com = dynamic_cast<const _com_error*>(&error)) return com->Error() == E_OUTOFMEMORY;
    return false;
}
