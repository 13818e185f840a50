#pragma once
// Pieces the money dialogs share: placing a control on a parent, and the payment method drop-down.

#include "platform/vcl/controls.h"

class TComboBox;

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

} // namespace money_detail
