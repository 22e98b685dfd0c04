// A page the user's own browser hands over through its extension
// (pagestower native-host): its frames as the browser serialised them
// (html/frame_documents.h), the cookies of its origins, and the way into
// the module the user took, toolbar button or context menu.
#pragma once

#include "host/page_report.h"
#include "host/save_options.h"
#include "platform/html/frame_documents.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

struct HandedPage {
    Way way = Way::ToolbarButton;
    std::string address;                        // the page's own, the top frame's
    std::vector<html::SerialisedFrame> frames;  // the top frame's first
    // Lines of cookies.txt, for this save's transfers only: held in
    // memory, written nowhere.
    std::vector<std::string> cookies;
};

// The page a save message begins: {"command": "save", "way": "toolbar" |
// "menu", "page": ADDRESS, "frames": [{"address": ..., "characterSet":
// ...}...], "cookies": [the browser's cookie objects]}; the frames' text
// comes in later messages. nullopt with the reason in `problem` when the
// message does not make one: a missing or mistyped member, an address that
// is not absolute http:, https: or file: (file: only on a file: page), one
// that carries a login, two frames at one address, a cookie no cookies.txt
// line can hold.
std::optional<HandedPage> ReadHandedPage(const boost::json::object& message, std::string& problem);

// The line of cookies.txt (the Netscape format) for one cookie as the
// browsers' cookies API gives it (domain, hostOnly, path, secure,
// httpOnly, expirationDate, name, value); nullopt for one that has no
// domain or name, or a field with a tab, line break or other control
// character.
std::optional<std::string> CookieLine(const boost::json::value& cookie);

// Saves `page` the way it names, as save and menu save a page they load,
// and tells how it went. The save dialog and every message are the
// desktop's windows.
PageReport SaveHandedPage(HandedPage page);
