#include "money/invoicenew.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/filt.h"
#include "data/net_seam.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_text.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/codeprint.h"
#include "shell/dlg_progress.h"

namespace {

AnsiString TextOf(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->Message() : AnsiString(e.what());
}

// The filtered rows of the view, counted by walking them.
int CountRows(TDataSet* view) {
    int n = 0;
    for (view->First(); !view->Eof(); view->Next()) ++n;
    return n;
}

// Writes the invoice and links every locked lesson to it in one transaction on Invoices and Groups: a
// lesson left unlinked would be charged again by the next pay-as-you-go invoice. The key; empty (the
// reason in LastJixError, everything rolled back) on any failure.
AnsiString InvoiceAndLink(RLkPUL& view, TStrings& keys, const AnsiString& pupSID, int minutes, Currency total,
                          TDateTime date) {
    TDiaryTransaction transaction({TbInv, &view});
    if (!transaction.Started()) return AnsiString();
    const Currency rate = HourRate(total, minutes);
    const AnsiString key = TbInv->CreateCashInvoice(pupSID, minutes, date, rate, total, false);
    if (key.empty()) {
        transaction.Rollback();
        return AnsiString();
    }
    const int n = keys.Count();
    MakeProgress("", "Assigning invoice to lessons", std::max(4, n + n / 3));
    TDataSet* ds = view.DataSet();
    bool linked = true;
    for (int i = 0; i < n && linked; ++i) {
        try {
            linked = ds->Locate("SID", Variant(keys.Strings(i)), {}) && view.Edit(true);
            if (linked) {
                view.InvSID->SetAsString(key);
                if (TFInvoiceNew::BeforePayAsYouGoLink) TFInvoiceNew::BeforePayAsYouGoLink(ds);
                linked = view.Post(true);
            }
            if (!linked && LastJixError.empty())
                LastJixError = Format("The lesson %s could not be linked to the invoice", {keys.Strings(i)});
        } catch (const std::exception& e) {
            LastJixError = TextOf(e);
            linked = false;
        }
        StepProgress(1, false);
    }
    if (linked) linked = transaction.Commit();
    else transaction.Rollback();
    EndProgress(300);
    return linked ? key : AnsiString();
}

} // namespace

AnsiString TFInvoiceNew::CreatePayAsYouGoInvoice(const AnsiString& pupSID, bool includeIfUnpaidOnly,
                                                 TDateTime date) {
    auto view = std::make_unique<RLkPUL>();
    TStringList keys;
    int found = 0, minutes = 0;
    Currency total;
    {
        TAutoBusy busy;
        MakeProgress("", "Searching for pay as you go lessons", 4);
        StepProgress(1, false);
        if (!view->Open(true, "")) {
            EndProgress();
            ErrorMsg(LastJixError);
            return AnsiString();
        }
        view->SetPupil(pupSID);
        TDataSet* ds = view->DataSet();
        ds->SetFilter("InvSID=NULL AND Charge<>NULL AND Charge<>0 AND " +
                      filt::FormatDateFilter(TDM_Base::GetDatabaseType(), "LsnDate", date, "<="));
        ds->SetFiltered(true);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            ++found;
            const Currency charge = view->Charge->AsCurrency();
            if (charge <= Currency() || (includeIfUnpaidOnly && !view->IFee->IsNull())) continue;
            total += charge;
            minutes += view->LsnDura->AsInteger();
        }
        EndProgress(300);
    }
    if (total == Currency()) {
        Inform("No unpaid lessons");
        return AnsiString();
    }
    if (!AskYN(Format("%d lesson(s) found for total amount of %s\nWould you like to create an invoice?",
                      {found, ValToMoney(total)})))
        return AnsiString();
    if (!DataNetNeighbour().LockLessonGroup(keys, view.get())) return AnsiString();
    view->DataSet()->Refresh();
    if (CountRows(view->DataSet()) != found) {
        DataNetNeighbour().UnlockRecordList(keys);
        Warning("Similar operation was already performed on another computer!");
        return AnsiString();
    }
    LastJixError.clear();
    const AnsiString key = InvoiceAndLink(*view, keys, pupSID, minutes, total, date);
    DataNetNeighbour().UnlockRecordList(keys);
    if (key.empty()) {
        ErrorMsg(LastJixError);
        return AnsiString();
    }
    if (TbGrp) TbGrp->RefreshNotify();
    return key;
}
