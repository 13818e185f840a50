#pragma once
// The operation classes of the diary tables: the top layer of each table object that the main data module
// opens while a diary is open (the globals of dm_diary.h). They carry what windows ask of a table beyond
// its rules: the current instructor and pupil with the main window's bars, new instructor numbers and
// rows, names, texts and charges of pupils.
//
//   OTbOvu < ETbOvu   instructors: current instructor, numbers, lookup clone, renumbering
//   OTbPup < ETbPup   pupils: current pupil, texts, rates and charges, allocation, new pupils
//   OTbLsn < ETbLsn, OTbGrp < ETbGrp, OTbInv < ETbInv, OTbSch < ETbSch: the lesson, group, invoice and
//   schedule operations (booking, invoicing, schedule runs) build on these layers.

#include "data/dm_diary.h"

struct TBooking;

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
    // Allocates a pupil on the waiting list (AllocOVU 0 or empty) to the instructor; an allocated pupil
    // keeps the allocation.
    void AllocateIfUnallocated(const AnsiString& pupSID, int ovuID);
    // Adds a pupil and makes it current; its key, or empty when the row could not be posted.
    AnsiString AddPupil(const AnsiString& name1, const AnsiString& name2);

private:
    AnsiString fCurrentPupSID;
};

// ---------------------------------------------------------------------------------------------- the others

class OTbLsn : public ETbLsn {
public:
    OTbLsn() = default;
};

class OTbGrp : public ETbGrp {
public:
    OTbGrp() : ETbGrp(true) {}
};

class OTbInv : public ETbInv {
public:
    OTbInv() : ETbInv(true) {}
    // Sets the booking to be paid in cash (PayKind 0, no invoice), then links it to a prepaid invoice of
    // the pupil that still holds money; true when linked (Charge, HourRate, PayKind, InvSID, InvDate and
    // Balance then come from the invoice). No prepaid invoice is linked yet: false.
    bool ApplyPrepaidInvoice(TBooking& booking, bool interactive);
};

class OTbSch : public ETbSch {
public:
    OTbSch() : ETbSch(true) {}
};
