// Combos and their drop-down windows.

#include <algorithm>
#include <cctype>
#include <chrono>

#include "engine/access/vantor_table.h"
#include "face/data_grid_seam.h"
#include "face/face_theme.h"
#include "face/fcedit_combo.h"
#include "face/fcgrid.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "platform/vcl/edittext.h"
#include "platform/rtl/format.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/forms.h"

// Milliseconds from a clock that does not go back, cut down to unsigned. The value may wrap round
// to 0, so callers must use only the unsigned difference of two ticks and not compare the ticks
// themselves.
std::function<unsigned()> ComboTickCount = [] {
    using namespace std::chrono;
    return unsigned(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
};

namespace {

// The typed text of the record combo's search and the tick of its last character.
AnsiString gTyped;
// Both are shared by all record combos of the program, so a list that opens has to clear gTyped or
// it would go on with the search typed in another one.
unsigned gTypedTick = 0;

// A null field answers false, since the cast of a null pointer gives null.
bool IsEnumerationField(TField* f) {
    auto* items = dynamic_cast<TPickItemsField*>(f);
    return items && items->IsEnumeration();
}

// Case-insensitive: does text start with prefix?
bool StartsText(const AnsiString& prefix, const AnsiString& text) {
    // Keeps the index below inside text. An empty prefix passes and matches any text, which is why
    // PreparePickList tests for an empty text before it searches.
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper((unsigned char)prefix[i]) != std::toupper((unsigned char)text[i])) return false;
    return true;
}

// Bytes from 0xC0 up count as letters whatever the C locale says of them. The cast to unsigned
// char is needed because isalnum is undefined for negative values.
bool LetterOrDigit(char ch) {
    const unsigned char u = (unsigned char)ch;
    return std::isalnum(u) || u >= 0xC0;
}

} // namespace

// -------------------------------------------------------------------------------------------- JDbCombo

JDbCombo::JDbCombo(TComponent* owner) : JDbEditScroll(owner) {}

JDbCombo::~JDbCombo() = default;

// The width of the frame box, knob included, so that a list of default width lines up with the
// whole control and not just with its text part.
int JDbCombo::FullWidth() const {
    return VistaWidth();
}

// An enumeration field takes only its own item names, so its box is a picker whatever caret kind
// was set.
bool JDbCombo::IsNoCaret() const {
    return JDbEditScroll::IsNoCaret() || IsEnumerationField(Field());
}

// For a pick kind the knob is a toggle: a second click closes the list without taking the
// highlighted item. The other kinds keep the base's action.
void JDbCombo::KnopkaClicked(TObject* sender) {
    if (!IsPickKind(KnopkaKind())) {
        JDbEditScroll::KnopkaClicked(sender);
        return;
    }
    if (fDropped)
        CloseUp(false);
    else
        DropDown();
}

// Lets the descendant build, fill and size its list (PreparePickList, which leaves it in fList),
// then places that list under the box and shows it. Without a knob, or with a disabled one, the
// list stays shut, so the keys cannot open what the knob refuses.
void JDbCombo::DropDown() {
    if (fDropped || !Knopka() || !Knopka()->KnobEnabled()) return;
    // -1 means "no wish": the list then starts at the box's left edge. A descendant may put a
    // position in the parent's client coordinates here.
    int left = -1;
    PreparePickList(left);
    if (!fList) return;
    const TRect own = RBounds();
    TWinControl* parent = Box() ? Box()->Parent() : Parent();
    TPoint p{left >= 0 ? left : own.Left, own.Top + own.Height()};
    if (parent) p = parent->ClientToScreen(p);
    // A list that would run off the bottom goes above the box. With a screen 1080 high, a box from
    // 980 to 1000 and a list of 120, 1000 + 120 is over 1080, so the list starts at 980 - 120 =
    // 860.
    if (p.Y + fList->Height() > Screen->Height()) {
        TPoint top{0, own.Top};
        if (parent) top = parent->ClientToScreen(top);
        p.Y = top.Y - fList->Height();
    }
    fSavedText = Text();
    fList->SetBounds(p.X, p.Y, fList->Width(), fList->Height());
    fList->SetVisible(true);
    fDropped = true;
    Invalidate();
    // The combo itself must have the focus while the list is open: its KeyDown drives the list,
    // and its DoExit closes it.
    if (CanFocus() && !Focused()) SetFocus();
}

// Closes the list and, when accepted, writes the choice. A call with no open list does nothing, so
// the exit and cancel paths may call it freely.
void JDbCombo::CloseUp(bool accept) {
    if (!fDropped) return;
    AnsiString value;
    TObject* object = nullptr;
    int index = -1;
    // Called on a cancel too, because descendants let go of their data sources here. It may also
    // turn accept to false when there is nothing to take. It has to run before the list is hidden
    // and the value written.
    GetPickListValue(value, object, accept, index);
    if (fList) fList->SetVisible(false);
    // Cleared before SetComboValue, so that a CloseUp set off by the writing or by its event
    // handler returns at once.
    fDropped = false;
    Invalidate();
    if (accept) SetComboValue(value, object, index);
}

// The last step of a choice: the link is marked as changed and the event raised. Writing the value
// itself is the descendant's part, done before it calls this.
void JDbCombo::SetComboValue(const AnsiString& value, TObject* object, int index) {
    DataLink()->Modified();
    if (OnComboValueSet) OnComboValueSet(this, value, object, index);
}

// Releasing the left button inside the list takes the highlighted item. Releasing it outside,
// after dragging off the list, closes the list without a choice.
void JDbCombo::ListMouseUp(TObject* list, TMouseButton b, TShiftState, int x, int y) {
    if (b != mbLeft || !fDropped) return;
    auto* c = dynamic_cast<TControl*>(list);
    CloseUp(c && c->ClientRect().Contains({x, y}));
}

// While the list is open the combo claims Enter and the other dialog keys. Otherwise the form's
// default and cancel buttons could act on the Enter or Esc meant for the list.
int JDbCombo::DialogCode() const {
    return JDbEditScroll::DialogCode() | (fDropped ? DLGC_WANTRETURN | DLGC_WANTALLKEYS : 0);
}

