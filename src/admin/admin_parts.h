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

// A local path as this desktop writes it, for what a user reads, what a setting keeps and what a folder
// browser is given: '/' between its parts and no doubled separator. A network name ("\\host\share")
// keeps its form.
inline AnsiString LinuxPath(const AnsiString& path) {
    if (path.size() > 1 && path[0] == '\\' && path[1] == '\\') return path;
    AnsiString out;
    for (char c : path) {
        const char part = c == '\\' ? '/' : c;
        if (part == '/' && !out.empty() && out.back() == '/') continue;
        out += part;
    }
    return out;
}

// A folder in that form, ending with its separator.
inline AnsiString LinuxFolder(const AnsiString& path) {
    const AnsiString folder = LinuxPath(path);
    return !folder.empty() && folder.back() == '/' ? folder : folder + '/';
}

} // namespace admin_parts
