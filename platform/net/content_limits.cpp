#include "platform/net/content_limits.h"

namespace net {
namespace {

std::string Mebibytes(std::uint64_t bytes)
{
    const std::uint64_t whole = bytes >> 20;
    if (whole > 0 && (whole << 20) == bytes) return std::to_string(whole) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

ContentLimits& CurrentContentLimits()
{
    static ContentLimits limits;
    return limits;
}

bool FitsTextBound(std::uint64_t bytes) { return bytes <= CurrentContentLimits().maxTextBytes; }

std::string TextBoundReason()
{
    return "larger than the " + Mebibytes(CurrentContentLimits().maxTextBytes) + " bound for texts that are analysed";
}

std::string AnnouncedBodyReason()
{
    return "the body is announced as longer than " + Mebibytes(CurrentContentLimits().maxBodyBytes) +
           ", the bound for one body";
}

std::string BodyBoundReason(std::uint64_t decodedBytes, std::uint64_t wireBytes)
{
    const ContentLimits& limits = CurrentContentLimits();
    if (decodedBytes > limits.maxBodyBytes)
        return "the body grew past " + Mebibytes(limits.maxBodyBytes) + ", the bound for one body";
    if (decodedBytes > limits.expansionFloorBytes && decodedBytes / limits.maxExpansionRatio > wireBytes)
        return "the body expands more than " + std::to_string(limits.maxExpansionRatio) +
               " times its size on the wire (a compression bomb)";
    return {};
}

} // namespace net
