#pragma once
// The operation classes of the diary tables: the top layer of each table object that the main data module
// opens while a diary is open (the globals of dm_diary.h). They carry what windows ask of a table beyond
// its rules: the current instructor and pupil with the main window's bars, new instructor numbers and
// rows, names, texts and charges of pupils, bookings and their pupils, invoices and schedule runs.
//
//   OTbOvu < ETbOvu   instructors: current instructor, numbers, lookup clone, renumbering
//   OTbPup < ETbPup   pupils: current pupil, texts, rates and charges, allocation, new pupils
//   OTbLsn < ETbLsn   lessons: booking, moving, locking, cancelling, overlaps, re-sending, templates
//   OTbGrp < ETbGrp   a lesson's pupils: adding, collecting, ordering
//   OTbInv < ETbInv   invoices: views and totals, prepaid money, top-ups, refunds, cash invoices
//   OTbSch < ETbSch   payment schedules: due dates and the jobs of a run

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "data/dm_diary.h"
#include "platform/dataset/client_dataset.h"

struct TBooking;
class TCustomConnection;
class TVANTORQuery;

// ---------------------------------------------------------------------------------------------- instructors

// The first numbers are handed out by the diary itself (or the Switchboard's global counter) to
// instructors without an account of their own.
constexpr int MaxTemporaryOvuID = 2000;

class OTbOvu : public ETbOvu {
public:
    OTbOvu() : ETbOvu(true) {}
    // The table's close, then the lookup clone goes.
    void CloseTable() override;
    // The lookup list is read from a clone of the table on its number index, so that building it never
    // moves the current instructor.
    TField* LookupSource() override;
    AnsiString LookupText() override;
    void BeginLookup() override {}
    void EndLookup() override {}

    // Makes the instructor current: the table moves to the number (to the first row when no instructor
    // has it), the main window's bar and two icons show the instructor, the list window's allocation
    // filter follows, the year calendar is refreshed and the diary is told the working days and hours.
    // Nothing when it is current already (unless the number is 0), nothing during a bulk update.
    void SelectInstructor(int ovuID);
    // Redoes the selection of the current row.
    void ReselectInstructor();
    // The number of the instructor last made current: 0 with no instructor, -1 forces a new selection.
    int CurrentOvuID() const { return fCurrentOvuID; }
    // The full name of the current row in the program's name order.
    AnsiString GetFullName();
    // The next free temporary number; 0 with the reason in LastJixError.
    int NextFreeInstructorNumber();
    // Adds an instructor with the working defaults under the table's semaphore 3; the number, or 0 after
    // the message. The new instructor is not made current.
    int AddInstructor(const AnsiString& name1, const AnsiString& name2);
    // The Switchboard account of the instructor: the installation's own account for its own number; empty
    // when the number is not in the table or has no account.
    AnsiString GetInstructorAccount(int ovuID);
    // Move the current instructor to the next free temporary number, or to a registered number with a new
    // record key, in every diary table; false (0) when nothing was moved.
    bool ReuseAccount();
    int RegisterInstructorNumber(int ovuID);

private:
    // The shared road of the two moves: newNumber 0 takes the next free temporary number.
    int MoveToNumber(int newNumber, const AnsiString& newKey);
    TDataSet* fClone = nullptr;
    TField *fCloneName1 = nullptr, *fCloneName2 = nullptr;
    int fCurrentOvuID = 0;
};

// ---------------------------------------------------------------------------------------------- pupils

class OTbPup : public ETbPup {
public:
    OTbPup() : ETbPup(true) {}

    // Makes the pupil current: the table moves to the key (to the first row when there is none), the main
    // window's pupil bar shows the pupil and the pupil icon the course's icon. Nothing when it is current
    // already (unless the key is empty), nothing during a bulk update.
    void SelectPupil(const AnsiString& pupSID);
    void ReselectPupil();
    const AnsiString& CurrentPupSID() const { return fCurrentPupSID; }

