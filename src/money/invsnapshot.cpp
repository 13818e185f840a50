#include "money/invsnapshot.h"

#include "money/invfilter.h"
#include <exception>

#include "data/dat.h"
#include "engine/access/vantor_dataset.h"
#include "platform/dataset/db.h"

void TGroupSnapshot::Build(TDataSet* groups, const std::function<void()>& step) {
    fSums.clear();
    // Rows of no invoice add nothing (most lessons are paid as they go): the walk runs over the invoice
    // index from the first key that is not empty, where the table has that index.
    try {
        Dat::SetIndexName(groups, "InvIndex");
        Dat::SetRange(groups, {Variant(AnsiString("\x01"))}, {Variant(AnsiString(40, '\xFF'))});
    } catch (const std::exception&) {
        groups->SetFilter("InvSID<>NULL");
        groups->SetFiltered(true);
    }
    TField* inv = groups->FieldByName("InvSID");
    TField* charge = groups->FieldByName("Charge");
    TField* fee = groups->FieldByName("IFee");
    TField* released = groups->FieldByName("SPaidOut");
    for (groups->First(); !groups->Eof(); groups->Next()) {
        const AnsiString key = inv->AsString();
        if (!key.empty()) {
            TSums& sums = fSums[key];
            sums.Charges += charge->AsCurrency().RoundHalfEven(2);
            sums.Unpaid = sums.Unpaid || fee->IsNull();
            sums.Pending = sums.Pending || released->IsNull();
        }
        if (step) step();
    }
    fMade = true;
}

const TGroupSnapshot::TSums* TGroupSnapshot::Find(const AnsiString& invSID) const {
    const auto it = fSums.find(invSID);
    return it == fSums.end() ? nullptr : &it->second;
}

Currency TGroupSnapshot::AmountLeft(const AnsiString& invSID, Currency amount) const {
    const TSums* sums = Find(invSID);
    return sums ? amount - sums->Charges : amount;
}

bool TGroupSnapshot::HasRecordCondition(const TInvFilter& f) {
    return f.HasAmountLeft() || f.UnpaidLessons || f.PendingPayments;
}

bool TGroupSnapshot::Accept(const TInvFilter& f, const AnsiString& invSID, Currency amount, int kind) const {
    const Currency zero;
    if (f.HasAmountLeft()) {
        const Currency left = AmountLeft(invSID, amount);
        if (f.AmountLeftNegative) return left < zero && kind != 4;
        if (f.AmountLeftZero) return left == zero;
        if (f.AmountLeftEq > zero) return left == f.AmountLeftEq;
        if (f.AmountLeftGt > zero && f.AmountLeftLt > zero) return left > f.AmountLeftGt && left < f.AmountLeftLt;
        if (f.AmountLeftGt > zero) return left > f.AmountLeftGt;
        return left < f.AmountLeftLt;
    }
    const TSums* sums = Find(invSID);
    if (f.UnpaidLessons) return sums && sums->Unpaid;
    if (f.PendingPayments) return sums && sums->Pending;
    return true;
}

void TGroupSnapshot::KeepRecordFilterResult(TDataSet* invoices, bool keep) {
    if (auto* table = dynamic_cast<TVANTORDataSet*>(invoices)) table->KeepRecordFilterResult = keep;
}
