#include "money/invsnapshot.h"

#include "money/invfilter.h"
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "data/dat.h"
#include "engine/access/vantor_dataset.h"
#include "platform/dataset/db.h"

namespace {

// Reads the four fields straight from the records the engine's cursor hands over along its range, without
// moving the dataset through them: no record buffers, bookmarks or calculated fields per row. False, with
// nothing read, where the dataset cannot be read so (not an engine table, no range, a filter, fields of
// other types); the caller then walks the dataset.
bool ReadRange(TDataSet* groups, TField* inv, TField* charge, TField* fee, TField* released,
               const std::function<void()>& start,
               const std::function<void(std::string_view, Currency, bool, bool)>& each) {
    auto* table = dynamic_cast<TVANTORBaseDataSet*>(groups);
    TDataCursor* cursor = table ? table->Handle() : nullptr;
    if (!cursor || groups->Filtered() || !cursor->RangeActive()) return false;
    if (inv->DataType() != ftString || inv->FieldNo() <= 0) return false;
    const bool bcd = charge->DataType() == ftBCD;
    if (!bcd && charge->DataType() != ftCurrency && charge->DataType() != ftFloat) return false;
    for (TField* field : {charge, fee, released})
        if (field->FieldNo() <= 0) return false;
    const int invNo = inv->FieldNo(), chargeNo = charge->FieldNo(), feeNo = fee->FieldNo(),
              releasedNo = released->FieldNo();
    const std::size_t textSize = std::size_t(inv->DataSize());
    const std::size_t length = std::size_t(inv->Size());
    std::vector<char> text(textSize + 1, 0);
    return cursor->ReadRangeRecords(start, [&](const Byte* record) {
        // As the fields read them: a text up to its closing zero and its declared size, a null charge 0.
        // The key is looked at where it was read, not copied.
        std::string_view key;
        if (table->RecordFieldValue(invNo, record, text.data())) key = std::string_view(text.data(), strnlen(text.data(), length));
        Currency amount;
        if (bcd) {
            if (!table->RecordFieldValue(chargeNo, record, &amount)) amount = Currency();
        } else {
            double value = 0;
            if (!table->RecordFieldValue(chargeNo, record, &value)) value = 0;
            amount = Currency::FromDouble(value);
        }
        each(key, amount, !table->RecordFieldValue(feeNo, record, nullptr),
             !table->RecordFieldValue(releasedNo, record, nullptr));
    });
}

} // namespace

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
    // The rows of one invoice come together along the index: the sums of the last key are at hand.
    AnsiString lastKey;
    TSums* last = nullptr;
    auto add = [&](std::string_view key, Currency amount, bool unpaid, bool pending) {
        if (!key.empty()) {
            if (!last || key != lastKey) {
                lastKey.assign(key);
                last = &fSums[lastKey];
            }
            last->Charges += amount.RoundHalfEven(2);
            last->Unpaid = last->Unpaid || unpaid;
            last->Pending = last->Pending || pending;
        }
        if (step) step();
    };
    // A read that starts over (another program changed the table) starts from no sums.
    const auto start = [&] {
        fSums.clear();
        last = nullptr;
    };
    if (!ReadRange(groups, inv, charge, fee, released, start, add)) {
        for (groups->First(); !groups->Eof(); groups->Next())
            add(inv->AsString(), charge->AsCurrency(), fee->IsNull(), released->IsNull());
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