// Keys of the open list and the shortcuts that open or close it. A key used here is set to 0 and
// does not reach the base; the rest goes on to JDbEditScroll.
void JDbCombo::KeyDown(Word& key, TShiftState s) {
    if (!IsPickKind(KnopkaKind())) {
        JDbEditScroll::KeyDown(key, s);
        return;
    }
    // Drops the other bits of the shift state, such as held mouse buttons, so that the comparisons
    // with ssCtrl below mean Ctrl and no other modifier.
    const TShiftState mods = s & (ssShift | ssAlt | ssCtrl);
    switch (key) {
    case VK_RETURN:
        if (fDropped) {
            BeepOff();
            CloseUp(true);
            key = 0;
            return;
        }
        if (mods == ssCtrl) {
            BeepOff();
            DropDown();
            key = 0;
            return;
        }
        break;
    case VK_UP:
    case VK_DOWN:
        // Alt with an arrow toggles the list, and closing it this way accepts, unlike a click on
        // the knob. It is tested before the plain arrows, which would otherwise move the
        // highlight.
        if (s & ssAlt) {
            if (fDropped)
                CloseUp(true);
            else
                DropDown();
            key = 0;
            return;
        }
        if (fDropped) {
            ListKey(key);
            key = 0;
            return;
        }
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (fDropped) {
            ListKey(key);
            key = 0;
            return;
        }
        break;
    case VK_INSERT:
        if (mods == ssCtrl) {
            if (fDropped)
                CloseUp(true);
            else
                DropDown();
            key = 0;
            return;
        }
        break;
    case VK_ESCAPE:
        // Esc is used up by the open list, so the first press only closes it. With the list shut
        // the key goes to the base.
        if (fDropped) {
            CloseUp(false);
            key = 0;
            return;
        }
        break;
    default:
        break;
    }
    JDbEditScroll::KeyDown(key, s);
}

// The base goes first, as it may refuse the character by setting it to 0. Refused characters and
// control characters below 32, such as Backspace (8), do not start a search.
void JDbCombo::KeyPress(char& key) {
    JDbEditScroll::KeyPress(key);
    if (fDropped && key != 0 && (unsigned char)key >= 32) SearchList(key);
}

// Leaving the combo drops the highlighted item. The list is closed before the base handles the
// exit, so that work is done with no list open.
void JDbCombo::DoExit() {
    CloseUp(false);
    JDbEditScroll::DoExit();
}

void JDbCombo::Dispatch(TMessage& m) {
    // Lets code that asks any combo box by the standard message learn whether this list is open.
    if (m.Msg == CB_GETDROPPEDSTATE) {
        m.Result = fDropped;
        return;
    }
    // A cancel-mode notice, or another control taking the mouse, closes the list without accepting; a
    // press of the combo's own, its box's, its knob's or its list's does not.
    if (m.Msg == WM_CANCELMODE || (m.Msg == CM_CANCELMODE && !IsOwnPart(reinterpret_cast<TControl*>(m.LParam))))
        CloseUp(false);
    // The cancel messages are not used up by closing the list; the base still gets them.
    JDbEditScroll::Dispatch(m);
}

// Answers for the part itself and for any control inside it. A null control counts as foreign, so
// a cancel-mode notice that names no control closes the list.
bool JDbCombo::IsOwnPart(const TControl* c) const {
    if (!c) return false;
    // The box, the knob and the list may each be null, as the list is until the first drop; the
    // loop skips those.
    for (const TWinControl* part : {static_cast<const TWinControl*>(this), static_cast<const TWinControl*>(Box()),
                                    static_cast<const TWinControl*>(Knopka()), static_cast<const TWinControl*>(fList)})
        if (part && (c == part || part->ContainsControl(c))) return true;
    return false;
}

// In a box that takes no typing a click has no caret to place, so the whole face works like the
// knob and toggles the list. In a box with typing the click is left to the base.
void JDbCombo::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    JDbEditScroll::MouseDown(b, s, x, y);
    if (b == mbLeft && IsPickKind(KnopkaKind()) && Knopka() && Knopka()->KnobEnabled() &&
        (ReadOnly() || IsNoCaret()))
        KnopkaClicked(this);
}

// ----------------------------------------------------------------------------------------- TPickStrs

TPickStrs::TPickStrs(TComponent* owner) : JSplitListBox(owner) {}

// The list follows the look of its surroundings: the grid's pick face when the combo is a grid's
// in-place editor. Without a theme there is no face, so callers must be ready for null.
TFaceSet* TPickStrs::GetFace() const {
    return THEME ? (InGrid ? THEME->GridPick : THEME->PickList) : nullptr;
}

// The highlight follows the mouse without a button held. A point below the last item gives -1 and
// leaves the highlight where it was.
void TPickStrs::MouseMove(TShiftState s, int x, int y) {
    JSplitListBox::MouseMove(s, x, y);
    const int i = ItemAtPos(TPoint{x, y}, true);
    if (i >= 0 && i != ItemIndex()) SetItemIndex(i);
}

// The handler comes last because it may close this list and write the choice.
void TPickStrs::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    JSplitListBox::MouseUp(b, s, x, y);
    if (OnListMouseUp) OnListMouseUp(this, b, s, x, y);
}

// ------------------------------------------------------------------------------------- JDbStringCombo

JDbStringCombo::JDbStringCombo(TComponent* owner) : JDbCombo(owner) {}

// The list was made with no owner, so nobody else frees it.
JDbStringCombo::~JDbStringCombo() {
    delete fPickStrs;
}

// The combo's own items, made at the first request and owned by the combo. PkStrsSorted is applied
// again at each call, so changing it later takes effect at the next request.
TStrings* JDbStringCombo::PkStrsItems() {
    if (!fItems) fItems = std::make_unique<TStringList>();
    fItems->SetSorted(PkStrsSorted);
    return fItems.get();
}

// The part of an item that is written as the value. With "|" as separator, "12|Cash" gives "12"
// for svLeft, "Cash" for svRight and the whole item for svBoth. An item without the separator
// gives itself for svLeft but nothing for svRight.
AnsiString JDbStringCombo::GetSplitValue(const AnsiString& text) const {
    const size_t at = PkStrsSplitChars.empty() ? AnsiString::npos : text.find(PkStrsSplitChars);
    switch (PkStrsSplitValue) {
    case svLeft: return at == AnsiString::npos ? text : text.substr(0, at);
    case svRight: return at == AnsiString::npos ? AnsiString() : text.substr(at + PkStrsSplitChars.size());
    case svBoth: return text;
    }
    return text;
}

