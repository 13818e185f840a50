// The seams below this layer that the dataset services and the field classes fill.

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dat_records.h"
#include "data/dat_sum.h"
#include "data/dm_tabfun.h"
#include "data/filt.h"
#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_table.h"
#include "face/data_grid_seam.h"
#include "face/data_seam.h"
#include "face/fcedit.h"
#include "foundation/fn_messages.h"
#include "foundation/tb.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_numbers.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/dat_seam.h"
#include "shell/frameperiod.h"
#include "shell/prnstr.h"

namespace {

class TDatFaceFields : public TFaceDataNeighbour {
public:
    TField* NewDateExField(TComponent* owner) override { return new TDateExField(owner); }
    TField* NewHMTimeField(TComponent* owner) override { return new THMTimeField(owner); }
    TClientDataSet* NewSumClientDataSet(TComponent* owner) override {
        auto* ds = new TSumClientDataSet(owner);
        ds->WEnabledTotals(etAuto);
        return ds;
    }
    TField* NewSumHMTimeField(TComponent* owner) override { return new TSumHMTimeField(owner); }
    TField* NewSumMoneyField(TComponent* owner) override { return new TSumMoneyField(owner); }
};

// A stored value text (as record listings carry it) of the data layer's own fields, as the field shows it.
bool FmtFieldValue(TField* field, AnsiString& value) {
    const int number = StrToIntDef(Trim(value), 0);
    if (auto* flags = dynamic_cast<TFlagsField*>(field)) {
        std::vector<AnsiString> names;
        for (int i = 0; i < flags->Items().Count(); ++i)
            names.push_back(flags->Items().Strings(i));
        value = FlagsToString(Word(number), names, ", ");
        return true;
    }
    if (auto* enumeration = dynamic_cast<TEnumField*>(field)) {
        const TStrings& items = enumeration->Items();
        value = number >= 0 && number < items.Count() && !Trim(value).empty() ? items.Strings(number) : AnsiString();
        return true;
    }
    if (dynamic_cast<THMTimeField*>(field)) {
        value = number == 0 ? AnsiString() : MinutesToHours(number);
        return true;
    }
    return false;
}

// The record windows' dataset services: the data layer's post, cancel and delete with its messages, the
// moves and sorts of manually ordered tables, the shared delete switch, the pick-list editor and the
// current instructor's address.
class TDataDat : public TDatNeighbour {
public:
    bool Post(TDataSet* dataSet) override { return Dat::Post(dataSet); }
    bool Cancel(TDataSet* dataSet) override { return Dat::Cancel(dataSet); }
    bool IsEdit(TDataSet* dataSet) override { return Dat::IsEdit(dataSet); }
    void DeleteRecord(TDataSet* dataSet) override {
        if (dataSet && !Dat::DeleteRecord(dataSet)) ErrorMsg(LastJixError);
    }
    void RecordMove(TDataSet* dataSet, int direction) override {
        if (direction >= nvFirst && direction <= nvLast) Dat::RecordMove(dataSet, TNav(direction));
    }
    void SortRecords(TDataSet* dataSet, const AnsiString& fields) override { Dat::SortRecords(dataSet, fields); }
    bool AllowDelete() override { return Dat::AllowDelete; }
    void EditItems(TField* pickField) override {
        if (auto* pick = dynamic_cast<TPickField*>(pickField)) pick->EditItems();
    }
    AnsiString GetEmailAddress() override {
        if (!TbOvu || !TbOvu->DataSet() || !TbOvu->DataSet()->Active()) return AnsiString();
        return TbOvu->GetEmailAddress();
    }
};

// The payment lists' period and filter strip: the filter builders and the items of its filter field.
class TDataFilters : public TFilterNeighbour {
public:
    void SetPeriod(TfcEditPeriod* edit, TDataSet* dataSet, const AnsiString& field) override {
        if (dataSet) pkfi::SetPeriod(edit, dataSet, field);
    }
    // The strip's combo is no plain edit: the strip shows its empty text itself.
    void SetStrVal(TfcDbStringCombo*, TDataSet* dataSet, const AnsiString& field, const AnsiString& value) override {
        if (dataSet) pkfi::SetStrVal(nullptr, dataSet, field, value);
    }
    void FieldItems(TField* field, TStrings* items) override {
        if (!items) return;
        if (auto* pick = dynamic_cast<TPickField*>(field))
            items->Assign(pick->RItems());
        else if (auto* enumeration = dynamic_cast<TEnumField*>(field))
            items->Assign(&enumeration->Items());
    }
};

std::vector<Variant> KeyOf(const AnsiString& text) {
    return {Variant(text)};
}

} // namespace

void InstallDatNeighbours() {
    static TDatFaceFields faceFields;
    InstallFaceDataNeighbour(&faceFields);
    DatPostHook = [](TDataSet* ds) { Dat::Post(ds); };
    DatEditHook = [](TDataSet* ds) { return Dat::Edit(ds); };
    DatSetRangeHook = [](TDataSet* ds, const AnsiString& start, const AnsiString& end) {
        if (auto* client = dynamic_cast<TClientDataSet*>(ds))
            client->SetRange(KeyOf(start), KeyOf(end));
        else
            Dat::SetRange(ds, KeyOf(start), KeyOf(end));
    };
    DatCancelRangeHook = [](TDataSet* ds) {
        if (auto* client = dynamic_cast<TClientDataSet*>(ds))
            client->CancelRange();
        else
            Dat::CancelRange(ds);
    };
    OnFmtFieldValue = FmtFieldValue;
    IsMinutesField = [](const TField* field) { return dynamic_cast<const THMTimeField*>(field) != nullptr; };
    // An exception from a handler the engine calls for a dataset (a record filter) is reported as every
    // other event handler's exception is: by the application's exception handling.
    ApplicationHandleException = [](const std::exception& error) {
        if (Application) Application->HandleException(Application, error);
    };
    static TDataDat dat;
    InstallDatNeighbour(&dat);
    static TDataFilters filters;
    InstallFilterNeighbour(&filters);
}
