// Totalling datasets.

#include "data/dat_sum.h"

#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace {

// Currency::FromDouble of a stored money value, without its extended-precision product where that product
// cannot round differently: the double product lies within a few units in its last place of the exact one,
// so only a product that close to a half decides otherwise (and NaN and huge values) take the exact way.
Currency MoneyFromDouble(double value) {
    const double scaled = value * 10000.0;
    if (std::fabs(scaled) < 0x1p51) {
        const double fraction = scaled - std::floor(scaled);
        if (std::fabs(fraction - 0.5) > std::fabs(scaled) * 0x1p-50 + 0x1p-60)
            return Currency::FromRaw(static_cast<std::int64_t>(std::rint(scaled)));
    }
    return Currency::FromDouble(value);
}

} // namespace

// ------------------------------------------------------------------------------------------------ TSumDataSet

void TSumDataSet::WEnabledTotals(TEnabledTotals mode) {
    if (mode == fEnabledTotals) return;
    fEnabledTotals = mode;
    InitTotals();
    if (fDataSet.Active() && AutoTotals()) CalculateTotals();
}

void TSumDataSet::InitTotals() {
    fHMTimeFields.Clear();
    fMoneyFields.Clear();
    if (!fDataSet.Active() || fEnabledTotals == etDisabled) return;
    for (int i = 0; i < fDataSet.FieldCount(); ++i) {
        TField* field = fDataSet.Fields(i);
        if (auto* minutes = dynamic_cast<TSumHMTimeField*>(field)) {
            if (minutes->EnabledTotal) fHMTimeFields.Add(minutes);
        } else if (auto* money = dynamic_cast<TSumMoneyField*>(field)) {
            if (money->EnabledTotal) fMoneyFields.Add(money);
        }
    }
}

void TSumDataSet::ClearSumFields() {
    for (int i = 0; i < fHMTimeFields.Count(); ++i)
        fHMTimeFields.GetItem(i)->ClearSum();
    for (int i = 0; i < fMoneyFields.Count(); ++i)
        fMoneyFields.GetItem(i)->ClearSum();
}

void TSumDataSet::DoBeforeSumCalc() {
    if (BeforeSumCalc) BeforeSumCalc(&fDataSet);
    for (int i = 0; i < fHMTimeFields.Count(); ++i)
        fHMTimeFields.GetItem(i)->DoBeforeSum();
    for (int i = 0; i < fMoneyFields.Count(); ++i)
        fMoneyFields.GetItem(i)->DoBeforeSum();
}

void TSumDataSet::DoAfterSumCalc() {
    if (AfterSumCalc) AfterSumCalc(&fDataSet);
    for (int i = 0; i < fHMTimeFields.Count(); ++i)
        fHMTimeFields.GetItem(i)->DoAfterSum();
    for (int i = 0; i < fMoneyFields.Count(); ++i)
        fMoneyFields.GetItem(i)->DoAfterSum();
}

void TSumDataSet::Walk() {
    const int minutes = fHMTimeFields.Count();
    const int money = fMoneyFields.Count();
    while (!fDataSet.Eof()) {
        for (int i = 0; i < minutes; ++i)
            fHMTimeFields.GetItem(i)->Accumulate();
        for (int i = 0; i < money; ++i)
            fMoneyFields.GetItem(i)->Accumulate();
        fDataSet.Next();
    }
}

bool TSumDataSet::NothingWatchesRecords() const {
    for (int i = 0; i < fHMTimeFields.Count(); ++i) {
        TSumHMTimeField* f = fHMTimeFields.GetItem(i);
        if (f->OnSum || f->FieldKind() != fkData) return false;
        if (typeid(*f) == typeid(TBalanceHMTimeField)) {
            if (static_cast<TBalanceHMTimeField*>(f)->OnBalance) return false;
        } else if (typeid(*f) != typeid(TSumHMTimeField)) {
            return false;
        }
    }
    for (int i = 0; i < fMoneyFields.Count(); ++i) {
        TSumMoneyField* f = fMoneyFields.GetItem(i);
        if (f->OnSum || f->FieldKind() != fkData) return false;
        if (typeid(*f) == typeid(TBalanceMoneyField)) {
            const auto* balance = static_cast<TBalanceMoneyField*>(f);
            if (balance->OnBalance) return false;
            // A field taken off the balance is read from the stored record as the listed fields are.
            if (const TField* less = balance->LessField;
                less && (less->FieldKind() != fkData || less->DataSet() != &fDataSet))
                return false;
        } else if (typeid(*f) != typeid(TSumMoneyField)) {
            return false;
        }
    }
    return true;
}

