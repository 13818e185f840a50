/*
 * Runs the cursors behind the filtered lists window and the two-part filter of each: a filter text
 * held by the cursor, and record tests that read plain members of the module. Opening a list goes
 * through a fixed path: open the table, set its order or master link, read the remembered filter
 * file, apply the filter, then bind the data source. ExchangeFilter moves values and text between
 * a file and memory, and ApplyListFilter puts them into effect, so a change to the values needs an
 * apply call afterwards. Closing a list writes its current title to local.ini, where the next
 * opening looks for it.
 */
#include "data/dm_filter.h"

#include <exception>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "data/filt.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/im.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "shell/dlg_status.h"
#include "shell/people_seam.h"

TDMF* DMF = nullptr;

// Indexed by the List constants, so the order here is what ties an extension to its kind: entry 2
// is ".pfilter" because ListPup is 2. DialogFilter, kRememberKeys and kTextKeys follow the same
// order and must change together with it.
const std::array<const char*, 4> TDMF::FileExt = {".ifilter", ".lfilter", ".pfilter", ""};
const std::array<const char*, 4> TDMF::DialogFilter = {"Instructors' Filter|*.ifilter",
                                                      "Instructor's Lessons Filter|*.lfilter",
                                                      "Pupils's filter|*.pfilter", ""};

namespace {

constexpr const char* kFilterSection = "Filter";
// The remembered title keys of local.ini by kind; the pupil's lessons have none.
constexpr std::array<const char*, 4> kRememberKeys = {"FOvu", "FADL", "FPup", ""};
// The filter text keys of the filter files by kind.
constexpr std::array<const char*, 4> kTextKeys = {"Ovu", "ADL", "Pup", ""};
// IsUnallocatedFilterOn searches the filter text for exactly these characters, so a condition that
// means the same but is spaced or ordered differently is not recognised.
constexpr const char* kWaitingList = "(AllocOVU=NULL or AllocOVU=0)";

// Whether every bit of the chosen set is in the row's set.
bool HoldsAll(int row, int chosen) {
    // With chosen 5, a row of 7 passes (7 & 5 is 5) and a row of 4 fails (4 & 5 is 4). Extra bits
    // in the row do no harm, and a chosen set of 0 passes every row.
    return (row & chosen) == chosen;
}

TDataSet* DataSetOf(TTableBase* list) {
    return list ? list->DataSet() : nullptr;
}

// A filter text the engine refused (read from a file written elsewhere or edited by hand) goes, so that
// the list, and with it the diary, still opens; the status window names the file.
void DropRefusedText(TDataSet* ds, const AnsiString& file, const std::exception& e) {
    // Filtering goes off before the text is cleared, because a cursor whose filter is on takes a
    // new text at once.
    ds->SetFiltered(false);
    ds->SetFilter("");
    WnStat_Add(Format("[Warning: %s] %s", {"DMF-0100", Format("The filter of the file '%s' was not applied: %s",
                                                              {file, AnsiString(e.what())})}));
}

// Deletes a list's table object and forgets it.
template <class T> void FreeList(T*& list) {
    // The pointer is taken by reference so that the member itself becomes null. Null is how the
    // rest of the module knows a closed list, and it lets a list whose opening failed be tried
    // again.
    delete list;
    list = nullptr;
}

} // namespace

TDMF::TDMF(TComponent* owner) : TDataModule(owner) {
    // This name is also the section name that ExchangeFilter uses in the filter files; under
    // another name the values in existing files would no longer be found.
    SetName("DMF");
    DsOvu = new TDataSource(this);
    DsOvu->SetName("DsOvu");
    DsADL = new TDataSource(this);
    DsADL->SetName("DsADL");
    DsPup = new TDataSource(this);
    DsPup->SetName("DsPup");
    DsPUL = new TDataSource(this);
    DsPUL->SetName("DsPUL");
    if (!DirectoryExists(PathFilters())) SaveDefaultFilters();
    // The first instance becomes the global one; the destructor clears the pointer only if it
    // still refers to the object being destroyed.
    if (!DMF) DMF = this;
}

TDMF::~TDMF() {
    // Closing the lists writes to local.ini and may throw; an exception leaving a destructor would
    // end the program.
    try {
        CloseAllLists();
    } catch (...) {
    }
    if (DMF == this) DMF = nullptr;
}

