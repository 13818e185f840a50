#pragma once
// The nine tables of a diary, each in class layers over the table framework: a B class with the table's
// identity, fields, indexes and owner, a D class where the diary needs one more layer, and an E class with
// the rules that run when rows are edited, posted and deleted. Two views over the Groups files list one
// pupil's lessons with running hours (RLkPUL) and one invoice's lessons with instructor names (TDuGIN).
//
//   0 Instructors  BTbOvu, ETbOvu                  5 Memo        BTbMem, ETbMem (due reminders)
//   1 Pupils       BTbPup, ETbPup (rates)          6 Franchise   BTbFra, ETbFra
//   2 Lessons      BTbLsn, DTbLsn, TPupHoursCountCache, ETbLsn
//   3 Groups       BTbGrp, DTbGrp, ETbGrp, RLkPUL   7 Expenses    BTbExp, ETbExp
//   4 Invoices     BTbInv, ETbInv; TDuGIN           8 Schedule    BTbSch, ETbSch
//
// The globals below hold the diary's table objects while a diary is open (the main data module sets them,
// with the operation classes of dm_tabfun.h on top); the rules of one table reach the others through them.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/dat_fields.h"
#include "data/dm_lesson.h"
#include "data/dm_seam.h"
#include "data/dm_tables.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_strlists.h"

class TPrintStrings;

namespace dm_diary_detail {
// A lookup walk over the table itself keeps the user's row and quiet controls.
class TSelfLookup {
public:
    void Begin(TDataSet* dataSet);
    void End(TDataSet* dataSet);

private:
    TBookmark fMark;
    TDataSetNotifyEvent fBefore, fAfter;
};
} // namespace dm_diary_detail

// ---------------------------------------------------------------------------------------------- instructors

class BTbOvu : public TNetTable {
public:
    explicit BTbOvu(bool events);
    void DefineFields() override;
    void AfterRefresh() override;
    void DefineIndexes() override;
    void PrintRecord(TPrintStrings* report, char flag) override;
    void GetNetOwner(AnsiString& account, AnsiString& ovuID) override;
    // Adds an instructor with working defaults; the number, or 0 when the row could not be posted.
    int AddOwnerInstructor(int ovuID, const AnsiString& name1, const AnsiString& name2);
    bool LocateOvuID(int ovuID);
    AnsiString GetEmailAddress();
    // Stores the current row as a change record addressed to one instructor.
    void SendRecordTo(int ovuID);

    TStringField *Name1 = nullptr, *Name2 = nullptr;
    TIntegerField *OvuID = nullptr, *OdiID = nullptr;
    TPickField* Mrs = nullptr;
    TStringField *TelH = nullptr, *TelM = nullptr, *Fax = nullptr, *Email = nullptr, *Addr = nullptr,
                 *Street = nullptr, *Town = nullptr, *County = nullptr, *PoCo = nullptr;
    TPickField* Grade = nullptr;
    TFlagsField* MotoCat = nullptr;
    TBooleanField *Con = nullptr, *OvuActive = nullptr;
    TDateExField *StaDate = nullptr, *FinDate = nullptr;
    TSmallintField* ReqHours = nullptr;
    TFlagsField* WkDays = nullptr;
    THMTimeField *WkHoursSta = nullptr, *WkHoursEnd = nullptr;
    TStringField *WkPoCo = nullptr, *DrvLic = nullptr;
    TDateExField* LicEx = nullptr;
    TStringField* LicCat = nullptr;
    TFlagsField* LicEnt = nullptr;
    TDateExField *CkTest = nullptr, *PPdt = nullptr;
    TIntegerField* DsaNo = nullptr;
    TDateExField* OvuSince = nullptr;
    TPickField *CarModel = nullptr, *CarColor = nullptr;
    TStringField* CarReg = nullptr;
    TDateTimeField *Imgd4 = nullptr, *ImgCard4 = nullptr;
    TImageField *Img = nullptr, *ImgCar = nullptr;
};

