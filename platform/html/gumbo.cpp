#include "platform/html/gumbo.h"

namespace html {

namespace {

GumboOptions ParserOptions()
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    return options;
}

} // namespace

void GumboOutputDeleter::operator()(GumboOutput* output) const
{
    GumboOptions options = ParserOptions();
    gumbo_destroy_output(&options, output);
}

GumboOutputPtr ParseHtml(std::string_view utf8)
{
    GumboOptions options = ParserOptions();
    return GumboOutputPtr(gumbo_parse_with_options(&options, utf8.data(), utf8.size()));
}

} // namespace html