// Makes the list window when needed and fills it from the first source that applies: the field's
// pick items, a Boolean field's two names, the strings passed in, then the combo's own items. The
// methods below that use fPickStrs unchecked rely on this call.
void JDbStringCombo::DoPickBoxItems(TStrings* strings) {
    if (!fPickStrs) {
        fPickStrs = new TPickStrs(nullptr);
        MakeDropDownWindow(fPickStrs);
        fPickStrs->SetVisible(false);
        fPickStrs->OnListMouseUp = [this](TObject* l, TMouseButton b, TShiftState s, int x, int y) {
            ListMouseUp(l, b, s, x, y);
        };
    }
    fPickStrs->InGrid = InGrid();
    fPickStrs->UpdateFace();
    // An open list keeps its items; filling it again would lose the highlight the user is about to
    // accept.
    if (fDropped) return;
    TStrings* items = fPickStrs->Items();
    TField* f = Field();
    if (auto* pick = dynamic_cast<TPickItemsField*>(f); pick && pick->PickItems()) {
        items->Assign(pick->PickItems());
    } else if (auto* b = dynamic_cast<TBooleanField*>(f)) {
        // Display values such as "Yes;No" become two lines, and so two items.
        AnsiString values = b->DisplayValues();
        for (char& ch : values)
            if (ch == ';') ch = '\n';
        items->SetText(values.empty() ? AnsiString("True\nFalse") : values);
    } else if (strings) {
        items->Assign(strings);
    } else {
        items->Assign(PkStrsItems());
    }
    // The handler gets the list's own items and may change them. It runs at each refill, which
    // includes arrow keys, typed letters and index requests on a closed list, so it should be
    // cheap and give the same items each time.
    if (PkStrsBeforeDrop) PkStrsBeforeDrop(this, items);
}

// Sizes the list to its items and highlights the one that fits the shown text.
void JDbStringCombo::PreparePickList(int& left) {
    (void)left;
    DoPickBoxItems(nullptr);
    TPickStrs* list = fPickStrs;
    list->SplitColumns()->SetSplitWidth(PkStrsSplitWidth);
    list->SplitColumns()->SetSplitChars(PkStrsSplitChars);
    const int count = list->Items()->Count();
    const int ih = std::max(1, list->ItemHeight());
    const int width = DropDownWidth > 0 ? DropDownWidth : FullWidth();
    // With DropDownRows 8, 20 items give 8 rows, 5 give 5 and 1 gives 2, as a list is kept at
    // least two rows high. With DropDownRows 0 there are as many rows as items.
    const int rows = (DropDownRows > 0 && count >= DropDownRows) ? DropDownRows : std::max(2, count);
    int w = width;
    // Only a list without a fixed width grows to its longest item. The one-pixel bitmap is there
    // just to measure text in the list's font.
    if (DropDownWidth == 0) {
        TBitmap scratch;
        scratch.SetSize(1, 1);
        if (TFaceSet* face = list->GetFace()) scratch.Canvas()->Font()->Assign(*face->Font());
        // An item split into two columns needs the split width and its second part.
        for (int i = 0; i < count; ++i) {
            const AnsiString item = list->Items()->Strings(i);
            const size_t at = PkStrsSplitChars.empty() ? AnsiString::npos : item.find(PkStrsSplitChars);
            const int need = at == AnsiString::npos
                                 ? scratch.Canvas()->TextWidth(item) + 8
                                 : PkStrsSplitWidth + scratch.Canvas()->TextWidth(item.substr(at + PkStrsSplitChars.size())) + 16;
            w = std::max(w, need);
        }
    }
    list->SetBounds(0, 0, w, rows * ih + 4);
    // Clears the highlight left from the last time, so that accepting without a match takes
    // nothing.
    list->SetItemIndex(-1);
    const AnsiString text = Text();
    if (!text.empty()) {
        // First try: the first item that begins with the shown text, so a half-typed "Ca" marks
        // "Cash".
        for (int i = 0; i < count; ++i)
            if (StartsText(text, list->Items()->Strings(i))) {
                list->SetItemIndex(i);
                break;
            }
        // A shown text that adds words to a value ("Cash   (payment ...)" for "Cash") marks the item of the
        // longest value it begins with.
        if (list->ItemIndex() < 0) {
            size_t longest = 0;
            int best = -1;
            for (int i = 0; i < count; ++i) {
                const AnsiString value = GetSplitValue(list->Items()->Strings(i));
                // With the values "Cash" and "Cash desk", the text "Cash desk 2" marks the second.
                // Of two equally long values the first stays, and an empty value cannot match.
                if (!value.empty() && value.size() > longest && StartsText(value, text)) {
                    longest = value.size();
                    best = i;
                }
            }
            list->SetItemIndex(best);
        }
    }
    fList = list;
}

// Without a highlighted item accept is turned off, so CloseUp writes nothing and the edit keeps
// its text.
void JDbStringCombo::GetPickListValue(AnsiString& value, TObject*& object, bool& accept, int& index) {
    const int i = fPickStrs ? fPickStrs->ItemIndex() : -1;
    if (i < 0) {
        accept = false;
        return;
    }
    value = GetSplitValue(fPickStrs->Items()->Strings(i));
    object = fPickStrs->Items()->Objects(i);
    index = i;
}

// The data set has to enter edit state before the text is changed. A combo with no field bound
// still goes on to the base, so that OnComboValueSet is raised for it.
void JDbStringCombo::SetComboValue(const AnsiString& value, TObject* object, int index) {
    if (DataLink()->Edit())
        SetText(value);
    else if (Field())
        return; // the field refused the edit (read-only, a record locked elsewhere): nothing is left to write
    JDbCombo::SetComboValue(value, object, index);
}

// Looks for the whole text of the edit and not just for the character passed in. When nothing
// matches, the highlight stays.
void JDbStringCombo::SearchList(char) {
    if (!fPickStrs) return;
    const AnsiString text = Text();
    for (int i = 0; i < fPickStrs->Items()->Count(); ++i)
        if (StartsText(text, fPickStrs->Items()->Strings(i))) {
            fPickStrs->SetItemIndex(i);
            return;
        }
}

