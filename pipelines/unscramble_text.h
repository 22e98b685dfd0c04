// Texts kept in the program in scrambled form: the Base64 text of bytes
// that were XORed with a key byte after a rotation.
#pragma once

#include <string>

// Decodes `stored` as standard Base64, skipping characters outside its
// alphabet (line breaks, blanks); "=" padding ends the data. Each decoded
// byte is XORed with `key` and then rotated left by two bits. The result,
// up to its first zero byte, goes to `text`. Returns false, leaving `text`
// untouched, when `stored` is not Base64: a lone character left over at
// the end, or data after the padding.
bool UnscrambleText(const std::string& stored, unsigned char key, std::string& text);