    // Each of these moves the table to the pupil first and answers its "not found" value when there is
    // none: an empty text, false, or the default rates.
    AnsiString GetPupilName(const AnsiString& pupSID);
    AnsiString GetPupilCourse(const AnsiString& pupSID);
    // The pupil text of the lesson popup; tabs become blanks unless kept, "&" is doubled.
    AnsiString GetPupilInfoText(const AnsiString& pupSID, bool keepTabs);
    // Fills the lesson's twelve pupil texts for the information card; false when the pupil is not found.
    bool GetAvatarText(const AnsiString& pupSID, TLesson& lesson);
    // The pupil's hour rate and driving-test fee on the date; the manual defaults when not found.
    Currency GetHourRate(const AnsiString& pupSID, TDateTime date);
    Currency GetLessonFee(const AnsiString& pupSID, TDateTime date);
    // The charge of a new booking (cut, not rounded, at the third decimal), which also fills the booking's
    // Charge and HourRate: the invoice's figures for a booking paid from a prepaid invoice, else the
    // pupil's hour rate for the duration (a lesson) or the test fee as an hour rate (a driving test).
    Currency ComputeBookingCharge(TBooking& booking, bool interactive);
    // Whether the pupil is found and on the waiting list (AllocOVU 0 or empty).
    bool IsUnallocated(const AnsiString& pupSID);
    // Allocates a pupil on the waiting list to the instructor; an allocated pupil keeps the allocation.
    // False only when the pupil's row could not be posted (the edit is cancelled).
    bool AllocateIfUnallocated(const AnsiString& pupSID, int ovuID);
    // Adds a pupil and makes it current; its key, or empty when the row could not be posted.
    AnsiString AddPupil(const AnsiString& name1, const AnsiString& name2);

private:
    AnsiString fCurrentPupSID;
};

// ---------------------------------------------------------------------------------------------- writing

// A transaction over some tables of the open diary that is rolled back unless committed, so that the rows
// of one booking are written whole or not at all. Inside a transaction that is already running it joins
// that one and leaves the commit to its owner. After a rollback the tables read again what is stored.
class TDiaryTransaction {
public:
    explicit TDiaryTransaction(std::vector<TTableBase*> tables);
    ~TDiaryTransaction();
    TDiaryTransaction(const TDiaryTransaction&) = delete;
    TDiaryTransaction& operator=(const TDiaryTransaction&) = delete;
    // False when no transaction could be started (the reason in LastJixError).
    bool Started() const { return fStarted; }
    // Commits a transaction of its own; false (rolled back, the reason in LastJixError) when that fails.
    bool Commit();
    void Rollback();

private:
    std::vector<TTableBase*> fTables;
    TCustomConnection* fDatabase = nullptr;
    bool fStarted = false;
    bool fOwn = false;
    bool fDone = false;
    // The key counters' flushes held until the commit.
    bool fHolding = false;
    bool ReleaseHold();
};

// ---------------------------------------------------------------------------------------------- lessons

class OTbLsn : public ETbLsn {
public:
    OTbLsn();
    ~OTbLsn() override;
    // The table's close, then its prepared queries go.
    void CloseTable() override;
    // The overlap query of the open diary, prepared once and kept while the table is open: the lines of
    // FormatOverlapQuery with the values as the parameters :OvuID, :SID (only withSkip), :LsnDate, :Start
    // and :End. Null when no query can be made.
    TVANTORQuery* OverlapQuery(bool withSkip);
    // The first lesson of the instructor's day that overlaps the minutes [start, end), the lesson skipSID
    // left out, as the overlap query finds it (cancelled lessons included, a lesson without a start or a
    // duration never): 1 with its start and duration, 0 when none does, -1 when the table cannot be read
    // this way (the caller then runs the query). Read through a second dataset on the table's primary
    // index, kept while the table is open, by a key range over the instructor's day: no statement is
    // compiled and no filter built for each of the many probes of a booking, a copy or a search.
    int FirstOverlap(int ovuID, const AnsiString& skipSID, TDateTime date, int start, int end, int& clashStart,
                     int& clashDuration);

