// The list of the bookings the week load could not place.

#include <memory>

#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "diary/celledit.h"
#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit_value.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"

using namespace diary_dialogs;

TFDiaryErrors::TFDiaryErrors(TComponent* owner) : TFBaseWinCpp(owner, 2) {
    SetName("FDiaryErrors");
    SetCaption("Diary Errors");
    SetClientWidth(560);
    SetClientHeight(300);
    List = new TfcListBox(this);
    List->SetName("List");
    List->SetParent(this);
    List->SetBounds(12, 12, 536, 230);
    List->OnDblClick = [this](TObject*) { EditClick(); };
    // mrNone keeps the list open after Edit, so several bookings can be dealt with in turn.
    BtnEdit = DialogButton(this, "BtnEdit", "Edit", 340, 254, mrNone);
    BtnEdit->OnClick = [this](TObject*) { EditClick(); };
    BtnClose = DialogButton(this, "BtnClose", "Close", 450, 254, mrCancel);
}

// Each line starts with the booking's key, ended by "=": "A17=text" gives "A17", and a line
// without "=" is taken whole.
void TFDiaryErrors::EditClick() {
    const int index = List->ItemIndex();
    if (index < 0) {
        Exclaim("Please select an item");
        FocusRefusedBox(List);
        return;
    }
    const AnsiString line = List->Items()->Strings(index);
    const size_t eq = line.find('=');
    const AnsiString key = eq == AnsiString::npos ? line : line.substr(0, eq);
    // EditBooking takes no key, so the table must first stand on the booking. A key that is not
    // found opens nothing.
    if (TbLsn && TbLsn->LocateSID(key)) EditBooking();
}

void ShowDiaryErrors(TStrings* errors) {
    TCustomForm* main = Application->MainForm();
    std::unique_ptr<TFDiaryErrors> form(new TFDiaryErrors(main ? static_cast<TComponent*>(main) : Application));
    // Assign copies the lines, so the caller keeps its own list; null shows an empty one.
    if (errors) form->List->Items()->Assign(*errors);
    form->ShowModal();
}
