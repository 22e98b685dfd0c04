/*
 * Turns a Boost.JSON value into text by walking it recursively and appending to one string.
 * Strings and member names are made valid UTF-8 first, doubles get plain decimals, and the
 * remaining scalars are left to Boost's serializer. The key order is handed down through every
 * level, so nested objects follow it too.
 */
#include "host/json_text.h"

#include "platform/base/text.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

namespace json = boost::json;

void AppendString(std::string& out, std::string_view text)
{
    out += json::serialize(json::string_view(ValidUtf8(text)));
}

// The shortest decimals that read back as the same number, never with an
// exponent (Boost.JSON would write 3.0 as "3E0").
void AppendDouble(std::string& out, double number)
{
    // JSON has no spelling for infinity or NaN, so both become null.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    // In fixed form the largest double takes 309 digits and the smallest ones about 327 characters
    // with their sign, so the buffer has room for any double and to_chars cannot run out of it.
    char digits[400];
    const auto written = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed);
    const std::string_view text(digits, static_cast<std::size_t>(written.ptr - digits));
    out += text;
    // to_chars writes 3.0 as "3"; the added ".0" keeps it recognisable as a fraction type.
    if (text.find('.') == std::string_view::npos) out += ".0";
}

void Append(std::string& out, const json::value& value, JsonKeys keys)
{
    switch (value.kind()) {
    case json::kind::string:
        AppendString(out, value.get_string());
        return;
    case json::kind::double_:
        AppendDouble(out, value.get_double());
        return;
    case json::kind::array: {
        out += '[';
        bool first = true;
        for (const json::value& element : value.get_array()) {
            if (!first) out += ',';
            first = false;
            Append(out, element, keys);
        }
        out += ']';
        return;
    }
    case json::kind::object: {
        std::vector<const json::key_value_pair*> members;
        // Sorting pointers leaves the caller's value untouched and copies no members.
        for (const json::key_value_pair& member : value.get_object()) members.push_back(&member);
        if (keys == JsonKeys::Sorted)
            std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key() < b->key(); });
        out += '{';
        for (const json::key_value_pair* member : members) {
            // The first member is known by its address. An empty object never enters the loop, so
            // front() is not called on an empty vector.
            if (member != members.front()) out += ',';
            AppendString(out, member->key());
            out += ':';
            Append(out, member->value(), keys);
        }
        out += '}';
        return;
    }
    default:  // numbers without a fraction, booleans, null
        out += json::serialize(value);
    }
}

} // namespace

std::string JsonText(const json::value& value, JsonKeys keys)
{
    std::string out;
    Append(out, value, keys);
    return out;
}
