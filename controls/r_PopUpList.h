#pragma once
// The popup list of the class library, replaced at start by one that also tells the program when
// a menu loop begins and ends (to the active form) and when a popup menu closes (to one control).
#include "menus.h"

#include <cstdint>

namespace r_PopUpList {

// A popup menu closed: posted to win, which is then cleared (0, 0).
inline constexpr uint32_t wm_popupClosed = 0xB3E9;
// A menu loop begins or ends: sent to the active form with the loop message's parameters.
inline constexpr uint32_t wm_menuLoopEnter = 0xB3EA;
inline constexpr uint32_t wm_menuLoopExit = 0xB3EB;

// The control to be told when a popup menu closes; null at start, cleared at every close.
extern TWinControl* win;

class TPopupListEx : public TPopupList {
    KX_CLASS(TPopupListEx, r_PopUpList)
  public:
    // The three cases above, then always the class library's own handling; a failure is logged.
    void WndProc(TMessage& message) override;
};

// Sends msg with the message's parameters to the active form, when there is one; a failure there
// is logged.
void PerformMessage(uint32_t msg, const TMessage& message);

void r_PopUpList_initialization();
void r_PopUpList_finalization();

} // namespace r_PopUpList
