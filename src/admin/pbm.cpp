/*
 * Finds a plug-in library in the "PBM" folder, loads it with dlopen and resolves its entry points
 * by name into one state shared by the whole process. LoadPrivateBuildModule fills that state, and
 * the functions after it read it, answering null, empty or 0 while nothing suitable is loaded.
 * Pointers handed out by PbmAbout and PbmFieldDesc come from the library, so they must not be used
 * after UnloadPrivateBuildModule.
 */
#include "admin/pbm.h"

#include <dlfcn.h>

#include <algorithm>

#include "foundation/fn_folders.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

namespace {

using TTextEntry = void (*)(char* buffer);
using TCountEntry = int32_t (*)();
using TDescEntry = const TPbmFieldDescription* (*)(int32_t index);

// The loader's state, one per process.
struct TPbmState {
    void* Handle = nullptr;
    AnsiString AccountName;
    TAdminNeighbour::TPbmAbout About = nullptr;
    // Both arrays are indexed by TPbmTable.
    TCountEntry FieldCount[2] = {nullptr, nullptr};
    TDescEntry FieldDesc[2] = {nullptr, nullptr};
};

TPbmState& State() {
    static TPbmState state;
    return state;
}

template <class T>
T Entry(void* handle, const char* name) {
    // dlsym gives null for a name the library does not export, so each result is tested before it
    // is called.
    return reinterpret_cast<T>(dlsym(handle, name));
}

// Calls a text entry point with a fresh buffer; the text ends at the buffer's last byte at the latest,
// whatever the library wrote.
AnsiString CallText(TTextEntry entry) {
    // Zeroed, so a library that writes nothing gives an empty text.
    char buffer[PBM_BUFFER_SIZE] = {};
    entry(buffer);
    buffer[PBM_BUFFER_SIZE - 1] = '\0';
    return AnsiString(buffer);
}

// The first library of the folder (name order) whose name begins with "pbm" in any letter case.
AnsiString FindLibrary() {
    const AnsiString folder = MeFname("PBM");
    if (!DirectoryExists(folder)) return AnsiString();
    TStringList names;
    ScanFiles(names, folder, "so");
    std::vector<AnsiString> sorted;
    for (int i = 0; i < names.Count(); ++i) sorted.push_back(names[i]);
    // Sorted so that the choice does not depend on the order in which the folder is scanned.
    std::sort(sorted.begin(), sorted.end());
    for (const AnsiString& name : sorted)
        if (name.size() >= 3 && LowerCase(name.substr(0, 3)) == "pbm") return AddSlash(folder) + name;
    return AnsiString();
}

} // namespace

void LoadPrivateBuildModule(TMenuItem* item) {
    // Unloading first keeps a second call from leaking the old handle, and clears old entry points
    // even when no library is found now.
    UnloadPrivateBuildModule();
    TPbmState& s = State();
    const AnsiString file = FindLibrary();
    if (file.empty()) return;
    // Only the first matching library is tried: one that does not load leaves the program without a plug-in.
    s.Handle = dlopen(ToOSPath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s.Handle) return;

    const auto schoolName = Entry<TTextEntry>(s.Handle, "_pbm_SchoolName");
    const auto accountName = Entry<TTextEntry>(s.Handle, "_pbm_AccountName");
    const auto getVersion = Entry<TCountEntry>(s.Handle, "_pbm_GetVersion");
    s.About = Entry<TAdminNeighbour::TPbmAbout>(s.Handle, "_pbm_About");
    s.FieldCount[TAdminNeighbour::pbmInstructors] = Entry<TCountEntry>(s.Handle, "_pbm_OVU_FieldCount");
    s.FieldDesc[TAdminNeighbour::pbmInstructors] = Entry<TDescEntry>(s.Handle, "_pbm_OVU_FieldDesc");
    s.FieldCount[TAdminNeighbour::pbmPupils] = Entry<TCountEntry>(s.Handle, "_pbm_PUP_FieldCount");
    s.FieldDesc[TAdminNeighbour::pbmPupils] = Entry<TDescEntry>(s.Handle, "_pbm_PUP_FieldDesc");

    if (schoolName && item) {
        item->SetCaption(CallText(schoolName));
        item->SetVisible(true);
    }
    if (accountName) s.AccountName = CallText(accountName);
    // This only warns: the library stays loaded and its entry points stay in use.
    if (!getVersion || getVersion() < 1)
        Application->MessageBox("Please Upgrade Private Build Module", Application->Title(),
                                MB_OK | MB_ICONEXCLAMATION);
}

void UnloadPrivateBuildModule() {
    TPbmState& s = State();
    if (s.Handle) dlclose(s.Handle);
    s = TPbmState();
}

TAdminNeighbour::TPbmAbout PbmAbout() {
    return State().About;
}

AnsiString PlugInAccountName() {
    return State().AccountName;
}

int PbmFieldCount(TAdminNeighbour::TPbmTable table) {
    const TPbmState& s = State();
    // A count is of no use without descriptions, so a table needs both entry points to have
    // fields.
    if (!s.FieldCount[table] || !s.FieldDesc[table]) return 0;
    // For example, -1 becomes 0 and 300 becomes 256.
    return std::clamp<int32_t>(s.FieldCount[table](), 0, kPbmMaxFields);
}

const TPbmFieldDescription* PbmFieldDesc(TAdminNeighbour::TPbmTable table, int index) {
    const TPbmState& s = State();
    if (!s.FieldDesc[table] || index < 0 || index >= kPbmMaxFields) return nullptr;
    const TPbmFieldDescription* d = s.FieldDesc[table](index);
    // Null can come back even for an index below PbmFieldCount, so callers must test each result.
    if (!d || !d->Name || !d->Label || d->Kind > PBM_MEMO) return nullptr;
    return d;
}
