// Popup menus built from string lists and the functions that show them.

#include "foundation/fn_popup.h"

#include <memory>

#include "platform/rtl/classes.h"
#include "platform/vcl/forms.h"

// Turns string lists into popup menus, shows them and hands back the index the user picked. The
// Popup functions that take texts or strings make a TStringsPopup, through a creator hook if one
// is set, show it and read Chosen before it is freed. A click runs MenuItemClick, which stores the
// index and calls the handler given at construction. PopupDropped points at the menu while it
// shows and then gets its former value back.
TPopupMenu* PopupDropped = nullptr;

std::function<TStringsPopup*(TStrings*)> PStringsPopupCreate;
std::function<TStringsPopup*(TStrings*, void*, TStringsPopup::TItemDatEvent)> PStringsPopupCreateDat;
std::function<TStringsPopup*(TStrings*, const AnsiString&, TStringsPopup::TItemStrEvent)> PStringsPopupCreateStr;

namespace {

// Keeps PopupDropped on the menu while it shows, also when a handler raises.
class TDroppedScope {
public:
    // The former value is kept rather than taken to be null: when a handler opens a second popup,
    // PopupDropped goes back to the first one after the second closes.
    explicit TDroppedScope(TPopupMenu* menu) : fPrevious(PopupDropped) { PopupDropped = menu; }
    ~TDroppedScope() { PopupDropped = fPrevious; }
    TDroppedScope(const TDroppedScope&) = delete;
    TDroppedScope& operator=(const TDroppedScope&) = delete;

private:
    TPopupMenu* fPrevious;
};

// The screen point below the control's left edge.
TPoint BelowControl(TControl* control) {
    if (!control) return Mouse->CursorPos();
    // Left and Top count from the parent's client area, so the parent converts them; without a
    // parent they are taken as screen coordinates.
    const TPoint p{control->Left(), control->Top() + control->Height()};
    return control->Parent() ? control->Parent()->ClientToScreen(p) : p;
}

std::unique_ptr<TStringsPopup> MakePlain(TStrings* strings) {
    TStringsPopup* p = PStringsPopupCreate ? PStringsPopupCreate(strings) : new TStringsPopup(Application, strings);
    p->Build();
    return std::unique_ptr<TStringsPopup>(p);
}

// Shows the made popup below the control as radio items and frees it; the chosen index.
int RadioBelow(TControl* control, int selected, TStringsPopup* made) {
    // Owns made from here on, so it is freed also when building or showing raises.
    std::unique_ptr<TStringsPopup> p(made);
    p->Build();
    p->SetPopupComponent(control);
    const TPoint at = BelowControl(control);
    p->RadioPopup(at.X, at.Y, selected);
    return p->Chosen();
}

} // namespace

// -------------------------------------------------------------------------------------- TStringsPopup

TStringsPopup::TStringsPopup(TComponent* owner, TStrings* strings) : TPopupMenu(owner), fStrings(strings) {
    SetOwnerDraw(true);
}

TStringsPopup::TStringsPopup(TComponent* owner, TStrings* strings, TItemDatEvent onItem, void* data)
    : TPopupMenu(owner), fStrings(strings), fOnItemDat(std::move(onItem)), fData(data) {
    SetOwnerDraw(true);
}

TStringsPopup::TStringsPopup(TComponent* owner, TStrings* strings, TItemStrEvent onItem, const AnsiString& text)
    : TPopupMenu(owner), fStrings(strings), fOnItemStr(std::move(onItem)), fText(text) {
    SetOwnerDraw(true);
}

// Not called from the constructors, because CreateMenuItem and SetItemCaption are virtual and a
// derived popup's overrides would not run there. Just the pointer to the strings is kept, so they
// must live until this has run.
void TStringsPopup::Build() {
    if (fBuilt) return;
    fBuilt = true;
    if (fStrings) PopupFromStrings(Items(), fStrings);
}

TMenuItem* TStringsPopup::CreateMenuItem(TMenuItem* parent) {
    return new TMenuItem(parent);
}

void TStringsPopup::SetItemCaption(const AnsiString& caption, TMenuItem* item) {
    item->SetCaption(caption);
}

