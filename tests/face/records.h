/*
 * Builds a filled in-memory table in its constructor, so a test only has to declare the object and
 * bind controls to src. The fields are created first, then the dataset, then the rows, and the
 * cursor ends on the first row. Dataset and source belong to the owner member and go away with it,
 * so the pointers must not be used after the object is gone. F looks fields up by name, both for
 * the rows here and for tests.
 */
#pragma once
// A small client dataset of pupils for the data-aware controls: text, ranged integer, money, date,
// minutes and flag fields and a calculated one, behind a data source.

#include <memory>

#include "face/data_seam.h"
#include "foundation/fn_dates.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"

class TPupils {
public:
    TPupils() {
        ds = new TClientDataSet(&owner);
        ds->SetName("Pupils");
        Add<TIntegerField>("ID");
        Add<TStringField>("First", 20);
        Add<TStringField>("Surname", 20);
        auto* lessons = Add<TIntegerField>("Lessons");
        lessons->SetMinValue(1);
        lessons->SetMaxValue(10);
        lessons->SetDisplayLabel("Lessons booked");
        auto* fee = Add<TCurrencyField>("Fee");
        fee->SetMinValue(0);
        fee->SetMaxValue(500);
        auto* born = Add<TDateField>("Born");
        born->SetEditMask(GetDateEditMask());
        // Minutes of the day (a range of 0 .. 0: the whole day) and a duration in minutes.
        for (const char* name : {"Start", "Length"}) {
            // These fields come from a factory and not from a constructor, so Add cannot make them
            // and their name and dataset are set by hand.
            TField* f = FaceDataNeighbour().NewHMTimeField(ds);
            f->SetFieldName(name);
            f->SetDataSet(ds);
        }
        Add<TBooleanField>("Paid");
        Add<TIntegerField>("Flags");
        Add<TIntegerField>("Kind");
        auto* calc = new TStringField(ds);
        calc->SetFieldName("Initials");
        calc->SetSize(4);
        calc->SetFieldKind(fkCalculated);
        calc->SetDataSet(ds);
        // Runs when a record's calculated fields are needed: Ann Baker gives "AB". An empty name
        // adds nothing, since substr at position 0 is valid on an empty string.
        ds->OnCalcFields = [](TDataSet* d) {
            const AnsiString a = d->FieldByName("First")->AsString(), b = d->FieldByName("Surname")->AsString();
            d->FieldByName("Initials")->SetAsString(AnsiString(a.substr(0, 1)) + b.substr(0, 1));
        };
        // The table's structure is taken from the fields, so they all have to exist by now.
        ds->CreateDataSet();
        // The start is in minutes: 427 is 07:07. The lessons of the next two rows, 10 and 1, are
        // the ends of the allowed range.
        Row(1, "Ann", "Baker", 3, 15.5, EncodeDate(2024, 2, 15), 427, 60, true, 9, 1);
        Row(2, "Bob", "Carter", 10, 0, EncodeDate(2023, 7, 1), 600, 90, false, 0, 7);
        Row(3, "Cleo", "Dunn", 1, 30, EncodeDate(2022, 12, 31), 480, 45, false, 2, 0);
        ds->First();
        src = new TDataSource(&owner);
        src->SetDataSet(ds);
    }
    TField* F(const char* name) const { return ds->FieldByName(name); }

    TComponent owner;
    TClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;

private:
    // A size of 0 leaves the field type's default, as for the numeric fields.
    template <class T> T* Add(const char* name, int size = 0) {
        auto* f = new T(ds);
        f->SetFieldName(name);
        if (size) f->SetSize(size);
        f->SetDataSet(ds);
        return f;
    }
    void Row(int id, const char* first, const char* surname, int lessons, double fee, TDateTime born, int start,
             int length, bool paid, int flags, int kind) {
        ds->Append();
        F("ID")->SetAsInteger(id);
        F("First")->SetAsString(first);
        F("Surname")->SetAsString(surname);
        F("Lessons")->SetAsInteger(lessons);
        F("Fee")->SetAsFloat(fee);
        F("Born")->SetAsDateTime(born);
        F("Start")->SetAsInteger(start);
        F("Length")->SetAsInteger(length);
        F("Paid")->SetAsBoolean(paid);
        F("Flags")->SetAsInteger(flags);
        F("Kind")->SetAsInteger(kind);
        ds->Post();
    }
};
