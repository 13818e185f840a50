// Text files through the open and save dialogs.

#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/dialogs.h"

namespace {

// Lets the user pick a text file in a dialog, then writes a string list to it or reads one from
// it. SaveText and OpenText hand the chosen path back through their name argument, and LoadText
// builds on OpenText before it reads the file. A cancelled dialog gives false and leaves the name
// as it was. When the caller names no folder, SaveText starts in a remembered one and afterwards
// stores the folder chosen.
const char* const kTextExt = "txt";
const char* const kTextFilter = "Text (*.txt)|*.txt";

// Shows the hourglass for the lifetime of the object.
class THourglass {
public:
    THourglass() {
        if (HourglassHook) HourglassHook(true);
    }
    ~THourglass() {
        if (HourglassHook) HourglassHook(false);
    }
};

// The Personal folder from the registry is the default handed to Lif, and is itself the answer
// while Lif is null.
AnsiString SaveTextFolder() {
    const AnsiString documents = ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "Personal");
    return Lif ? Lif->rStr("user", "save_txt", documents) : documents;
}

} // namespace

bool SaveText(const TStrings& list, AnsiString& name) {
    const bool wasEmpty = name.empty();
    AnsiString target = wasEmpty ? AnsiString("Text.txt") : name;
    // Taken before a folder is added to target: the end of the function stores the chosen folder
    // only when the caller gave none.
    const bool hadFolder = !ExtractPath(target).empty();
    if (hadFolder) {
        if (!ForceDirectory(ExtractPath(target))) return false;
    } else {
        target = AddSlash(SaveTextFolder()) + target;
    }
    // Only the default name is made unique. A name from the caller stays, and the dialog asks
    // before overwriting.
    if (wasEmpty) GetUniqueFileName(target, true);

    TSaveDialog dialog(nullptr);
    dialog.SetDefaultExt(kTextExt);
    dialog.SetFilter(kTextFilter);
    dialog.SetOptions(ofOverwritePrompt | ofPathMustExist | ofHideReadOnly | ofEnableSizing);
    dialog.SetInitialDir(ExtractPath(target));
    dialog.SetFileName(ExtractFile(target));
    if (!dialog.Execute()) return false;

    const AnsiString chosen = dialog.FileName();
    THourglass busy;
    try {
        ForceDirectory(ExtractPath(chosen));
        list.SaveToFile(chosen);
    } catch (const std::exception& e) {
        const auto* ex = dynamic_cast<const Exception*>(&e);
        ErrorMsg(FmtECode("FN-1219", ex ? ex->Message() : AnsiString(e.what())));
        return false;
    }
    if (!hadFolder && Lif) Lif->wStr("user", "save_txt", DelSlash(ExtractPath(chosen)));
    name = chosen;
    return true;
}

bool OpenText(AnsiString& name) {
    TOpenDialog dialog(nullptr);
    dialog.SetDefaultExt(kTextExt);
    dialog.SetFilter(kTextFilter);
    dialog.SetInitialDir(name);
    dialog.SetOptions(ofFileMustExist | ofHideReadOnly | ofEnableSizing);
    if (!dialog.Execute()) return false;
    name = dialog.FileName();
    return true;
}

bool LoadText(AnsiString& name, TStrings& list) {
    if (!OpenText(name)) return false;
    // Cleared only once a file is chosen, so a cancelled dialog keeps the old lines.
    list.Clear();
    THourglass busy;
    try {
        list.LoadFromFile(name);
    } catch (const std::exception& e) {
        const auto* ex = dynamic_cast<const Exception*>(&e);
        ErrorMsg(ex ? ex->Message() : AnsiString(e.what()));
    }
    return true;
}
