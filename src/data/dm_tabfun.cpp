/*
 * Moves the instructor and pupil tables to a chosen row and brings the selection bar, the icons
 * and the diary into line with it. Instructor numbers are handed out and changed here as well: a
 * free number is found first, then a row is added under a semaphore or an existing row is
 * renumbered while the sync tables are open. The pupil methods answer questions by SID and work
 * out what a booking costs. Lookups go through LocateSID or LocateOvuID on the table itself, so
 * callers should not count on the cursor staying where it was. Errors found while choosing a
 * number are left in LastJixError for the calling method to show.
 */
#include "data/dm_tabfun.h"

#include <exception>
#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_filter.h"
#include "data/net_seam.h"
#include "data/ovu_account.h"
#include "engine/access/vantor_query.h"
#include "engine/access/vantor_table.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "foundation/im.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"
#include "shell/dlg_period.h"
#include "shell/main_logo.h"

namespace {

TMiniDiary* TheDiary() {
    return DM ? DM->Diary : nullptr;
}

// Shows one of the built-in bar icons with its hint.
void ShowIcon(TImage* icon, int id, const char* hint) {
    if (!icon) return;
    std::unique_ptr<TBitmap> picture = MakeStatusIcon(id);
    icon->Picture()->Assign(picture.get());
    icon->SetHint(hint);
}

} // namespace

// ---------------------------------------------------------------------------------------------- OTbOvu

void OTbOvu::CloseTable() {
    ETbOvu::CloseTable();
    delete fClone;
    fClone = nullptr;
    // These point at fields owned by the clone and are worthless once it is deleted.
    fCloneName1 = nullptr;
    fCloneName2 = nullptr;
}

TField* OTbOvu::LookupSource() {
    // Repeated calls replace the earlier clone. The lookup reads through a clone so that it has a
    // cursor of its own and does not move this table's row.
    delete fClone;
    fClone = Dat::CloneTable(DataSet());
    fLookupSource = fClone;
    if (!fClone) return nullptr;
    fClone->Open();
    Dat::SetIndexName(fClone, "IndexSID");
    fCloneName1 = fClone->FieldByName("Name1");
    fCloneName2 = fClone->FieldByName("Name2");
    return fClone->FieldByName("OvuID");
}

AnsiString OTbOvu::LookupText() {
    // Reads the clone's current row through the pointers LookupSource has set, so that method has
    // to run first.
    return FULL_NAME(fCloneName1, fCloneName2);
}

void OTbOvu::SelectInstructor(int ovuID) {
    TDataSet* ds = DataSet();
    if (InBulkUpdate() || !ds) return;
    TMiniDiary* diary = TheDiary();
    TfcEditEllipsis* bar = DM ? DM->OvuCombo : nullptr;
    // An empty table has no row to read fields from: the bar is blanked, the working days are set
    // to none and the rest is skipped.
    if (ds->IsEmpty()) {
        fCurrentOvuID = 0;
        if (bar) bar->SetText("");
        if (diary) diary->SetWorkDays(0);
        return;
    }
    // Nothing is done only when the number is both the remembered one and the one under the
    // cursor. If a lookup has moved the cursor since, the row is located again. Number 0 always
    // goes on.
    if (ovuID != 0 && ovuID == fCurrentOvuID && OvuID->AsInteger() == ovuID) return;
    if (!LocateOvuID(ovuID)) ds->First();
    // Taken from the row and not from the argument, because an unknown number has just ended up on
    // the first row.
    fCurrentOvuID = OvuID->AsInteger();
    if (bar) {
        bar->SetText(Format("[%d] %s (M) %s (H) %s - %s", {fCurrentOvuID, GetFullName(), TelM->DisplayText(),
                                                            TelH->DisplayText(), WkPoCo->DisplayText()}));
        bar->SetTag(fCurrentOvuID);
    }
    if (DM) {
        const bool active = OvuActive->AsBoolean();
        ShowIcon(DM->OvuActv, active ? 32200 : 32201, active ? _OvuIsActive : _OvuNotActive);
        const bool connected = Con->AsBoolean();
        ShowIcon(DM->OvuConn, connected ? 32202 : 32203, connected ? _OvuIsConnected : _OvuDisconnected);
    }
    // The steps from here on follow the move of the cursor, since they are to reflect the newly
    // chosen instructor; the working days and hours passed to the diary are read from that row.
    if (DMF) DMF->SyncPupilAllocationFilter();
    UpdateYearCalendar();
    if (diary)
        diary->OvuChanged(Word(WkDays->AsInteger()), Word(WkHoursSta->AsInteger()), Word(WkHoursEnd->AsInteger()));
}

