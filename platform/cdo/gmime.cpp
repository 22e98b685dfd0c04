#include "platform/cdo/gmime.h"

#include <mutex>

namespace cdo::gmime {

void Initialise()
{
    // GMime's global state lives as long as the process: shutting it down
    // while another thread writes a message would pull its tables away.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

} // namespace cdo::gmime
