#pragma once
// Totalling datasets: a table, a query or an in-memory dataset that, whenever the rows it holds change,
// walks its rows once and lets each totalling field (TSumHMTimeField, TSumMoneyField and their balance
// descendants) add up its column. The machinery is shared by the three classes through TSumDataSet.

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "data/dat.h"
#include "data/dat_fields.h"
#include "engine/access/vantor_query.h"
#include "engine/access/vantor_table.h"
#include "platform/dataset/client_dataset.h"

// The totals of one dataset: the listed fields, the mode, the hold flag and the pass over the rows.
class TSumDataSet {
public:
    virtual ~TSumDataSet() = default;
    TSumDataSet(const TSumDataSet&) = delete;
    TSumDataSet& operator=(const TSumDataSet&) = delete;

    TEnabledTotals EnabledTotals() const { return fEnabledTotals; }
    // A new mode rebuilds the lists and, for etAuto on an open dataset, computes the totals at once.
    void WEnabledTotals(TEnabledTotals mode);
    // While set, CalculateTotals does nothing.
    bool Hold() const { return fHold; }
    void SetHold(bool hold) { fHold = hold; }

    TNotifyEvent BeforeSumCalc, AfterSumCalc;

    // Lists the totalling fields (EnabledTotal set) of an open dataset whose mode is not etDisabled.
    void InitTotals();
    // One pass over the records the dataset shows; leaves it on the record it started on and fires no
    // scroll events. When the pass fails, controls, scroll handlers, detail links and the position are put
    // back before the error goes on.
    void CalculateTotals();
    void ClearSumFields();
    void DoBeforeSumCalc();
    void DoAfterSumCalc();

    TSumHMTimeFields& HMTimeFields() { return fHMTimeFields; }
    TSumMoneyFields& MoneyFields() { return fMoneyFields; }
    TDataSet& SumDataSet() const { return fDataSet; }

protected:
    explicit TSumDataSet(TDataSet& dataSet) : fDataSet(dataSet) {}
    bool AutoTotals() const { return fEnabledTotals == etAuto; }
    // The change events, each called by the dataset's override of the same name.
    void SumAfterOpen();
    void SumAfterChange(); // after post, delete, refresh and a master move
    void SumAfterFiltered();
    void SumAfterClose();

    // An engine dataset reads the listed fields straight from its cursor's records when nothing watches the
    // pass per record; false when it cannot (the framework's walk then runs).
    virtual bool WalkCursor() { return false; }
    using TFieldReader = std::function<bool(TField* field, const Byte* record, void* buffer)>;
    // Steps the cursor over every record it shows, from the first, reading each listed field with read (the
    // field's buffer form; false for null); false, without reading, for a field type it does not know.
    bool WalkEngineCursor(TDataCursor* cursor, const TFieldReader& read);

private:
    // Walks the records from the first with every listed field accumulating.
    void Walk();
    // No handler, no calculated field and no class of its own among the listed fields, so that nothing
    // needs the dataset to stand on each record.
    bool NothingWatchesRecords() const;
    // No BeforeSumCalc handler and no field BeforeSum handler, so that nothing needs the dataset to stand on
    // its first record when the pass begins.
    bool NothingLooksBeforeThePass() const;

    TDataSet& fDataSet;
    TEnabledTotals fEnabledTotals = etDisabled;
    TSumHMTimeFields fHMTimeFields;
    TSumMoneyFields fMoneyFields;
    bool fHold = false;
};

// A dataset class with totals: the change events of the base class drive the totals.
template <class TBase> class TSumOf : public TBase, public TSumDataSet {
public:
    explicit TSumOf(TComponent* owner) : TBase(owner), TSumDataSet(static_cast<TDataSet&>(*this)) {}
    void SetFiltered(bool value) override {
        TBase::SetFiltered(value);
        SumAfterFiltered();
    }

protected:
    void DoAfterOpen() override {
        SumAfterOpen();
        TBase::DoAfterOpen();
    }
    void DoAfterPost() override {
        SumAfterChange();
        TBase::DoAfterPost();
    }
    void DoAfterDelete() override {
        SumAfterChange();
        TBase::DoAfterDelete();
    }
    void DoAfterRefresh() override {
        SumAfterChange();
        TBase::DoAfterRefresh();
    }
    void DoAfterClose() override {
        TBase::DoAfterClose();
        SumAfterClose();
    }
    // An engine dataset's pass reads its cursor's records straight when it may.
    bool WalkCursor() override {
        if constexpr (std::is_base_of_v<TVANTORBaseDataSet, TBase>) {
            return WalkEngineCursor(this->Handle(), [this](TField* field, const Byte* record, void* buffer) {
                return this->ReadRecordField(field->FieldNo(), record, buffer);
            });
        } else {
            return false;
        }
    }
};

// An engine table with totals; it also recomputes them when its master moves.
class TSumVantorTable : public TSumOf<TVANTORTable> {
public:
    explicit TSumVantorTable(TComponent* owner = nullptr);
    ~TSumVantorTable() override;

protected:
    void MyMasterChanged(TDataLink* link);

private:
    TLinkNotifyEvent fSavedMasterChanged;
};

class TSumVantorQuery : public TSumOf<TVANTORQuery> {
public:
    explicit TSumVantorQuery(TComponent* owner = nullptr) : TSumOf(owner) {}
};

class TSumClientDataSet : public TSumOf<TClientDataSet> {
public:
    explicit TSumClientDataSet(TComponent* owner = nullptr) : TSumOf(owner) {}
};

// For the length of a totals pass: the detail datasets of a master, detached from it. Engine tables and
// queries and client datasets stay attached (the pass disables controls), so an item only remembers them.
class TMasterDetailConnectionItem {
public:
    explicit TMasterDetailConnectionItem(TDataSet* detail) : DataSet(detail) {}
    TDataSet* DataSet;
};

class TMasterDetailConnection {
public:
    explicit TMasterDetailConnection(TDataSet* master);
    int Count() const { return int(fItems.size()); }

private:
    std::vector<std::unique_ptr<TMasterDetailConnectionItem>> fItems;
};
