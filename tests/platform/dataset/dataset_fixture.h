/*
 * Gives each test a closed five-row dataset in memory, a data source on top of it, and two ways to
 * log what happens. Hook logs dataset events and TRecordingLink logs link notifications; pointed
 * at the same vector, they show the order in which the two kinds interleave. That vector is
 * borrowed, so it must outlive the link and any event that may still fire.
 */
#pragma once
// Shared fixture: an array dataset "People" with five rows, a data source and a recording link.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "array_dataset.h"
#include "platform/dataset/db.h"
#include "platform/rtl/format_settings.h"

// Writes every notification it gets into a shared log.
class TRecordingLink : public TDataLink {
public:
    explicit TRecordingLink(std::vector<std::string>* log) : fLog(log) {}
    // The log line for a scroll leaves out the distance, so the distances are kept here in call
    // order.
    std::vector<int> Scrolls;

protected:
    void ActiveChanged() override { fLog->push_back(Active() ? "link:active" : "link:inactive"); }
    void DataSetChanged() override { fLog->push_back("link:datasetchanged"); }
    void DataSetScrolled(int distance) override {
        Scrolls.push_back(distance);
        fLog->push_back("link:scrolled");
    }
    void EditingChanged() override { fLog->push_back(Editing() ? "link:editing" : "link:browsing"); }
    void RecordChanged(TField* field) override {
        // A null field means the whole record changed, not a single field.
        fLog->push_back(field ? "link:recordchanged " + field->FieldName() : "link:recordchanged");
    }
    void UpdateData() override { fLog->push_back("link:updatedata"); }
    void CheckBrowseMode() override { fLog->push_back("link:checkbrowse"); }

private:
    std::vector<std::string>* fLog;
};

// The message of the exception that f raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        // Only Exception and its descendants are turned into text; anything else passes through
        // and fails the test.
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

inline TDateTime DateOf(int y, int m, int d) {
    // Days since 1899-12-30 for dates of the test data (proleptic Gregorian).
    auto days = [](int yy, int mm, int dd) {
        // January and February count as months of the previous year, so a leap day is the last day
        // of its year.
        yy -= mm <= 2;
        int era = (yy >= 0 ? yy : yy - 399) / 400;
        int yoe = yy - era * 400;
        int doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        // Example: DateOf(1900, 1, 1) gives days 693901 minus 693899 for the base date, which is
        // 2.
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    return static_cast<double>(days(y, m, d) - days(1899, 12, 30));
}

class PeopleTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings() = TFormatSettings::EnglishGB();
        owner = std::make_unique<TComponent>();
        ds = new TArrayDataSet(owner.get());
        ds->SetName("People");
        ds->FieldDefs().Add("ID", ftInteger, 0, true);
        ds->FieldDefs().Add("Name", ftString, 20);
        ds->FieldDefs().Add("Amount", ftCurrency);
        ds->FieldDefs().Add("Born", ftDate);
        ds->FieldDefs().Add("Active", ftBoolean);
        // Case, nulls and order matter to the tests: lower-case "carol" stands before "Carla",
        // Born is null in row 3 and Amount in row 4.
        ds->AddRow({1, "Ann", 10.5, Variant::FromDateTime(DateOf(1980, 1, 2)), true});
        ds->AddRow({2, "Bob", 20.0, Variant::FromDateTime(DateOf(1975, 6, 30)), false});
        ds->AddRow({3, "carol", 5.25, Variant::Null(), true});
        ds->AddRow({4, "Dave", Variant::Null(), Variant::FromDateTime(DateOf(2001, 12, 31)), false});
        ds->AddRow({5, "Carla", 7.0, Variant::FromDateTime(DateOf(1990, 3, 3)), true});
        src = new TDataSource(owner.get());
        src->SetDataSet(ds);
    }

    // The ID values from the first record to the end.
    std::vector<int> Ids() {
        std::vector<int> ids;
        // This moves the dataset itself, so the caller is left at the end with Eof true.
        ds->First();
        while (!ds->Eof()) {
            ids.push_back(ds->FieldByName("ID")->AsInteger());
            ds->Next();
        }
        return ids;
    }

    // Replaces handlers set earlier, so a test with its own handler must assign it after this
    // call.
    void Hook(std::vector<std::string>& log) {
        auto ev = [&log](const char* name) { return [&log, name](TDataSet*) { log.push_back(name); }; };
        ds->BeforeOpen = ev("BeforeOpen");
        ds->AfterOpen = ev("AfterOpen");
        ds->BeforeClose = ev("BeforeClose");
        ds->AfterClose = ev("AfterClose");
        ds->BeforeEdit = ev("BeforeEdit");
        ds->AfterEdit = ev("AfterEdit");
        ds->BeforeInsert = ev("BeforeInsert");
        ds->AfterInsert = ev("AfterInsert");
        ds->BeforePost = ev("BeforePost");
        ds->AfterPost = ev("AfterPost");
        ds->BeforeCancel = ev("BeforeCancel");
        ds->AfterCancel = ev("AfterCancel");
        ds->BeforeDelete = ev("BeforeDelete");
        ds->AfterDelete = ev("AfterDelete");
        ds->BeforeScroll = ev("BeforeScroll");
        ds->AfterScroll = ev("AfterScroll");
        ds->OnNewRecord = ev("OnNewRecord");
    }

    // Owns the dataset and the source; the two raw pointers below must not outlive it.
    std::unique_ptr<TComponent> owner;
    TArrayDataSet* ds = nullptr;
    TDataSource* src = nullptr;
};