bool TSumDataSet::NothingLooksBeforeThePass() const {
    if (BeforeSumCalc) return false;
    for (int i = 0; i < fHMTimeFields.Count(); ++i)
        if (fHMTimeFields.GetItem(i)->BeforeSum) return false;
    for (int i = 0; i < fMoneyFields.Count(); ++i)
        if (fMoneyFields.GetItem(i)->BeforeSum) return false;
    return true;
}

bool TSumDataSet::WalkEngineCursor(TDataCursor* cursor, const TFieldReader& read) {
    if (!cursor) return false;
    for (int i = 0; i < fHMTimeFields.Count(); ++i) {
        const TFieldType type = fHMTimeFields.GetItem(i)->DataType();
        if (type != ftSmallint && type != ftInteger) return false;
    }
    const int minutes = fHMTimeFields.Count();
    const int money = fMoneyFields.Count();
    auto isMoney = [](const TField* field) {
        const TFieldType type = field->DataType();
        return type == ftFloat || type == ftCurrency || type == ftBCD;
    };
    // The field each balance takes off, by the place of the balance in the list (none for the others).
    std::vector<TField*> lessOf(std::size_t(money), nullptr);
    for (int i = 0; i < money; ++i) {
        TSumMoneyField* field = fMoneyFields.GetItem(i);
        if (!isMoney(field)) return false;
        TField*& less = lessOf[std::size_t(i)];
        if (typeid(*field) == typeid(TBalanceMoneyField))
            less = static_cast<TBalanceMoneyField*>(field)->LessField;
        if (less && !isMoney(less)) return false;
    }
    // Balances are kept under the dataset's record numbers, which the cursor gives.
    bool balances = false;
    for (int i = 0; i < minutes; ++i)
        balances = balances || typeid(*fHMTimeFields.GetItem(i)) == typeid(TBalanceHMTimeField);
    for (int i = 0; i < money; ++i)
        balances = balances || typeid(*fMoneyFields.GetItem(i)) == typeid(TBalanceMoneyField);
    const std::size_t size = std::size_t(cursor->RecordSize());
    auto accumulate = [&](const Byte* record, int number) {
        for (int i = 0; i < minutes; ++i) {
            TSumHMTimeField* field = fHMTimeFields.GetItem(i);
            Integer value = 0;
            if (field->DataType() == ftSmallint) {
                SmallInt small = 0;
                if (read(field, record, &small)) value = small;
            } else {
                read(field, record, &value);
            }
            field->AccumulateValue(value, number);
        }
        auto moneyOf = [&](TField* field) {
            Currency value;
            if (field->DataType() == ftBCD) {
                read(field, record, &value);
            } else {
                double d = 0;
                if (read(field, record, &d)) value = MoneyFromDouble(d);
            }
            return value;
        };
        for (int i = 0; i < money; ++i) {
            TSumMoneyField* field = fMoneyFields.GetItem(i);
            if (TField* less = lessOf[std::size_t(i)])
                static_cast<TBalanceMoneyField*>(field)->AccumulateValue(moneyOf(field), moneyOf(less),
                                                                         number);
            else
                field->AccumulateValue(moneyOf(field), number);
        }
    };
    // Sums do not depend on the order of the rows: a pass over every record of the table (no range, no
    // filter, no balances, which follow the order) reads them as the file holds them, in batches that leave
    // the cursor where it stands.
    if (!balances && !cursor->RangeActive() && !cursor->Filtered()) {
        constexpr Integer batch = 512;
        std::vector<Byte> records(size * std::size_t(batch));
        Integer next = 1, copied = 0;
        int number = 0;
        // The first batch tells whether the cursor reads this way at all; a batch short of full is the last.
        if (cursor->ReadStoredRecords(next, records.data(), batch, copied)) {
            for (;;) {
                for (Integer i = 0; i < copied; ++i)
                    accumulate(records.data() + std::size_t(i) * size, ++number);
                if (copied < batch || !cursor->ReadStoredRecords(next, records.data(), batch, copied)) break;
            }
            return true;
        }
    }
    // A read that hands records over starts again from nothing when another process's change restarts it.
    int handed = 0;
    auto restart = [&] {
        ClearSumFields();
        handed = 0;
    };
    auto each = [&](const Byte* record) { accumulate(record, ++handed); };
    // A range is read along its keys, the cursor left where it stands; balances take the places in the
    // range as their record numbers, as the cursor numbers the records of a range.
    if (cursor->RangeActive() && !cursor->Filtered() && cursor->ReadRangeRecords(restart, each))
        return true;
    // A filtered pass without balances reads the records the filters leave in the order of the file, not
    // step by step along the index.
    if (!balances && cursor->Filtered() && cursor->ReadFilteredRecords(restart, each))
        return true;
    std::vector<Byte> record(size);
    // The framework's buffers keep what they hold; its idea of where the cursor stands is dropped, so that
    // the position restored after the pass is found again.
    fDataSet.CursorPosChanged();
    // Otherwise (physical order, calculated fields) a walk in the order of the file spares the index walk
    // where it can. The cursor goes back to its index afterwards, also when the pass fails. A cursor on a
    // server's database has no file order to switch to: it keeps its index.
    const Byte index = cursor->IndexPos();
    const bool physical = !balances && index != PhysicalOrder && !cursor->RangeActive() && !cursor->Filtered() &&
                          !cursor->GetIsRemote();
    struct TIndexBack {
        TDataCursor* Cursor;
        Byte Index;
        bool Switched;
        ~TIndexBack() {
            if (Switched) Cursor->SetIndexPos(Index);
        }
    } back{cursor, index, false};
    if (physical) {
        cursor->SetIndexPos(PhysicalOrder);
        back.Switched = true;
    }
    cursor->SetToBegin();
    int number = 0;
    while (cursor->GetNextRecord(record.data()) == ResultOK) {
        number = balances ? cursor->GetRecordNumber() : number + 1;
        accumulate(record.data(), number);
    }
    return true;
}