// Moves are held inside the list. With nothing highlighted (-1), Down and Up both go to item 0,
// and Next with 8 rows goes to item 7 or the last one.
void JDbStringCombo::ListKey(Word key) {
    if (!fPickStrs) return;
    const int n = fPickStrs->Items()->Count(), i = fPickStrs->ItemIndex();
    const int page = std::max(1, DropDownRows);
    int to = i;
    if (key == VK_DOWN) to = std::min(i + 1, n - 1);
    if (key == VK_UP) to = std::max(i - 1, 0);
    if (key == VK_NEXT) to = std::min(i + page, n - 1);
    if (key == VK_PRIOR) to = std::max(i - page, 0);
    if (n > 0) fPickStrs->SetItemIndex(to);
}

// The item whose value equals the field's text exactly, letter case included, or -1 when none
// does.
int JDbStringCombo::RPkStrsItemIndex() {
    DoPickBoxItems(nullptr);
    // The field's text, as a chosen item is written: an enumeration or Boolean field's value is its item's
    // name, not its number.
    const AnsiString text = Field() ? Field()->Text() : Text();
    for (int i = 0; i < fPickStrs->Items()->Count(); ++i)
        if (GetSplitValue(fPickStrs->Items()->Strings(i)) == text) return i;
    return -1;
}

// Writes an item as if it had been picked from the list. DoPickBoxItems must have run first, since
// fPickStrs is used unchecked. An index outside the items is ignored.
void JDbStringCombo::ChooseItem(int index) {
    TStrings* items = fPickStrs->Items();
    if (index < 0 || index >= items->Count()) return;
    SetComboValue(GetSplitValue(items->Strings(index)), items->Objects(index), index);
}

void JDbStringCombo::WPkStrsItemIndex(int index) {
    DoPickBoxItems(nullptr);
    ChooseItem(index);
    // ChooseItem works through the edit's text; this puts the same value into the field at once.
    // It is done only while the record is in edit, so a refused edit writes nothing.
    if (TField* f = Field(); f && DataLink()->Editing() && index >= 0 && index < fPickStrs->Items()->Count())
        f->SetText(GetSplitValue(fPickStrs->Items()->Strings(index)));
}

void JDbStringCombo::KeyDown(Word& key, TShiftState s) {
    // In a closed box that takes no typing, plain arrows step through the items without dropping
    // the list. With Alt or Ctrl they keep their meaning in the base.
    if (!fDropped && KnopkaKind() == knopPickString && (ReadOnly() || IsNoCaret()) && !(s & (ssAlt | ssCtrl)) &&
        (key == VK_UP || key == VK_DOWN)) {
        DoPickBoxItems(nullptr);
        const int n = fPickStrs->Items()->Count();
        if (n > 0) {
            const int i = RPkStrsItemIndex();
            // Stops at both ends: with 3 items, Down on item 2 stays on 2. A value that is not in
            // the list counts as -1, so either arrow chooses item 0.
            ChooseItem(key == VK_DOWN ? std::min(i + 1, n - 1) : std::max(i - 1, 0));
            key = 0;
            return;
        }
    }
    JDbCombo::KeyDown(key, s);
}

void JDbStringCombo::KeyPress(char& key) {
    // In a closed picker a letter or digit chooses the first item that begins with it, in either
    // case. Typing the same letter again chooses that same item.
    if (!fDropped && KnopkaKind() == knopPickString && (ReadOnly() || IsNoCaret()) && LetterOrDigit(key)) {
        DoPickBoxItems(nullptr);
        TStrings* items = fPickStrs->Items();
        const char up = (char)std::toupper((unsigned char)key);
        for (int i = 0; i < items->Count(); ++i) {
            const AnsiString& item = items->Strings(i);
            if (!item.empty() && std::toupper((unsigned char)item[0]) == (unsigned char)up) {
                ChooseItem(i);
                break;
            }
        }
        // The character is used up even when no item fits, so the base does not treat it as
        // refused typing.
        key = 0;
        return;
    }
    JDbCombo::KeyPress(key);
}

// In a box with a caret, a double click moves on to the next item and from the last back to the
// first. With 3 items, 2 goes to 0, and a text that is not in the list (-1) also goes to 0.
void JDbStringCombo::DblClick() {
    JDbCombo::DblClick();
    if (KnopkaKind() != knopPickString || Caret() != cCaret) return;
    DoPickBoxItems(nullptr);
    const int n = fPickStrs->Items()->Count();
    if (n == 0) return;
    const int i = RPkStrsItemIndex();
    WPkStrsItemIndex(i + 1 >= n ? 0 : i + 1);
}

// ----------------------------------------------------------------------------------------- TPickLook

TPickLook::TPickLook(TComponent* owner) : TPopupDataList(owner) {}

// Widths from the fields' display widths, measured in zeros of the list's font; the last column
// takes what is left. With a zero 7 wide and a client width of 200, a first field of 10 gets 10 *
// 7 + 4 = 74 and the last 126. The last is held at 0 when the others use up the room.
std::vector<int> TPickLook::ColumnWidths() {
    const auto fields = ListFields();
    std::vector<int> widths;
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(*THEME->PickList->Font());
    const int zero = scratch.Canvas()->TextWidth("0");
    int used = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        int w = fields[i]->DisplayWidth() * zero + 4;
        if (i + 1 == fields.size()) w = std::max(0, ClientWidth() - used);
        widths.push_back(w);
        used += w;
    }
    return widths;
}

