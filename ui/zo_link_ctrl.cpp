/*
 * Link activation runs the parent's command handler before Navigate returns.
 */
#include "ui/zo_link_ctrl.h"

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

void CZoLinkCtrl::Navigate()
{
    // Notification code 0 equals BN_CLICKED.
    SendMessageA(GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID(m_hWnd)), 0),
                 reinterpret_cast<LPARAM>(m_hWnd));
}
