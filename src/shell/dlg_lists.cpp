// The list editor.

#include "shell/dlg_lists.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_lists.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"

namespace {

// Edits a copy of a string list in a modal window and writes it back only on OK. Both EditStrings
// overloads go through RunEditStrings, which loads the list box, runs the window and copies the
// items out; the buttons work directly on the list box in between. Adding and renaming share one
// prompt, whose empty result means "change nothing". A caller that passes a sorted flag also gets
// the check box, and while it is ticked the ordering buttons are off. The buttons are placed from
// the form's client width, which must therefore be set first.
TfcButton* ListCommand(TFEditStrings* form, const char* name, const char* caption, int top) {
    auto* b = new TfcButton(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetButtonSize(btn97x24);
    b->SetCaption(caption);
    b->SetBounds(form->ClientWidth() - 8 - 97, top, 97, 24);
    return b;
}

} // namespace

TFEditStrings::TFEditStrings(TComponent* owner, int maxLength)
    : TFDlgBasePas1(owner, "Q_0220-Edit_List.htm", "Edit List"), fMaxLength(maxLength) {
    SetClientWidth(360);
    SetClientHeight(340);
    LB = new TMultiListBox(this);
    LB->SetName("LB");
    LB->SetParent(this);
    LB->SetMultiSelect(true);
    LB->SetBounds(8, 41, 230, 246);
    BtnAdd = ListCommand(this, "BtnAdd", "&Add", 41);
    BtnRename = ListCommand(this, "BtnRename", "&Rename", 69);
    BtnDelete = ListCommand(this, "BtnDelete", "&Delete", 97);
    BtnSort = ListCommand(this, "BtnSort", "&Sort", 125);
    BtnFirst = ListCommand(this, "BtnFirst", "&First", 167);
    BtnUp = ListCommand(this, "BtnUp", "&Up", 195);
    BtnDown = ListCommand(this, "BtnDown", "Do&wn", 223);
    BtnLast = ListCommand(this, "BtnLast", "&Last", 251);
    cSorted = new TfcCheck(this);
    cSorted->SetName("cSorted");
    cSorted->SetParent(this);
    cSorted->SetAutoSize(true);
    // Its key is one no command button of the window has: Alt+O is OK.
    cSorted->SetCaption("Always sor&ted");
    cSorted->SetBounds(8, 293, 150, 18);
    // Shown by RunEditStrings only when the caller has a sorted flag to edit.
    cSorted->SetVisible(false);
    BtnAdd->OnClick = [this](TObject* s) { AddClick(s); };
    BtnRename->OnClick = [this](TObject* s) { RenameClick(s); };
    BtnDelete->OnClick = [this](TObject* s) { DeleteClick(s); };
    BtnSort->OnClick = [this](TObject* s) { SortClick(s); };
    BtnFirst->OnClick = [this](TObject*) { LB->MoveUp(mvToTheEnd); };
    BtnUp->OnClick = [this](TObject*) { LB->MoveUp(mvByOne); };
    BtnDown->OnClick = [this](TObject*) { LB->MoveDown(mvByOne); };
    BtnLast->OnClick = [this](TObject*) { LB->MoveDown(mvToTheEnd); };
    cSorted->OnClick = [this](TObject*) { SetAlwaysSorted(cSorted->Selected()); };
    PlaceButtons();
    SetActiveControl(LB);
}

// Returns an empty string on Cancel, for a text of blanks only and, after a message, for a name
// already in the list. The text is trimmed before the comparison, so " Red " counts as "Red".
AnsiString TFEditStrings::AskItem(const AnsiString& caption, const AnsiString& start) {
    AnsiString text = start;
    if (!InputString(text, caption, AnsiString(), fMaxLength)) return "";
    text = Trim(text);
    if (text.empty()) return "";
    if (LB->ItemExists(text) >= 0) {
        Exclaim(Format("An item named '%s' already exists", {text}));
        return "";
    }
    return text;
}

void TFEditStrings::AddClick(TObject*) {
    const AnsiString text = AskItem("Insert new item", "");
    if (text.empty()) return;
    // The list allows several selected rows, so the old selection is cleared to leave just the new
    // item selected.
    for (int i = 0; i < LB->Items()->Count(); ++i)
        LB->SetSelected(i, false);
    LB->Items()->Add(text);
    // Looked up instead of taken as the last row, because a sorted list puts the item where it
    // belongs.
    const int at = LB->Items()->IndexOf(text);
    LB->SetSelected(at, true);
    LB->SetItemIndex(at);
}

void TFEditStrings::RenameClick(TObject*) {
    const int first = LB->GetFirstSelected(gsMsg);
    if (first < 0) return;
    const AnsiString text = AskItem("Rename selected item", LB->Items()->Strings(first));
    if (text.empty()) return;
    if (LB->Sorted()) {
        // A new text may belong at another place in a sorted list, so the item is removed and
        // added again instead of being changed where it stands.
        LB->Items()->Delete(first);
        LB->Items()->Add(text);
        LB->SetItemIndex(LB->Items()->IndexOf(text));
    } else {
        LB->Items()->SetStrings(first, text);
        LB->SetSelected(first, true);
    }
}

void TFEditStrings::DeleteClick(TObject*) {
    if (LB->SelCount() == 0 || !Ask("Delete selected item?")) return;
    // The selection is taken first: deleting an item rebuilds the list and its selection.
    std::vector<int> selected;
    for (int i = 0; i < LB->Items()->Count(); ++i)
        if (LB->Selected(i)) selected.push_back(i);
    // Deletes from the last row to the first, so the remaining indexes stay right: with rows 1 and
    // 3 chosen, deleting 1 first would move row 3 to 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        LB->Items()->Delete(*it);
}

// Sorts a copy once and puts it back. The list box's own sorting stays as it was, so items can
// still be moved by hand afterwards.
void TFEditStrings::SortClick(TObject*) {
    TStringList items;
    items.Assign(*LB->Items());
    items.Sort();
    LB->Items()->Assign(items);
}

void TFEditStrings::SetAlwaysSorted(bool v) {
    // Set only when it differs, so if the change runs the box's click handler, the nested call
    // finds the values equal and goes no deeper.
    if (cSorted->Selected() != v) cSorted->SetSelected(v);
    LB->SetSorted(v);
    // A list that keeps itself sorted has no order to choose by hand.
    for (TfcButton* b : {BtnSort, BtnFirst, BtnUp, BtnDown, BtnLast})
        b->SetEnabled(!v);
}

namespace {

// A null sorted means the caller has no such flag: the check box stays hidden and the list box is
// not told to sort. On anything but OK both lines and the flag keep their values.
bool RunEditStrings(TStrings& lines, int maxLength, bool* sorted) {
    TFEditStrings dlg(Application, maxLength);
    dlg.LB->Items()->Assign(lines);
    if (sorted) {
        dlg.cSorted->SetVisible(true);
        dlg.SetAlwaysSorted(*sorted);
    }
    if (dlg.ShowModal() != mrOk) return false;
    lines.Assign(*dlg.LB->Items());
    if (sorted) *sorted = dlg.cSorted->Selected();
    return true;
}

} // namespace

bool EditStrings(TStrings& lines, int maxLength) {
    return RunEditStrings(lines, maxLength, nullptr);
}

bool EditStrings(TStrings& lines, int maxLength, bool& sorted) {
    return RunEditStrings(lines, maxLength, &sorted);
}