void TPickLook::Paint() {
    TCanvas* c = Canvas();
    TFaceSet* face = THEME->PickList;
    c->Font()->Assign(*face->Font());
    if (!Enabled()) c->Font()->SetColor(THEME->cDisabledTx);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(face->Brush()->Color());
    c->FillRect(ClientRect());
    const auto fields = ListFields();
    const auto widths = ColumnWidths();
    TDataSet* ds = ListDataSet();
    TField* key = ds ? ds->FindField(KeyField()) : nullptr;
    const int rh = RowHeight();
    // The callback reads the key and the fields again for each row, so it counts on ForEachRow
    // having put the data set on that row's record.
    ForEachRow([&](int row) {
        // The highlighted row is the one whose key equals KeyValue, compared as text. An empty or
        // null key highlights no row.
        const bool current = key && !KeyValue().IsEmpty() && !KeyValue().IsNull() && key->AsString() == KeyValue().AsString();
        TRect r{0, row * rh, ClientWidth(), (row + 1) * rh};
        c->Brush()->SetColor(current ? THEME->GridColumn->HiliteBk : face->Brush()->Color());
        c->Font()->SetColor(current ? THEME->GridColumn->HiliteTx : face->Font()->Color());
        c->FillRect(r);
        int x = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            TRect cell{x, r.Top, x + widths[i], r.Bottom};
            const TAlignment a = fields[i]->Alignment();
            TRect t = cell;
            Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
            if (a == taRightJustify) {
                t.Right -= 3;
                flags |= DT_RIGHT;
            } else if (a == taCenter) {
                flags |= DT_CENTER;
            } else {
                t.Left += 2;
            }
            // Text is drawn with a clear brush, so that it does not paint over the row's colour.
            // The solid brush is put back for the next fills.
            c->Brush()->SetStyle(bsClear);
            c->DrawText(fields[i]->DisplayText(), t, flags);
            c->Brush()->SetStyle(bsSolid);
            x += widths[i];
            // The last column has no dividing line on its right.
            if (i + 1 < fields.size()) {
                c->Pen()->SetColor(face->Pen()->Color());
                c->MoveTo(x - 1, r.Top);
                c->LineTo(x - 1, r.Bottom);
            }
        }
        if (row == ActiveRow()) c->DrawFocusRect(r);
    });
    // With no active row the focus frame is drawn where the first row would be, so that the open
    // list still shows that it has the keys.
    if (ActiveRow() < 0) c->DrawFocusRect(TRect{0, 0, ClientWidth(), rh});
}

// ------------------------------------------------------------------------------------ TfcDbLookupCombo

TfcDbLookupCombo::TfcDbLookupCombo(TComponent* owner) : JDbStringCombo(owner) {
    // Lookup combos are pickers by default; the record and postcode combos below set the caret
    // again in their constructors.
    WCaret(cNoCaret);
}

TfcDbLookupCombo::~TfcDbLookupCombo() {
    // Made without an owner, like the string list, and so freed here.
    delete fPickLook;
}

bool TfcDbLookupCombo::IsNoCaret() const {
    // The postcode combo is typed into whichever pick kind it is given: its list narrows to the typed
    // text, and a postcode the list lacks stays as typed.
    if (dynamic_cast<const TfcDbPostCode*>(this)) return JDbStringCombo::IsNoCaret();
    // A lookup box shows text but stores a key, so typed text could not be written as it stands.
    return JDbStringCombo::IsNoCaret() || KnopkaKind() == knopPickLookup;
}

void TfcDbLookupCombo::DoPkLookOnGetFieldsWidth(int& left, int& width) {
    if (PkLookOnGetFieldsWidth) PkLookOnGetFieldsWidth(PkLookFields, left, width);
}

// The fixed width if there is one, else the width of the box. The handler may then change the
// width and also left, which stays at -1 (the box's edge) when not touched.
int TfcDbLookupCombo::ListWidth(int& left) {
    int width = DropDownWidth > 0 ? DropDownWidth : FullWidth();
    if (PkLookOnGetFieldsWidth) DoPkLookOnGetFieldsWidth(left, width);
    return width;
}

void TfcDbLookupCombo::PreparePickList(int& left) {
    if (KnopkaKind() != knopPickLookup) {
        JDbStringCombo::PreparePickList(left);
        return;
    }
    TField* f = Field();
    // Without a lookup data set there is nothing to list.
    if (!f || !f->LookupDataSet()) return;
    if (!fPickLook) {
        fPickLook = new TPickLook(nullptr);
        MakeDropDownWindow(fPickLook);
        fPickLook->SetVisible(false);
        fPickLook->OnListMouseUp = [this](TObject* l, TMouseButton b, TShiftState s, int x, int y) {
            ListMouseUp(l, b, s, x, y);
        };
        fLookSource = std::make_unique<TDataSource>(nullptr);
    }
    TDataSet* lookup = f->LookupDataSet();
    const int width = ListWidth(left);
    const int records = lookup->Active() ? lookup->RecordCount() : 0;
    // With DropDownRows 8, 3 records give 3 rows and 1 gives 2. No records, or a closed data set,
    // give the full 8.
    const int rows = records > 0 && records < DropDownRows ? std::max(2, records) : DropDownRows;
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(*THEME->PickList->Font());
    const int rh = scratch.Canvas()->TextHeight("Wg");
    fPickLook->SetRowHeight(rh);
    fPickLook->SetBounds(0, 0, width, rows * rh + 2);
    fPickLook->SetRowCount(rows);
    fLookSource->SetDataSet(lookup);
    fPickLook->SetKeyField(f->LookupKeyFields());
    fPickLook->SetListField(PkLookFields);
    // Attached at each drop and detached again in GetPickListValue, so a hidden list does not
    // follow the lookup data set.
    fPickLook->SetListSource(fLookSource.get());
    // The highlight starts from the key stored in the combo's own record. When the key field is
    // not found the key stays empty and no row is highlighted.
    Variant key;
    if (TDataSet* ds = f->DataSet())
        if (TField* kf = ds->FindField(f->KeyFields())) key = kf->AsVariant();
    fPickLook->SetKeyValue(key);
    fList = fPickLook;
}

void TfcDbLookupCombo::GetPickListValue(AnsiString& value, TObject*& object, bool& accept, int& index) {
    if (KnopkaKind() != knopPickLookup) {
        JDbStringCombo::GetPickListValue(value, object, accept, index);
        return;
    }
    (void)object, (void)index;
    if (!fPickLook) {
        accept = false;
        return;
    }
    // The key is read before the source is detached below, while the list still has its data.
    const Variant key = fPickLook->KeyValue();
    if (key.IsEmpty() || key.IsNull())
        accept = false;
    else
        value = key.AsString();
    // Reached on a cancel as well, so closing the list by either way releases the lookup data set.
    fPickLook->SetListSource(nullptr);
}