    // Whether a booking may be made now: the user may edit and the diary has an instructor.
    bool CanBookLesson();
    // Writes the booking as a Lessons row with its pupil's Groups row, both or neither; true when written
    // (the booking's LsnSID then holds the new lesson's key). "D" as pupil books a do-not-book period, a
    // test centre a driving test. The other diaries and computers hear of it once, after both rows are in.
    bool BookLesson(TBooking& booking);
    // The Lessons delete rules for a user who may edit; non-zero when the lesson went.
    int DeleteLesson(const AnsiString& lessonSID, bool interactive);
    using BTbLsn::DeleteLesson;
    // Moves a lesson to another date and start; its duration and pupils stay. Driving tests are never
    // moved, nor lessons held by another diary.
    bool MoveLesson(const AnsiString& lessonSID, int time, TDateTime date);
    bool IsLocked();
    void SetLocked(bool lock);
    void ToggleCancelled(TLesson* lesson);
    // Asks a period (or "All records") and locks or unlocks its lessons, writing only rows that differ.
    void LockLessonsInPeriod(bool lock);
    // The table filtered to the lesson dates of the period (both dates set), and back.
    void FilterPeriod(const TPeriod& period);
    void ClearPeriodFilter();
    // A walk over the period's lessons inside a bulk update, returning to the row it started on.
    void BeginPeriodScan(const TPeriod& period);
    void EndPeriodScan();
    bool GotoDate(TDateTime date);
    // Shows the lesson in the diary with its instructor current; false after "Cannot find instructor" or
    // "Cannot find lesson", or when the diary cannot show it.
    bool GotoLesson(int ovuID, const AnsiString& lessonSID);
    bool GotoLessonAndEdit(int ovuID, const AnsiString& lessonSID);
    // Whether another lesson of the instructor shown on that date overlaps the span (periods that only
    // touch do not); with ask the user may accept the overlap, which then does not count.
    bool ListOverlaps(const AnsiString& skipSID, TDateTime date, THMTime start, THMTime duration, bool ask);
    // Stores the current instructor and every lesson of the period (all lessons when its dates are not set)
    // again as change records: 1 + the lessons sent, or -1 with the reason in message.
    int Resynchronise(const TPeriod& period, AnsiString& message);

    // Writes a new lesson with its pupils as one whole: a Lessons row with a new key (filled by
    // fillLesson), then the pupils' rows (addPupils, given the key; false stops), in one transaction over
    // the Lessons and Groups tables (and Invoices and Pupils when asked) under their bulk-update flags. True when
    // committed; otherwise nothing stays written and the reason is in LastJixError or already shown.
    // Raises what the callbacks raise, after the rollback. The caller announces the lesson.
    bool WriteLesson(const std::function<void()>& fillLesson, const std::function<bool(const AnsiString& key)>& addPupils,
                     AnsiString& key, bool withInvoices = false, bool withPupils = false);
    // The one change record and the local-network notices of a lesson written whole.
    void AnnounceLesson(const AnsiString& lessonSID);

    // The lesson's HTML template row filled from the current lesson and its pupils; each tag is replaced
    // once, at its first occurrence, and field values are made safe for HTML.
    AnsiString FillLessonTemplate(const AnsiString& templateText);
    // "&nbsp;" for a null field, else its display text.
    static AnsiString FieldTextOrSpace(TField* field);

private:
    std::unique_ptr<TVANTORQuery> fOverlapQuery[2];
    std::unique_ptr<TDataSet> fOverlapReader;
    bool fOverlapReaderFailed = false;
};

// ---------------------------------------------------------------------------------------------- groups

