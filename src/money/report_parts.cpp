/*
 * Creates and wires up small interface parts: menus, menu items, buttons, grid columns and
 * actions. Components belong to the owner they are constructed with, which frees them, so callers
 * use the returned pointers without deleting them.
 */
#include "money/report_parts.h"

#include "face/fcctrl_buttons.h"
#include "face/fcgrid.h"
#include "platform/vcl/actnlist.h"
#include "shell/basewincpp.h"
#include "shell/dlg_parts.h"
#include "platform/vcl/menus.h"

namespace money_parts {

TPopupMenu* NewMenu(TComponent* owner, const char* name) {
    auto* menu = new TPopupMenu(owner);
    menu->SetName(name);
    return menu;
}

TMenuItem* AddItem(TPopupMenu* menu, const AnsiString& caption, std::function<void()> click, int tag,
                   const char* name) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    if (name) item->SetName(name);
    if (tag >= 0) item->SetTag(tag);
    // Without a click no handler is set, because calling an empty std::function throws. Separators
    // rely on this. Any negative tag, not just -1, leaves the tag alone.
    if (click) item->OnClick = [click](TObject*) { click(); };
    menu->Items()->Add(item);
    return item;
}

TfcButton* Button(TWinControl* parent, TComponent* owner, const char* name, const AnsiString& caption, int left,
                  int top, int width) {
    auto* b = new TfcButton(owner);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(left, top, width, 25);
    return b;
}

// Columns are appended, so the order of the calls is the order in the grid.
TGdbColumn* AddColumn(TfcDbGrid* grid, const char* field, const AnsiString& title, int width) {
    TGdbColumn* c = grid->Columns()->Add();
    c->SetFieldName(field);
    c->Title()->SetCaption(title);
    c->SetWidth(width);
    return c;
}

AnsiString PadRight(const AnsiString& s, int width) {
    // Text that is already wide enough is returned whole, not cut: "ab" at width 4 gets two
    // spaces, at width 1 none. Comparing as int keeps a negative width out of the unsigned
    // subtraction.
    return int(s.size()) >= width ? s : s + AnsiString(std::size_t(width) - s.size(), ' ');
}

void AddWebLinkItems(TFBaseWinCpp* window, TControl* sender,
                     const std::function<void(const AnsiString& caption, std::function<void()> click)>& add) {
    // The handlers keep window and sender as plain pointers, so both must live as long as the
    // items can be clicked.
    add(WebLinkCaption(wlSupport), [window, sender] { window->web_SupportClick(sender); });
    add(WebLinkCaption(wlSearch), [window, sender] { window->web_SearchClick(sender); });
    add("-", nullptr);
    add(WebLinkCaption(wlNews), [window, sender] { window->web_NewsClick(sender); });
    add(WebLinkCaption(wlDownloads), [window, sender] { window->web_DownloadsClick(sender); });
    add(WebLinkCaption(wlUpgrades), [window, sender] { window->web_UpgradesClick(sender); });
    add(WebLinkCaption(wlLogin), [window, sender] { window->web_LoginClick(sender); });
}

TAction* AddAction(TActionList* list, const char* name, const AnsiString& caption, Word shortCut,
                   std::function<void()> execute) {
    auto* a = new TAction(list->Owner());
    a->SetName(name);
    a->SetCaption(caption);
    a->SetShortCut(shortCut);
    // Unlike in AddItem, execute is called without a test and must not be empty.
    a->OnExecute = [execute](TObject*) { execute(); };
    a->SetActionList(list);
    return a;
}

} // namespace money_parts
