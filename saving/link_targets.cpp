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
// Kept as UTF-8, as the targets are: a byte a character.
constexpr std::size_t kMostAbsolute = 16384;
thread_local std::unordered_map<std::string, std::string> tAbsolute;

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
    Target& target = targets_[Narrow(AddressOf(address))];
    if (target.path.empty()) target.path = Narrow(path);
}

void CLinkTargets::AddUnsaved(std::wstring_view address)
{
    if (address.empty()) return;
    targets_[Narrow(AddressOf(address))].unsaved = true;
}

const CLinkTargets::Target* CLinkTargets::Find(const std::wstring& address) const
{
    auto found = targets_.find(Narrow(address));
    return found == targets_.end() ? nullptr : &found->second;
}

bool CLinkTargets::IsUnsaved(const std::wstring& address) const
{
    const Target* target = Find(address);
    return target && target->unsaved && target->path.empty();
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
    std::vector<std::size_t>& links = targets_[Narrow(WithoutFragment(address))].pageLinks;
    if (std::find(links.begin(), links.end(), index) == links.end()) links.push_back(index);
}

std::wstring CLinkTargets::AddressOf(std::wstring_view value) const
{
    // Only such addresses are kept: one found needs no second look.
    const std::string key = Narrow(value);
    const auto known = tAbsolute.find(key);
    if (known != tAbsolute.end()) return Widen(known->second);
    const bool alone = ResolvesAloneOf(value);
    const std::wstring resolved =
        ZoXMLInfoExtractors::CSAXFrameSrcProcessor::ResolveSrc(std::wstring(value), base_, nullptr);
    std::wstring address(WithoutFragment(resolved));
    if (alone) {
        if (tAbsolute.size() > kMostAbsolute) tAbsolute.clear();
        tAbsolute.emplace(key, Narrow(address));
    }
    return address;
}

std::wstring CLinkTargets::Resolve(std::wstring_view value) const
{
    if (IsAsciiBlank(value)) return {};
    // The fragment takes no part: the address before it is resolved once
    // for all the fragments a page links to.
    const std::wstring_view before = WithoutFragment(value);
    const std::string key = Narrow(before);
    auto known = resolved_.find(key);
    if (known == resolved_.end()) known = resolved_.emplace(key, Narrow(AddressOf(before))).first;
    return Widen(known->second);
}

std::optional<std::wstring> CLinkTargets::LocalLink(const std::wstring& address) const
{
    const Target* target = Find(address);
    if (!target || target->path.empty()) return std::nullopt;
    if (!target->link) {
        std::wstring link;
        const std::wstring path = Widen(target->path);
        if (!PathRelativePathTo(link, fromPath_, path)) link = path;
        target->link = Narrow(LinkForHtml(link));
    }
    return Widen(*target->link);
}

bool CLinkTargets::IsPageLink(const std::wstring& address, std::wstring_view element) const
{
    const Target* target = Find(address);
    if (!target) return false;
    const std::wstring name(element);
    for (std::size_t index : target->pageLinks)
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