void OTbOvu::ReselectInstructor() {
    if (InBulkUpdate() || !DataSet()) return;
    // Spoils the remembered number so that SelectInstructor does not take the same row for
    // unchanged and redraws everything.
    fCurrentOvuID = -1;
    SelectInstructor(OvuID->AsInteger());
}

AnsiString OTbOvu::GetFullName() {
    return FULL_NAME(Name1, Name2);
}

int OTbOvu::NextFreeInstructorNumber() {
    int highest = 0;
    // Numbers above MaxTemporaryOvuID are left out of the maximum, so an instructor with a higher
    // number does not push the next temporary number past the limit.
    std::unique_ptr<TDataSet> query(Dat::QueryCreate(
        nullptr, dtVANTOR, Format("select max(OvuID) as LastID from Instructors where (OvuID <= %d)", {MaxTemporaryOvuID})));
    try {
        // The query runs in the session and database of this table, so it counts the instructors
        // of the diary that is open.
        Dat::SetSessionName(query.get(), Dat::GetSessionName(DataSet()));
        Dat::SetDatabaseName(query.get(), Dat::GetDatabaseName(DataSet()));
        query->Open();
        // With no rows the maximum is null and reads as 0, which makes 1 the first number.
        highest = query->FieldByName("LastID")->AsInteger();
    } catch (const std::exception& e) {
        LastJixError = e.what();
        return 0;
    }
    // With GlobalCounter on, the network side supplies the number and is told the highest one
    // here; otherwise it is simply the next, such as 8 after 7.
    const int number = GetINOP(GlobalCounter)
                           ? DataNetNeighbour().SWB_GetDummy(highest, Installation.UserAccount)
                           : highest + 1;
    if (number < 0) {
        LastJixError = "Error contacting Diary Switchboard Server. Please try again.";
        return 0;
    }
    // Catches a 0 from the network side as well as a table that is full, where highest + 1 is one
    // over the limit.
    if (number < 1 || number > MaxTemporaryOvuID) {
        LastJixError = Format(_TempOvuIdsUsedUp, {MaxTemporaryOvuID});
        return 0;
    }
    return number;
}

int OTbOvu::AddInstructor(const AnsiString& name1, const AnsiString& name2) {
    TAutoBusy busy(crHourGlass);
    // The semaphore covers both the search for a number and the posting of the row, so two
    // computers taking it cannot pick the same number. No return may be placed between here and
    // the unlock.
    if (!Dat::TrySemaphore(DataSet(), 3)) return 0;
    int number = NextFreeInstructorNumber();
    if (number != 0 && LocateOvuID(number)) {
        number = 0;
        LastJixError = "Instructor ID already exists";
    }
    // The row with its working defaults; a failed post is cancelled and leaves the number unused.
    if (number != 0) number = AddOwnerInstructor(number, name1, name2);
    Dat::UnlockSemaphore(DataSet(), 3);
    // Shown after the unlock, so other computers do not wait for the semaphore while the message
    // is open.
    if (number == 0) ErrorMsg(LastJixError);
    return number;
}

