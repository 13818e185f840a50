#include "money/invoicelist.h"
#include "data/dm_tables_util.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "data/dat.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/net_seam.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/sysutils.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"

using dm_tables_detail::MessageOf;
namespace {

// A private cursor on the table, unfiltered, so that a record hidden by a window's filter is still found.
std::unique_ptr<TDataSet> OpenClone(TDataSet* table) {
    std::unique_ptr<TDataSet> clone(Dat::CloneTable(table));
    if (clone) clone->Open();
    return clone;
}

// The keys of the Groups rows charged to the invoice, and of their lessons.
void ChargedRows(TDataSet* groups, const AnsiString& invSID, TStrings& keys, std::vector<AnsiString>& lessons) {
    for (groups->First(); !groups->Eof(); groups->Next())
        if (groups->FieldByName("InvSID")->AsString() == invSID) {
            keys.Add(groups->FieldByName("SID")->AsString());
            const AnsiString lesson = groups->FieldByName("LsnSID")->AsString();
            if (std::find(lessons.begin(), lessons.end(), lesson) == lessons.end()) lessons.push_back(lesson);
        }
}

} // namespace

bool DeleteInvoice(const AnsiString& invSID) {
    if (!TbInv || !TbInv->LocateSID(invSID)) return false;
    if (!Ask("Are you sure you want to delete selected Invoice?\rIf it contains any lessons then references to "
             "this Invoice will be lost."))
        return false;
    TAutoBusy busy;
    TDataNetNeighbour& net = DataNetNeighbour();
    const AnsiString linkSID = TbInv->RfndL->AsString();
    std::unique_ptr<TDataSet> invoices = OpenClone(TbInv->DataSet());
    std::unique_ptr<TDataSet> groups = OpenClone(TbGrp->DataSet());
    if (!invoices || !groups) {
        ErrorMsg(LastJixError);
        return false;
    }
    if (!net.LockRecord(invSID, TbInv, true)) return false;
    TStringList rows;
    std::vector<AnsiString> lessons;
    ChargedRows(groups.get(), invSID, rows, lessons);
    if (!net.LockRecordGroup(rows, TbGrp)) {
        net.UnlockRecord(invSID);
        return false;
    }
    bool deleted = false, linkLocked = false, proceed = true;
    int linkKind = -1;
    if (!linkSID.empty() && invoices->Locate("SID", Variant(linkSID), {})) {
        // A linked invoice that exists but cannot be locked is being changed elsewhere: delete nothing
        // rather than leave it pointing at a deleted key.
        linkLocked = net.LockRecord(linkSID, TbInv, true);
        proceed = linkLocked;
        if (proceed) {
            linkKind = invoices->FieldByName("PayKind")->AsInteger();
            if (linkKind == 4)
                proceed = Warning("~Refund is found for this invoice. If you proceed then the refund will be deleted too.");
        }
    }
    OTbInv::THeldChanges held;
    if (proceed) {
        LastJixError.clear();
        TDiaryTransaction transaction({TbInv, TbGrp});
        bool ok = transaction.Started();
        try {
            // The partner is written through the invoices table object, with its audit record and, once the
            // deletion is stored, its change record for the other diaries.
            if (ok && linkKind == 4) {
                // The refund of this invoice goes with it.
                ok = TbInv->DeleteInvoiceRow(linkSID);
            } else if (ok && linkKind >= 0) {
                // This invoice is the refund: the refunded invoice forgets it.
                ok = TbInv->PostRefundLink(linkSID, AnsiString(), Currency(), held);
            }
            for (int i = 0; ok && i < rows.Count(); ++i) {
                ok = groups->Locate("SID", Variant(rows.Strings(i)), {});
                if (!ok) break;
                groups->Edit();
                groups->FieldByName("InvSID")->Clear();
                groups->FieldByName("PayKind")->Clear();
                if (BeforeInvoiceLessonFreed) BeforeInvoiceLessonFreed(groups.get());
                groups->Post();
            }
            if (ok) ok = TbInv->LocateSID(invSID) && TbInv->Delete(false);
        } catch (const std::exception& e) {
            LastJixError = MessageOf(e);
            ok = false;
        }
        if (ok) ok = transaction.Commit();
        else transaction.Rollback();
        deleted = ok;
        if (!ok && !LastJixError.empty()) ErrorMsg(LastJixError);
    }
    if (linkLocked) net.UnlockRecord(linkSID);
    net.UnlockRecordList(rows);
    net.UnlockRecord(invSID);
    groups.reset();
    invoices.reset();
    TbInv->RefreshNotify();
    TbGrp->RefreshNotify();
    if (!deleted) {
        TbInv->LocateSID(invSID);
        return false;
    }
    TbInv->SendHeldChanges(held);
    // The freed lessons travel to the other diaries as well: their rows no longer name the invoice.
    for (const AnsiString& lesson : lessons)
        if (TbLsn && TbLsn->LocateSID(lesson)) {
            AnsiString message;
            TbLsn->ReplicateRecord(message);
        }
    DiaryNeighbour().LoadWeekData();
    Inform("The invoice has been successfully deleted");
    return true;
}
