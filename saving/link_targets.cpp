#include "saving/link_targets.h"

#include "frames/frame_src_processor.h"
#include "platform/base/text.h"
#include "platform/net/url_cracker.h"
#include "platform/shell/relative_path.h"

#include <algorithm>

namespace {

std::wstring_view WithoutFragment(std::wstring_view address) { return address.substr(0, address.find(L'#')); }

// Whether `value` resolves alike against every base: an address with a
// scheme other than "file" and a host, which resolution only makes
// canonical (it combines addresses without a host with the base).
bool ResolvesAloneOf(std::wstring_view value)
{
    if (value.find(L"://") == std::wstring_view::npos) return false;
    net::CUrl url;
    return url.CrackUrl(Narrow(value)) && url.GetScheme() != net::UrlScheme::kFile && !url.GetHostName().empty();
}

// Resolutions of such addresses, for every document of the save: each
// saved item is looked up by the sheets' targets and by its document's.
thread_local std::unordered_map<std::wstring, std::wstring> tAbsolute;

} // namespace

void CLinkTargets::SetDocument(std::wstring address, std::wstring base, std::wstring fromPath)
{
    resolved_.clear();
    base_.reset();
    document_ = AddressOf(address);
    base_ = base.empty() ? std::move(address) : std::move(base);
    if (base_->empty()) base_.reset();
    fromPath_ = std::move(fromPath);
    for (auto& entry : targets_) entry.second.link.reset();
}

void CLinkTargets::AddLocalCopy(std::wstring_view address, const std::wstring& path)
{
    if (address.empty() || path.empty()) return;
    // In the form Resolve gives: the page's own address comes as loaded.
    Target& target = targets_[AddressOf(address)];
    if (target.path.empty()) target.path = path;
}

void CLinkTargets::AddUnsaved(std::wstring_view address)
{
    if (address.empty()) return;
    targets_[AddressOf(address)].unsaved = true;
}

bool CLinkTargets::IsUnsaved(const std::wstring& address) const
{
    auto found = targets_.find(address);
    return found != targets_.end() && found->second.unsaved && found->second.path.empty();
}

void CLinkTargets::AddPageLink(std::wstring_view address, const std::wstring& elementPattern)
{
    if (address.empty()) return;
    auto known = std::find(patternTexts_.begin(), patternTexts_.end(), elementPattern);
    std::size_t index = static_cast<std::size_t>(known - patternTexts_.begin());
    if (known == patternTexts_.end()) {
        patterns_.emplace_back(elementPattern, boost::regex::perl);
        patternTexts_.push_back(elementPattern);
    }
    std::vector<std::size_t>& links = targets_[std::wstring(WithoutFragment(address))].pageLinks;
    if (std::find(links.begin(), links.end(), index) == links.end()) links.push_back(index);
}

std::wstring CLinkTargets::AddressOf(std::wstring_view value) const
{
    // Only such addresses are kept: one found needs no second look.
    const auto known = tAbsolute.find(std::wstring(value));
    if (known != tAbsolute.end()) return known->second;
    const bool alone = ResolvesAloneOf(value);
    const std::wstring resolved =
        ZoXMLInfoExtractors::CSAXFrameSrcProcessor::ResolveSrc(std::wstring(value), base_, nullptr);
    std::wstring address(WithoutFragment(resolved));
    if (alone) {
        if (tAbsolute.size() > 65536) tAbsolute.clear();
        tAbsolute.emplace(value, address);
    }
    return address;
}

std::wstring CLinkTargets::Resolve(std::wstring_view value) const
{
    if (IsAsciiBlank(value)) return {};
    // The fragment takes no part: the address before it is resolved once
    // for all the fragments a page links to.
    const std::wstring before(WithoutFragment(value));
    auto known = resolved_.find(before);
    if (known == resolved_.end()) known = resolved_.emplace(before, AddressOf(before)).first;
    return known->second;
}

std::optional<std::wstring> CLinkTargets::LocalLink(const std::wstring& address) const
{
    auto found = targets_.find(address);
    if (found == targets_.end() || found->second.path.empty()) return std::nullopt;
    const Target& target = found->second;
    if (!target.link) {
        std::wstring link;
        if (!PathRelativePathTo(link, fromPath_, target.path)) link = target.path;
        target.link = LinkForHtml(link);
    }
    return target.link;
}

bool CLinkTargets::IsPageLink(const std::wstring& address, std::wstring_view element) const
{
    auto found = targets_.find(address);
    if (found == targets_.end()) return false;
    const std::wstring name(element);
    for (std::size_t index : found->second.pageLinks)
        if (boost::regex_match(name, patterns_[index])) return true;
    return false;
}

std::wstring CLinkTargets::LinkForHtml(const std::wstring& path)
{
    std::wstring link;
    link.reserve(path.size());
    for (wchar_t c : path) {
        switch (c) {
        case L'"': link += L"%22"; break;
        case L'#': link += L"%23"; break;
        case L'%': link += L"%25"; break;
        case L'?': link += L"%3F"; break;
        default: link += c;
        }
    }
    return link;
}