class ETbOvu : public BTbOvu {
public:
    explicit ETbOvu(bool events = true) : BTbOvu(events) {}
    void HookEvents() override;
    void BeforePost(TDataSet* dataSet) override;
    void BeforeDelete(TDataSet* dataSet) override;
    void AfterDelete(TDataSet* dataSet) override;
    void AfterPost(TDataSet* dataSet) override;
    bool Open(bool initialize, const AnsiString& databaseName) override;
    void BroadcastChange() override;
    bool SendNetRecord(bool byHand) override;
    // A new diary gets the installation's own instructor as its first row (under semaphore 2).
    bool EnsureOwnerInstructor();
    AnsiString GetCurrentAccount();
    // Names by instructor number, for the lookup cache.
    TField* LookupSource() override;
    AnsiString LookupText() override;
    void BeginLookup() override { fLookupMark.Begin(DataSet()); }
    void EndLookup() override { fLookupMark.End(DataSet()); }

private:
    dm_diary_detail::TSelfLookup fLookupMark;
    // The picture files of the row being deleted, removed once the delete went through.
    std::vector<AnsiString> fPicturesOfDeleted;
};

// ---------------------------------------------------------------------------------------------- pupils

class BTbPup : public TNetTable {
public:
    explicit BTbPup(bool events);
    void DefineFields() override;
    void AfterRefresh() override;
    void DefineIndexes() override;
    void PrintRecord(TPrintStrings* report, char flag) override;
    void GetNetOwner(AnsiString& account, AnsiString& ovuID) override;
    AnsiString GetEmailAddress();

    TStringField *Name1 = nullptr, *Name2 = nullptr;
    TIntegerField* AllocOVU = nullptr;
    TPickField* Mrs = nullptr;
    TDateExField* EnqDate = nullptr;
    TEnumField* Status = nullptr;
    TFlagsField* MotoCat = nullptr;
    TStringField* Course = nullptr;
    TCurrencyField *MRate = nullptr, *WRate = nullptr, *ARate = nullptr, *BRate = nullptr;
    TStringField *TelH = nullptr, *TelW = nullptr, *TelM = nullptr, *TelO = nullptr, *Fax = nullptr,
                 *Email = nullptr, *Addr = nullptr, *Street = nullptr, *Town = nullptr, *County = nullptr,
                 *PoCo = nullptr, *PoCoPk = nullptr, *PickAddr = nullptr;
    TFlagsField* Avail = nullptr;
    TStringField *DrvNum = nullptr, *TheoFail = nullptr, *TheoCert = nullptr;
    TDateExField *TheoPass = nullptr, *TheoExp = nullptr;
    TStringField *PracFail = nullptr, *PracAppl = nullptr;
    TDateExField* PracPass = nullptr;
    TDateTimeField* Imgd4 = nullptr;
    TImageField* Img = nullptr;
    TPickField* HAU = nullptr;
};

class ETbPup : public BTbPup {
public:
    explicit ETbPup(bool events = true) : BTbPup(events) {}
    void HookEvents() override;
    void BeforePost(TDataSet* dataSet) override;
    void BeforeDelete(TDataSet* dataSet) override;
    void AfterDelete(TDataSet* dataSet) override;
    void AfterPost(TDataSet* dataSet) override;
    void OnNewRecord(TDataSet* dataSet) override;
    bool Open(bool initialize, const AnsiString& databaseName) override;
    void BroadcastChange() override;
    bool SendNetRecord(bool byHand) override;
    TField* LookupSource() override;
    AnsiString LookupText() override;
    void BeginLookup() override { fLookupMark.Begin(DataSet()); }
    void EndLookup() override { fLookupMark.End(DataSet()); }

    bool IsPassPlus();
    AnsiString GetRatePostcode();
    // Whether the automatic rates apply (Automatic alone); else the manual rates.
    bool UsesAutomaticRates();
    // The pupil's own hour rate for the date; -1 when the field is empty.
    Currency GetOwnRate(TDateTime date);
    Currency GetLessonRateEx(TDateTime date, AnsiString& source);
    Currency GetLessonRate(TDateTime date);
    Currency GetTestFee(TDateTime date);
    Currency GetDiscountPercent(int minutes);

private:
    dm_diary_detail::TSelfLookup fLookupMark;
    // The picture file of the row being deleted, removed once the delete went through.
    std::vector<AnsiString> fPicturesOfDeleted;
};

// ---------------------------------------------------------------------------------------------- lessons

class ETbGrp;

class BTbLsn : public TNetTable {
public:
    explicit BTbLsn(bool events);
    void DefineFields() override;
    void AfterRefresh() override;
    void DefineIndexes() override;
    void GetNetOwner(AnsiString& account, AnsiString& ovuID) override;
    TNetType NetType() override { return Netrec::ntLesson; }
    void RefreshViews();
    bool IsLesson();
    bool IsTest();
    bool IsDNB();
    // Deletes a booking with its Groups rows, all or nothing; the invoices table is not used.
    bool DeleteLesson(const AnsiString& lessonSID, TTableBase* groups, bool interactive, TTableBase* invoices);