// ---------------------------------------------------------------------------------------------- lists

void TDMF::ReadRememberedFilter(int kind) {
    const AnsiString title = Lif ? Lif->rStr(kFilterSection, kRememberKeys[std::size_t(kind)], "") : AnsiString();
    // A list without a remembered file opens with the values in memory and no filter text.
    if (!title.empty()) ExchangeFilter(kind, true, PathFilters() + title + FileExt[std::size_t(kind)]);
}

void TDMF::OpenOvuList() {
    if (OvuList) return;
    OvuList = new BTbOvu(false);
    if (!OvuList->Open(true, "")) {
        FreeList(OvuList);
        return;
    }
    ApplyOvuNameOrder();
    // The list must already be open here, since the filter text is stored in its cursor, and the
    // filter is applied only after the file is read, since reading does not switch it on. The data
    // source is bound last, when order and filter are settled.
    ReadRememberedFilter(ListOvu);
    ApplyOvuFilter();
    DsOvu->SetDataSet(OvuList->DataSet());
}

void TDMF::OpenPupList() {
    if (PupList) return;
    PupList = new BTbPup(false);
    if (!PupList->Open(true, "")) {
        FreeList(PupList);
        return;
    }
    ApplyPupNameOrder();
    ReadRememberedFilter(ListPup);
    ApplyPupFilter();
    DsPup->SetDataSet(PupList->DataSet());
}

void TDMF::OpenLessonList() {
    if (LessonList) return;
    LessonList = new BTbLsn(false);
    if (!LessonList->Open(true, "")) {
        FreeList(LessonList);
        return;
    }
    // The link runs through the data source DsOvu and not through OvuList, so the lessons follow
    // whichever row that source shows, matched on OvuID.
    Dat::ConnectToMaster(LessonList->DataSet(), "OvuID", DsOvu, "OvuID");
    Dat::RefreshFieldsDateFormat(LessonList->DataSet(), dfSmall);
    ReadRememberedFilter(ListLessons);
    ApplyLessonFilter();
    DsADL->SetDataSet(LessonList->DataSet());
}

void TDMF::OpenPupilLessonList() {
    if (PupilLessonList) return;
    PupilLessonList = new RLkPUL();
    if (!PupilLessonList->Open(true, "")) {
        FreeList(PupilLessonList);
        return;
    }
    Dat::ConnectToMaster(PupilLessonList->DataSet(), "PupSID", DsPup, "SID");
    Dat::RefreshFieldsDateFormat(PupilLessonList->DataSet(), dfSmall);
    DsPUL->SetDataSet(PupilLessonList->DataSet());
}

// A closed list writes nothing, so closing twice does not overwrite the remembered title with an
// empty one. An open list without a title does write an empty one, and the next opening then reads
// no file. The record-test values stay in memory.
void TDMF::SaveListFilter(int kind, TTableBase*& list) {
    if (list) {
        delete list;
        if (Lif) Lif->wStr(kFilterSection, kRememberKeys[std::size_t(kind)], CurrentTitle[std::size_t(kind)]);
        CurrentTitle[std::size_t(kind)].clear();
    }
    list = nullptr;
}

void TDMF::SaveOvuListFilter() {
    // A reference to a base class pointer cannot bind to the typed member, so a copy is passed and
    // the member is set to null by hand. Without that last step it would point at a deleted
    // object.
    TTableBase* list = OvuList;
    SaveListFilter(ListOvu, list);
    OvuList = nullptr;
}

void TDMF::SavePupListFilter() {
    TTableBase* list = PupList;
    SaveListFilter(ListPup, list);
    PupList = nullptr;
}

void TDMF::SaveLessonListFilter() {
    TTableBase* list = LessonList;
    SaveListFilter(ListLessons, list);
    LessonList = nullptr;
}

void TDMF::FreePupilLessonList() {
    FreeList(PupilLessonList);
}

void TDMF::CloseLessonLists() {
    SaveLessonListFilter();
    FreePupilLessonList();
}

void TDMF::CloseAllLists() {
    SaveOvuListFilter();
    SavePupListFilter();
    CloseLessonLists();
}

void TDMF::RefreshOvuList() {
    if (OvuList) OvuList->Refresh();
}

void TDMF::RefreshPupList() {
    if (PupList) PupList->Refresh();
}