void TSumDataSet::CalculateTotals() {
    if (fHold || (fHMTimeFields.Count() == 0 && fMoneyFields.Count() == 0)) return;
    TDataSet& ds = fDataSet;
    const TBookmark saved = ds.GetBookmark();
    ds.DisableControls();
    TDataSetNotifyEvent beforeScroll = std::move(ds.BeforeScroll);
    TDataSetNotifyEvent afterScroll = std::move(ds.AfterScroll);
    ds.BeforeScroll = nullptr;
    ds.AfterScroll = nullptr;
    auto connection = std::make_unique<TMasterDetailConnection>(&ds);
    // Everything the pass changed is put back whether it ends well or not.
    auto restore = [&] {
        connection.reset();
        ds.EnableControls();
        ds.BeforeScroll = std::move(beforeScroll);
        ds.AfterScroll = std::move(afterScroll);
    };
    try {
        ClearSumFields();
        // When nothing looks at the dataset during the pass, an engine dataset reads its cursor's records
        // straight without moving the dataset: its buffers stay as they are and the cursor finds the current
        // record again at the next move, so neither First nor the return to the bookmark is needed.
        bool done = false;
        if (ds.State() == dsBrowse && NothingLooksBeforeThePass() && NothingWatchesRecords()) {
            DoBeforeSumCalc();
            done = WalkCursor();
        }
        if (!done) {
            ds.First();
            DoBeforeSumCalc();
            if (!NothingWatchesRecords() || !WalkCursor()) Walk();
            if (!saved.empty()) ds.GotoBookmark(saved);
        }
        DoAfterSumCalc();
    } catch (...) {
        ds.CursorPosChanged();
        try {
            if (!saved.empty() && ds.Active() && ds.BookmarkValid(saved)) ds.GotoBookmark(saved);
        } catch (...) {
        }
        restore();
        throw;
    }
    restore();
}

void TSumDataSet::SumAfterOpen() {
    InitTotals();
    if (AutoTotals()) CalculateTotals();
}

void TSumDataSet::SumAfterChange() {
    if (AutoTotals()) CalculateTotals();
}

void TSumDataSet::SumAfterFiltered() {
    if (fDataSet.Active() && AutoTotals()) CalculateTotals();
}

void TSumDataSet::SumAfterClose() {
    ClearSumFields();
    DoAfterSumCalc();
}

// -------------------------------------------------------------------------------- TMasterDetailConnection

TMasterDetailConnection::TMasterDetailConnection(TDataSet* master) {
    std::vector<TDataSet*> details;
    master->GetDetailDataSets(details);
    for (TDataSet* detail : details)
        fItems.push_back(std::make_unique<TMasterDetailConnectionItem>(detail));
}

// -------------------------------------------------------------------------------------------- TSumVantorTable

TSumVantorTable::TSumVantorTable(TComponent* owner) : TSumOf(owner) {
    fSavedMasterChanged = MasterLink().OnMasterChange;
    MasterLink().OnMasterChange = [this](TDataLink* link) { MyMasterChanged(link); };
}

TSumVantorTable::~TSumVantorTable() {
    MasterLink().OnMasterChange = fSavedMasterChanged;
}

void TSumVantorTable::MyMasterChanged(TDataLink* link) {
    if (fSavedMasterChanged) fSavedMasterChanged(link);
    if (Active() && AutoTotals()) CalculateTotals();
}