AnsiString OTbOvu::GetInstructorAccount(int ovuID) {
    // The search uses the clone, so the result is empty until LookupSource has made one; this
    // table's own row stays put.
    if (!fClone || ovuID == 0) return AnsiString();
    bool found = Dat::FindKey(fClone, {Variant(ovuID)});
    if (!found) {
        // A row posted since the clone was read.
        fClone->Refresh();
        found = Dat::FindKey(fClone, {Variant(ovuID)});
    }
    if (!found) return AnsiString();
    // The installation's own instructor is the one whose account settings this computer holds; another
    // instructor of a school has the account of its number in that school.
    if (ovuID == Installation.OwnOvuID()) return Installation.UserAccount;
    return SchoolInstructorAccount(Installation.UserAccount, ovuID);
}

AnsiString SchoolInstructorAccount(const AnsiString& account, int ovuID) {
    const TImailType type = Cc::GetImailType(account);
    // Numbers up to MaxTemporaryOvuID are given out locally and have no account in the school, so
    // they yield an empty text.
    if ((type != itSchool && type != itInstructor) || ovuID <= MaxTemporaryOvuID) return AnsiString();
    // The school's office account is the school part and a suffix of zeros; its instructors' suffixes
    // have as many digits, so the number is padded to that width.
    const AnsiString office = Cc::Calc_SCH_account(account);
    // Counts the characters after the underscore: "AB_000000" has 9 with the underscore at index
    // 2, so 9 - 2 - 1 = 6. A number 51200 above the limit is padded to "051200" and gives
    // "AB_051200"; a number longer than the width is used whole.
    const std::size_t width = office.size() - office.find('_') - 1;
    AnsiString number = IntToStr(ovuID);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return office.substr(0, office.find('_') + 1) + number;
}

bool OTbOvu::ReuseAccount() {
    // Number 0 asks MoveToNumber to find a free temporary number for the current row.
    return MoveToNumber(0, AnsiString()) != 0;
}

int OTbOvu::RegisterInstructorNumber(int ovuID) {
    AnsiString key;
    return MoveToNumber(ovuID, key);
}

int OTbOvu::MoveToNumber(int newNumber, const AnsiString& newKey) {
    TAutoBusy busy(crAppStart);
    TDataNetNeighbour& net = DataNetNeighbour();
    // Once the sync tables are open, each way out of this method has to close them again.
    if (!net.OpenSyncTables()) return 0;
    AnsiString key = newKey;
    // Only a number given by the caller gets a key from MakeRecordID; with a number found here the
    // key is passed on as received.
    if (newNumber == 0) {
        newNumber = NextFreeInstructorNumber();
    } else if (MakeRecordID(key) == 0) {
        ErrorMsg(LastJixError);
        newNumber = 0;
    }
    if (newNumber == 0) {
        net.CloseSyncTables();
        return 0;
    }
    // The hook is set for this one renumbering and taken off again below, so a later one started
    // elsewhere does not run it.
    net.OnAfterRenumber = [](BTbOvu* instructors, int oldNumber) {
        // The row as the renumbering left it, in the table object that renumbered it: this table's own
        // cursor still holds the row under its old number. The diary of the old number is told of the new
        // one by a change record addressed to it; the edit itself writes none and asks no lock question.
        if (!instructors) return false;
        TDataDmNeighbour& dm = DataDmNeighbour();
        dm.SetNoTracking(true);
        bool posted = instructors->Edit(true);
        if (posted) {
            // OdiID keeps the number the row had before, and Con is cleared along with the change
            // of number.
            instructors->OdiID->SetAsInteger(oldNumber);
            instructors->Con->SetAsBoolean(false);
            instructors->SendRecordTo(oldNumber);
            posted = instructors->Post(true);
        }
        // Tracking is switched back on whether or not the row could be posted; left off, later
        // edits would go unrecorded.
        dm.SetNoTracking(false);
        return posted;
    };
    // A renumbering the user cancelled (while another computer held it up) leaves no error to show.
    LastJixError.clear();
    const int renumbered = net.RenumberIds(OvuID->AsInteger(), newNumber, key);
    // The rows were changed through another table object, so the tables are reread before the new
    // number is looked for.
    if (DM) DM->RefreshAllTables();
    if (renumbered != 0)
        LocateOvuID(renumbered);
    else if (!LastJixError.empty())
        ErrorMsg(LastJixError);
    net.OnAfterRenumber = nullptr;
    net.CloseSyncTables();
    return renumbered;
}