class OTbGrp : public ETbGrp {
public:
    OTbGrp() : ETbGrp(true) {}
    // The booking's pupil as a Groups row of the lesson, priced from the pupil's rates when the booking
    // has no hour rate (-1); true when written. No row for a booking without a pupil.
    bool AddPupilToLesson(const AnsiString& lessonSID, TBooking& booking);
    // Deletes any rows under the lesson key (stray rows of an earlier use of the key).
    void ClearLessonRows(const AnsiString& lessonSID);
    // Fills the lesson record's pupils, invoice, chargeback and payment kind from the current lesson's
    // rows; the sum of their charges.
    Currency CollectLessonGroup(TLesson& lesson);
    bool LocatePupil(const AnsiString& pupSID);
    // Reorders the current lesson's pupils: 0 renumbers, 1 moves the current one up, 2 down, 3 to the end.
    void MovePupil(int direction);
    void SortPupilsByName();
};

// ---------------------------------------------------------------------------------------------- invoices

// What a plan of several bookings has taken from the prepaid invoices before any of them is written, so
// that each planned booking is priced against the money the earlier ones leave: the money planned per
// invoice key. The funds dialog's request of a holding or top-up invoice is noted, not carried out, and
// the top-up's money counts as planned credit of the invoice it tops up.
struct TPrepaidPlan {
    std::map<AnsiString, Currency> Used;
    // The last call's request: choice 1 (holding) or 2 (top-up), 0 for none.
    int TopUpChoice = 0;
    Currency TopUpAmount;
    AnsiString TopUpMethod;
};

// Called with the refunded invoice's locked row just before the refund's link is posted into it; a raise
// here fails the link (tests use it to stand for a failing disk).
extern std::function<void(TDataSet* invoice)> BeforeRefundLink;

class OTbInv : public ETbInv {
public:
    OTbInv() : ETbInv(true) {}

    // Views: no filter and no range; the pupil's invoices with their totals; all invoices by date.
    void ClearFilterAndRange();
    void ResetView();
    void SetPupilRange(const AnsiString& pupSID);
    void ShowAllInvoices();
    int CountPupilInvoices(const AnsiString& pupSID);
    // The number of the pupil's invoices, their total and the money left on them as money texts.
    int GetPupilInvoiceTotals(const AnsiString& pupSID, AnsiString& total, AnsiString& remaining);
    // The money used from an invoice: the charges of the Groups rows it pays.
    Currency MoneyUsed(const AnsiString& invSID);

    // Links a new booking to the pupil's prepaid money: true when a prepaid invoice pays it (Charge,
    // HourRate, PayKind, InvSID, InvDate and Balance then come from the invoice). Interactive, a short
    // balance asks the funds dialog, which may make a holding or top-up invoice. With a plan, the money
    // the plan has taken counts as used and a requested invoice is noted in the plan instead of made.
    bool ApplyPrepaidInvoice(TBooking& booking, bool interactive, TPrepaidPlan* plan = nullptr);
    // A holding (choice 1) or top-up (choice 2) invoice for the amount; its key, empty on failure.
    AnsiString CreateTopUpInvoice(const AnsiString& toppedSID, const AnsiString& pupSID, TDateTime date,
                                  Currency amount, const AnsiString& method, int choice);
    // The refund of an invoice and the link of the pair, both or neither; the refund's key, empty when
    // none was made.
    AnsiString CreateRefund(const AnsiString& invSID, const AnsiString& method, TDateTime date, Currency amount);
    // A paid cash invoice; empty (the reason in LastJixError, shown when asked) for an amount not above 0.
    AnsiString CreateCashInvoice(const AnsiString& pupSID, int minutes, TDateTime date, Currency rate,
                                 Currency amount, bool showMessage);
    bool CheckLessonInvoiceable(const AnsiString& lessonSID, const AnsiString& groupSID);
    // The lesson menu's Invoice and Refund commands for one pupil row of a lesson.
    void InvoiceLesson(const AnsiString& lessonSID, const AnsiString& groupSID);
    void RefundLessonInvoice(const AnsiString& lessonSID, const AnsiString& groupSID);
    // A cash invoice for the current Groups row; its key, empty when none was made.
    AnsiString MakeLessonInvoice();

