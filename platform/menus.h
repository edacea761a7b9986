#pragma once
// Popup menus: the system's menus by their Windows names (CreatePopupMenu, AppendMenu,
// TrackPopupMenu), shown as the layer's own windows, and the class library's popup menu, menu
// items and popup list on them.
#include "forms.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A menu handle is an id that is never given out twice, as window handles are.
struct HMENU__;
using HMENU = HMENU__*;

// ---- menu items ----
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_GRAYED = 0x0001;
inline constexpr uint32_t MF_DISABLED = 0x0002;
inline constexpr uint32_t MF_CHECKED = 0x0008;
inline constexpr uint32_t MF_POPUP = 0x0010;
inline constexpr uint32_t MF_HILITE = 0x0080; // in WM_MENUSELECT: the item is highlighted
inline constexpr uint32_t MF_OWNERDRAW = 0x0100;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;

HMENU CreatePopupMenu();
// Destroys the menu and the submenus in it; false for no menu.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
// Appends an item: a text (MF_STRING; "&" marks no key here and is not shown), a separator, or
// with MF_POPUP a submenu whose handle is idNewItem (the menu then owns it). Disabled with
// MF_GRAYED or MF_DISABLED.
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idNewItem, const std::string& text);
// An owner-drawn item (MF_OWNERDRAW): the owner window of the menu measures it (WM_MEASUREITEM)
// and draws it (WM_DRAWITEM), with itemData handed to it.
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idNewItem, uintptr_t itemData);
// -1 for no menu.
int GetMenuItemCount(HMENU menu);
// The submenu of the item at pos; null when it has none.
HMENU GetSubMenu(HMENU menu, int pos);
// The command id of the item at pos; 0xFFFFFFFF for a submenu or no item.
uint32_t GetMenuItemID(HMENU menu, int pos);
// The screen rectangle of the item at pos of a menu on show; false when it is not shown.
bool GetMenuItemRect(HWND wnd, HMENU menu, uint32_t pos, TRect* rect);
// The layer's window that shows the menu now; null when it is not shown.
HWND GetMenuWindow(HMENU menu);

// ---- tracking ----
inline constexpr uint32_t TPM_LEFTALIGN = 0x0000;
inline constexpr uint32_t TPM_CENTERALIGN = 0x0004;
inline constexpr uint32_t TPM_RIGHTALIGN = 0x0008;
inline constexpr uint32_t TPM_TOPALIGN = 0x0000;
inline constexpr uint32_t TPM_VCENTERALIGN = 0x0010;
inline constexpr uint32_t TPM_BOTTOMALIGN = 0x0020;
inline constexpr uint32_t TPM_NONOTIFY = 0x0080;
inline constexpr uint32_t TPM_RETURNCMD = 0x0100;

// The messages of a menu loop, sent to the owner window.
inline constexpr uint32_t WM_DRAWITEM = 0x002B;
inline constexpr uint32_t WM_MEASUREITEM = 0x002C;
inline constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
inline constexpr uint32_t WM_MENUSELECT = 0x011F;
inline constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
inline constexpr uint32_t WM_EXITMENULOOP = 0x0212;

// Owner drawing: the kind of control, the state of the item and what is to be drawn.
inline constexpr uint32_t ODT_MENU = 1;
inline constexpr uint32_t ODS_SELECTED = 0x0001;
inline constexpr uint32_t ODS_GRAYED = 0x0002;
inline constexpr uint32_t ODS_DISABLED = 0x0004;
inline constexpr uint32_t ODS_CHECKED = 0x0008;
inline constexpr uint32_t ODA_DRAWENTIRE = 0x0001;
// WM_MEASUREITEM's lParam: the owner sets the item's size.
struct MEASUREITEMSTRUCT {
    uint32_t CtlType = ODT_MENU;
    uint32_t CtlID = 0;
    uint32_t itemID = 0;
    uint32_t itemWidth = 0;
    uint32_t itemHeight = 0;
    uintptr_t itemData = 0;
};
// WM_DRAWITEM's lParam: the owner draws the item into hDC within rcItem.
struct DRAWITEMSTRUCT {
    uint32_t CtlType = ODT_MENU;
    uint32_t CtlID = 0;
    uint32_t itemID = 0;
    uint32_t itemAction = ODA_DRAWENTIRE;
    uint32_t itemState = 0;
    HMENU hwndItem = nullptr; // the menu of the item
    HDC hDC = nullptr;
    TRect rcItem;
    uintptr_t itemData = 0;
};

