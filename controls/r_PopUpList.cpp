// The popup list that tells the program about menu loops and closed popup menus.
#include "r_PopUpList.h"

#include "r_base.h"
#include "screen.h"

#include <string>

namespace r_PopUpList {

TWinControl* win = nullptr;

void PerformMessage(uint32_t msg, const TMessage& message) {
    TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
    if (!form) return;
    try {
        form->Perform(msg, message.WParam, message.LParam);
    } catch (...) {
        ::log("TPopUpListEx.PerformMessage " + std::to_string(msg - 0xB000) + " " + std::to_string(message.Msg) + " " +
              std::to_string(static_cast<uintptr_t>(message.WParam)) + " " +
              std::to_string(static_cast<intptr_t>(message.LParam)));
    }
}

void TPopupListEx::WndProc(TMessage& message) {
    try {
        switch (message.Msg) {
        case WM_MENUSELECT:
            // The flags 0xFFFF with no menu: the popup menu has closed.
            if (((message.WParam >> 16) & 0xFFFF) == 0xFFFF && message.LParam == 0) {
                TWinControl* told = win;
                win = nullptr;
                if (told) PostMessage(told->Handle(), wm_popupClosed, 0, 0);
            }
            break;
        case WM_ENTERMENULOOP: PerformMessage(wm_menuLoopEnter, message); break;
        case WM_EXITMENULOOP: PerformMessage(wm_menuLoopExit, message); break;
        default: break;
        }
    } catch (...) {
        ::log("TpopUpListEx  " + std::to_string(message.Msg));
    }
    TPopupList::WndProc(message);
}

void r_PopUpList_initialization() {
    // Every popup menu of the process goes through the new list from now on; the class library
    // frees it at its end.
    delete PopupList;
    PopupList = new TPopupListEx();
}

void r_PopUpList_finalization() {}

} // namespace r_PopUpList