    TIntegerField* OvuID = nullptr;
    TDateExField* LsnDate = nullptr;
    THMTimeField *LsnTime = nullptr, *TestTime = nullptr, *Dura = nullptr;
    TEnumField* LsnKind = nullptr;
    TFlagsField* Flags = nullptr;
    TEnumField* Status = nullptr;
    TStringField *Course = nullptr, *Subject = nullptr;

protected:
    // The deletion record of a lesson for the other diaries: made before the row goes, stored only once
    // the delete went through (and, inside DeleteLesson, once the whole booking is gone).
    struct TPendingDeletion {
        AnsiString Record, Version, Account, Owner;
    };
    void StorePendingDeletion();
    std::optional<TPendingDeletion> fPendingDeletion;
    bool fHoldDeletion = false;
};

class DTbLsn : public BTbLsn {
public:
    explicit DTbLsn(bool events) : BTbLsn(events) {}
    void LinkToMaster(bool link) override;
};

// The diary lesson records and the pupil hours counter, with a cache of hours per pupil for one week load.
class TPupHoursCountCache : public DTbLsn {
public:
    TPupHoursCountCache();
    void ClearCache();
    void GetLesson(TLesson& lesson, bool extras, bool hours, bool pupilTexts);
    void CountPupilHours(TLesson& lesson);
    void FillPupilDetails(TLesson& lesson);
    // Range queries made by CountPupilHours since the last ClearCache.
    int RangeQueries() const { return fRangeQueries; }
    // Of those, the ones answered by the week's read of all its pupils' hours together.
    int WeekHoursAnswers() const { return fWeekHoursAnswers; }

private:
    TStrIntList fHoursCache;
    int fRangeQueries = 0;
    int fWeekHoursAnswers = 0;
};

class ETbLsn : public TPupHoursCountCache {
public:
    ETbLsn() = default;
    void HookEvents() override;
    void BeforeEdit(TDataSet* dataSet) override;
    void BeforePost(TDataSet* dataSet) override;
    void BeforeDelete(TDataSet* dataSet) override;
    void AfterDelete(TDataSet* dataSet) override;
    void AfterPost(TDataSet* dataSet) override;
    void OnNewRecord(TDataSet* dataSet) override;
    void BroadcastChange() override;
    bool SendNetRecord(bool byHand) override;

private:
    Integer fRememberedDay = 0;
};

// ---------------------------------------------------------------------------------------------- groups

class BTbGrp : public TNetTable {
public:
    explicit BTbGrp(bool events);
    void DefineFields() override;
    void AfterRefresh() override;
    void DefineIndexes() override;
    void GetNetOwner(AnsiString& account, AnsiString& ovuID) override;
    TNetType NetType() override { return Netrec::ntLesson; }
    void RefreshViews();

    TStringField* LsnSID = nullptr;
    TSmallintField* Order = nullptr;
    TStringField *PupSID = nullptr, *InvSID = nullptr, *CbSID = nullptr;
    TEnumField* PayKind = nullptr;
    TSumMoneyField *Charge = nullptr, *IFee = nullptr, *SPaidOut = nullptr;
    TDateExField *IFeeDate = nullptr, *SPaidOutDate = nullptr, *LsnDate = nullptr;
    THMTimeField* LsnTime = nullptr;
    TBalanceHMTimeField* LsnDura = nullptr;
    TIntegerField* LsnOvuID = nullptr;
    TEnumField* DSAMark = nullptr;

protected:
    // The payment entry of a money field and its date: zero clears both; another amount is stored and
    // today's date goes into an empty date.
    static void PaymentEntry(TField* amount, TField* date, const AnsiString& text);
};

class DTbGrp : public BTbGrp {
public:
    explicit DTbGrp(bool events) : BTbGrp(events) {}
    void DefineCalcFields() override;
    TStringField* PupName = nullptr;

protected:
    void CalcPupName();
};

class ETbGrp : public DTbGrp {
public:
    explicit ETbGrp(bool events = true) : DTbGrp(events) {}
    void HookEvents() override;
    void BeforePost(TDataSet* dataSet) override;
    void AfterDelete(TDataSet* dataSet) override;
    void OnNewRecord(TDataSet* dataSet) override;
    void LinkToMaster(bool link) override;
    void BroadcastChange() override;
    bool SendNetRecord(bool byHand) override;
    void NotifyLessonDate();
};