// Shows the menu at the screen point (aligned by the TPM_ flags, kept on the point's monitor) in
// windows of the layer's own above every window, and runs the menu loop until an item is chosen
// or the menu is closed: with the mouse (pointing opens submenus, a release on an item chooses it)
// or the keys (arrows, Enter, Escape). The owner gets WM_ENTERMENULOOP, WM_INITMENUPOPUP,
// WM_MENUSELECT as items are highlighted, the owner-draw messages, and at the end WM_MENUSELECT
// with the flags 0xFFFF and no menu, then WM_EXITMENULOOP. A button press outside the menus closes
// them with no choice; that press goes on to the window under it as held-back input, which the
// caller may take from the queue first (PeekMessage). With TPM_RETURNCMD the result is the chosen
// id (0 for none); otherwise a choice is posted to the owner as WM_COMMAND and the result is
// nonzero. In non-interactive mode no menu is shown and the result is 0 at once; so it is while
// another menu is on show.
int TrackPopupMenu(HMENU menu, uint32_t flags, int x, int y, int reserved, HWND owner,
                   const TRect* rect = nullptr);
// Closes the menu on show, as if the user closed it; false when none is shown.
bool EndMenu();

// ---- the class library's popup menus ----
class TPopupMenu;

class TMenuItem : public TComponent {
    KX_CLASS(TMenuItem, Menus)
  public:
    explicit TMenuItem(TComponent* aowner);
    ~TMenuItem() override;
    std::string Caption; // "-" is a separator
    bool Enabled = true;
    bool Checked = false;
    bool Visible = true;
    TNotifyEvent OnClick;
    // The id the item's menu entry carries; unique in the process.
    uint16_t Command() const { return fcommand; }
    // The items under this one, which it owns.
    int Count() const { return static_cast<int>(fitems.size()); }
    TMenuItem* Items(int i) const { return fitems[static_cast<size_t>(i)]; }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    void Clear();
    TMenuItem* Parent() const { return fparent; }
    // The item of that command, this one or one below it; null when none has it.
    TMenuItem* Find(uint16_t command);
    virtual void Click();

  private:
    uint16_t fcommand;
    std::vector<TMenuItem*> fitems;
    TMenuItem* fparent = nullptr;
};

enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };

// Pops up its items through the popup list's window, which turns the chosen command into the
// item's click.
class TPopupMenu : public TComponent {
    KX_CLASS(TPopupMenu, Menus)
  public:
    explicit TPopupMenu(TComponent* aowner);
    ~TPopupMenu() override;
    TMenuItem* Items() const { return fitems.get(); }
    // Shows the menu at the screen point and returns when it is closed; a chosen item's click
    // comes with the next turn of the message loop.
    virtual void Popup(int X, int Y);
    // Clicks the item of the command; false when no item of this menu has it.
    bool DispatchCommand(uint16_t command);
    TNotifyEvent OnPopup;
    TPopupAlignment Alignment = paLeft;

  private:
    std::unique_ptr<TMenuItem> fitems;
};

// The class library's list of popup menus and the hidden window that all their menu messages go
// to: its window procedure hands a chosen command to the menu whose item has it.
class TPopupList : public TObject {
    KX_CLASS(TPopupList, Menus)
  public:
    TPopupList();
    ~TPopupList() override;
    // The hidden window, made on first use.
    HWND Window();
    void Add(TPopupMenu* menu);
    void Remove(TPopupMenu* menu);
    int Count() const { return static_cast<int>(fmenus.size()); }
    virtual void WndProc(TMessage& message);

  private:
    std::vector<TPopupMenu*> fmenus;
    std::unique_ptr<TWinControl> fwindow;
};
// Made with the application object and freed with it; a unit may put an object of its own class
// in its place at its start (the old one freed).
extern TPopupList* PopupList;
