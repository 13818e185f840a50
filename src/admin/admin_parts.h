#pragma once
// Small helpers the admin windows share: placing a control, and a folder in the form the file layer and
// the engine take.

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

// Folders read back from the engine carry '\\' separators; a local one is written with '/' so that a
// leading '\\' is not taken for a network name.
inline AnsiString LocalForm(const AnsiString& path) {
    if (path.size() > 1 && path[0] == '\\' && path[1] != '\\') return StringReplace(path, "\\", "/", rfReplaceAll);
    return path;
}

} // namespace admin_parts
