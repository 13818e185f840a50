#pragma once
// The theme editor under test: the settings files of the test's program home, totalling fields that keep
// the totals of the sample rows, and the editor closed and freed after each test.

#include "face_fixture.h"
#include "grid_records.h"

#include "face/data_seam.h"
#include "face/faceeditor.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"

// The sample grid's fields as the data layer gives them, with the totals of the four sample rows.
class TTestTotals : public TFaceDataNeighbour {
public:
    TField* NewDateExField(TComponent* owner) override { return new TDateField(owner); }
    TField* NewHMTimeField(TComponent* owner) override { return new TSmallintField(owner); }
    TClientDataSet* NewSumClientDataSet(TComponent* owner) override { return new TClientDataSet(owner); }
    TField* NewSumHMTimeField(TComponent* owner) override {
        auto* f = new TTestSumTimeField(owner);
        f->Total = "5:55";
        f->OnGetText = [](TField* sender, AnsiString& text, bool) { text = MinutesToHours(sender->AsInteger()); };
        return f;
    }
    TField* NewSumMoneyField(TComponent* owner) override {
        auto* f = new TTestSumMoneyField(owner);
        f->Total = "105.45";
        return f;
    }
};

class FaceEditorTest : public FaceTest {
protected:
    void SetUp() override {
        FaceTest::SetUp();
        InitUtilities(false);
        InstallFaceDataNeighbour(&totals);
        OnSelectColor = nullptr;
        OnEditBrushPattern = nullptr;
        OnInputNumber = nullptr;
    }
    void TearDown() override {
        FreeFaceEditor();
        InstallFaceDataNeighbour(nullptr);
        OnSelectColor = nullptr;
        OnEditBrushPattern = nullptr;
        OnInputNumber = nullptr;
        DoneUtilities();
        FaceTest::TearDown();
    }

    // Opens the editor as the scheme menu's "Edit Themes" does.
    TFFaceEditor* Open(TControl* control = nullptr) {
        ShowFaceEditor(control);
        ProcessPendingEvents();
        return FindFaceEditor();
    }
    // The record of the property shown as display, made current; false when it is not listed.
    static bool GoTo(TFFaceEditor* ed, const AnsiString& display) {
        return ed->FR->Locate("Display", Variant(display), {});
    }
    static AnsiString Shown(TFFaceEditor* ed, const AnsiString& display) {
        return GoTo(ed, display) ? ed->FR->Value->AsString() : AnsiString("(not listed)");
    }
    // The value typed into the grid's Value cell of the property and the row left, as a user does.
    static void Type(TFFaceEditor* ed, const AnsiString& display, const AnsiString& text) {
        ASSERT_TRUE(GoTo(ed, display)) << display;
        ed->FR->Edit();
        ed->FR->Value->SetText(text);
        ed->FR->Post();
    }

    TTestTotals totals;
};
