// Pick lists: one process-wide list of texts per pick-list name, loaded on first use from its ".lst" file
// (or its defaults) and kept for the rest of the run, and the pick field that offers and learns them.

#include <map>
#include <memory>

#include "data/dat_fields.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_lists.h"

namespace {

// The cache, by upper-case name (names compare without letter case). A list, once loaded, is not read
// again during the run.
std::map<AnsiString, std::unique_ptr<TStringList>>& PickCache() {
    static std::map<AnsiString, std::unique_ptr<TStringList>> cache;
    return cache;
}

AnsiString SortedPicksFile() {
    return MeFname("sorted-picks.ini");
}

AnsiString PickFile(const AnsiString& pickListName) {
    return PathPickLists() + pickListName + ".lst";
}

// Whether this run's start-up of the pick lists (the reset option) has been done.
bool gPickListsStarted = false;

// The start-up runs once, before the first list is read.
void StartPickLists() {
    if (gPickListsStarted) return;
    gPickListsStarted = true;
    if (!Lif || !GetAPLO(PickListResetOnStartup)) return;
    const AnsiString folder = PathPickLists();
    TSearchRec rec;
    if (FindFirst(folder + "*", faAnyFile & ~faDirectory, rec) == 0) {
        do
            DeleteFile(folder + rec.Name);
        while (FindNext(rec) == 0);
        FindClose(rec);
    }
    SetAPLO(PickListResetOnStartup, false);
    SaveAPLO();
}

} // namespace

bool IsPickSorted(const AnsiString& pickListName) {
    TNetIniFile ini(SortedPicksFile());
    return ini.rInt("PickSort", pickListName, 0) != 0;
}

void SetPickSorted(const AnsiString& pickListName, bool sorted) {
    TNetIniFile ini(SortedPicksFile());
    ini.wInt("PickSort", pickListName, sorted ? 1 : 0);
    ini.UpdateFile();
}

TStringList* GetPickItems(const AnsiString& pickListName, const AnsiString& defaultItems) {
    StartPickLists();
    auto& cache = PickCache();
    const AnsiString key = UpperCase(pickListName);
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    auto list = std::make_unique<TStringList>();
    list->SetSorted(IsPickSorted(pickListName));
    list->SetDuplicates(dupIgnore);
    const AnsiString file = PickFile(pickListName);
    if (FileExists(file))
        LoadFromFileEx(file, *list);
    else
        StrToList(*list, ";", defaultItems);
    TStringList* result = list.get();
    cache[key] = std::move(list);
    return result;
}

void DatStartup() {
    StartPickLists();
}

void DatShutdown() {
    PickCache().clear();
    gPickListsStarted = false;
}

// ----------------------------------------------------------------------------------------------- TPickField

TPickField::TPickField(TComponent* owner) : TStringField(owner) {}

AnsiString TPickField::RPickListName() const {
    return PickListName.empty() ? FieldName() : PickListName;
}

TStringList* TPickField::RItems() const {
    return GetPickItems(RPickListName(), AnsiString());
}

AnsiString TPickField::RFileName() const {
    return PickFile(RPickListName());
}

void TPickField::SaveList() {
    ForceDirectories(PathPickLists());
    SaveToFileEx(RFileName(), *RItems());
}

bool TPickField::CanItemsFromDisk() const {
    return !ComponentState().Contains(csDesigning) && !ReadOnly() && AllowLearn && GetAPLO(PickListAllowNewString);
}

void TPickField::SetTextValue(const AnsiString& text) {
    if (CanItemsFromDisk() && !Trim(text).empty()) {
        TStringList* items = RItems();
        if (items->IndexOf(text) < 0) {
            items->Add(text);
            SaveList();
        }
    }
    SetAsString(Trim(text));
}

void TPickField::EditItems() {
    if (!AllowLearn || ReadOnly()) return;
    TStringList* items = RItems();
    bool sorted = items->Sorted();
    if (!EditStrings(*items, Size(), sorted)) return;
    SaveList();
    items->SetSorted(sorted);
    SetPickSorted(RPickListName(), sorted);
}