void TStringsPopup::PopupFromStrings(TMenuItem* parent, TStrings* strings) {
    for (int i = 0; i < strings->Count(); ++i) {
        TMenuItem* item = CreateMenuItem(parent);
        SetItemCaption(strings->Strings(i), item);
        // The tag is the position within this level, so levels can share numbers: with items A and
        // B, and X and Y under B, choosing A or X gives 0.
        item->SetTag(i);
        item->OnClick = [this](TObject* sender) { MenuItemClick(static_cast<TMenuItem*>(sender)); };
        parent->Add(item);
        TObject* obj = strings->Objects(i);
        if (auto* sub = dynamic_cast<TStrings*>(obj)) {
            // An item that opens a submenu is no choice itself, so a click on it must not set
            // fChosen.
            item->OnClick = nullptr;
            PopupFromStrings(item, sub);
        } else if (auto* bmp = dynamic_cast<TBitmap*>(obj)) {
            item->Bitmap()->Assign(*bmp);
            item->Bitmap()->SetTransparent(true);
        }
    }
}

void TStringsPopup::MenuItemClick(TMenuItem* item) {
    // Stored before the handler runs, so the handler can already ask Chosen.
    fChosen = int(item->Tag());
    if (fOnItemDat)
        fOnItemDat(item, fData);
    else if (fOnItemStr)
        fOnItemStr(item, fText);
}

void TStringsPopup::Popup(int x, int y, bool noWait) {
    Build();
    TDroppedScope dropped(this);
    TPopupMenu::Popup(x, y);
    // The platform's popup returns after the chosen item's handler ran; waiting also handles what the
    // handler queued.
    if (!noWait && Application) Application->ProcessMessages();
}

void TStringsPopup::RadioPopup(int x, int y, int selected) {
    Build();
    // A negative selected leaves the items plain; one past the end, such as 5 with three items,
    // gives radio items with none checked.
    if (selected >= 0) {
        TMenuItem* root = Items();
        for (int i = 0; i < root->Count(); ++i) {
            TMenuItem* it = root->Items(i);
            if (it->IsLine()) continue;
            it->SetRadioItem(true);
            it->SetChecked(false);
        }
        if (selected < root->Count() && !root->Items(selected)->IsLine()) root->Items(selected)->SetChecked(true);
    }
    Popup(x, y, false);
}

// ------------------------------------------------------------------------------------------- Popup

int Popup(const AnsiString& text, int selected) {
    TStringList list;
    AnsiString rest = text;
    for (;;) {
        // For "A;B" the first pass adds A and leaves B; the second finds no semicolon, adds B and
        // stops. An empty text gives one empty item.
        const std::size_t semi = rest.find(';');
        list.Add(rest.substr(0, semi));
        if (semi == AnsiString::npos) break;
        rest.erase(0, semi + 1);
    }
    return Popup(&list, selected);
}

int Popup(TStrings* strings, int selected) {
    return Popup(strings, Mouse->CursorPos(), selected);
}

int Popup(TStrings* strings, TPoint at, int selected) {
    auto p = MakePlain(strings);
    p->RadioPopup(at.X, at.Y, selected);
    return p->Chosen();
}

int Popup(TStrings* strings, TControl* control) {
    auto p = MakePlain(strings);
    p->SetPopupComponent(control);
    const TPoint at = BelowControl(control);
    p->Popup(at.X, at.Y, false);
    return p->Chosen();
}

int Popup(TStrings* strings, TControl* control, int selected, TStringsPopup::TItemDatEvent onItem, void* data) {
    return RadioBelow(control, selected, PStringsPopupCreateDat ? PStringsPopupCreateDat(strings, data, onItem)
                                                                : new TStringsPopup(Application, strings, onItem, data));
}

int Popup(TStrings* strings, TControl* control, int selected, TStringsPopup::TItemStrEvent onItem,
          const AnsiString& text) {
    return RadioBelow(control, selected, PStringsPopupCreateStr ? PStringsPopupCreateStr(strings, text, onItem)
                                                                : new TStringsPopup(Application, strings, onItem, text));
}

void Popup(TPopupMenu* menu, TControl* control) {
    if (!menu || !control) return;
    TPoint p{control->Left(), control->Top() + control->Height()};
    // Moves the anchor along the control's lower edge: with Left 40 and Width 100, x is 40, or 90
    // when centred, or 140 when right-aligned.
    if (menu->Alignment() == paRight)
        p.X += control->Width();
    else if (menu->Alignment() == paCenter)
        p.X += control->Width() / 2;
    if (control->Parent()) p = control->Parent()->ClientToScreen(p);
    menu->SetPopupComponent(control);
    // The call below is the platform's Popup, not the TStringsPopup one that sets PopupDropped, so
    // the scope is needed here.
    TDroppedScope dropped(menu);
    menu->Popup(p.X, p.Y);
}
