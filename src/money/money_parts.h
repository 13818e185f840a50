#pragma once
// Pieces the money dialogs share: placing a control on a parent, the payment method drop-down, and the
// small tool buttons drawn with a knob's picture.

#include <memory>

#include "platform/rtl/currency.h"
#include "platform/vcl/controls.h"

class TBitmap;
class TComboBox;
class TfcDbEditScroll;
class TfcToolBtn;

namespace money_detail {

// A new control of the owner, named and placed on the parent.
template <class T>
T* Place(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width, int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

// The items of the Invoices field PayMethod (the shipped list while no diary is open); the text is at most
// as long as the field.
void FillPayMethods(TComboBox* combo);
// The drop-down's items filled again from the field's list each time it drops (the list editor may have
// changed them meanwhile); what is typed stays.
void RefillPayMethodsOnDrop(TComboBox* combo);
// The list editor of the payment methods, then the drop-down's items as it left them.
void EditPayMethods(TComboBox* combo);

// The value a checked editor holds, read without a word and without moving the focus: false (the variable
// unchanged) while it holds no value of its kind. For figures shown while the user types; what is stored
// is read through the editor's checked reads, which say why a text is refused.
bool PeekInteger(TfcDbEditScroll* edit, int& value);
bool PeekMoney(TfcDbEditScroll* edit, Currency& value);
bool PeekMinutes(TfcDbEditScroll* edit, int& minutes);
bool PeekDate(TfcDbEditScroll* edit, TDateTime& date);

// A date editor shows its date as it is typed ("dd/mm/yyyy"), also while it has no focus.
void ShowTypedDate(TfcDbEditScroll* edit);

// A picture the program carries (the message boxes' pictures, "IMG_INFO", "IMG_QUEST" ...) into the
// bitmap, size pixels square (0: as it is), its background transparent; the pictures are registered when
// the shell starts, or here when it has not started.
void LoadProgramPicture(TBitmap* bitmap, const AnsiString& name, int size = 0);

// The small picture a filtered column's title shows in place of its title button: the theme's filter knob.
std::unique_ptr<TBitmap> FilterMarkPicture();

// A 24 x 24 tool button with the theme's filter, find or ellipsis knob picture and its hint shown.
enum TKnobPicture { kpFilter, kpFind, kpEllipsis };
TfcToolBtn* KnobButton(TWinControl* parent, const char* name, int left, int top, const AnsiString& hint,
                       TKnobPicture picture);

} // namespace money_detail
