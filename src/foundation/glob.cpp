// The installation's product constants and display choices.

#include "foundation/glob.h"

TGlobal Global;

#include "foundation/ini.h"

bool SaveCurrentTheme() {
    if (Nif) {
        Nif->wInt("user", "ThemePrint", Global.ThemePrint);
        Nif->UpdateFile();
    }
    return true;
}
