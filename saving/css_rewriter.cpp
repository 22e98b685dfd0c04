/*
 * Rewrites addresses in CSS text by splicing. RewriteCssReferences copies the stretches between
 * references and asks a callback for each new address, which goes out through CssString.
 * RewriteCssText passes CssLinkFor as that callback, so the targets decide between a local link, a
 * full address and no change.
 */
#include "saving/css_rewriter.h"

#include "platform/net/url_functions.h"

#include <cstdio>

std::wstring CssString(std::wstring_view text)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            quoted += L'\\';
            quoted += c;
        } else if (c == L'<' || c < 0x20 || c == 0x7F) {
            // A hex escape ends at a blank, which the escape consumes.
            wchar_t escape[16];
            // For example '<' before 'a' becomes \3c a; without the blank the two would read as
            // one escape, \3ca.
            std::swprintf(escape, 16, L"\\%x ", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + L"\"";
}

std::wstring RewriteCssReferences(std::wstring_view text, html::CssText what, const CssAddressMap& newAddress,
                                  bool* changed)
{
    std::wstring rewritten;
    std::size_t copied = 0;
    bool any = false;
    for (const html::CssReference& reference : html::FindCssReferences(text, what)) {
        const std::optional<std::wstring> address = newAddress(reference);
        if (!address) continue;
        // copied is the end of the last replaced reference, so one the callback declined is
        // carried over with the next stretch. This relies on references coming in ascending order
        // without overlap.
        rewritten.append(text.substr(copied, reference.begin - copied));
        rewritten += reference.quoted ? CssString(*address) : L"url(" + CssString(*address) + L")";
        copied = reference.end;
        any = true;
    }
    if (changed) *changed = any;
    if (!any) return std::wstring(text);
    rewritten.append(text.substr(copied));
    return rewritten;
}

std::optional<std::wstring> CssLinkFor(const html::CssReference& reference, const CLinkTargets& targets)
{
    const std::string scheme = SchemeOfAddress(reference.address);
    // Addresses that carry their content or run code stay as they are.
    if (scheme == "data" || scheme == "javascript") return std::nullopt;
    const std::wstring address = targets.Resolve(reference.address);
    if (address.empty()) return std::nullopt;
    const std::size_t hash = reference.address.find(L'#');
    const std::wstring fragment = hash == std::wstring::npos ? std::wstring() : reference.address.substr(hash);
    // Tried before the scheme test, so an address written in full also becomes a local link when a
    // copy was saved.
    if (auto link = targets.LocalLink(address)) return *link + fragment;
    if (!scheme.empty()) return std::nullopt;
    return address + fragment;
}

std::wstring RewriteCssText(std::wstring_view text, html::CssText what, const CLinkTargets& targets, bool* changed)
{
    return RewriteCssReferences(
        text, what, [&targets](const html::CssReference& reference) { return CssLinkFor(reference, targets); },
        changed);
}
