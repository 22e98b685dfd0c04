// The links of the save dialog's panel ("Help", "About"): hyperlinks whose
// activation (a click, or Enter or Space with the focus) is a command to
// the dialog, WM_COMMAND(the link's id, 0) with the link as sender, instead
// of opening an address. They never turn to the visited colour.
#pragma once

#include "platform/ui/hyperlink.h"

class CZoLinkCtrl final : public CHyperLinkImpl {
public:
    CZoLinkCtrl() = default;
    ~CZoLinkCtrl() = default;

protected:
    void Navigate() override;
};