    // ---- writes of several invoices in one transaction ----
    // A change record kept back while the posts of one transaction are made: sent once it is stored, so that
    // no other diary receives a change that was rolled back.
    struct THeldChange {
        AnsiString SID, Record, Version;
    };
    using THeldChanges = std::vector<THeldChange>;
    // The invoice's refund link set (RfndA the amount, RfndL the partner's key) or cleared (an empty key),
    // edited and posted through this table object inside the caller's transaction, with a filter of the
    // table set aside meanwhile so that an invoice a window hides is written too. The post writes its audit
    // record at once; its change record goes into held. beforePost, when set, runs on the edited row just
    // before the post and may raise. False (the edit cancelled, the reason in LastJixError) when the
    // invoice is missing or the edit or post fails.
    bool PostRefundLink(const AnsiString& invSID, const AnsiString& linkSID, Currency amount, THeldChanges& held,
                        const std::function<void(TDataSet*)>& beforePost = nullptr);
    // The current row's change record, after a post made with the bulk flag set, put into held.
    void HoldChange(THeldChanges& held);
    // Deletes the invoice with the key through this table object (its audit record written), also while a
    // filter hides it; false (the reason in LastJixError) when it is missing or the delete is refused.
    bool DeleteInvoiceRow(const AnsiString& sid);
    // Sends the held change records, each from its own row, and tells the other computers of the network.
    void SendHeldChanges(const THeldChanges& held);
};

// ---------------------------------------------------------------------------------------------- schedules

// The jobs of one schedule run: one row per due payment of a schedule, in memory only.
class CTbJob : public TClientDataSet {
public:
    explicit CTbJob(TComponent* owner);
    // Appends the five lines that describe the current job.
    void GetJobText(TStrings& lines);

    TDateExField* JobDate = nullptr;
    TStringField *ScheduleSID = nullptr, *JobName = nullptr;
    TEnumField* Account = nullptr;
    TIntegerField* PayerID = nullptr;
    TStringField* PayerName = nullptr;
    TCurrencyField* Amount = nullptr;
    TStringField* PayMethod = nullptr;
    TBooleanField* Ignore = nullptr;
};

class OTbSch : public ETbSch {
public:
    OTbSch() : ETbSch(true) {}
    ~OTbSch() override;
    // Collects the due payments of the active schedules as jobs and shows them in the schedule processor
    // window; nothing while schedules are off (everywhere or here), the lesson popup is open or there are
    // no schedules. One run at a time: a run asked for while another's window is open does nothing, so
    // that no second list is built over the first. Every run records its day in LastRunDay.
    void RunDueSchedules();
    // The run of the day: a run unless one already ran today on this diary (from the clock or the
    // schedules editor).
    void RunDueSchedulesOfTheDay();
    void CollectJobs();
    // The jobs of the current schedule row due since its last job.
    void AddDueJobs();
    void DueDatesDaily(TDateTime start, TDateTime from);
    void DueDatesWeekly(int weekDays, TDateTime start, TDateTime from);
    void DueDatesMonthly(int day, TDateTime start, TDateTime from);

    // Today, set at the start of each run.
    TDateTime RunDate = 0;
    // The day of the last run on this diary (0 before the first); recorded as the run starts, so that a
    // run that fails still counts.
    TDateTime LastRunDay = 0;
    bool Running() const { return fRunning; }
    // The due dates of one schedule: "dd mmm yyyy, ddd" with the day number.
    TStrIntList DueDates;
    // The jobs of the run under way; none between runs.
    CTbJob* Jobs() const { return fJobs.get(); }

private:
    std::unique_ptr<CTbJob> fJobs;
    bool fRunning = false;
};