void TfcDbLookupCombo::SetComboValue(const AnsiString& value, TObject* object, int index) {
    if (KnopkaKind() != knopPickLookup) {
        JDbStringCombo::SetComboValue(value, object, index);
        return;
    }
    TField* f = Field();
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // The value is a key. For a lookup field it goes into the key field behind it, because the
    // lookup field only shows what that key leads to.
    TField* target = f;
    if (f && f->FieldKind() == fkLookup && !f->KeyFields().empty() && f->DataSet())
        target = f->DataSet()->FindField(f->KeyFields());
    // The choice is posted at once and does not wait for the user to leave the record. If the data
    // set does not go into edit, nothing is written.
    if (target && ds && DatEdit(ds)) {
        target->SetAsString(value);
        DatPost(ds);
    }
    ComboValueSet(value, object, index);
}

void TfcDbLookupCombo::ListKey(Word key) {
    if (KnopkaKind() != knopPickLookup || !fPickLook) {
        JDbStringCombo::ListKey(key);
        return;
    }
    // A page is the number of rows the list shows. Any key other than Down, Up and Next counts as
    // page up; KeyDown sends only those four.
    const int page = fPickLook->RowCount();
    fPickLook->MoveBy(key == VK_DOWN ? 1 : key == VK_UP ? -1 : key == VK_NEXT ? page : -page);
}

// ------------------------------------------------------------------------------------ TfcDbRecordCombo

TfcDbRecordCombo::TfcDbRecordCombo(TComponent* owner) : TfcDbLookupCombo(owner) {
    // Undoes the lookup combo's picker default, so a record combo can be typed into unless its
    // caret kind is changed.
    WCaret(cCaret);
}

TfcDbRecordCombo::~TfcDbRecordCombo() {
    // This also frees the second cursor, if one was made, since the data source owns it.
    delete fGridSource;
    fGridSource = nullptr;
    delete fPickReco;
}

void TfcDbRecordCombo::WPkRecoDataSet(TDataSet* ds) {
    // The free notification moves from the old data set to the new one. It is what lets
    // Notification clear the pointer when the data set is destroyed first.
    if (fRecoDataSet) fRecoDataSet->RemoveFreeNotification(this);
    fRecoDataSet = ds;
    if (ds) ds->FreeNotification(this);
}

void TfcDbRecordCombo::Notification(TComponent* c, TOperation op) {
    TfcDbLookupCombo::Notification(c, op);
    if (op == opRemove && c == fRecoDataSet) fRecoDataSet = nullptr;
}

// Not null only between PreparePickList and GetPickListValue, as the data source lives just that
// long. ListKey and SearchList do nothing outside that time.
TDataSet* TfcDbRecordCombo::ListDataSet() const {
    return fGridSource ? fGridSource->DataSet() : nullptr;
}

// The text a record picker shows. Without a separate data set it joins fields of the combo's own
// record; with one it looks up the record that the field's value points to. A space follows each
// part, so "Smith" and "London" give "Smith London ".
AnsiString TfcDbRecordCombo::GetLookFieldsDisplayText() {
    AnsiString text;
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!fRecoDataSet) {
        if (!ds) return text;
        std::vector<TField*> fields;
        ds->GetFieldList(fields, PkLookFields);
        for (TField* f : fields)
            text += f->DisplayText() + " ";
        return text;
    }
    if (!fRecoDataSet->Active() || !Field()) return text;
    // The search moves the data set's cursor. Controls bound to it are held still, and the
    // bookmark brings the cursor back to where it was.
    fRecoDataSet->DisableControls();
    const TBookmark saved = fRecoDataSet->GetBookmark();
    try {
        if (fRecoDataSet->Locate(PkRecoIndexFieldName, Field()->AsVariant(), TLocateOptions{})) {
            std::vector<TField*> fields;
            fRecoDataSet->GetFieldList(fields, PkRecoFields);
            for (TField* f : fields)
                if (!f->IsNull()) text += f->DisplayText() + " ";
        }
    } catch (...) {
        // The same clean-up as on the normal way out. Without it an error in the search would
        // leave the controls frozen and the cursor moved.
        if (!saved.empty()) fRecoDataSet->GotoBookmark(saved);
        fRecoDataSet->EnableControls();
        throw;
    }
    if (!saved.empty()) fRecoDataSet->GotoBookmark(saved);
    fRecoDataSet->EnableControls();
    return text;
}

void TfcDbRecordCombo::DataChangeGetDisplayText(AnsiString& text) {
    // Only a picker shows the joined fields; a box with a caret shows the field's own text, which
    // can be edited. Handlers that supply a text take precedence.
    if (KnopkaKind() == knopPickRecord && Caret() != cCaret && !OnGetText && !OnDisplayText) {
        text = GetLookFieldsDisplayText();
        return;
    }
    TfcDbLookupCombo::DataChangeGetDisplayText(text);
}

// A second cursor on the same data, so that moving in the list does not move the program's own
// record. The copy belongs to owner and goes with it.
TDataSet* TfcDbRecordCombo::MakeSecondCursor(TDataSet* source, TComponent* owner) {
    if (auto* table = dynamic_cast<TVANTORTable*>(source)) {
        auto* copy = new TVANTORTable(owner);
        copy->SetSessionName(table->SessionName());
        copy->SetDatabaseName(table->DatabaseName());
        copy->SetTableName(table->TableName());
        copy->SetIndexName(table->GetIndexName());
        copy->Open();
        return copy;
    }
    if (auto* cds = dynamic_cast<TClientDataSet*>(source)) {
        // The copy takes the source's current data, also rows never saved and sources without a file.
        auto* copy = new TClientDataSet(owner);
        copy->FieldDefs().Assign(cds->FieldDefs());
        copy->SetXMLData(cds->XMLData());
        return copy;
    }
    // Other kinds of data set are not copied: the list then moves the source itself. It keeps its
    // own owner, so deleting the list's data source leaves it alone.
    return source;
}