// The pupil-lessons view: one pupil's Groups rows in date order with running hours.
class RLkPUL : public DTbGrp {
public:
    RLkPUL() : DTbGrp(false) {}
    void DefineFields() override;
    void DefineCalcFields() override;
    void HookEvents() override;
    void LinkToMaster(bool link) override;
    bool CreateTableFile() override { return true; }
    // Totals are recalculated when the view is ranged, not on every refresh.
    bool Initialize() override;
    void SetPupil(const AnsiString& pupSID);
    void SetPupilUntil(const AnsiString& pupSID, int time, TDateTime date);
    // The minutes of the rows SetPupilUntil would show, their LsnDura total, read along the pupil index
    // with one descent and leaving the view as it is; -1 when there is no such row. False where the view
    // cannot be read so (closed, filtered, remote): SetPupilUntil then gives the total.
    bool MinutesUntil(const AnsiString& pupSID, int time, TDateTime date, int& minutes);
    // One pupil's bound for MinutesUntilMany: the rows up to that day and time.
    struct TPupilBound {
        AnsiString PupSID;
        Integer Day = 0;
        int Time = 0;
    };
    // MinutesUntil for several pupils in one read of the index, the pages and rows of all of them asked
    // for together: minutes[i] for bounds[i]. False where MinutesUntil would be.
    bool MinutesUntilMany(const std::vector<TPupilBound>& bounds, std::vector<int>& minutes);

    TIntegerField* Hours = nullptr;
};

// ---------------------------------------------------------------------------------------------- invoices

class BTbInv : public TPeriodTable {
public:
    explicit BTbInv(bool events);
    void DefineFields() override;
    void DefineIndexes() override;
    void GetNetOwner(AnsiString& account, AnsiString& ovuID) override;

    TStringField* PupSID = nullptr;
    TIntegerField* AllocOVU = nullptr;
    TEnumField* PayKind = nullptr;
    TPickField* PayMethod = nullptr;
    THMTimeField* Hours = nullptr;
    TCurrencyField* Rate = nullptr;
    TSumMoneyField* Amount = nullptr;
    TEnumField* Paid = nullptr;
    TDateExField* PaidDate = nullptr;
    TStringField* TransNum = nullptr;
    TCurrencyField* RfndA = nullptr;
    TStringField* RfndL = nullptr;
};

class ETbInv : public BTbInv {
public:
    explicit ETbInv(bool events = true) : BTbInv(events) {}
    void DefineCalcFields() override;
    void HookEvents() override;
    void BroadcastChange() override;

    TStringField *PupName = nullptr, *InvNumber = nullptr, *RefundNum = nullptr;
};

// The groups-by-invoice view: one invoice's Groups rows with instructor names and totals.
class TDuGIN : public BTbGrp {
public:
    TDuGIN() : BTbGrp(false) {}
    void DefineCalcFields() override;
    void HookEvents() override;
    void AfterPost(TDataSet* dataSet) override;
    void AfterRefresh() override;
    void LinkToMaster(bool link) override;
    bool CreateTableFile() override { return true; }
    void BroadcastChange() override;
    bool SendNetRecord(bool byHand) override;
    // Switches the calculated instructor names, the column totals and the view's own after-post work on
    // or off. The after-post work runs before whatever handler the dataset had when the totals came on
    // (the invoices window chains its own there before its callers switch the totals on), so that
    // handler still runs after every post; switching off, once that window is gone, drops both.
    void EnableTotals(bool on);

    TStringField* OvuName = nullptr;

private:
    bool fTotalsOn = false;
    std::function<void(TDataSet*)> fFormerAfterPost;
};

// ---------------------------------------------------------------------------------------------- memo

class BTbMem : public TAuditTable {
public:
    explicit BTbMem(bool events);
    void DefineFields() override;
    void DefineIndexes() override;

    TDateExField* MemDate = nullptr;
    THMTimeField* Reminder = nullptr;
};

// One due reminder: the memo's day and minutes and its key.
struct TDueReminder {
    Integer Day = 0;
    Integer Minutes = 0;
    AnsiString SID;
};