void TDMF::RefreshLessonList() {
    if (LessonList) LessonList->Refresh();
}

void TDMF::RefreshPupilLessonList() {
    if (PupilLessonList) PupilLessonList->Refresh();
}

void TDMF::RefreshDateFormats() {
    for (TTableBase* list : std::array<TTableBase*, 4>{OvuList, PupList, LessonList, PupilLessonList})
        if (TDataSet* ds = DataSetOf(list)) Dat::RefreshFieldsDateFormat(ds, dfSmall);
}

void TDMF::ApplyOvuNameOrder() {
    if (OvuList) Dat::SetIndexFieldNames(OvuList->DataSet(), TDM_Base::GetNameOrder() == 1 ? 1 : 0);
}

void TDMF::ApplyPupNameOrder() {
    if (PupList) Dat::SetIndexFieldNames(PupList->DataSet(), TDM_Base::GetNameOrder() == 1 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------- rows

int TDMF::GetListOvuID() {
    // 0 and, in GetListPupSID, an empty text stand for a closed list.
    return OvuList ? OvuList->OvuID->AsInteger() : 0;
}

AnsiString TDMF::GetListPupSID() {
    return PupList ? PupList->SIDField->AsString() : AnsiString();
}

bool TDMF::IsUnallocatedFilterOn() {
    return PupList && PupList->DataSet()->Filter().find(kWaitingList) != AnsiString::npos;
}

// ---------------------------------------------------------------------------------------------- filter state

bool TDMF::HasOvuFilter() {
    return OvuList && (!OvuWZ.empty() || OvuWD != 0 || OvuMC != 0);
}

bool TDMF::HasPupFilter() {
    // Alloc is left out on purpose of the test: it acts through the AllocOVU condition in the
    // filter text, and PupFilterRecord does not look at it.
    return PupList && (!PupPC.empty() || PupMC != 0);
}

bool TDMF::HasLessonFilter() {
    return LessonList && ADLK != 0;
}

bool TDMF::IsOvuListFiltered() {
    return OvuList && OvuList->DataSet()->Filtered();
}

bool TDMF::IsPupListFiltered() {
    return PupList && PupList->DataSet()->Filtered();
}

bool TDMF::IsLessonListFiltered() {
    return LessonList && LessonList->DataSet()->Filtered();
}

bool TDMF::ApplyListFilter(int kind, TTableBase* list, bool hasTest) {
    TDataSet* ds = DataSetOf(list);
    if (!ds) return false;
    // Stays empty when no value asks for a test; setting it below then removes an earlier test
    // from the cursor.
    TFilterRecordEvent test;
    if (hasTest) {
        switch (kind) {
        case ListOvu: test = [this](TDataSet* d, bool& accept) { accept = OvuFilterRecord(d); }; break;
        case ListPup: test = [this](TDataSet* d, bool& accept) { accept = PupFilterRecord(d); }; break;
        default: test = [this](TDataSet* d, bool& accept) { accept = LessonFilterRecord(d); }; break;
        }
    }
    // The record tests answer from the record's values and this module's settings alone, and every change
    // of the settings comes back here to set the test anew: the engine may keep the test's result until
    // the table changes instead of asking the test again over every record at each move to the start.
    if (auto* table = dynamic_cast<TVANTORDataSet*>(ds)) table->KeepRecordFilterResult = true;
    try {
        ds->SetOnFilterRecord(test);
        // Either half is enough to switch filtering on. With an empty text and OvuWD at 1 the
        // cursor is filtered by the test alone; with an empty text and no test it shows all rows.
        ds->SetFiltered(!ds->Filter().empty() || test != nullptr);
    } catch (const std::exception& e) {
        // The record test stays.
        DropRefusedText(ds, CurrentTitle[std::size_t(kind)] + FileExt[std::size_t(kind)], e);
        // DropRefusedText has switched filtering off, so it is switched on again here for the
        // record test, if there is one.
        ds->SetFiltered(test != nullptr);
    }
    return ds->Filtered();
}

bool TDMF::ApplyOvuFilter() {
    return ApplyListFilter(ListOvu, OvuList, HasOvuFilter());
}

bool TDMF::ApplyPupFilter() {
    return ApplyListFilter(ListPup, PupList, HasPupFilter());
}

bool TDMF::ApplyLessonFilter() {
    return ApplyListFilter(ListLessons, LessonList, HasLessonFilter());
}

// Does nothing for a closed list. The callers reset their values after this call, when the record
// test is already gone, so it never runs on half-cleared settings.
void TDMF::ClearListFilter(TTableBase* list) {
    TDataSet* ds = DataSetOf(list);
    if (!ds) return;
    ds->SetFiltered(false);
    ds->SetFilter("");
    ds->SetOnFilterRecord(nullptr);
    ds->Refresh();
}

void TDMF::ClearOvuFilter() {
    ClearListFilter(OvuList);
    OvuWZ.clear();
    OvuWD = 0;
    OvuMC = 0;
    CurrentTitle[ListOvu].clear();
}

void TDMF::ClearPupFilter() {
    ClearListFilter(PupList);
    Alloc = false;
    PupPC.clear();
    PupMC = 0;
    CurrentTitle[ListPup].clear();
}

void TDMF::ClearLessonFilter() {
    ClearListFilter(LessonList);
    ADLK = 0;
    CurrentTitle[ListLessons].clear();
}

void TDMF::ClearAllFilters() {
    ClearOvuFilter();
    ClearPupFilter();
    ClearLessonFilter();
}

void TDMF::ForgetFilters() {
    // Clearing first also empties the titles, so lists closed later write empty titles and do not
    // bring the erased ones back.
    ClearAllFilters();
    if (Lif) Lif->EraseSection(kFilterSection);
}

void TDMF::SyncPupilAllocationFilter() {
    if (IsUnallocatedFilterOn()) return;
    TCustomForm* list = PeopleNeighbour().TheListForm();
    if (!list) return;
    // The list form answers this request with its current page, which is compared with ListPup; on
    // another page nothing changes.
    if (list->Perform(UM_MAINREQUEST, 8, 0) != ListPup || !PupList || !Installation.IsMaster()) return;
    TDataSet* ds = PupList->DataSet();
    // The current pupil is noted before the filter changes, because filtering can move the cursor;
    // LocateSID at the end looks for the same pupil again.
    const AnsiString current = PupList->SIDField->AsString();
    TFilterParam conditions(ds);
    // The instructor comes from the diary's own table TbOvu, not from OvuList. Without that table
    // the condition asks for AllocOVU = 0.
    if (Alloc)
        conditions.Append("AllocOVU", "=", TbOvu && TbOvu->DataSet() ? TbOvu->OvuID->AsInteger() : 0);
    else
        conditions.Remove("AllocOVU");
    try {
        ds->SetFilter(conditions.RFilter());
    } catch (const std::exception& e) {
        // A refused text is reported but does not stop the method: the filter is still applied and
        // the pupil looked up.
        ErrorMsg(e.what());
    }
    ApplyPupFilter();
    PupList->LocateSID(current);
}

void TDMF::ClearFilter(int kind) {
    switch (kind) {
    case ListOvu: ClearOvuFilter(); break;
    case ListLessons: ClearLessonFilter(); break;
    case ListPup: ClearPupFilter(); break;
    default: break;
    }
}

bool TDMF::ApplyFilter(int kind) {
    switch (kind) {
    case ListOvu: return ApplyOvuFilter();
    case ListLessons: return ApplyLessonFilter();
    case ListPup: return ApplyPupFilter();
    default: return true;
    }
}

bool TDMF::IsListFiltered(int kind) {
    switch (kind) {
    case ListOvu: return IsOvuListFiltered();
    case ListLessons: return IsLessonListFiltered();
    case ListPup: return IsPupListFiltered();
    default: return true;
    }
}

// ---------------------------------------------------------------------------------------------- filter files

void TDMF::LoadSaveFilterFile(bool read, const AnsiString& path) {
    if (path.empty()) return;
    const AnsiString ext = LowerCase(ExtractFileExt(path));
    // The extension was lowered, so "Week.IFILTER" counts as an instructors' file. The pupil's
    // lessons are left out of the loop because their extension is empty and would match any file
    // without one.
    for (int kind : {ListOvu, ListPup, ListLessons})
        if (ext == FileExt[std::size_t(kind)]) ExchangeFilter(kind, read, path);
}

void TDMF::ExchangeFilter(int kind, bool read, const AnsiString& path) {
    // Checked before anything is touched, so a missing file leaves title, values and filter text
    // as they were.
    if (read && !FileExists(path)) return;
    CurrentTitle[std::size_t(kind)] = FilterTitle(path);
    TNetIniFile ini(path);
    const AnsiString section = Name();
    TTableBase* list = nullptr;
    switch (kind) {
    case ListOvu:
        ini.rwStr(read, section, "OvuWZ", OvuWZ, "");
        ini.rwInt(read, section, "OvuWD", OvuWD, 0);
        ini.rwInt(read, section, "OvuMC", OvuMC, 0);
        list = OvuList;
        break;
    case ListPup:
        ini.rwBool(read, section, "Alloc", Alloc, false);
        ini.rwStr(read, section, "PupPC", PupPC, "");
        ini.rwInt(read, section, "PupMC", PupMC, 0);
        list = PupList;
        break;
    default:
        ini.rwInt(read, section, "ADLK", ADLK, 0);
        list = LessonList;
        break;
    }
    TDataSet* ds = DataSetOf(list);
    // With the list closed only the values and the title are exchanged, as the filter text exists
    // only in an open cursor.
    if (!ds) return;
    const char* key = kTextKeys[std::size_t(kind)];
    if (!read) {
        ini.wStr(section, key, ds->Filter());
        return;
    }
    // A list whose filter is on takes the new text at once; the engine may refuse it here already.
    try {
        ds->SetFilter(ini.rStr(section, key, ""));
    } catch (const std::exception& e) {
        DropRefusedText(ds, ExtractFile(path), e);
    }
}

void TDMF::ExchangeOvuFilter(bool read, const AnsiString& path) {
    ExchangeFilter(ListOvu, read, path);
}

void TDMF::ExchangePupFilter(bool read, const AnsiString& path) {
    ExchangeFilter(ListPup, read, path);
}

void TDMF::ExchangeLessonFilter(bool read, const AnsiString& path) {
    ExchangeFilter(ListLessons, read, path);
}

AnsiString TDMF::SetFilterFileExt(const AnsiString& name, int kind) {
    if (name.empty()) return name;
    AnsiString result = name;
    // The parts are removed wherever they stand in the name, so switching kinds does not pile up
    // extensions: "Week.pfilter" for kind 0 becomes "Week.ifilter".
    for (const char* part : {"errext", ".ifilter", ".pfilter", ".lfilter"})
        result = StringReplace(result, part, "", rfReplaceAll);
    return result + FileExt[std::size_t(kind)];
}

AnsiString TDMF::FilterTitle(const AnsiString& path) {
    return RemoveFileExt(ExtractFile(path));
}

// ---------------------------------------------------------------------------------------------- record tests

bool TDMF::OvuFilterRecord(TDataSet* /*dataSet*/) {
    if (!OvuList) return true;
    if (!OvuWZ.empty()) {
        // Only the first occurrence counts, and it must open the list or follow a comma directly.
        const AnsiString postcodes = OvuList->WkPoCo->AsString();
        // For OvuWZ "N1", the text "E2,N1" passes (found at 3, a comma at 2), while "E2, N1" fails
        // because a space stands before the match.
        const std::size_t at = postcodes.find(OvuWZ);
        if (at == AnsiString::npos || (at > 0 && postcodes[at - 1] != ',')) return false;
    }
    if (OvuMC != 0 && !HoldsAll(OvuList->MotoCat->AsInteger(), OvuMC)) return false;
    if (OvuWD != 0 && !HoldsAll(OvuList->WkDays->AsInteger(), OvuWD)) return false;
    return true;
}

bool TDMF::PupFilterRecord(TDataSet* /*dataSet*/) {
    if (!PupList) return true;
    // A search from the end limited to position 0 is a test of the beginning: "N1" accepts both
    // "N1 4AB" and "N12 4AB".
    if (!PupPC.empty() && PupList->PoCo->AsString().rfind(PupPC, 0) != 0) return false;
    if (PupMC != 0 && !HoldsAll(PupList->MotoCat->AsInteger(), PupMC)) return false;
    return true;
}

bool TDMF::LessonFilterRecord(TDataSet* /*dataSet*/) {
    // No check for 0 is needed, since ApplyLessonFilter installs this test only when ADLK is not
    // 0.
    return LessonList && LessonList->LsnKind->AsInteger() == ADLK;
}
