// The main data module as its neighbours below see it: the data layer's context of the diary tables, the
// shell's main data module and the shell's view of the session and the tables. InstallDataModules puts
// the three in their seams.

#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_data_copies.h"
#include "data/dm_filter.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/net_seam.h"
#include "engine/access/vantor_session.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "shell/main_form.h"
#include "shell/sesn_seam.h"

namespace {

// ---------------------------------------------------------------------------------------------- data layer

class TDataModuleContext : public TCommonDataDm {
public:
    TComponent* DataModule() override { return DM; }
    // The flag has two homes: DM->NoChangeRecords while the data module exists, fNoTracking while
    // it does not. The setter below picks its home by the same test, so the two must change
    // together. A value set before the module exists is not carried over to it here.
    bool NoTracking() override { return DM ? DM->NoChangeRecords : fNoTracking; }
    void SetNoTracking(bool on) override {
        if (DM)
            DM->NoChangeRecords = on;
        else
            fNoTracking = on;
    }
    AnsiString AuditAuthor() override { return DM ? DM->UpdateSource : AnsiString(); }
    // The fallback names the base class explicitly, which makes it a direct call. An unqualified
    // call would be virtual and come straight back to this method.
    void ReportTableError(const AnsiString& code, const AnsiString& text) override {
        if (DM)
            DM->ReportTableError(code, text);
        else
            TCommonDataDm::ReportTableError(code, text);
    }
    // The error count is kept in the Tag of the data module, the same number RepairCount hands to
    // the shell. Storing anything else in that Tag would show up as errors.
    int ErrorCount() override { return DM ? int(DM->Tag()) : TCommonDataDm::ErrorCount(); }
    void SetErrorCount(int count) override {
        if (DM)
            DM->SetTag(count);
        else
            TCommonDataDm::SetErrorCount(count);
    }
    // Null while there is no data module, so a caller must test the result before using it. The
    // same holds for the next three methods.
    TDataSource* DsOvu() override { return DM ? DM->DsOvu : nullptr; }
    TDataSource* DsLsn() override { return DM ? DM->DsLsn : nullptr; }
    TDataSource* DsInv() override { return DM ? DM->DsInv : nullptr; }
    TMiniDiary* Diary() override { return DM ? DM->Diary : nullptr; }
    void CloseDiary(bool keepDatabases, bool keepSession) override {
        if (DM) DM->CloseDiary(keepDatabases, keepSession);
    }
    void UpdateCaption() override {
        if (DM) DM->UpdateCaption();
    }
    // The main window's live-data strip shows while updates are sent or counted.
    void ActivityStart(const AnsiString& caption) override {
        // The handlers are optional and are tested before the call. A start needs its matching
        // ActivityStop, because nothing here ends the activity by itself.
        if (OnLiveDataBegin) OnLiveDataBegin(caption, 0);
    }
    void ActivityStop() override {
        if (OnLiveDataEnd) OnLiveDataEnd();
    }
    // The close is queued: the diary open that failed is still running when this is called.
    void QuitAtOnce() override {
        // The flag is set before the message is posted and even when there is no main window, so
        // the wish to quit is recorded in either case.
        DmNeighbour().QuitAtOnce = true;
        if (TCustomForm* main = Application ? Application->MainForm() : nullptr) PostMessage(main->Handle(), WM_CLOSE, 0, 0);
    }
    // The main window closes its windows and opens the synchronisation window once this message is handled.
    void ReceiveUpdatesNow() override {
        // Posted, not sent, so the caller runs on before the window reacts. Without an application
        // or a main window the request is dropped.
        if (TCustomForm* main = Application ? Application->MainForm() : nullptr)
            PostMessage(main->Handle(), UM_SHOWWINDOW, 2, 0);
    }
    AnsiString GetInstructorAccount(int ovuID) override {
        return TbOvu ? TbOvu->GetInstructorAccount(ovuID) : AnsiString();
    }
    // Both the table object and its DataSet are needed for a rate from the pupil's record. If
    // either is missing, the base class answers.
    Currency GetHourRate(const AnsiString& pupSID, TDateTime date) override {
        return TbPup && TbPup->DataSet() ? TbPup->GetHourRate(pupSID, date)
                                         : TCommonDataDm::GetHourRate(pupSID, date);
    }
    void SelectInstructor(int ovuID) override {
        if (TbOvu) TbOvu->SelectInstructor(ovuID);
    }
    void StartEditWatch(TKernelTable* table) override {
        if (DM) DM->StartEditWatch(table);
    }
    void StopEditWatch() override {
        if (DM) DM->StopEditWatch();
    }
    void DropInstructorDays(int ovuID) override {
        if (DM) DM->DropInstructor(ovuID);
    }
    void ForgetMonth(TDateTime date) override {
        if (DM) DM->ForgetMonth(date);
    }
    // Only the four capital letters listed have a list to refresh. Any other character, a small
    // 't' included, is ignored, as is every call while DMF is null.
    void RefreshList(char tableLetter) override {
        if (!DMF) return;
        switch (tableLetter) {
        case 'T': DMF->RefreshOvuList(); break;
        case 'P': DMF->RefreshPupList(); break;
        case 'L': DMF->RefreshLessonList(); break;
        case 'G': DMF->RefreshPupilLessonList(); break;
        default: break;
        }
    }
};

// ---------------------------------------------------------------------------------------------- shell

class TShellDataModule : public TDmNeighbour {
public:
    // A second call while a module exists does nothing. The pointer from new is not kept here,
    // because this class reaches the module through the global DM alone.
    void CreateDM(TComponent* owner) override {
        if (!DM) new TDM(owner);
    }
    // Deleting a null DM does nothing, so this may be called with no module. The tests of DM in
    // the other methods count on it being null once the module is gone.
    void FreeDM() override { delete DM; }
    bool IsDiaryOpen() override { return TDM_Base::IsDiaryOpen(); }
    void UpdateCaption(TCustomForm* mainForm) override {
        if (!DM) {
            // With no module there is no caption text to build, so the base class sets the
            // caption. The call is qualified to keep it from recursing.
            TDmNeighbour::UpdateCaption(mainForm);
            return;
        }
        if (mainForm) mainForm->SetCaption(DM->CaptionText());
    }
    bool OpenLastDiary() override { return DM && DM->OpenLastDiary(); }
    int RepairCount() override { return DM ? int(DM->Tag()) : 0; }
    // The shell names a diary by its whole folder; the folder holding it is the session's base folder.
    bool ConnectAndOpenDiary(const AnsiString& host, const AnsiString& folder, const AnsiString& pupil,
                             int ovu) override {
        if (!DM) return false;
        // The base is what remains of the path when the name is cut off its end, so the name must
        // be the tail of the path. If the path without its slash is C:\Diaries\Anna (15
        // characters) and the name is Anna (4), the base is the first 11 characters, C:\Diaries\,
        // with its slash kept. The base stays empty when a host is given or when the folder is a
        // bare name.
        const AnsiString name = GetDbFold(DelSlash(folder));
        const AnsiString base = name.size() < DelSlash(folder).size() && host.empty()
                                    ? AnsiString(DelSlash(folder).substr(0, DelSlash(folder).size() - name.size()))
                                    : AnsiString();
        return DM->ConnectAndOpenDiary(host, name, pupil, ovu, base);
    }
    bool CreateAndOpenDiary(const AnsiString& folder) override { return DM && DM->CreateAndOpenDiary(folder); }
    // There are two routes. A folder with a path in front of its name, or a diary of format 5, is
    // opened like any other diary. A bare name of another format is connected first, then put
    // under the exclusive import run, and only then opened.
    bool OpenImportedDiary(const AnsiString& folder) override {
        if (!DM) return false;
        const AnsiString name = GetDbFold(DelSlash(folder));
        if (name.size() < DelSlash(folder).size() || DetectDiaryFormat(MakeDbName(name)) == 5)
            return ConnectAndOpenDiary("", folder, "", 0);
        // Connecting closes the open diary, which ends any maintenance run: the run of the import starts
        // after it.
        if (!SESN->Connect("", name, AnsiString())) return false;
        // EndExclusive is called even though the begin was refused, and the diary is then not
        // opened. After a successful begin the run is still on when OpenDiary is called, and this
        // method does not end it.
        if (!DataNetNeighbour().BeginExclusive(ekImportPrev, AnsiString())) {
            DataNetNeighbour().EndExclusive();
            return false;
        }
        return DM->OpenDiary(0, AnsiString());
    }
    bool NewDiary() override { return DM && DM->NewDiary(); }
    bool OpenDiaryFromFolder() override { return DM && DM->OpenDiaryFromFolder(); }
    void CloseDiary() override {
        // The two false values are keepDatabases and keepSession, so the shell's close keeps
        // neither. Callers that want to keep one go through the data layer's context above.
        if (DM) DM->CloseDiary(false, false);
    }
    void RenameDiary() override {
        if (DM) DM->RenameDiary();
    }
    void DeleteDiary() override {
        if (DM) DM->DeleteDiary();
    }
    // The data module's callback takes a text by reference and the shell's takes nothing, so a
    // lambda adapts one to the other and ignores the text. It captures the callback by value and
    // so holds its own copy. An empty std::function throws when called, which is why that case
    // uses the overload without arguments.
    void ReopenDiary(const std::function<bool()>& callback) override {
        if (!DM) {
            TDmNeighbour::ReopenDiary(callback);
            return;
        }
        if (callback)
            DM->ReopenDiary([callback](AnsiString&) { return callback(); });
        else
            DM->ReopenDiary();
    }
    void RefreshDateFormats() override {
        if (DM) DM->RefreshDateFormats();
    }
    void ForgetFilters() override {
        if (DMF) DMF->ForgetFilters();
    }
    void RunMaintenanceUtility() override {
        // The leading :: is needed: inside this class the plain name finds this method and hides
        // the free function.
        if (DM && SESN) ::RunMaintenanceUtility(TDM_Base::GetDatabaseType(), SESN->GetDirectory());
    }
    void RunDueSchedules() override {
        // An open diary is taken as proof that the table objects exist. TbSch is not tested by
        // itself, and the lesson methods below treat TbLsn, TbGrp and TbInv the same way.
        if (TDM_Base::IsDiaryOpen()) TbSch->RunDueSchedulesOfTheDay();
    }
    int GetNameOrder() override { return TDM_Base::GetNameOrder(); }
    void SetNameOrder(int order) override {
        if (DM) DM->SetNameOrder(order);
    }
    void ToggleBookmark(int index) override {
        if (DM) DM->ToggleBookmark(index);
    }
    void GotoBookmark(int index) override {
        if (DM) DM->GotoBookmark(index);
    }
    TDiaryBookmark Bookmark(int index) override {
        // A negative index is refused before the cast to size_t, which would turn -1 into a huge
        // number. An index outside the list gives a default bookmark, not an error.
        return DM && index >= 0 && index < int(DM->Bookmarks.size()) ? DM->Bookmarks[std::size_t(index)]
                                                                     : TDiaryBookmark{};
    }
    void LocatePupilLessons(const AnsiString& lessonKey, const AnsiString& pupKey, int step) override {
        if (DM) DM->LocatePupilLessons(lessonKey, pupKey, step);
    }
    void GetDayState(TObject*, const TPeriod& period, DWord& dayMask) override {
        // Cleared first, so the caller gets a mask with no days set when there is no module,
        // whatever the variable held before.
        dayMask = 0;
        if (DM) DM->GetMonthBoldDays(period, dayMask);
    }

