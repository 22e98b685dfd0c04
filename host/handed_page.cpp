#include "host/handed_page.h"

#include "platform/net/url_functions.h"

#include <set>

namespace {

using nlohmann::json;

// The string member `name` of `object`; nullopt when it is missing or no
// string.
std::optional<std::string> StringMember(const json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool BoolMember(const json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Why `address` cannot be one of the page's documents; "" when it can.
std::string AddressProblem(const std::string& address, const std::string& pageScheme)
{
    const std::string scheme = SchemeOf(address);
    if (scheme != "http" && scheme != "https" && scheme != "file")
        return "the address '" + address + "' is not an http:, https: or file: address";
    if (scheme == "file" && pageScheme != "file") return "a web page's frame cannot be a local file";
    if (RemoveUserInfo(address) != address) return "a document's address carries a login";
    return "";
}

// No tab, line break or other control character: each field of a
// cookies.txt line is text between tabs.
bool PlainField(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool ReadFrames(const json& frames, HandedPage& page, std::string& problem)
{
    if (!frames.is_array() || frames.empty()) {
        problem = "the save names no frames";
        return false;
    }
    if (frames.size() > 1 + html::kMaxFrameDocuments) {
        problem = "the save names more frames than a page may have (" + std::to_string(html::kMaxFrameDocuments) + ")";
        return false;
    }
    const std::string pageScheme = SchemeOf(page.address);
    std::set<std::string> addresses;
    for (const json& frame : frames) {
        const auto address = frame.is_object() ? StringMember(frame, "address") : std::nullopt;
        if (!address) {
            problem = "a frame has no address";
            return false;
        }
        problem = AddressProblem(*address, pageScheme);
        if (!problem.empty()) return false;
        if (!addresses.insert(*address).second) {
            problem = "two frames are at " + *address;
            return false;
        }
        page.frames.push_back({*address, "", StringMember(frame, "characterSet").value_or("UTF-8")});
    }
    if (page.frames.front().address != page.address) {
        problem = "the first frame is not the page's own";
        return false;
    }
    return true;
}

bool ReadCookies(const json& message, HandedPage& page, std::string& problem)
{
    const auto cookies = message.find("cookies");
    if (cookies == message.end()) return true;
    if (!cookies->is_array()) {
        problem = "the cookies are no list";
        return false;
    }
    for (const json& cookie : *cookies) {
        auto line = CookieLine(cookie);
        if (!line) {
            problem = "a cookie cannot be used (no domain or name, or a control character in it)";
            return false;
        }
        page.cookies.push_back(std::move(*line));
    }
    return true;
}

} // namespace

std::optional<std::string> CookieLine(const json& cookie)
{
    if (!cookie.is_object()) return std::nullopt;
    const std::string domain = StringMember(cookie, "domain").value_or("");
    const std::string path = StringMember(cookie, "path").value_or("/");
    const std::string name = StringMember(cookie, "name").value_or("");
    const std::string value = StringMember(cookie, "value").value_or("");
    if (domain.empty() || name.empty()) return std::nullopt;
    for (const std::string* field : {&domain, &path, &name, &value})
        if (!PlainField(*field)) return std::nullopt;
    // A session cookie has no expiry: 0 in cookies.txt.
    long long expires = 0;
    if (const auto found = cookie.find("expirationDate"); found != cookie.end() && found->is_number())
        expires = static_cast<long long>(found->get<double>());
    // A cookie only for its host is written without the leading dot and
    // not for the host's subdomains (RFC 6265 section 5.3, step 6).
    const bool hostOnly = BoolMember(cookie, "hostOnly");
    const std::string host = hostOnly && domain.front() == '.' ? domain.substr(1) : domain;
    return std::string(BoolMember(cookie, "httpOnly") ? "#HttpOnly_" : "") + host + '\t' +
           (hostOnly ? "FALSE" : "TRUE") + '\t' + path + '\t' + (BoolMember(cookie, "secure") ? "TRUE" : "FALSE") +
           '\t' + std::to_string(expires) + '\t' + name + '\t' + value;
}

std::optional<HandedPage> ReadHandedPage(const json& message, std::string& problem)
{
    HandedPage page;
    const auto way = StringMember(message, "way");
    if (way == "toolbar") page.way = Way::ToolbarButton;
    else if (way == "menu") page.way = Way::ContextMenu;
    else {
        problem = "the save names no way (toolbar or menu)";
        return std::nullopt;
    }
    page.address = StringMember(message, "page").value_or("");
    problem = AddressProblem(page.address, SchemeOf(page.address));
    if (!problem.empty()) return std::nullopt;
    if (!ReadFrames(message.value("frames", json()), page, problem)) return std::nullopt;
    if (!ReadCookies(message, page, problem)) return std::nullopt;
    return page;
}
