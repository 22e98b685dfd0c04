#include "platform/com/type_library.h"

#include "platform/com/com_object.h"
#include "platform/base/text.h"
#include "platform/registry/registrar.h"
#include "platform/registry/registry.h"

#include <cstdio>
#include <memory>

namespace {

class TypeLibrary;

// A light view of one type, made anew by each GetTypeInfo call. It refers to the library, but the
// library keeps no pointer back, so the two form no reference cycle.
class TypeInformation final : public ComObject<ITypeInfo> {
public:
    TypeInformation(ComPtr<TypeLibrary> library, UINT index);

    HRESULT GetTypeAttr(TYPEATTR* attr) override;
    HRESULT GetFuncDesc(UINT index, const FunctionDescription** desc) override;
    HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, MEMBERID* ids) override;
    HRESULT GetDocumentation(MEMBERID id, std::wstring* name, std::wstring* helpString) override;
    HRESULT GetImplTypeInfo(UINT index, ITypeInfo** info) override;
    HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) override;

private:
    ~TypeInformation() override = default;
    const TypeDescription& Type() const;

    ComPtr<TypeLibrary> library_;  // keeps the description alive
    UINT index_;
};

// Owns the description that its type objects read. Pointers into it are handed out, so it must not
// change after construction.
class TypeLibrary final : public ComObject<ITypeLib> {
public:
    explicit TypeLibrary(const TypeLibraryDescription& description) : description_(description) {}

    const TypeLibraryDescription& Description() const { return description_; }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(description_.types.size()); }

    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        // TypeInformation uses the index unchecked from here on, so this is the place that refuses
        // one past the end.
        if (index >= description_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *info = MakeCom<TypeInformation>(ComPtr<TypeLibrary>(this), index).detach();
        return S_OK;
    }

    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        // When two types share a GUID, the first one in the description is found.
        for (UINT i = 0; i < description_.types.size(); ++i)
            if (description_.types[i].guid == guid) return GetTypeInfo(i, info);
        return TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT GetLibAttr(TLIBATTR* attr) override
    {
        if (!attr) return E_POINTER;
        *attr = TLIBATTR {description_.libid, description_.lcid, SYS_LINUX, description_.major,
                          description_.minor, 0};
        return S_OK;
    }

    HRESULT GetDocumentation(int index, std::wstring* name, std::wstring* helpString) override
    {
        // The size is cast to int because in an unsigned comparison -1, the library itself, would
        // become a huge number and be refused.
        if (index < -1 || index >= static_cast<int>(description_.types.size())) return TYPE_E_ELEMENTNOTFOUND;
        const std::wstring& ownName = index < 0 ? description_.name : description_.types[index].name;
        const std::wstring& ownHelp = index < 0 ? description_.helpString : description_.types[index].helpString;
        if (name) *name = ownName;
        if (helpString) *helpString = ownHelp;
        return S_OK;
    }

private:
    ~TypeLibrary() override = default;

    const TypeLibraryDescription description_;
};

TypeInformation::TypeInformation(ComPtr<TypeLibrary> library, UINT index)
    : library_(std::move(library)), index_(index)
{
}

const TypeDescription& TypeInformation::Type() const { return library_->Description().types[index_]; }

HRESULT TypeInformation::GetTypeAttr(TYPEATTR* attr)
{
    if (!attr) return E_POINTER;
    // A type has no version of its own; the one reported is the library's.
    const TypeDescription& type = Type();
    *attr = TYPEATTR {type.guid,
                      type.kind,
                      static_cast<WORD>(type.functions.size()),
                      static_cast<WORD>(type.interfaces.size()),
                      type.flags,
                      library_->Description().major,
                      library_->Description().minor};
    return S_OK;
}

