// Rewriting the addresses a style sheet or a style attribute names, every
// other character kept: what the saved sheets, <style> elements and style
// attributes of a saved page are written from.
#pragma once

#include "platform/html/css_references.h"
#include "saving/link_targets.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The new address for a reference, or nothing to keep it as written.
using CssAddressMap = std::function<std::optional<std::wstring>(const html::CssReference&)>;

// `text` with each reference `newAddress` gives an address for replaced by
// it: a quoted reference by a string, an unquoted url(...) by url("...").
// `changed` (may be null) says whether anything was replaced.
std::wstring RewriteCssReferences(std::wstring_view text, html::CssText what, const CssAddressMap& newAddress,
                                  bool* changed = nullptr);

// Where a reference of CSS text leads once saved, for `targets` set to the
// text's document or sheet (its address, base and the file it is written
// to): the local copy when one was saved, with the reference's fragment;
// else, for a reference written relatively, its full address, so that the
// text read from its new place still names the same file; nothing for an
// address written with a scheme and not saved (data:, javascript:, a file
// that could not be had) or one that names nothing.
std::optional<std::wstring> CssLinkFor(const html::CssReference& reference, const CLinkTargets& targets);

// `text` with every reference pointed where CssLinkFor says.
std::wstring RewriteCssText(std::wstring_view text, html::CssText what, const CLinkTargets& targets,
                            bool* changed = nullptr);

// `text` as a CSS string token: in double quotes, with '"', '\', '<' (so
// that it never ends a <style> element) and control characters escaped.
std::wstring CssString(std::wstring_view text);
