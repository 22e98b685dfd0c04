// JSON text as the host writes it (the report's lines, the answers to the
// browser extension, the strings of the manifests), in one form that the
// scripts and extensions reading it may rely on: no blanks, text that is
// not UTF-8 with replacement characters, control characters escaped,
// other characters as they are, fractions in plain decimals ("0.25",
// "3.0").
#pragma once

#include <boost/json/value.hpp>

#include <string>

enum class JsonKeys {
    AsGiven,  // each object's members in their order
    Sorted,   // in the byte order of their names, the answers' form
};

std::string JsonText(const boost::json::value& value, JsonKeys keys = JsonKeys::AsGiven);
