// The period and filter strip over a client dataset, its filter builders answered by a test neighbour.

#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/picture.h"
#include "face/stage.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "shell/frameperiod.h"
#include "shell/prnstr.h"
#include "shell_fixture.h"

namespace {

// Writes one condition per field into the filter text, as the data layer's builders do.
class TTestFilters : public TFilterNeighbour {
public:
    // Only the start decides: a start of NullDate counts as no period and drops the field's
    // condition, whatever the end says.
    void SetPeriod(TfcEditPeriod* edit, TDataSet* ds, const AnsiString& field) override {
        bool empty = edit->Period().Start == NullDate;
        // The test rows carry no payment date, so the condition keeps them all.
        Set(ds, field, empty ? AnsiString() : field + " is null");
    }
    // The list hands over a whole "field = value" text, and the part after " = " becomes the
    // quoted literal: "Kind = Lesson" for field Kind gives "Kind = 'Lesson'". An empty value drops
    // the condition. The combo may be null, and then only the filter changes.
    void SetStrVal(TfcDbStringCombo* combo, TDataSet* ds, const AnsiString& field, const AnsiString& value) override {
        Set(ds, field, value.empty() ? AnsiString() : field + " = '" + GetAfter(value, " = ") + "'");
        if (combo) combo->SetText("");
    }
    void FieldItems(TField* field, TStrings* items) override {
        if (field->FieldName() == "Kind") items->Add("Kind = Lesson");
    }
    // The conditions of the dataset's filter text, by field.
    static std::map<AnsiString, AnsiString> Conditions(TDataSet* ds) {
        // The first word of each condition is its key, so "Kind = 'Lesson' and Paid is null"
        // yields the keys Kind and Paid. The split is purely textual, so test values must not
        // contain " and ".
        std::map<AnsiString, AnsiString> found;
        AnsiString text = ds->Filter();
        while (!text.empty()) {
            size_t cut = text.find(" and ");
            AnsiString c = text.substr(0, cut);
            found[c.substr(0, c.find(' '))] = c;
            // Skips the 5 characters of " and ". The last condition has no separator after it, so
            // the rest becomes empty and the loop ends.
            text = cut == AnsiString::npos ? AnsiString() : text.substr(cut + 5);
        }
        return found;
    }

private:
    // Rebuilds the filter text from what it holds, as the data layer's filter object does.
    static void Set(TDataSet* ds, const AnsiString& field, const AnsiString& condition) {
        // The dataset's own text is the only store, so conditions on other fields survive each
        // change and this object keeps nothing between calls.
        auto conditions = Conditions(ds);
        if (condition.empty()) conditions.erase(field);
        else conditions[field] = condition;
        AnsiString text;
        // The map sorts by field name, so Kind comes before Paid whichever was set first, and
        // tests can compare whole filter texts.
        for (auto& [f, c] : conditions) text += (text.empty() ? "" : " and ") + c;
        // Sets the text only. The Filtered flag that the tests check is not touched by this
        // neighbour.
        ds->SetFilter(text);
    }
};

class FramePeriodTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        InstallFilterNeighbour(&filters);
        ds = new TClientDataSet(&owner);
        // The fields must be attached before CreateDataSet, which builds the dataset's structure
        // from them.
        for (const char* name : {"Kind", "ScheduleName"}) {
            auto* f = new TStringField(ds);
            f->SetFieldName(name);
            f->SetSize(20);
            f->SetDataSet(ds);
        }
        auto* d = new TDateField(ds);
        d->SetFieldName("Paid");
        d->SetDataSet(ds);
        ds->CreateDataSet();
        // Three rows, one with a schedule. The other two leave ScheduleName unassigned, hence
        // null, which gives the counts 1 for "is not null" and 2 for "is null".
        for (const char* schedule : {"", "Monthly", ""}) {
            ds->Append();
            ds->FieldByName("Kind")->SetAsString("Lesson");
            if (*schedule) ds->FieldByName("ScheduleName")->SetAsString(schedule);
            ds->Post();
        }
        stage = new TStage(nullptr);
        stage->SetBounds(0, 0, 860, 70);
        frame = new TFFramePeriod(stage);
        frame->SetParent(stage);
        frame->DataSet = ds;
        frame->PeriodField = ds->FieldByName("Paid");
        frame->FilterField = ds->FieldByName("Kind");
    }
    // Destroying the stage takes the frame with it and still changes the dataset's filter, so it
    // happens while the neighbour is installed. After a test that deleted the stage itself, the
    // pointer is null and the delete does nothing.
    void TearDown() override {
        delete stage;
        InstallFilterNeighbour(nullptr);
        ShellTest::TearDown();
    }
    // A period and a value filter chosen in the frame.
    void ChooseBoth() {
        frame->FramePeriodEditPeriod->ChangePeriod(TPeriod{EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)});
        frame->FramePeriodEditFilter->SetText("Kind = Lesson");
        // The handler is called directly, so the text just set reaches SetStrVal without a
        // drop-down being opened.
        frame->FramePeriodEditFilterComboValueSet();
    }

    // Owns the dataset, which therefore outlives the stage and can still be read after the frame
    // is gone.
    TComponent owner;
    TClientDataSet* ds = nullptr;
    TStage* stage = nullptr;
    TFFramePeriod* frame = nullptr;
    TTestFilters filters;
};