// ---------------------------------------------------------------------------------------------- OTbPup

void OTbPup::SelectPupil(const AnsiString& pupSID) {
    TDataSet* ds = DataSet();
    if (InBulkUpdate() || !ds) return;
    TfcEditEllipsis* bar = DM ? DM->PupCombo : nullptr;
    if (ds->IsEmpty()) {
        fCurrentPupSID.clear();
        if (bar) bar->SetText("");
        return;
    }
    if (!pupSID.empty() && pupSID == fCurrentPupSID) return;
    // An unknown or empty SID falls back to the first row, and the remembered SID is then read
    // from the row reached.
    if (!LocateSID(pupSID)) ds->First();
    fCurrentPupSID = SIDField->AsString();
    if (bar)
        bar->SetText(Format("[%s] %s (M) %s (H) %s", {SIDField->DisplayText(), FULL_NAME(Name1, Name2),
                                                        TelM->DisplayText(), TelH->DisplayText()}));
    if (DM && DM->PupIcon) {
        TMiniDiary* diary = TheDiary();
        // A course without an icon clears the picture, so the previous pupil's icon does not stay
        // on the bar.
        TBitmap* icon = diary ? diary->GetCourseHiliteIcon(Course->AsString()) : nullptr;
        if (icon)
            DM->PupIcon->Picture()->Assign(icon);
        else
            DM->PupIcon->Picture()->Clear();
    }
}

void OTbPup::ReselectPupil() {
    if (InBulkUpdate() || !DataSet()) return;
    // Emptying the remembered SID gets past the early return in SelectPupil, so the bar is filled
    // again from the current row.
    fCurrentPupSID.clear();
    SelectPupil(SIDField->AsString());
}

AnsiString OTbPup::GetPupilName(const AnsiString& pupSID) {
    // An unknown SID gives an empty name; a known one leaves the table on that pupil.
    return LocateSID(pupSID) ? FULL_NAME(Name1, Name2) : AnsiString();
}

AnsiString OTbPup::GetPupilCourse(const AnsiString& pupSID) {
    return LocateSID(pupSID) ? Course->AsString() : AnsiString();
}

AnsiString OTbPup::GetPupilInfoText(const AnsiString& pupSID, bool keepTabs) {
    if (!LocateSID(pupSID)) return AnsiString();
    AnsiString address;
    if (!Addr->AsString().empty()) address = "  " + TrimBtmCR(Addr->AsString());
    for (TField* part : {static_cast<TField*>(Street), static_cast<TField*>(Town), static_cast<TField*>(County),
                         static_cast<TField*>(PoCo)})
        if (!part->AsString().empty()) address += "\n  " + part->DisplayText();
    AnsiString text = Format("Pupil:\t%s\nStatus:\t%s\nPhone:\t%s\nMobile:\t%s",
                             {FULL_NAME(Name1, Name2), Status->DisplayText(), TelH->DisplayText(), TelM->DisplayText()});
    if (!address.empty()) text += "\nAddress:\n" + address;
    if (!PickAddr->AsString().empty()) text += "\nPickup:\n" + TrimBtmCR(PickAddr->AsString());
    if (!keepTabs) text = StringReplace(text, "\t", " ", rfReplaceAll);
    // Controls that show captions take a single "&" as the mark of a shortcut key, so it is
    // doubled to appear as itself.
    return StringReplace(text, "&", "&&", rfReplaceAll);
}

bool OTbPup::GetAvatarText(const AnsiString& pupSID, TLesson& lesson) {
    if (!LocateSID(pupSID)) return false;
    // The name comes first and the SID after the bar, so pupils of the same name still have
    // different keys.
    lesson.PupKey = FULL_NAME(Name1, Name2) + "|" + SIDField->AsString();
    lesson.HomeTel = TelH->AsString();
    lesson.WorkTel = TelW->AsString();
    lesson.CellPhone = TelM->AsString();
    lesson.Address = Addr->AsString();
    lesson.Street = Street->AsString();
    lesson.Town = Town->AsString();
    lesson.County = County->AsString();
    lesson.Postcode = PoCo->AsString();
    lesson.PickupAddress = PickAddr->AsString() + "\n" + PoCoPk->AsString();
    const int category = MotoCat->AsInteger();
    // Only categories 2 and 4 have a text; any other value leaves the vehicle blank.
    lesson.Vehicle = category == 2 ? "Manual" : (category == 4 ? "Automatic" : "");
    lesson.ImageFile = Img->GetFileName();
    return true;
}

