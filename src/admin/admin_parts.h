#pragma once
// Small helpers the admin windows share: placing a control.

#include "platform/rtl/sysutils.h"
#include "platform/rtl/types.h"
#include "platform/vcl/controls.h"

namespace admin_parts {

// A named control of the owner on the parent at those bounds.
template <class T>
T* Place(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width, int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

} // namespace admin_parts
