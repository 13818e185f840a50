#pragma once
// Small builders the finance report windows share: menu items, menus, tool buttons and grid columns.

#include <functional>

#include "platform/rtl/types.h"

class TComponent;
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

} // namespace money_parts
