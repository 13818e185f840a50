#pragma once
// Pieces the money dialogs share: placing a control on a parent, the payment method drop-down, and the
// small tool buttons drawn with a knob's picture.

#include "platform/vcl/controls.h"

class TComboBox;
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

// A 24 x 24 tool button with the theme's filter, find or ellipsis knob picture and its hint shown.
enum TKnobPicture { kpFilter, kpFind, kpEllipsis };
TfcToolBtn* KnobButton(TWinControl* parent, const char* name, int left, int top, const AnsiString& hint,
                       TKnobPicture picture);

} // namespace money_detail
