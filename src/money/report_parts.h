#pragma once
// Small builders the finance report windows share: menu items, menus, tool buttons, grid columns and
// the commands of their keys.

#include <functional>

#include "platform/rtl/types.h"

class TAction;
class TActionList;
class TComponent;
class TControl;
class TFBaseWinCpp;
class TWinControl;
class TPopupMenu;
class TMenuItem;
class TfcButton;
class TfcDbGrid;
class TGdbColumn;

namespace money_parts {

TPopupMenu* NewMenu(TComponent* owner, const char* name);
// An item of the menu ("-" makes a separator); a tag of -1 leaves the tag alone.
TMenuItem* AddItem(TPopupMenu* menu, const AnsiString& caption, std::function<void()> click, int tag = -1,
                   const char* name = nullptr);
TfcButton* Button(TWinControl* parent, TComponent* owner, const char* name, const AnsiString& caption, int left,
                  int top, int width);
TGdbColumn* AddColumn(TfcDbGrid* grid, const char* field, const AnsiString& title, int width);
AnsiString PadRight(const AnsiString& s, int width);
// The maker's web pages closing a Help menu, each opened by the window for the sender: Support and Search
// Web, a separator, News, Downloads, Upgrades and the log-in. add puts an item (caption, click) in the menu.
void AddWebLinkItems(TFBaseWinCpp* window, TControl* sender,
                     const std::function<void(const AnsiString& caption, std::function<void()> click)>& add);
// A command of the window's action list with its key (a shortcut value, as ShortCut makes it).
TAction* AddAction(TActionList* list, const char* name, const AnsiString& caption, Word shortCut,
                   std::function<void()> execute);

} // namespace money_parts
