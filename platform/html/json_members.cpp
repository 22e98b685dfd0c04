/*
 * Looks a member up once by name and checks its kind before reading it, so a mismatch gives the
 * fallback, not an exception.
 */
#include "platform/html/json_members.h"

#include <boost/json/value.hpp>

namespace html {
namespace {

namespace json = boost::json;

// Returned by reference for absent members, so lookups can be chained without null checks.
const json::object kEmpty;
const json::array kEmptyArray;

} // namespace

std::string JsonString(const json::object& object, std::string_view name, std::string fallback)
{
    const json::value* value = object.if_contains(name);
    return value && value->is_string() ? std::string(value->as_string()) : fallback;
}

double JsonNumber(const json::object& object, std::string_view name, double fallback)
{
    const json::value* value = object.if_contains(name);
    if (!value) return fallback;
    // Boost.JSON parses 200 as int64, 200.0 as double and integers above int64's range as uint64;
    // beyond 2^53 the conversion may round.
    if (value->is_double()) return value->as_double();
    if (value->is_int64()) return static_cast<double>(value->as_int64());
    if (value->is_uint64()) return static_cast<double>(value->as_uint64());
    return fallback;
}

bool JsonBool(const json::object& object, std::string_view name, bool fallback)
{
    const json::value* value = object.if_contains(name);
    return value && value->is_bool() ? value->as_bool() : fallback;
}

const json::object& JsonObject(const json::object& object, std::string_view name)
{
    const json::value* value = object.if_contains(name);
    // Nothing is copied: a member found is valid only while `object` lives and keeps it.
    return value && value->is_object() ? value->as_object() : kEmpty;
}

const json::array& JsonArray(const json::object& object, std::string_view name)
{
    const json::value* value = object.if_contains(name);
    return value && value->is_array() ? value->as_array() : kEmptyArray;
}

} // namespace html