class ETbMem : public BTbMem {
public:
    ETbMem() : BTbMem(true) {}
    void HookEvents() override;
    void BeforePost(TDataSet* dataSet) override;
    void AfterPost(TDataSet* dataSet) override;
    bool Open(bool initialize, const AnsiString& databaseName) override;
    void BroadcastChange() override;
    bool FindDate(TDateTime date);
    void LoadReminders();
    void FireDueReminders();
    // The entries in the order they come due.
    const std::vector<TDueReminder>& DueReminders() const { return fReminders; }

private:
    std::vector<TDueReminder> fReminders;
};

// ---------------------------------------------------------------------------------------------- money side

class BTbFra : public TPeriodTable {
public:
    explicit BTbFra(bool events);
    void DefineFields() override;
    void DefineIndexes() override;
    void GetNetOwner(AnsiString& account, AnsiString& ovuID) override;

    TIntegerField* OvuID = nullptr;
    TStringField* ScheduleName = nullptr;
    TPickField *Payment = nullptr, *PayMethod = nullptr;
    TSumMoneyField* Amount = nullptr;
    TStringField* Comment = nullptr;
};

class ETbFra : public BTbFra {
public:
    explicit ETbFra(bool events = true) : BTbFra(events) {}
    void LinkToMaster(bool link) override;
    void OnNewRecord(TDataSet* dataSet) override;
    void BroadcastChange() override;
    bool SendNetRecord(bool byHand) override;
};

class BTbExp : public TPeriodTable {
public:
    explicit BTbExp(bool events);
    void DefineFields() override;
    void DefineIndexes() override;
    void GetNetOwner(AnsiString& account, AnsiString& ovuID) override;

    TStringField* ScheduleName = nullptr;
    TPickField* Expense = nullptr;
    TSumMoneyField* Amount = nullptr;
    TStringField* CbSID = nullptr;
};

class ETbExp : public BTbExp {
public:
    explicit ETbExp(bool events = true) : BTbExp(events) {}
    void OnNewRecord(TDataSet* dataSet) override;
    void BroadcastChange() override;
    bool SendNetRecord(bool byHand) override;
};

class BTbSch : public TAuditTable {
public:
    explicit BTbSch(bool events);
    void DefineFields() override;
    void DefineIndexes() override;
    void PrintRecord(TPrintStrings* report, char flag) override;

    TDateExField *StaDate = nullptr, *DateTill = nullptr;
    TBooleanField* DateTillEnab = nullptr;
    TStringField* ScheduleName = nullptr;
    TBooleanField* ScheduleDisab = nullptr;
    TEnumField* Interval = nullptr;
    TSmallintField* WeekDays = nullptr;
    TCurrencyField* Amount = nullptr;
    TPickField* PayMethod = nullptr;
    TEnumField* Account = nullptr;
    TIntegerField* PayerID = nullptr;
    TStringField* PayerName = nullptr;
    TDateExField* LastJobDate = nullptr;
};

class ETbSch : public BTbSch {
public:
    explicit ETbSch(bool events = true) : BTbSch(events) {}
    void BeforePost(TDataSet* dataSet) override;
    void OnNewRecord(TDataSet* dataSet) override;
    void BroadcastChange() override;
};

// ---------------------------------------------------------------------------------------------- globals

// The operation classes of dm_tabfun.h.
class OTbOvu;
class OTbPup;
class OTbLsn;
class OTbGrp;
class OTbInv;
class OTbSch;

extern OTbOvu* TbOvu;
extern OTbPup* TbPup;
extern OTbLsn* TbLsn;
extern OTbGrp* TbGrp;
extern OTbInv* TbInv;
extern ETbMem* TbMem;
extern ETbFra* TbFra;
extern ETbExp* TbExp;
extern OTbSch* TbSch;
extern RLkPUL* LkPUL;
extern TDuGIN* DuGIN;

// The lesson package of the current lesson of TbLsn: the instructor, lesson, groups, pupils and invoices
// sections made into a change record of the kind.
AnsiString BuildLessonPackage(char changeKind);
// The readable listing of a change record; false (the record's error text in LastJixError) when the text
// is not a valid record.
bool FormatUpdateRecord(const AnsiString& recordText, TStrings& lines);

// The question about an invoiced lesson in DeleteLesson: the answer of the HTML box ("#See", "#Del",
// "#Abort"). Tests script it; empty means the shell's HTML box.
extern std::function<AnsiString(const AnsiString& html)> OnInvoicedLessonQuestion;

// The record listing of a table with the line of one field moved to the top.
void PrintRecordFirst(TAuditTable& table, TPrintStrings* report, char flag, const AnsiString& firstField);
