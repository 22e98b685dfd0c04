/*
 * Stands in for a members-only web site on a local test server and later judges a saved copy of
 * its page. A visit to /login sets the session cookie and redirects to the page, which loads a
 * badge that needs the cookie and a frame that does not. The badge's bytes are read once and used
 * twice, by the handler that serves them and by the check that compares the saved file with them.
 */
#include "tests/extension/members_site.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace extension_testing {
namespace {

constexpr char kPage[] = R"page(<!DOCTYPE html>
<html><head><title>Members' page</title>
<style>body { font: 16px sans-serif; margin: 20px; } li { color: #246; } img { display: block; }</style>
</head><body>
<h1>Members only</h1>
<img id="badge" src="/members/badge.png" width="64" height="64" alt="">
<button id="more" onclick="build()">Show the list</button>
<ul id="list"></ul>
<form><label>Name <input id="name" name="name"></label></form>
<iframe src="/frame.htm" width="300" height="80"></iframe>
<script>
function build() {
  for (const word of ['apples', 'pears', 'plums']) {
    const item = document.createElement('li');
    item.textContent = word;
    document.getElementById('list').append(item);
  }
}
</script>
</body></html>)page";

constexpr char kFrame[] = "<!DOCTYPE html><html><body style='margin:4px;font:14px sans-serif'>"
                          "<p>Inside the frame</p></body></html>";

} // namespace

// badge_ is declared before server_, so its bytes are loaded before a handler can be asked for
// them. The badge's handler captures this and reads badge_ on each request, so the object must
// stay where it was built.
MembersSite::MembersSite()
    : badge_(testing_support::ReadFileBytes(testing_support::SourceDir() + "/tests/fixtures/sites/images/pic.png")),
      server_([this](httplib::Server& http) {
          http.Get("/login", [](const httplib::Request&, httplib::Response& response) {
              response.set_header("Set-Cookie", "session=member-7; HttpOnly; Path=/");
              response.set_redirect("/members.htm");
          });
          // The badge is shown to members only: with the session's cookie.
          http.Get("/members/badge.png", [this](const httplib::Request& request, httplib::Response& response) {
              // A saver that fetched the badge itself, without the browser's cookie, would get a
              // 403 and no image, and the later byte comparison would fail.
              if (request.get_header_value("Cookie").find("session=member-7") == std::string::npos)
                  response.status = 403;
              else response.set_content(badge_, "image/png");
          });
      })
{
    server_.Serve("/members.htm", kPage);
    server_.Serve("/frame.htm", kFrame);
}

void MembersSite::ExpectSavedAsShown(const std::filesystem::path& file, const testing_support::HeadlessChromium& judge,
                                     const std::string& png) const
{
    const std::string saved = testing_support::ReadFileBytes(file);
    // The served page has an empty list, so these items can only come from the document as the
    // button's script left it.
    EXPECT_NE(saved.find("<li>apples</li><li>pears</li><li>plums</li>"), std::string::npos) << saved;
    // The served input has no value attribute, and typing changes only the element's state; the
    // saver has to write the typed text out as an attribute.
    EXPECT_NE(saved.find(std::string("value=\"") + kTypedName + "\""), std::string::npos) << saved;
    // For members.htm the stem is "members", which gives the folder members_files beside it.
    const std::filesystem::path folder = file.parent_path() / (file.stem().string() + "_files");
    EXPECT_EQ(testing_support::ReadFileBytes(folder / "badge.png"), badge_);
    EXPECT_NE(testing_support::ReadFileBytes(folder / "frame.htm").find("Inside the frame"), std::string::npos);
    std::string error;
    std::vector<std::string> requests;
    // ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(judge.Screenshot("file://" + file.string(), png, testing_support::HeadlessChromium::Network::kBlocked,
                                 error, 1024, 768, &requests))
        << error;
    EXPECT_EQ(requests, std::vector<std::string> {});
}

} // namespace extension_testing