void TfcDbRecordCombo::PreparePickList(int& left) {
    if (KnopkaKind() != knopPickRecord) {
        TfcDbLookupCombo::PreparePickList(left);
        return;
    }
    TField* f = Field();
    if (!f) return;
    TDataSet* source = fRecoDataSet ? fRecoDataSet : f->DataSet();
    if (!source) return;
    if (!fPickReco) {
        fPickReco = new TPickReco(nullptr);
        fPickReco->SetOptions(TfcGridOptions(goRowSelect) | dgAlwaysShowSelection | goFixedVertLine | goVertLine);
        MakeDropDownWindow(fPickReco);
        fPickReco->SetVisible(false);
        fPickReco->OnListMouseUp = [this](TObject* l, TMouseButton b, TShiftState s, int x, int y) {
            ListMouseUp(l, b, s, x, y);
        };
    }
    // A fresh data source and cursor for each drop, so that the list shows the data as it is now.
    delete fGridSource;
    fGridSource = new TDataSource(nullptr);
    fGridSource->SetDataSet(PkRecoDataSetOriginal ? source : MakeSecondCursor(source, fGridSource));
    const int width = ListWidth(left);
    // A provisional height. The width has to be set now, since the columns below share out the
    // client width; the real height follows when the record count is known.
    fPickReco->SetBounds(0, 0, width, 100);
    fPickReco->BeginLayout();
    fPickReco->Columns()->Clear();
    std::vector<AnsiString> names;
    if (PkRecoFields.empty())
        names.push_back(DataField());
    else {
        TStringList parts;
        ExtractStrings2(";", "", PkRecoFields, parts);
        for (int i = 0; i < parts.Count(); ++i)
            names.push_back(parts[i]);
    }
    // All columns get the same width: 300 pixels and 3 fields give 100 each. The lower limit of 1
    // keeps a narrow list from having columns of width 0.
    const int cw = std::max(1, (fPickReco->ClientWidth()) / int(names.size()));
    for (const AnsiString& n : names) {
        TGdbColumn* c = fPickReco->Columns()->Add();
        c->SetFieldName(n);
        c->SetWidth(cw);
    }
    fPickReco->EndLayout();
    fPickReco->SetDataSource(fGridSource);
    TDataSet* list = fGridSource->DataSet();
    // The value to start on comes from the handler if there is one. With a separate data set the
    // field itself holds the key; without one the combo's own record supplies its index field.
    Variant value;
    if (OnSynchronizeValue)
        OnSynchronizeValue(this, value);
    else if (fRecoDataSet)
        value = f->AsVariant();
    else if (TField* k = f->DataSet()->FindField(PkRecoIndexFieldName))
        value = k->AsVariant();
    // Finding the start record is a convenience: if the search fails, the list still opens, on the
    // record where it stands.
    try {
        if (!PkRecoIndexFieldName.empty()) list->Locate(PkRecoIndexFieldName, value, TLocateOptions{});
    } catch (const std::exception&) {
    }
    const int records = list->RecordCount();
    const int rows = records > DropDownRows ? DropDownRows : std::max(2, records);
    fPickReco->SetBounds(0, 0, width, rows * (fPickReco->DefaultRowHeight() + 2) + 2 + fPickReco->GetTitleHeight());
    // A new list starts a new search, even when the last character was typed less than two seconds
    // ago.
    gTyped.clear();
    fList = fPickReco;
}

void TfcDbRecordCombo::GetPickListValue(AnsiString& value, TObject*& object, bool& accept, int& index) {
    if (KnopkaKind() != knopPickRecord) {
        TfcDbLookupCombo::GetPickListValue(value, object, accept, index);
        return;
    }
    // Detaching the grid can set off events that lead back here; the flag makes such an inner call
    // do nothing.
    if (fBusy) return;
    fBusy = true;
    TDataSet* list = ListDataSet();
    if (fPickReco) {
        // The grid lets go of the data first, because the data source and its cursor are deleted
        // below. The list pointer was taken before that and stays usable up to the delete.
        fPickReco->SetDataSource(nullptr);
        fPickReco->Columns()->Clear();
    }
    if (accept && list) {
        if (TField* k = list->FindField(PkRecoIndexFieldName)) {
            value = k->AsString();
            index = list->RecNo();
        } else {
            // Without the key field there is no value to write, so the choice is dropped and the
            // user told.
            accept = false;
            ErrorMsg(Format("Field '%s' not found", {PkRecoIndexFieldName}));
        }
    }
    delete fGridSource;
    fGridSource = nullptr;
    fBusy = false;
}

void TfcDbRecordCombo::SetComboValue(const AnsiString& value, TObject* object, int index) {
    if (KnopkaKind() != knopPickRecord) {
        TfcDbLookupCombo::SetComboValue(value, object, index);
        return;
    }
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // Without a separate data set the combo is a navigator: the choice moves its own data set to
    // that record and changes no data. With one, the chosen key is written into the field and
    // posted.
    if (!fRecoDataSet) {
        if (OnLocateRecord)
            OnLocateRecord(this, value);
        else if (ds)
            ds->Locate(PkRecoIndexFieldName, Variant(value), TLocateOptions{});
    } else if (ds && Field() && DatEdit(ds)) {
        Field()->SetAsString(value);
        DatPost(ds);
    }
    ComboValueSet(value, object, index);
}

void TfcDbRecordCombo::SearchList(char ch) {
    if (KnopkaKind() != knopPickRecord) {
        TfcDbLookupCombo::SearchList(ch);
        return;
    }
    TDataSet* list = ListDataSet();
    if (!list || (unsigned char)ch < 32) return;
    const unsigned now = ComboTickCount();
    // A pause of more than two seconds starts a new search text. "s" at 1000 and "m" at 2500
    // search for "sm"; "i" at 5000 then searches for "i" alone. The unsigned difference stays
    // right when the tick count wraps.
    if (now - gTypedTick > 2000) gTyped.clear();
    gTypedTick = now;
    gTyped += ch;
    try {
        // Finds the first record whose field begins with the typed text in either case. A search
        // that raises an error leaves the list where it is.
        list->Locate(DataField(), Variant(gTyped), TLocateOptions{loCaseInsensitive, loPartialKey});
    } catch (const std::exception&) {
    }
}

void TfcDbRecordCombo::KeyPress(char& key) {
    // With the list open, characters go to the record search and are kept out of the edit's text.
    // Control characters still go to the base.
    if (fDropped && KnopkaKind() == knopPickRecord && !IsNoCaret() && (unsigned char)key >= 32) {
        SearchList(key);
        key = 0;
        return;
    }
    TfcDbLookupCombo::KeyPress(key);
}

