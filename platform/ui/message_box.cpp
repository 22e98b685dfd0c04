#include "platform/ui/message_box.h"

#include "platform/ui/console_backend.h"

int MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT /*type*/)
{
    ui_detail::ConsoleBackend::Instance().PrintMessage(caption ? caption : "", text ? text : "");
    return IDOK;
}
