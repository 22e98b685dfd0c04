/*
 * Builds the registration script as one string. The class's attributes are quoted first and set
 * into a fixed text whose braces mirror the nesting of the keys, while the %...% names stay in it
 * for the registrar to replace.
 */
#include "module/class_registration.h"

namespace {

// A text as a quoted word of a script: quotes doubled, percent signs
// doubled, so that an attribute is never taken for a replacement.
std::string Quoted(const std::string& text)
{
    // For example, it's 5% becomes 'it''s 5%%'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "''";
        else if (c == '%') quoted += "%%";
        else quoted += c;
    }
    return quoted + "'";
}

} // namespace

std::string ClassRegistrationScript(const ClassRegistration& registration)
{
    const std::string clsid = Quoted(FormatGuid(registration.clsid));
    const std::string progId = Quoted(registration.progId);
    const std::string independent = Quoted(registration.versionIndependentProgId);
    // NoRemove guards the CLSID key, which other classes share, when the script is run to
    // unregister. ForceRemove clears the class's own key before writing it, so nothing stale
    // survives a new registration. A line with `val` sets a named value of the enclosing key,
    // where one without it makes a subkey: ThreadingModel therefore belongs to the %MODULETYPE%
    // key.
    return "HKCR\n"
           "{\n"
           "\t" + progId + " = s '%FriendlyName%'\n"
           "\t{\n"
           "\t\tCLSID = s " + clsid + "\n"
           "\t}\n"
           "\t" + independent + " = s '%FriendlyName%'\n"
           "\t{\n"
           "\t\tCLSID = s " + clsid + "\n"
           "\t\tCurVer = s " + progId + "\n"
           "\t}\n"
           "\tNoRemove CLSID\n"
           "\t{\n"
           "\t\tForceRemove " + clsid + " = s '%FriendlyName%'\n"
           "\t\t{\n"
           "\t\t\tProgID = s " + progId + "\n"
           "\t\t\tVersionIndependentProgID = s " + independent + "\n"
           "\t\t\tForceRemove Programmable\n"
           "\t\t\t'%MODULETYPE%' = s '%MODULE%'\n"
           "\t\t\t{\n"
           "\t\t\t\tval ThreadingModel = s " + Quoted(registration.threadingModel) + "\n"
           "\t\t\t}\n"
           "\t\t\tTypeLib = s '%MODULEGUID%'\n"
           "\t\t\tval AppID = s '%APPID%'\n"
           "\t\t}\n"
           "\t}\n"
           "}\n";
}
