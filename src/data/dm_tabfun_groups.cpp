// A lesson's pupils as Groups rows: adding the pupil of a booking, clearing stray rows under a new lesson
// key, the diary's lesson record from the rows, finding a pupil among them, and their order.

#include <exception>
#include <utility>

#include "data/dat.h"
#include "data/dm_tabfun.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "platform/rtl/sysutils.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"

namespace {

AnsiString MessageOf(const std::exception& e) {
    if (auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
    return e.what();
}

// The keys of the current lesson's rows in their order; the row stays where it was.
void ListRowKeys(OTbGrp& groups, TStrings& keys) {
    TDataSet* ds = groups.DataSet();
    const AnsiString current = groups.SIDField->AsString();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) keys.Add(groups.SIDField->AsString());
    groups.LocateSID(current);
    ds->EnableControls();
}

// Writes the order value into the row of the key; false when the row is missing or will not post.
bool WriteOrder(OTbGrp& groups, const AnsiString& key, int order) {
    if (!groups.LocateSID(key) || !groups.Edit(false)) return false;
    groups.Order->SetAsInteger(order);
    if (groups.Post(false)) return true;
    Dat::Cancel(groups.DataSet());
    return false;
}

} // namespace

bool OTbGrp::AddPupilToLesson(const AnsiString& lessonSID, TBooking& booking) {
    if (booking.PupSID.empty()) return false;
    // Priced first: a prepaid invoice found on the way puts its key and kind into the booking.
    const Currency charge =
        booking.HourRate == Currency(-1) ? TbPup->ComputeBookingCharge(booking, true) : booking.Charge;
    if (!TbLsn || !TbLsn->LocateSID(lessonSID)) return false;
    TDataSet* ds = DataSet();
    try {
        if (!AppendNew(false)) return false;
        LsnSID->SetAsString(lessonSID);
        // Setting the pupil would price the row from the pupil's rates, which the booking's charge replaces
        // at once: the rates are not looked up for nothing.
        {
            struct TUnpriced {
                TField* Field;
                decltype(Field->OnChange) Saved;
                ~TUnpriced() { Field->OnChange = std::move(Saved); }
            } unpriced{PupSID, std::exchange(PupSID->OnChange, nullptr)};
            PupSID->SetAsString(booking.PupSID);
        }
        InvSID->SetAsString(booking.InvSID);
        PayKind->SetAsInteger(booking.PayKind);
        Charge->SetAsCurrency(charge);
        if (Post(false)) {
            booking.LsnSID = lessonSID;
            return true;
        }
        Dat::Cancel(ds);
        return false;
    } catch (const std::exception& e) {
        Dat::Cancel(ds);
        Dat::Cancel(ds);
        ErrorMsg(MessageOf(e));
        return false;
    }
}

void OTbGrp::ClearLessonRows(const AnsiString& lessonSID) {
    try {
        TDataSet* ds = DataSet();
        if (!TbLsn || !TbLsn->LocateSID(lessonSID) || ds->IsEmpty()) return;
        const int count = ds->RecordCount();
        ds->First();
        for (int i = 0; i < count; ++i)
            if (!ds->IsEmpty()) Delete(true);
    } catch (const std::exception&) {
    }
}

Currency OTbGrp::CollectLessonGroup(TLesson& lesson) {
    Currency total;
    lesson.PayKind = 0;
    lesson.InvSID.clear();
    lesson.CbSID.clear();
    lesson.Pupils.Clear();
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return total;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        total += Charge->AsCurrency();
        AddGroupItem(lesson.Pupils, PupName->AsString(), PupSID->AsString(), SIDField->AsString());
        if (lesson.PayKind == 0) {
            const bool released = !SPaidOut->IsNull() && SPaidOut->AsCurrency() != Currency();
            lesson.PayKind = Word(PayKind->AsInteger() == 2 || released ? 2 : PayKind->AsInteger());
        }
        if (lesson.InvSID.empty()) lesson.InvSID = InvSID->AsString();
        if (lesson.CbSID.empty()) lesson.CbSID = CbSID->AsString();
    }
    return total;
}

bool OTbGrp::LocatePupil(const AnsiString& pupSID) {
    if (PupSID->AsString() == pupSID) return true;
    return DataSet()->Locate("PupSID", Variant(pupSID), TLocateOptions());
}

void OTbGrp::MovePupil(int direction) {
    TDataSet* ds = DataSet();
    if (!ds || Dat::IsReadOnly(ds)) return;
    TStringList keys;
    ListRowKeys(*this, keys);
    const int count = keys.Count();
    if (count < 2) return;
    const AnsiString current = SIDField->AsString();
    const int position = keys.IndexOf(current);
    if (position == 0 && (direction == 0 || direction == 1)) return;
    if (position == count - 1 && (direction == 2 || direction == 3)) return;
    TAutoBusy busy(crAppStart);
    TDataNetNeighbour& net = DataNetNeighbour();
    if (!net.LockRecordGroup(keys, this)) return;
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) ok = WriteOrder(*this, keys[i], 3 + 2 * i);
    if (ok) {
        const int delta = direction == 1 ? -3 : direction == 2 ? 3 : direction == 3 ? 2 * count + 3 : 0;
        ok = LocateSID(current) && WriteOrder(*this, current, Order->AsInteger() + delta);
    }
    net.UnlockRecordList(keys);
    LocateSID(current);
    if (!ok) ErrorMsg(_OpFailed);
}

void OTbGrp::SortPupilsByName() {
    TDataSet* ds = DataSet();
    if (!ds || Dat::IsReadOnly(ds)) return;
    TStringList keys;
    ListRowKeys(*this, keys);
    if (keys.Count() < 2) return;
    TAutoBusy busy(crAppStart);
    // Names padded to one width, then the key: equal names keep the order of their keys.
    TStringList sorted;
    sorted.SetCaseSensitive(false);
    for (int i = 0; i < keys.Count(); ++i) {
        LocateSID(keys[i]);
        sorted.Add(AlignString(PupName->AsString(), 41, jaLeft) + '\x01' + keys[i]);
    }
    sorted.Sort();
    TStringList locked;
    TDataNetNeighbour& net = DataNetNeighbour();
    if (!net.LockLessonGroup(locked, this)) return;
    bool ok = true;
    for (int p = 0; ok && p < sorted.Count(); ++p) ok = WriteOrder(*this, GetAfter(sorted[p], "\x01"), p);
    net.UnlockRecordList(locked);
    ds->First();
    if (!ok) ErrorMsg(_OpFailed);
}