    // ---- Copies ----
    TLessonList* NewLessonList() override { return new TLessonList(); }
    // Takes back a list made by NewLessonList, which the caller owns until then. Null is accepted.
    void FreeLessonList(TLessonList* list) override { delete list; }
    int LessonCount(TLessonList* list) override { return list ? list->LessonCount() : 0; }
    // Valid indexes run from 0 to LessonCount - 1, so 0 to 2 for three lessons. Any other index,
    // or a null list, gives null.
    TLesson* LessonAt(TLessonList* list, int index) override {
        return list && index >= 0 && index < list->LessonCount() ? list->Lesson(index) : nullptr;
    }
    AnsiString ChangesLogName(TLessonList* list) override { return list ? list->LogName : AnsiString(); }
    void PrepareCopies(TLessonList* list, TLesson* lesson, int copies, int mode) override {
        // Only mode 1 turns the last argument on; every other value counts as false. DeleteLesson
        // below differs, as any mode but 0 counts as true there.
        if (TDM_Base::IsDiaryOpen()) TLessonList::PrepareCopies(list, lesson, copies, mode == 1);
    }
    bool ShowCopyReport(TLessonList* list) override { return TLessonList::ShowCopyReport(list); }
    int CopyLessons(TLessonList* list) override {
        return TDM_Base::IsDiaryOpen() ? TLessonList::CopyLessons(list) : 0;
    }
    TLessonItem* FirstCopiedItem(TLessonList* list) override { return TLessonList::FirstCopiedItem(list); }

