#pragma once
// Popup menus built from string lists: the user picks one of a few texts (sort orders, filters, columns,
// names) and the caller learns its index. Each string becomes an item; a string whose object is a string
// list opens a submenu built from that list, one whose object is a bitmap shows it as the item's picture;
// a caption "-" is a separator. The Popup functions build, show, wait, answer the chosen index and free.

#include <functional>

#include "platform/vcl/menus.h"

class TStrings;

class TStringsPopup : public TPopupMenu {
public:
    using TItemDatEvent = std::function<void(TMenuItem* item, void* data)>;
    using TItemStrEvent = std::function<void(TMenuItem* item, const AnsiString& text)>;

    TStringsPopup(TComponent* owner, TStrings* strings);
    TStringsPopup(TComponent* owner, TStrings* strings, TItemDatEvent onItem, void* data);
    TStringsPopup(TComponent* owner, TStrings* strings, TItemStrEvent onItem, const AnsiString& text);

    // The index of the chosen item within its own level; -1 when none was chosen.
    int Chosen() const { return fChosen; }

    // Builds the items from the strings given at construction (once; showing builds them when needed).
    void Build();
    // Builds one level under parent, recursing for submenus.
    void PopupFromStrings(TMenuItem* parent, TStrings* strings);
    void MenuItemClick(TMenuItem* item);
    // Shows the menu at a screen point; unless noWait, pending messages are handled so the click has
    // run before it returns. PopupDropped refers to the menu meanwhile.
    void Popup(int x, int y, bool noWait);
    // With selected >= 0 the top-level items become radio items and the one at selected (when within
    // the items) is checked; then shown, waiting.
    void RadioPopup(int x, int y, int selected);

protected:
    // A new item owned by parent; the themed popup makes its own kind.
    virtual TMenuItem* CreateMenuItem(TMenuItem* parent);
    virtual void SetItemCaption(const AnsiString& caption, TMenuItem* item);

private:
    using TPopupMenu::Popup;
    TStrings* fStrings;
    TItemDatEvent fOnItemDat;
    void* fData = nullptr;
    TItemStrEvent fOnItemStr;
    AnsiString fText;
    int fChosen = -1;
    bool fBuilt = false;
};

// The popup being shown at the moment, or null. The main window and the base forms refuse to close
// while it is set.
extern TPopupMenu* PopupDropped;

// The creators of the popups that the Popup functions show. The themed menus set them to themed
// popups; while one is empty a plain TStringsPopup owned by the application is made.
extern std::function<TStringsPopup*(TStrings* strings)> PStringsPopupCreate;
extern std::function<TStringsPopup*(TStrings* strings, void* data, TStringsPopup::TItemDatEvent onItem)>
    PStringsPopupCreateDat;
extern std::function<TStringsPopup*(TStrings* strings, const AnsiString& text,
                                    TStringsPopup::TItemStrEvent onItem)>
    PStringsPopupCreateStr;

// At the mouse: the text split at ";" into items, radio items with selected checked; the chosen index
// or -1.
int Popup(const AnsiString& text, int selected);
int Popup(TStrings* strings, int selected);
// At a screen point, as radio items.
int Popup(TStrings* strings, TPoint at, int selected);
// Below the control (at the mouse when there is none), plain items.
int Popup(TStrings* strings, TControl* control);
// Below the control as radio items, each choice also reported through onItem.
int Popup(TStrings* strings, TControl* control, int selected, TStringsPopup::TItemDatEvent onItem, void* data);
int Popup(TStrings* strings, TControl* control, int selected, TStringsPopup::TItemStrEvent onItem,
          const AnsiString& text);
// Shows a menu below the control (which must have a parent), moved by the menu's alignment.
void Popup(TPopupMenu* menu, TControl* control);
