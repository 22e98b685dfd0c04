// Percent coding (RFC 3986 section 2.1): a byte written as "%" and two
// hexadecimal digits, for every address function of the layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

// The byte of the escape at `text[at]`: "%" and two hexadecimal digits of
// either case. -1 when no whole escape starts there (another character, a
// "%" without its two digits, `at` past the end).
int PercentEscapeAt(std::string_view text, std::size_t at);

// Appends the escape of `byte`, its digits in upper case ("%2F").
void AppendPercentEscape(std::string& out, unsigned char byte);

// Decodes `text` into `out`: every escape becomes its byte. Returns false,
// with `out` unspecified, when a "%" starts no escape.
bool PercentDecode(std::string_view text, std::string& out);

// Decodes `text` as browsers read addresses: every escape becomes its
// byte, and a "%" that starts no escape stays as it is.
std::string PercentDecodeLenient(std::string_view text);

// `text` with every byte that is part of no well-formed UTF-8 sequence, and
// every NUL, written as its escape ("%FF"): text that holds as a name, and
// says which bytes it came from.
std::string EscapeNonUtf8(std::string_view text);

} // namespace net
