// What the user adds to a page's requests (net/transfer_options.h), given
// to the live engine's Chromium so that its requests carry what the
// transfers' do:
//
// - Cookies (those the transfers send, net/transfer_cookies.h) go into the
//   browser's cookie store before the page loads, each with its domain,
//   path, secure flag and expiry, so that Chromium sends each where libcurl
//   would. The page is opened in a browser context of its own, whose
//   cookies live in memory only.
// - Request lines go with every request, but those that carry a login
//   (Authorization, Cookie): these are added only to the requests for the
//   site of the address (net::ForLoginSite), as each is held at its start,
//   and taken out of a request for another site that Chromium would give
//   them to (a redirect's).
// - The user agent is Chromium's own; the referer that of the navigation.
// - Certificates: without checks, Chromium's switch for it; the
//   certificates the transfers trust (a file, a hashed folder) become the
//   trust anchors of an NSS database in the browser's own home
//   (nss_trust.h), for that run only, beside Chromium's own roots.
//
// Nothing of a cookie's or a line's value is written anywhere or put in a
// message.
#pragma once

#include "platform/net/transfer_options.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace html {

class LiveRequestSettings {
public:
    // Of the options as they stand.
    explicit LiveRequestSettings(const net::TransferOptions& options);

    // Chromium's switches for them.
    std::vector<std::string> Switches() const;

    // Whether certificates are named to trust, and the trust database made
    // of them in `home`, the browser's HOME ($HOME/.pki/nssdb), by way of
    // the empty folder `scratch` (nss_trust.h, which raises).
    bool TrustsCertificates() const { return !options_.caFile.empty() || !options_.caFolder.empty(); }
    void TrustCertificates(const std::string& home, const std::string& scratch) const;

    // Whether cookies go with the requests, and the parameters of
    // Network.setCookie for each.
    bool SendsCookies() const { return !options_.cookieFile.empty() || !options_.cookies.empty(); }
    std::vector<boost::json::object> Cookies() const;

    // Network.setExtraHTTPHeaders' headers: the lines that carry no login.
    const boost::json::object& ExtraHeaders() const { return everywhere_; }

    // Whether every request is to be held at its start (Fetch.requestPaused)
    // for RequestHeaders.
    bool HoldsRequests() const { return !login_.empty(); }
    // The headers a request to `url`, held with `headers`, is to go on with;
    // nullopt to go on as it is.
    std::optional<boost::json::array> RequestHeaders(const std::string& url, const boost::json::object& headers) const;

    // The referrer of the page's navigation; "" for none.
    const std::string& Referer() const { return options_.referer; }

private:
    net::TransferOptions options_;
    boost::json::object everywhere_;
    std::vector<std::pair<std::string, std::string>> login_;  // name, value
};

// The cookies Chromium holds once the page has loaded (Storage.getCookies'
// list), given to the transfers that load the rest: what the servers set
// meanwhile goes with them too (net::AddTransferCookies).
void GiveCookiesToTransfers(const boost::json::array& cookies);

} // namespace html