Currency OTbPup::GetHourRate(const AnsiString& pupSID, TDateTime date) {
    // LocateSID has put the cursor on the pupil, whose own rate is then read; an unknown pupil is
    // charged the general lesson rate for the date.
    if (LocateSID(pupSID)) return GetLessonRate(date);
    return DataDmNeighbour().PostcodeRate(TDataDmNeighbour::rkLesson, false, AnsiString(), date);
}

Currency OTbPup::GetLessonFee(const AnsiString& pupSID, TDateTime date) {
    // Despite the name this is the fee of a driving test, and ComputeBookingCharge uses it only
    // for bookings with a test centre.
    if (LocateSID(pupSID)) return GetTestFee(date);
    return DataDmNeighbour().PostcodeRate(TDataDmNeighbour::rkTest, false, AnsiString(), date);
}

Currency OTbPup::ComputeBookingCharge(TBooking& booking, bool interactive) {
    // A prepaid invoice comes first: when it applies, the charge it left in the booking stands and
    // no rate is looked up.
    if (TbInv && TbInv->ApplyPrepaidInvoice(booking, interactive)) return booking.Charge;
    if (booking.TestCentre.empty()) {
        booking.HourRate = GetHourRate(booking.PupSID, booking.LsnDate);
        // For a lesson the charge follows from the rate; for a test it is the other way round,
        // with the rate cut to three decimals, so 41.3333 is kept as 41.333.
        booking.Charge = TheFee(booking.HourRate, booking.Dura);
    } else {
        // A driving test costs a fixed fee, shown as the hour rate it comes to.
        booking.Charge = GetLessonFee(booking.PupSID, booking.LsnDate);
        booking.HourRate = HourRate(booking.Charge, booking.Dura).Truncate(3);
    }
    return booking.Charge;
}

bool OTbPup::IsUnallocated(const AnsiString& pupSID) {
    // Also false for an empty or unknown SID. When true, the cursor stands on the pupil, which
    // AllocateIfUnallocated relies on for its edit.
    return !pupSID.empty() && LocateSID(pupSID) && AllocOVU->AsInteger() == 0;
}

bool OTbPup::AllocateIfUnallocated(const AnsiString& pupSID, int ovuID) {
    // True means that nothing stopped the caller: the pupil already has an instructor, is unknown,
    // or the row could not be put into edit. Only a failed post gives false, after the edit has
    // been cancelled.
    if (!IsUnallocated(pupSID)) return true;
    if (!Edit(false)) return true;
    AllocOVU->SetAsInteger(ovuID);
    if (Post(false)) return true;
    Dat::Cancel(DataSet());
    return false;
}

AnsiString OTbPup::AddPupil(const AnsiString& name1, const AnsiString& name2) {
    // Names are cut to the field sizes beforehand, so the lookup list below receives the same text
    // as the row.
    const AnsiString first = name1.substr(0, std::size_t(Name1->Size()));
    const AnsiString last = name2.substr(0, std::size_t(Name2->Size()));
    AnsiString key;
    // The new row's key comes back in key, and 0 means that no row was begun and nothing has to be
    // cancelled.
    if (AppendWithID(key, false) == 0) return AnsiString();
    Name1->SetAsString(first);
    Name2->SetAsString(last);
    if (!Post(false)) {
        Dat::Cancel(DataSet());
        return AnsiString();
    }
    // Done only after a successful post, so the lookup never offers a pupil whose row was dropped.
    AddLookupName(key, first, last);
    SelectPupil(key);
    return key;
}
