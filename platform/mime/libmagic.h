// Include this header instead of <magic.h>: the one place the mime layer
// meets libmagic. Only the layer's .cpp files include it.
#pragma once

#include <magic.h>

#include <memory>

namespace mime::libmagic {

struct CookieDeleter {
    void operator()(magic_t cookie) const { magic_close(cookie); }
};
using Cookie = std::unique_ptr<std::remove_pointer_t<magic_t>, CookieDeleter>;

} // namespace mime::libmagic