HRESULT TypeInformation::GetFuncDesc(UINT index, const FunctionDescription** desc)
{
    if (!desc) return E_POINTER;
    *desc = nullptr;
    // The pointer given below leads into the library's description, not to a copy: the caller must
    // not free it, nor use it once the library is gone.
    if (index >= Type().functions.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = &Type().functions[index];
    return S_OK;
}

HRESULT TypeInformation::GetIDsOfNames(const std::vector<std::wstring>& names, MEMBERID* ids)
{
    if (!ids || names.empty()) return E_INVALIDARG;
    // Every slot is reset first, so that names still unresolved at a failure read as MEMBERID_NIL.
    // `ids` must have room for as many entries as `names`.
    for (std::size_t i = 0; i < names.size(); ++i) ids[i] = MEMBERID_NIL;
    const FunctionDescription* member = nullptr;
    // The loop runs to the end, so of several members whose names differ only in ASCII case the
    // last one is taken.
    for (const FunctionDescription& function : Type().functions)
        if (AsciiLower(function.name) == AsciiLower(names[0])) member = &function;
    if (!member) return DISP_E_UNKNOWNNAME;
    ids[0] = member->id;
    HRESULT result = S_OK;
    // Parameter names are looked up within the member just found. With names {"Open", "url"} and
    // url as the second parameter of Open, ids[1] becomes 1. An unknown name sets the result, but
    // the names after it are still resolved.
    for (std::size_t i = 1; i < names.size(); ++i) {
        for (std::size_t p = 0; p < member->parameters.size(); ++p)
            if (AsciiLower(member->parameters[p].name) == AsciiLower(names[i])) ids[i] = static_cast<MEMBERID>(p);
        if (ids[i] == MEMBERID_NIL) result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT TypeInformation::GetDocumentation(MEMBERID id, std::wstring* name, std::wstring* helpString)
{
    const TypeDescription& type = Type();
    if (id == MEMBERID_NIL) {
        if (name) *name = type.name;
        if (helpString) *helpString = type.helpString;
        return S_OK;
    }
    for (const FunctionDescription& function : type.functions) {
        if (function.id != id) continue;
        if (name) *name = function.name;
        if (helpString) *helpString = function.helpString;
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInformation::GetImplTypeInfo(UINT index, ITypeInfo** info)
{
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index >= Type().interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    // A class stores just the GUIDs of its interfaces, so one that this library does not describe
    // gives TYPE_E_ELEMENTNOTFOUND.
    return library_->GetTypeInfoOfGuid(Type().interfaces[index], info);
}

HRESULT TypeInformation::GetContainingTypeLib(ITypeLib** library, UINT* index)
{
    // The caller receives a reference of its own, added below, and must release it.
    if (!library) return E_POINTER;
    *library = library_.get();
    (*library)->AddRef();
    if (index) *index = index_;
    return S_OK;
}

// A text as a quoted word of a registration script.
std::string Quoted(const std::wstring& text)
{
    // A quote would end the word and a percent sign would start a replacement, so both are
    // doubled: Bob's 5% becomes 'Bob''s 5%%'.
    std::string quoted = "'";
    for (char c : Narrow(text)) {
        if (c == '\'') quoted += "''";
        else if (c == '%') quoted += "%%";
        else quoted += c;
    }
    return quoted + "'";
}

std::string VersionName(WORD major, WORD minor)
{
    // Gives 1 and 0 as "1.0". This is a key name as well as the Version value that removal
    // compares as text, so a change here would leave earlier registrations unmatched.
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string LcidName(LCID lcid)
{
    char text[16];
    // Hexadecimal without prefix or leading zeros: 0x0409 gives "409", and 0 gives "0".
    std::snprintf(text, sizeof text, "%x", lcid);
    return text;
}

// The registration script of a library; the module's path and the help
// folder are its replacements.
std::string RegistrationScript(const TypeLibraryDescription& library)
{
    const std::string libid = FormatGuid(library.libid);
    const std::string version = VersionName(library.major, library.minor);
    // The nesting of the braces gives the key path. NoRemove marks TypeLib and Interface, which
    // other libraries share. %MODULE% and %HELPDIR% stay bare for the registrar to fill in, unlike
    // the percent signs in quoted texts.
    std::string script = "HKCR\n{\n  NoRemove TypeLib\n  {\n    '" + libid + "'\n    {\n      '" + version +
                         "' = s " + Quoted(library.helpString) +
                         "\n      {\n        FLAGS = s '0'\n        HELPDIR = s '%HELPDIR%'\n        '" +
                         LcidName(library.lcid) + "'\n        {\n          linux = s '%MODULE%'\n        }\n"
                         "      }\n    }\n  }\n  NoRemove Interface\n  {\n";
    for (const TypeDescription& type : library.types) {
        // One of the two flags is enough. A type with only TYPEFLAG_FDISPATCHABLE has neither and
        // gets no Interface key.
        const bool automation = type.flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
        if (type.kind == TKIND_COCLASS || !automation) continue;
        script += "    '" + FormatGuid(type.guid) + "' = s " + Quoted(type.name) + "\n    {\n      TypeLib = s '" +
                  libid + "'\n      {\n        val Version = s '" + version + "'\n      }\n    }\n";
    }
    return script + "  }\n}\n";
}

// The text of a string value; "" when it is missing.
std::string StringValue(HKEY key, const std::string& subKey, const std::string& name)
{
    HKEY opened = nullptr;
    if (RegOpenKeyEx(key, subKey, KEY_READ, &opened) != ERROR_SUCCESS) return "";
    DWORD type = REG_NONE;
    char data[256] = {};
    // One byte less than the buffer, which starts zeroed, so the text ends in a zero even if the
    // stored value has none.
    DWORD size = sizeof data - 1;
    const bool read = RegQueryValueEx(opened, name, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(opened);
    return read ? std::string(data) : "";
}

LONG DeleteIfThere(HKEY key, const std::string& subKey)
{
    // A missing key counts as deleted, so a removal can be repeated or finish one that stopped
    // halfway.
    const LONG code = RegDeleteTree(key, subKey);
    return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : code;
}

} // namespace

ComPtr<ITypeLib> CreateTypeLib(const TypeLibraryDescription& description)
{
    return MakeCom<TypeLibrary>(description);
}

HRESULT RegisterTypeLib(ITypeLib* library, const std::string& fullPath, const std::string& helpDir)
{
    if (!library) return E_INVALIDARG;
    TLIBATTR attr;
    library->GetLibAttr(&attr);
    // Rebuilt through the interface, so any ITypeLib will do, not just the class above. Functions
    // and implemented interfaces stay empty because the script does not use them.
    TypeLibraryDescription description {attr.guid, L"", L"", attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, {}};
    library->GetDocumentation(-1, &description.name, &description.helpString);
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> info;
        library->GetTypeInfo(i, info.put());
        TYPEATTR type;
        info->GetTypeAttr(&type);
        TypeDescription entry {type.typekind, type.guid, L"", L"", type.wTypeFlags, {}, {}};
        info->GetDocumentation(MEMBERID_NIL, &entry.name, &entry.helpString);
        description.types.push_back(std::move(entry));
    }
    CRegistrar registrar;
    // The replacements must be known before StringRegister meets their names in the script.
    registrar.AddReplacement("MODULE", fullPath);
    registrar.AddReplacement("HELPDIR", helpDir);
    return SUCCEEDED(registrar.StringRegister(RegistrationScript(description))) ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND)
{
    const std::string id = FormatGuid(libid);
    const std::string version = VersionName(major, minor);
    // The interfaces that name this version of the library as theirs.
    HKEY interfaces = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "Interface", KEY_READ | KEY_WRITE, &interfaces) == ERROR_SUCCESS) {
        // Names are gathered first and deleted afterwards, because deleting during the enumeration
        // would shift the indexes and skip keys.
        std::vector<std::string> ours;
        std::string name;
        for (DWORD i = 0; RegEnumKeyEx(interfaces, i, &name) == ERROR_SUCCESS; ++i) {
            const std::string ownLibrary = StringValue(interfaces, name + "\\TypeLib", "");
            // Library and version must both match: an interface since recorded for version 2.0
            // keeps its key when 1.0 is removed.
            if (ParseGuid(ownLibrary) == libid && StringValue(interfaces, name + "\\TypeLib", "Version") == version)
                ours.push_back(name);
        }
        LONG code = ERROR_SUCCESS;
        // After the first failure no further key is deleted, but the loop still ends normally so
        // that the key is closed before the return.
        for (const std::string& interface : ours)
            if (code == ERROR_SUCCESS) code = DeleteIfThere(interfaces, interface);
        RegCloseKey(interfaces);
        if (code != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    }
    const std::string libraryKey = "TypeLib\\" + id;
    // The whole tree of the version goes, with its FLAGS, HELPDIR and language keys.
    if (DeleteIfThere(HKEY_CLASSES_ROOT, libraryKey + "\\" + version) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    // The library's key goes with its last version; ERROR_ACCESS_DENIED
    // says another version is still there.
    const LONG code = RegDeleteKey(HKEY_CLASSES_ROOT, libraryKey);
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND && code != ERROR_ACCESS_DENIED)
        return TYPE_E_REGISTRYACCESS;
    return S_OK;
}

HRESULT PrepareDispatchCall(ITypeInfo& info, MEMBERID id, WORD flags, const DISPPARAMS* params,
                            std::vector<VARIANT>& args, UINT* argErr)
{
    // After a failure `args` may hold the arguments accepted so far, so it is meaningful only with
    // S_OK.
    args.clear();
    TYPEATTR type;
    info.GetTypeAttr(&type);
    const FunctionDescription* member = nullptr;
    for (UINT i = 0; i < type.cFuncs && !member; ++i) {
        const FunctionDescription* function = nullptr;
        if (SUCCEEDED(info.GetFuncDesc(i, &function)) && function->id == id) member = function;
    }
    // The flag is tested as a bit, so a call that combines DISPATCH_METHOD with a property flag is
    // accepted as well.
    if (!member || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    // Null `params` count as no arguments, which suits a member without parameters.
    const std::size_t given = params ? params->args.size() : 0;
    if (params && !params->namedArgs.empty()) return DISP_E_NONAMEDARGS;
    if (given != member->parameters.size()) return DISP_E_BADPARAMCOUNT;
    for (std::size_t p = 0; p < given; ++p) {
        // Arguments come last first, as in a COM call.
        const std::size_t position = given - 1 - p;
        // With three arguments, parameter 0 is at position 2 and parameter 2 at position 0. Work
        // goes on in a copy, as the caller's arguments are const.
        VARIANT arg = params->args[position];
        const VARTYPE wanted = member->parameters[p].type;
        if (wanted == VT_DISPATCH && arg.vt == VT_UNKNOWN) {
            VARIANT asked(QueryInterfaceAs<IDispatch>(arg.punkVal).get());
            // VT_EMPTY makes the type check below fail, so an object without IDispatch ends as a
            // type mismatch. A null pointer is not treated as such a failure.
            if (arg.punkVal && !asked.pdispVal) arg.vt = VT_EMPTY;  // no IDispatch to give
            else arg = asked;
        }
        // Types must be equal, and nothing is converted: a number given for a string parameter is
        // refused. The position reported counts from the last argument, so the first of three is
        // 2.
        if (arg.vt != wanted) {
            if (argErr) *argErr = static_cast<UINT>(position);
            return DISP_E_TYPEMISMATCH;
        }
        args.push_back(std::move(arg));
    }
    return S_OK;
}