void TfcDbRecordCombo::ListKey(Word key) {
    if (KnopkaKind() != knopPickRecord) {
        TfcDbLookupCombo::ListKey(key);
        return;
    }
    if (TDataSet* list = ListDataSet()) {
        const int page = std::max(1, DropDownRows);
        list->MoveBy(key == VK_DOWN ? 1 : key == VK_UP ? -1 : key == VK_NEXT ? page : -page);
    }
}

// -------------------------------------------------------------------------------------- TfcDbPostCode

TfcDbPostCode::TfcDbPostCode(TComponent* owner) : TfcDbLookupCombo(owner) {
    WCaret(cCaret);
    // Typed text must be in capitals for the list to narrow as meant: KeyUp ends its range with a
    // capital "Z".
    SetCharCase(ecUpperCase);
}

TfcDbPostCode::~TfcDbPostCode() {
    delete fPickZip;
}

void TfcDbPostCode::WPkZipDataSource(TDataSource* source) {
    if (fZipSource) fZipSource->RemoveFreeNotification(this);
    fZipSource = source;
    if (source) source->FreeNotification(this);
}

void TfcDbPostCode::Notification(TComponent* c, TOperation op) {
    TfcDbLookupCombo::Notification(c, op);
    if (op == opRemove && c == fZipSource) {
        fZipSource = nullptr;
        // The grid is detached too, so that it does not keep a data source that is being
        // destroyed.
        if (fPickZip) fPickZip->SetDataSource(nullptr);
    }
}

// The condition for all list work of this combo. The methods below use Field() and the postcode
// data set unchecked once it holds.
bool TfcDbPostCode::CanZip() const {
    return Field() && fZipSource && fZipSource->DataSet() && fZipSource->DataSet()->Active();
}

void TfcDbPostCode::PreparePickList(int& left) {
    (void)left;
    if (!CanZip()) return;
    if (!fPickZip) {
        fPickZip = new TPickZip(nullptr);
        MakeDropDownWindow(fPickZip);
        fPickZip->SetVisible(false);
        fPickZip->SetBounds(0, 0, 569, 200);
        fPickZip->WZebra(true);
        fPickZip->Font()->SetSize(8);
        fPickZip->SetOptions(dgAlwaysShowSelection);
        // The source is attached before the widths are set, because the loop below works on the
        // columns that exist by then.
        fPickZip->SetDataSource(fZipSource);
        for (int i = 0; i < 3 && i < fPickZip->Columns()->Count(); ++i)
            (*fPickZip->Columns())[i]->SetWidth(i == 0 ? 79 : 140);
        fPickZip->OnListMouseUp = [this](TObject* l, TMouseButton b, TShiftState s, int x, int y) {
            ListMouseUp(l, b, s, x, y);
        };
    }
    TDataSet* zip = fZipSource->DataSet();
    // A range left from earlier typing would hide records from the search below, so it is lifted
    // first.
    DatCancelRange(zip);
    try {
        zip->Locate("PostCode", Field()->AsVariant(), TLocateOptions{loPartialKey});
    } catch (const std::exception&) {
    }
    // A fixed height of 16 rows, which is also the page that ListKey moves by; the two must be
    // changed together.
    fPickZip->SetBounds(0, 0, 569, 16 * (fPickZip->DefaultRowHeight() + 2) + 2);
    fList = fPickZip;
}

void TfcDbPostCode::GetPickListValue(AnsiString& value, TObject*&, bool& accept, int&) {
    if (!CanZip()) {
        accept = false;
        return;
    }
    if (fBusy) return;
    fBusy = true;
    if (accept) {
        TDataSet* zip = fZipSource->DataSet();
        if (TField* f = zip->FindField("PostCode")) {
            value = f->AsString();
            // A typed postcode the list does not hold narrows the list to no row: nothing is chosen and
            // the edit keeps what was typed, to be written as it stands.
            if (zip->IsEmpty() || value.empty()) accept = false;
        } else {
            accept = false;
            ErrorMsg(Format("Field '%s' not found", {AnsiString("PostCode")}));
        }
    }
    fBusy = false;
}

void TfcDbPostCode::SetComboValue(const AnsiString& value, TObject* object, int index) {
    if (!value.empty() && CanZip()) {
        TDataSet* ds = DataSource()->DataSet();
        TDataSet* zip = fZipSource->DataSet();
        if (DatEdit(ds)) {
            Field()->SetAsString(value);
            // The address comes from the row the list stands on, so nothing may move that data set
            // between the choice and this point. A field missing on either side is skipped.
            for (const char* name : {"County", "Town", "Street"}) {
                TField* to = ds->FindField(name);
                TField* from = zip->FindField(name);
                if (to && from) to->SetAsString(from->AsString());
            }
            // Posted once, after the postcode and the address fields are in, so that they are
            // stored together.
            DatPost(ds);
        }
    }
    ComboValueSet(value, object, index);
    // The choice was written and posted already: the edit shows the stored row and has nothing left to
    // write (a later write would find the row no longer in edit).
    if (!DataLink()->Editing()) DataLink()->Reset();
}

void TfcDbPostCode::ListKey(Word key) {
    if (!CanZip()) return;
    const int page = 16;
    fZipSource->DataSet()->MoveBy(key == VK_DOWN ? 1 : key == VK_UP ? -1 : key == VK_NEXT ? page : -page);
}

void TfcDbPostCode::KeyDown(Word& key, TShiftState s) {
    // Typing the first letter or digit opens the list before the base handles the key. The test
    // for a closed list matters, as the knob is a toggle and a second letter would close it again.
    if (!(s & ssCtrl) && CanZip() && !fDropped) {
        const bool letter = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
        if (letter || key == VK_INSERT || key == VK_SUBTRACT) ClickKnopku();
    }
    TfcDbLookupCombo::KeyDown(key, s);
}

void TfcDbPostCode::KeyUp(Word& key, TShiftState s) {
    // Done on key release, when the edit's text already holds the typed character. Ctrl
    // combinations leave the range alone.
    if (!(s & ssCtrl) && CanZip()) {
        const AnsiString text = Text();
        TDataSet* zip = fZipSource->DataSet();
        if (!text.empty())
            DatSetRange(zip, text, text.substr(0, text.size() - 1) + "Z");
        else
            DatCancelRange(zip);
    }
    TfcDbLookupCombo::KeyUp(key, s);
}
