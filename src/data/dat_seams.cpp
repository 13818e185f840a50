// The seams below this layer that the dataset services and the field classes fill.

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dat_sum.h"
#include "engine/access/vantor_table.h"
#include "face/data_grid_seam.h"
#include "face/data_seam.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_numbers.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/sysutils.h"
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
}
