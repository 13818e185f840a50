#pragma once
// A lesson list for the grid tests: names, a date, hours, a charge whose field keeps a total as the data
// layer's totalling fields do, and notes, in a client dataset of as many rows as a test asks for.

#include <memory>

#include "face/data_grid_seam.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"

// A money field that keeps a total, as the data layer's totalling money field does.
class TTestSumMoneyField : public TCurrencyField, public TSumTotalField {
public:
    explicit TTestSumMoneyField(TComponent* owner) : TCurrencyField(owner) {}
    TSumKind SumKind() const override { return skMoney; }
    AnsiString GetSumStr() const override { return Total; }
    AnsiString Total = "0.00";
};

class TTestSumTimeField : public TIntegerField, public TSumTotalField {
public:
    explicit TTestSumTimeField(TComponent* owner) : TIntegerField(owner) {}
    TSumKind SumKind() const override { return skHMTime; }
    AnsiString GetSumStr() const override { return Total; }
    AnsiString Total = "0:00";
};

// A client dataset of integer and text fields (the size only for text), made with CreateDataSet later.
struct TTestColumn {
    const char* Name;
    TFieldType Type;
    int Size;
};
inline TClientDataSet* MakeTestTable(TComponent* owner, const char* name, std::initializer_list<TTestColumn> columns) {
    auto* ds = new TClientDataSet(owner);
    ds->SetName(name);
    for (const TTestColumn& c : columns) {
        TField* f = c.Type == ftString ? static_cast<TField*>(new TStringField(ds)) : new TIntegerField(ds);
        f->SetFieldName(c.Name);
        if (c.Size) f->SetSize(c.Size);
        f->SetDataSet(ds);
    }
    return ds;
}

class TLessons {
public:
    explicit TLessons(int rows = 5) {
        ds = new TClientDataSet(&owner);
        ds->SetName("Lessons");
        Add<TIntegerField>("ID")->SetDisplayWidth(4);
        Add<TStringField>("Name1", 12);
        Add<TStringField>("Name2", 12);
        Add<TDateField>("Date");
        hours = Add<TTestSumTimeField>("Hours");
        hours->SetDisplayWidth(5);
        charge = Add<TTestSumMoneyField>("Charge");
        charge->SetDisplayWidth(8);
        Add<TStringField>("Notes", 20);
        ds->CreateDataSet();
        static const char* first[] = {"Ann", "Bob", "Cleo", "Dan", "Eve", "Fay", "Gus", "Hal"};
        static const char* last[] = {"Baker", "Carter", "Dunn", "Evans", "Fox", "Grant", "Hill", "Irwin"};
        for (int i = 0; i < rows; ++i) {
            ds->Append();
            ds->FieldByName("ID")->SetAsInteger(i + 1);
            ds->FieldByName("Name1")->SetAsString(first[i % 8]);
            ds->FieldByName("Name2")->SetAsString(AnsiString(last[(i / 8 + i) % 8]) + (i >= 8 ? IntToStr(i) : ""));
            ds->FieldByName("Date")->SetAsDateTime(EncodeDate(2026, 3, 1 + i % 28));
            ds->FieldByName("Hours")->SetAsInteger(60 + 30 * (i % 3));
            ds->FieldByName("Charge")->SetAsFloat(25.0 + i);
            ds->FieldByName("Notes")->SetAsString(i % 2 ? "Motorway" : "Town");
            ds->Post();
        }
        ds->First();
        src = new TDataSource(&owner);
        src->SetDataSet(ds);
    }
    TComponent owner;
    TClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;
    TTestSumTimeField* hours = nullptr;
    TTestSumMoneyField* charge = nullptr;

private:
    template <class T> T* Add(const char* name, int size = 0) {
        auto* f = new T(ds);
        f->SetFieldName(name);
        if constexpr (std::is_base_of_v<TStringField, T>)
            if (size) f->SetSize(size);
        f->SetDataSet(ds);
        return f;
    }
};