TEST_F(FramePeriodTest, PeriodAndValueFilterTheDatasetAndAllClearsTheValue) {
    ChooseBoth();
    EXPECT_TRUE(ds->Filtered());
    auto conditions = TTestFilters::Conditions(ds);
    EXPECT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions["Kind"], "Kind = 'Lesson'");

    frame->FramePeriod_ClearFilterClick(nullptr);
    EXPECT_EQ(frame->FramePeriodEditFilter->Text(), "");
    EXPECT_EQ(TTestFilters::Conditions(ds).count("Kind"), 0u);
    EXPECT_TRUE(ds->Filtered()); // the period still holds

    // The Kind condition went in the step before, so this removes the last one: the text becomes
    // empty and filtering switches off.
    frame->FramePeriodEditPeriod->ClearDates();
    EXPECT_EQ(ds->Filter(), "");
    EXPECT_FALSE(ds->Filtered());

    auto items = std::make_unique<TStringList>();
    frame->FramePeriodEditFilterPkStrsBeforeDrop(items.get());
    EXPECT_EQ(items->Text(), "Kind = Lesson\r\n");
}

TEST_F(FramePeriodTest, ScheduleAnswers) {
    struct Case {
        const char* caption; // "" dismisses the popup
        const char* filter;
        bool filtered;
        int rows;
        // The added item is heard as 3, one past the zero-based positions 0 to 2 of the three
        // standard answers. A dismissed popup is heard as -1.
        int choice;          // what OnScheduleChoice heard, -2 when it was not called
        bool displayCleared;
    };
    const Case cases[] = {
        {"Show All", "", false, 3, -2, true},
        {"Show schedule payments only", "ScheduleName is not null", true, 1, -2, true},
        {"Hide schedule payments", "ScheduleName is null", true, 2, -2, true},
        {"Repeat last schedule", "", false, 3, 3, true},
        // A dismissed popup changes no filter, so the period and value shown stay with the rows.
        {"", "", false, 3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Each case starts unfiltered. Clearing the two boxes removes only the Paid and Kind
        // conditions, so a ScheduleName condition from the previous case has to be wiped from the
        // text directly.
        frame->FramePeriodEditPeriod->ClearDates();
        frame->FramePeriod_ClearFilterClick(nullptr);
                ds->SetFiltered(false);
        ds->SetFilter("");
        int heard = -2;
        frame->OnSchedulePopup = [](TStrings* items) { items->Add("Repeat last schedule"); };
        frame->OnScheduleChoice = [&](int answer) { heard = answer; };
        ChooseBoth();
        // Taken after both choices, so that a dismissed popup can be compared with exactly what
        // was in force before it.
        AnsiString before = ds->Filter();
        AnsiString periodText = frame->FramePeriodEditPeriod->Text();
        // The answer is queued first because the popup opens inside the click handler.
        AnswerNextPopup(c.caption);
        frame->FramePeriodScheduleClick(nullptr);
        EXPECT_EQ(heard, c.choice);
        // A standard answer replaces the whole filter, so the Kind condition is gone as well and
        // the table's text is compared exactly.
        if (c.choice == -2) {
            EXPECT_EQ(ds->Filter(), c.filter);
            EXPECT_EQ(ds->Filtered(), c.filtered);
            EXPECT_EQ(ds->RecordCount(), c.rows);
        } else {
            // The added item removes the period's condition but leaves Kind's, although both boxes
            // are emptied. The filter, filtered and rows columns are not compared on this branch.
            EXPECT_EQ(ds->Filter(), c.displayCleared ? AnsiString("Kind = 'Lesson'") : before);
        }
        if (c.displayCleared) {
            EXPECT_EQ(frame->FramePeriodEditPeriod->Period().Start, NullDate);
            EXPECT_EQ(frame->FramePeriodEditFilter->Text(), "");
        } else {
            EXPECT_EQ(frame->FramePeriodEditPeriod->Text(), periodText);
            EXPECT_EQ(frame->FramePeriodEditFilter->Text(), "Kind = Lesson");
            EXPECT_TRUE(ds->Filtered());
        }
    }
}

TEST_F(FramePeriodTest, PrintHeaderAndReportTags) {
    AnsiString html = "<p>[/Period] | [/Filter] | [/Period]</p>";
    frame->ReplaceReportTags(html);
    EXPECT_EQ(html, "<p>None | None | None</p>");
    {
        TPrintStrings text;
        frame->AddPrintHeader(text, ' ');
        // The header has four lines: filter, period, a line as long as the period's, and a blank
        // one.
        ASSERT_EQ(text.Count(), 4);
        EXPECT_NE(text.Strings(0).find("All Records"), AnsiString::npos);
        EXPECT_NE(text.Strings(1).find("All Records"), AnsiString::npos);
        EXPECT_EQ(text.Strings(3), "");
    }
    // A period whose end is empty prints as all records.
    frame->FramePeriodEditPeriod->WPeriod(TPeriod{EncodeDate(2026, 3, 1), NullDate});
    {
        TPrintStrings text;
        frame->AddPrintHeader(text, ' ');
        EXPECT_NE(text.Strings(1).find("All Records"), AnsiString::npos);
    }
    ChooseBoth();
    TPeriod p = frame->FramePeriodEditPeriod->Period();
    TPrintStrings text;
    // With a comma as separator each cell is quoted and followed by the comma, the last one
    // included. The value prints as "Lesson", without its field name.
    frame->AddPrintHeader(text, ',');
    EXPECT_EQ(text.Strings(0), "\"Filter:\",\"Lesson\",");
    EXPECT_EQ(text.Strings(1), "\"Period:\",\"" + PeriodToStr(p, dfSmall) + "\",");
    EXPECT_EQ(text.Strings(2).size(), text.Strings(1).size());
    html = "[/Period]/[/Filter]";
    frame->ReplaceReportTags(html);
    // The report tag takes the period as the edit box shows it, whereas the print header above
    // formats it with PeriodToStr and dfSmall.
    EXPECT_EQ(html, frame->FramePeriodEditPeriod->Text() + "/Lesson");

    stage->Show();
    picture::SaveGallery(*GrabControl(stage), "frame-period");
    EXPECT_TRUE(std::filesystem::exists("gallery/frame-period.png"));
}

TEST_F(FramePeriodTest, ClosingTheWindowLeavesTheDatasetUnfiltered) {
    ChooseBoth();
    ASSERT_TRUE(ds->Filtered());
    delete stage;
    // Nulled so that TearDown does not delete the stage a second time.
    stage = nullptr;
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(ds->Filter(), "");
}

} // namespace
