/*
 * Holds one sorted list of file names for each of the diary's six update folders and feeds the
 * shown one to a virtual list box by setting its item count. The folder paths are the string
 * list's own entries and the file lists hang on them as objects, so one index serves both. AddFile
 * and RemoveFile change a list by path without reading the disk; ShowFolder reads the disk when
 * the entry's stale flag is set. The list box's Tag decides whose count it receives.
 */
#include "net/vidat.h"

#include "data/dm_session.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_paths.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

TViDat::TViDat(TCustomListBox* listBox, TNotifyEvent onChange, TComponent* window)
    : fListBox(listBox), fWindow(window) {
    SetCaseSensitive(false);
    OnChange = std::move(onChange);
    const AnsiString folder = SESN ? SESN->GetDirectory() : AnsiString();
    // The order must match TFolder: an entry's index is the folder number and also the index into
    // fStale.
    const AnsiString folders[FolderCount] = {NetPath_Inbox(folder),  NetPath_Inbox_Processed(folder),
                                             NetPath_Inbox_Pending(folder), NetPath_Outbox(folder),
                                             NetPath_Outbox_Processed(folder), NetPath_Outbox_Pending(folder)};
    for (const AnsiString& f : folders) AddObject(f, NewFileList());
    // Nothing is read from disk here; the first ShowFolder of an entry does its scan.
    fStale.fill(true);
}

TViDat::~TViDat() {
    // The lists made by NewFileList are owned by this object, which deletes them itself.
    for (int i = 0; i < Count(); ++i) delete Objects(i);
}

TStringList* TViDat::NewFileList() {
    auto* list = new TStringList();
    list->SetCaseSensitive(false);
    list->SetDuplicates(dupAccept);
    list->SetSorted(true);
    return list;
}

TStringList* TViDat::GetFileList(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return static_cast<TStringList*>(Objects(index));
}

AnsiString TViDat::GetFileName(int index, int n) const {
    const TStringList* list = GetFileList(index);
    if (!list || n < 0 || n >= list->Count()) return AnsiString();
    return (*list)[n];
}

AnsiString TViDat::GetFilePath(int index, int n) const {
    if (!GetFileList(index)) return AnsiString();
    return Strings(index) + GetFileName(index, n);
}

// Cuts the path after its last slash of either kind and looks that folder up, ignoring case. The
// slash stays in because the entries end with one: C:\D\Inbox\a.tvnu is looked up as C:\D\Inbox\.
int TViDat::EntryOfPath(const AnsiString& path) const {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == AnsiString::npos) return -1;
    return IndexOf(path.substr(0, slash + 1));
}

void TViDat::SetShownCount(int index) {
    if (!fListBox || fListBox->Tag() != index) return;
    const TStringList* list = GetFileList(index);
    fListBox->SetCount(list ? list->Count() : 0);
}

int TViDat::AddFile(const AnsiString& path) {
    const int index = EntryOfPath(path);
    if (index < 0) return -1;
    GetFileList(index)->Add(path.substr(path.find_last_of("\\/") + 1));
    SetShownCount(index);
    return index;
}

void TViDat::RemoveFile(const AnsiString& path) {
    const int index = EntryOfPath(path);
    if (index < 0) return;
    TStringList* list = GetFileList(index);
    const int at = list->IndexOf(path.substr(path.find_last_of("\\/") + 1));
    if (at < 0) return;
    list->Delete(at);
    SetShownCount(index);
}

void TViDat::Invalidate(int index) {
    if (index >= 0 && index < FolderCount) fStale[std::size_t(index)] = true;
    ShowFolder(index);
}

void TViDat::ShowFolder(int index) {
    const TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    // The list box lists the folder its tag names: a folder of the view rescanned while another one is on
    // show (the Inbox after a send refused by the Switchboard semaphore) leaves the shown list's count
    // alone.
    const bool shown = fListBox && fListBox->Tag() == index;
    TStringList* list = GetFileList(index);
    if (!list) {
        if (fListBox) fListBox->SetCount(0);
    } else {
        if (fStale[std::size_t(index)]) {
            // The box has no rows to ask for while the list behind it is emptied and refilled.
            if (shown) fListBox->SetCount(0);
            list->Clear();
            ScanFiles(*list, Strings(index), ".tvnu");
            fStale[std::size_t(index)] = false;
        }
        if (shown) fListBox->SetCount(list->Count());
    }
    Screen->SetCursor(cursor);
}
