// The stylesheet that turns the analysers' output into the page-info
// document the saving stages read (page_info_stylesheet.xsl), kept in
// scrambled form: read it with UnscrambleText and the key below.
#pragma once

#include <string>

extern const unsigned char kPageInfoStylesheetKey;
extern const std::string kStoredPageInfoStylesheet;