    // ---- Lessons ----
    int BookLesson(TBooking& booking) override { return TDM_Base::IsDiaryOpen() && TbLsn->BookLesson(booking); }
    int DeleteLesson(const AnsiString& lessonKey, int mode) override {
        return TDM_Base::IsDiaryOpen() ? TbLsn->DeleteLesson(lessonKey, mode != 0) : 0;
    }
    int MoveLesson(const AnsiString& lessonKey, TLessonMove* move) override {
        // The boolean result becomes 1 or 0 in the int the shell expects. A closed diary, a null
        // move and a refused move all give 0. The time is passed before the date.
        return TDM_Base::IsDiaryOpen() && move && TbLsn->MoveLesson(lessonKey, move->NewTime, move->NewDate);
    }
    int AddPupilToLesson(const AnsiString& lessonKey, TBooking& booking) override {
        return TDM_Base::IsDiaryOpen() && TbGrp->AddPupilToLesson(lessonKey, booking);
    }
    void ToggleCancelled(TLesson* lesson) override {
        if (TDM_Base::IsDiaryOpen()) TbLsn->ToggleCancelled(lesson);
    }
    bool IsLocked() override { return TDM_Base::IsDiaryOpen() && TbLsn->IsLocked(); }
    void SetLocked(bool locked) override {
        if (TDM_Base::IsDiaryOpen()) TbLsn->SetLocked(locked);
    }
    void LockLessonsInPeriod(bool lock) override {
        if (TDM_Base::IsDiaryOpen()) TbLsn->LockLessonsInPeriod(lock);
    }
    int Resynchronise(const TPeriod& period, AnsiString& message) override {
        // With no diary open the message is left as the caller passed it, and the result is 0.
        return TDM_Base::IsDiaryOpen() ? TbLsn->Resynchronise(period, message) : 0;
    }
    void GotoLesson(TLessonItem* item) override {
        if (TDM_Base::IsDiaryOpen() && item) TbLsn->GotoLesson(item->Booking.OvuID, item->LsnSID);
    }
    void FillLessonTemplate(const AnsiString& row, AnsiString& filled) override {
        // With no diary open the row comes back unchanged, so the caller still has a text to show.
        filled = TDM_Base::IsDiaryOpen() ? TbLsn->FillLessonTemplate(row) : row;
    }
    void InvoiceLesson(TLesson* lesson, const AnsiString& grpKey) override {
        if (TDM_Base::IsDiaryOpen() && lesson) TbInv->InvoiceLesson(lesson->LsnSID, grpKey);
    }
    void RefundLessonInvoice(TLesson* lesson, const AnsiString& grpKey) override {
        if (TDM_Base::IsDiaryOpen() && lesson) TbInv->RefundLessonInvoice(lesson->LsnSID, grpKey);
    }
    void RefreshAllTables() override {
        if (DM) DM->RefreshAllTables();
    }
    void ShowRemoteChanges() override {
        if (DM) DM->ShowRemoteChanges();
    }
    void SelectInstructor(int ovu) override {
        // Here and in the pupil methods below only the table pointer is tested, not whether a
        // diary is open.
        if (TbOvu) TbOvu->SelectInstructor(ovu);
    }
    void SelectPupil(const AnsiString& pupKey) override {
        if (TbPup) TbPup->SelectPupil(pupKey);
    }
    AnsiString GetPupilName(const AnsiString& pupKey) override {
        return TbPup ? TbPup->GetPupilName(pupKey) : AnsiString();
    }
    AnsiString GetPupilInfoText(const AnsiString& pupKey, int mode) override {
        return TbPup ? TbPup->GetPupilInfoText(pupKey, mode != 0) : AnsiString();
    }
    void ClearAllFilters() override {
        if (DMF) DMF->ClearAllFilters();
    }
    // PupList is tested as well as DMF, since the filter module can exist without its pupil list.
    AnsiString GetListPupSID() override { return DMF && DMF->PupList ? DMF->GetListPupSID() : AnsiString(); }
};

// ---------------------------------------------------------------------------------------------- session

TTableBase* ShellTable(TShellTable table) {
    switch (table) {
    case tbOvu: return TbOvu;
    case tbPup: return TbPup;
    case tbLsn: return TbLsn;
    // Every value without a case of its own ends at the invoices table, so a new table needs a
    // case here. The result can be null, and callers test it.
    default: return TbInv;
    }
}

// A table object can be missing, or be present without a DataSet. Methods that read fields of the
// current row therefore test both first, and otherwise give a neutral answer such as an empty
// text, 0 or false.
class TShellSession : public TSesnNeighbour {
public:
    AnsiString GetDiaryName() override { return SESN && TDM_Base::IsDiaryOpen() ? SESN->GetDiaryName() : AnsiString(); }
    bool IsRemote() override { return SESN && SESN->IsRemote(); }
    void ChangePassword() override {
        if (SESN) SESN->ChangePassword();
    }
    void FireDueReminders() override {
        if (TbMem && TbMem->DataSet()) TbMem->FireDueReminders();
    }
    bool FindMemoDate(TDateTime date) override { return TbMem && TbMem->DataSet() && TbMem->FindDate(date); }
    AnsiString InstructorFullName() override {
        return TbOvu && TbOvu->DataSet() ? TbOvu->GetFullName() : AnsiString();
    }
    bool IsEmpty(TShellTable table) override {
        TTableBase* t = ShellTable(table);
        // A table that is missing or has no DataSet counts as empty, so a false result also means
        // that there is a DataSet to read.
        return !t || !t->DataSet() || t->DataSet()->IsEmpty();
    }
    bool LocateSID(TShellTable table, const AnsiString& key) override {
        TTableBase* t = ShellTable(table);
        return t && t->DataSet() && t->LocateSID(key);
    }
    AnsiString CurrentPupSID() override { return TbPup ? TbPup->CurrentPupSID() : AnsiString(); }
    bool LocateOvuID(int ovu) override { return TbOvu && TbOvu->LocateOvuID(ovu); }
    int OvuCategories() override { return TbOvu && TbOvu->DataSet() ? TbOvu->MotoCat->AsInteger() : 0; }
    bool OvuConnected() override { return TbOvu && TbOvu->DataSet() && TbOvu->Con->AsBoolean(); }
    bool SetOvuConnected() override {
        // The record has to be in edit mode before its field is set, and the change is stored only
        // by Post. If Edit refuses, nothing is changed; otherwise the result is that of Post.
        if (!TbOvu || !TbOvu->DataSet() || !TbOvu->Edit(false)) return false;
        TbOvu->Con->SetAsBoolean(true);
        return TbOvu->Post(false);
    }
    void GetTestBookingStart(int testTime, int& start, int& duration) override {
        if (TbDef)
            TbDef->GetTestBookingStart(testTime, start, duration);
        else
            TSesnNeighbour::GetTestBookingStart(testTime, start, duration);
    }
    void DefaultDurations(int& first, int& second) override {
        // Without the defaults table both durations keep the values the caller gave them, so the
        // caller must set them beforehand.
        if (!TbDef) return;
        first = TbDef->Lsn1Duration;
        second = TbDef->Lsn2Duration;
    }
    void ClearCache() override {
        if (TbLsn) TbLsn->ClearCache();
    }
    void GetLesson(TLesson* lesson, bool show1, bool show2, bool show3) override {
        // The lesson is filled in place through the reference. A null lesson or an unopened table
        // leaves it as it was.
        if (TbLsn && TbLsn->DataSet() && lesson) TbLsn->GetLesson(*lesson, show1, show2, show3);
    }
    bool ReplicateUI() override { return TbLsn && TbLsn->DataSet() && TbLsn->ReplicateUI(); }
    AnsiString EmailSender() override { return TbEma ? TbEma->DefaultAccount.Email : AnsiString(); }
    // No session counts as local, which agrees with IsRemote answering false in that case.
    bool IsLocalSession() override { return !SESN || SESN->IsLocalSession(); }
};

} // namespace

// The three objects are static, so they live until the program ends and their addresses stay
// valid, and a repeated call passes the same ones. They look at DM, DMF and the tables at each
// call, so they can be installed before any data module exists.
void InstallDataModules() {
    static TDataModuleContext context;
    static TShellDataModule dataModule;
    static TShellSession session;
    InstallDataDmNeighbour(&context);
    InstallDmNeighbour(&dataModule);
    InstallSesnNeighbour(&session);
}
