// Bounds on what a page's content may cost, shared by every stage that
// transfers, stores or reads a body.
//
// - A text a stage must read whole (an HTML document, a style sheet) longer
//   than maxTextBytes is not read: its resource is saved unchanged and not
//   analysed. Every reader asks FitsTextBound, so the bound is one setting.
// - A body longer than maxBodyBytes after content decoding fails, and so
//   does one that content decoding makes more than maxExpansionRatio times
//   as long as what came over the wire (once it passes
//   expansionFloorBytes, so that small bodies that compress well are never
//   refused). Either way the item fails with the reason.
#pragma once

#include <cstdint>
#include <string>

namespace net {

struct ContentLimits {
    std::uint64_t maxTextBytes = 64ull << 20;
    std::uint64_t maxBodyBytes = 4ull << 30;
    std::uint64_t maxExpansionRatio = 200;
    std::uint64_t expansionFloorBytes = 1ull << 20;
};

// The process's bounds. Changing them affects what is read or transferred
// afterwards (the host sets them from its options; tests lower them).
ContentLimits& CurrentContentLimits();

// True when a text of `bytes` bytes may be read whole.
bool FitsTextBound(std::uint64_t bytes);

// Why a text was not read: "larger than the 64 MiB bound for texts that are
// analysed".
std::string TextBoundReason();

// Why a body announced longer than the body bound (its Content-Length) is
// refused before it comes.
std::string AnnouncedBodyReason();

// Why a body is refused, or "" when `decodedBytes` (after content decoding)
// from `wireBytes` on the wire stays within the bounds.
std::string BodyBoundReason(std::uint64_t decodedBytes, std::uint64_t wireBytes);

} // namespace net
