// Reading JSON objects (Boost.JSON) as the DevTools protocol and the
// browser extension's messages give them: the member `name` of `object` as
// a string, number, boolean, object or array; the fallback (an empty
// object or array) when it is missing or of another kind.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <string>
#include <string_view>

namespace html {

std::string JsonString(const boost::json::object& object, std::string_view name, std::string fallback = {});
double JsonNumber(const boost::json::object& object, std::string_view name, double fallback = 0);
bool JsonBool(const boost::json::object& object, std::string_view name, bool fallback = false);
const boost::json::object& JsonObject(const boost::json::object& object, std::string_view name);
const boost::json::array& JsonArray(const boost::json::object& object, std::string_view name);

} // namespace html
