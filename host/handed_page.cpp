#include "host/handed_page.h"

#include "platform/html/json_members.h"
#include "platform/net/url_functions.h"

#include <set>

namespace {

namespace json = boost::json;
using html::JsonBool;
using html::JsonString;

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

bool ReadFrames(const json::value* frames, HandedPage& page, std::string& problem)
{
    if (!frames || !frames->is_array() || frames->get_array().empty()) {
        problem = "the save names no frames";
        return false;
    }
    if (frames->get_array().size() > 1 + html::kMaxFrameDocuments) {
        problem = "the save names more frames than a page may have (" + std::to_string(html::kMaxFrameDocuments) + ")";
        return false;
    }
    const std::string pageScheme = SchemeOf(page.address);
    std::set<std::string> addresses;
    for (const json::value& frame : frames->get_array()) {
        const json::value* address = frame.is_object() ? frame.get_object().if_contains("address") : nullptr;
        if (!address || !address->is_string()) {
            problem = "a frame has no address";
            return false;
        }
        const std::string text(address->get_string());
        problem = AddressProblem(text, pageScheme);
        if (!problem.empty()) return false;
        if (!addresses.insert(text).second) {
            problem = "two frames are at " + text;
            return false;
        }
        page.frames.push_back({text, "", JsonString(frame.get_object(), "characterSet", "UTF-8")});
    }
    if (page.frames.front().address != page.address) {
        problem = "the first frame is not the page's own";
        return false;
    }
    return true;
}

bool ReadCookies(const json::object& message, HandedPage& page, std::string& problem)
{
    const json::value* cookies = message.if_contains("cookies");
    if (!cookies) return true;
    if (!cookies->is_array()) {
        problem = "the cookies are no list";
        return false;
    }
    for (const json::value& cookie : cookies->get_array()) {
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

std::optional<std::string> CookieLine(const json::value& given)
{
    if (!given.is_object()) return std::nullopt;
    const json::object& cookie = given.get_object();
    const std::string domain = JsonString(cookie, "domain");
    const std::string path = JsonString(cookie, "path", "/");
    const std::string name = JsonString(cookie, "name");
    const std::string value = JsonString(cookie, "value");
    if (domain.empty() || name.empty()) return std::nullopt;
    for (const std::string* field : {&domain, &path, &name, &value})
        if (!PlainField(*field)) return std::nullopt;
    // A session cookie has no expiry: 0 in cookies.txt.
    const auto expires = static_cast<long long>(html::JsonNumber(cookie, "expirationDate"));
    // A cookie only for its host is written without the leading dot and
    // not for the host's subdomains (RFC 6265 section 5.3, step 6).
    const bool hostOnly = JsonBool(cookie, "hostOnly");
    const std::string host = hostOnly && domain.front() == '.' ? domain.substr(1) : domain;
    return std::string(JsonBool(cookie, "httpOnly") ? "#HttpOnly_" : "") + host + '\t' +
           (hostOnly ? "FALSE" : "TRUE") + '\t' + path + '\t' + (JsonBool(cookie, "secure") ? "TRUE" : "FALSE") +
           '\t' + std::to_string(expires) + '\t' + name + '\t' + value;
}

std::optional<HandedPage> ReadHandedPage(const json::object& message, std::string& problem)
{
    HandedPage page;
    const std::string way = JsonString(message, "way");
    if (way == "toolbar") page.way = Way::ToolbarButton;
    else if (way == "menu") page.way = Way::ContextMenu;
    else {
        problem = "the save names no way (toolbar or menu)";
        return std::nullopt;
    }
    page.address = JsonString(message, "page");
    problem = AddressProblem(page.address, SchemeOf(page.address));
    if (!problem.empty()) return std::nullopt;
    if (!ReadFrames(message.if_contains("frames"), page, problem)) return std::nullopt;
    if (!ReadCookies(message, page, problem)) return std::nullopt;
    return page;
}
