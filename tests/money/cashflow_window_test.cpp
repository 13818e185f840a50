// The generation dialog and the cash flow window on a real diary: the dialog's presets, exclusions and
// saved options; the window's reset layout and centring, sorting, kind filters, regeneration keeping the
// row and the filter, the totals bar, the width question, and the printed report.

#include <filesystem>

#include "platform/vcl/windowframe.h"
#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_combo.h"
#include "face/fcgrid.h"
#include "face/picture.h"
#include "foundation/ini.h"
#include "money/cashflow.h"
#include "money/cashflowgenerate.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"
#include "drawn.h"
#include "typing.h"
#include "foundation/fn_system.h"
#include "shell/prnstr.h"
#include "shell/people_seam.h"

namespace data_test {
namespace {

class CashFlowWindow : public TLessonsTest {
protected:
    void TearDown() override {
        window.reset();
        ClearTestAnswers();
        TLessonsTest::TearDown();
    }
    AnsiString Invoice(const AnsiString& pupil, int day, int amount) {
        const AnsiString key = AddInvoice(pupil, 0, EncodeDate(2024, 6, Word(day)), Currency(amount));
        TbInv->LocateSID(key);
        TbInv->Edit(true);
        TbInv->Paid->SetAsInteger(1);
        TbInv->Post(true);
        return key;
    }
    void Expense(int day, int amount) {
        AnsiString key;
        ASSERT_NE(TbExp->AppendWithID(key, true), 0);
        TbExp->DateField->SetAsDateTime(EncodeDate(2024, 6, Word(day)));
        TbExp->Expense->SetAsString("Petrol");
        TbExp->Amount->SetAsCurrency(Currency(amount));
        ASSERT_TRUE(TbExp->Post(true));
    }
    // Amy 100.00 on the 1st, Ben 30.00 on the 3rd, petrol 50.00 on the 4th.
    TFCashFlow& Open() {
        Invoice(Amy, 1, 100);
        Invoice(Ben, 3, 30);
        Expense(4, 50);
        window = std::make_unique<TFCashFlow>(nullptr, TCashFlowOptions{1, 0, 0, 1, 0, 0, 0, 1, 0});
        window->Show();
        ProcessPendingEvents();
        return *window;
    }
    std::vector<std::string> Column(const char* field) {
        std::vector<std::string> texts;
        TDataSet* t = window->Table();
        for (t->First(); !t->Eof(); t->Next()) texts.push_back(std::string(t->FieldByName(field)->DisplayText()));
        t->First();
        return texts;
    }
    static std::string Money(int units) { return std::string(ValToMoney(Currency(units))); }

    std::unique_ptr<TFCashFlow> window;
};

TEST_F(CashFlowWindow, TheDialogKeepsLessonChargesAndPaymentsApartAndSavesOnGenerate) {
    Lif->wBool("FCashFlowGenerate", "feec", true);
    Lif->wBool("FCashFlowGenerate", "feep", true);
    TCashFlowOptions options{};
    TFCashFlowGenerate dialog(nullptr, options);
    EXPECT_EQ(options[LessonPayments], 0);
    EXPECT_EQ(dialog.eFeePaid->Text(), "No");
    EXPECT_TRUE(dialog.Labels[LessonPayments]->Font()->Style() & fsStrikeOut);
    // Lesson Paid chosen clears Lesson Charge and strikes its label out.
    dialog.ChooseItem(LessonPayments, 1);
    EXPECT_EQ(dialog.eFeeCharge->Text(), "No");
    EXPECT_TRUE(dialog.Labels[LessonCharges]->Font()->Style() & fsStrikeOut);
    EXPECT_FALSE(dialog.Labels[LessonPayments]->Font()->Style() & fsStrikeOut);
    // The school's preset, then the released fee as expense, generated.
    dialog.SetSOMClick(nullptr);
    EXPECT_EQ(dialog.eInvOVU->Text(), "No");
    EXPECT_EQ(dialog.eFeeReleased->Text(), "As Expense");
    dialog.bGenerateClick(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(options, TFCashFlowGenerate::SchoolPreset);
    EXPECT_EQ(Lif->rInt("FCashFlowGenerate", "feer", 0), 2);
    EXPECT_EQ(Lif->rInt("FCashFlowGenerate", "fra", 0), 1);
    EXPECT_FALSE(Lif->rBool("FCashFlowGenerate", "ovu", true));
    EXPECT_EQ(ReadCashFlowOptions(), TFCashFlowGenerate::SchoolPreset);
}

// What a user sees of an option's label: struck out while its combo says "No", plain otherwise, and the
// two headings in bold.
TEST_F(CashFlowWindow, AnOptionSetToNoShowsItsLabelStruckOut) {
    TCashFlowOptions options{};
    TFCashFlowGenerate dialog(nullptr, options);
    dialog.Show();
    ProcessPendingEvents();
    auto picture = [](TControl* c) {
        InvalidateAll(c);
        auto b = GrabControl(c);
        std::vector<TColor> pixels;
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) pixels.push_back(b->Canvas()->Pixels(x, y));
        return pixels;
    };
    // The bold headings and the struck labels are shown whole.
    for (const TDrawnLine& l : money_test::DrawnLines(&dialog))
        if (dynamic_cast<TfcLabel*>(l.Control)) EXPECT_FALSE(l.Elided || l.Visible.Width() < l.Ink.Width()) << l.Text;
    TfcLabel* paid = dialog.Labels[LessonPayments];
    ASSERT_EQ(dialog.eFeePaid->Text(), "No");
    const auto struck = picture(paid);
    // Lesson Paid picked "As Income" from its list: the line through its label goes.
    dialog.eFeePaid->SetFocus();
    SimulateKey(dialog.eFeePaid, VK_DOWN, ssAlt);
    SimulateKey(dialog.eFeePaid, VK_DOWN);
    SimulateKey(dialog.eFeePaid, VK_RETURN);
    ProcessPendingEvents();
    ASSERT_EQ(dialog.eFeePaid->Text(), "As Income");
    EXPECT_TRUE(picture(paid) != struck) << "the label looks the same whatever its option";
    // Lesson Charge went to "No" with it and is drawn struck out like Lesson Paid was.
    EXPECT_EQ(dialog.eFeeCharge->Text(), "No");
    const auto chargeStruck = picture(dialog.Labels[LessonCharges]);
    dialog.SetOVUClick(nullptr);
    ProcessPendingEvents();
    EXPECT_TRUE(picture(dialog.Labels[LessonCharges]) != chargeStruck);
    EXPECT_TRUE(picture(paid) == struck);
}

// The option boxes take no typing: a letter picks the choice it begins, any other key leaves the choice,
// and "Generate" keeps what the box shows.
TEST_F(CashFlowWindow, AnOptionIsPickedByItsLetterAndNeverTyped) {
    TCashFlowOptions options{};
    TFCashFlowGenerate dialog(nullptr, options);
    dialog.Show();
    ProcessPendingEvents();
    ASSERT_EQ(dialog.eInvSOM->Text(), "No");
    dialog.eInvSOM->SetFocus();
    SimulateText(dialog.eInvSOM, "xyz");
    ProcessPendingEvents();
    EXPECT_EQ(dialog.eInvSOM->Text(), "No") << "letters of no choice were typed in";
    SimulateText(dialog.eInvSOM, "a");
    ProcessPendingEvents();
    EXPECT_EQ(dialog.eInvSOM->Text(), "As Income");
    dialog.eFranchise->SetFocus();
    SimulateText(dialog.eFranchise, "n");
    ProcessPendingEvents();
    EXPECT_EQ(dialog.eFranchise->Text(), "No");
    dialog.bGenerate->Click();
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(options[SchoolInvoices], 1);
    EXPECT_EQ(options[FranchiseRows], 0);
}

TEST_F(CashFlowWindow, OpensCentredWithTheResetColumnsAndTheRunningBalance) {
    TFCashFlow& w = Open();
    std::vector<std::string> shown;
    for (int i = 0; i < w.Grid->Columns()->Count(); ++i)
        if ((*w.Grid->Columns())[i]->Width() > 1) shown.push_back(std::string((*w.Grid->Columns())[i]->FieldName()));
    EXPECT_EQ(shown, (std::vector<std::string>{"FlowDate", "PupName", "PayKind", "Income", "Expenses", "Balance"}));
    // Every month's date shows whole in the Date column in this system's font, also in a font wider than
    // the one the column's 81 pixels were planned for, and the reset layout keeps it so.
    TFont* font = w.Grid->GetFaceFont()->Font();
    const int size = font->Size();
    font->SetSize(size + 4);
    // The dates as the Date column's field shows them.
    const AnsiString format = w.FlowQuery->FlowDate->DisplayFormat();
    ASSERT_FALSE(format.empty());
    const auto FlowDateText = [&](TDateTime d) { return FormatDateTime(format, d); };
    const auto widestDate = [&] {
        TBitmap scratch;
        scratch.SetSize(1, 1);
        scratch.Canvas()->Font()->Assign(*w.Grid->GetFaceFont()->Font());
        int widest = 0;
        for (Word month = 1; month <= 12; ++month)
            widest = std::max(widest, scratch.Canvas()->TextWidth(FlowDateText(EncodeDate(2026, month, 16))));
        return widest;
    }();
    TGdbColumn* date = (*w.Grid->Columns())[0];
    ASSERT_EQ(date->FieldName(), "FlowDate");
    EXPECT_GT(widestDate + 4, 81) << "the wider font's dates do not fit the planned width";
    date->SetWidth(40);
    AnswerNextPopup("Reset");
    w.bColumns->Click();
    EXPECT_GE(date->Width(), widestDate + 4);
    font->SetSize(size);
    AnswerNextPopup("Reset");
    w.bColumns->Click();
    EXPECT_GE(date->Width(), 81);
    // Centred with the frame the window manager adds round it.
    EXPECT_EQ(w.Left(), Screen->Width() / 2 - (w.Width() + ExpectedFrameSize(&w).cx) / 2);
    EXPECT_EQ(Column("Balance"), (std::vector<std::string>{Money(100), Money(130), Money(80)}));
    EXPECT_EQ(w.TotalBalanceText(), ValToMoney(Currency(80)));

    // Sorted by pupil the expense (no pupil) leads and the balances follow; the totals bar still gives
    // income less expenses.
    AnswerNextPopup("Sort by Pupil");
    w.bSort->Click();
    EXPECT_EQ(Column("PupName"), (std::vector<std::string>{"", "Amy Pond", "Ben Bell"}));
    EXPECT_EQ(Column("Balance"), (std::vector<std::string>{Money(-50), Money(50), Money(80)}));
    EXPECT_EQ(w.TotalBalanceText(), ValToMoney(Currency(80)));
    AnswerNextPopupWith([](TPopupMenu* menu) {
        EXPECT_TRUE(dynamic_cast<TMenuItem*>(menu->FindComponent("byPupil1"))->Checked());
        return dynamic_cast<TMenuItem*>(menu->FindComponent("byDate1"));
    });
    w.bSort->Click();
    EXPECT_EQ(Column("PupName"), (std::vector<std::string>{"Amy Pond", "Ben Bell", ""}));
    picture::SaveGallery(*GrabControl(&w), "cashflow-window");
}

TEST_F(CashFlowWindow, KindFiltersRegenerationAndTheWindowsSettings) {
    TFCashFlow& w = Open();
    // Exclude with no kind chosen does not filter; the cash invoices then show alone with their balance.
    w.FlowFilter->Include = false;
    ASSERT_TRUE(w.popPayKind->Items()->Count() > 0);
    EXPECT_FALSE(w.Table()->Filtered());
    w.FlowFilter->Include = true;
    w.FlowFilter->Kinds = cfkCash;
    w.ApplyFilter();
    EXPECT_TRUE(w.bFilterON->Visible());
    EXPECT_EQ(Column("Balance"), (std::vector<std::string>{Money(100), Money(130)}));
    // A filter that leaves nothing asks to clear all filters; Yes shows every row again.
    w.FlowFilter->Kinds = cfkRefund;
    Boxes.Answers.push_back(true);
    w.ApplyFilter();
    EXPECT_TRUE(Boxes.Has("No records found for the current filter\nClear all filters?"));
    EXPECT_FALSE(w.bFilterON->Visible());
    EXPECT_EQ(Column("Balance").size(), 3u);

    // Regenerating keeps the filter and, over unchanged sources, the row; a new invoice joins.
    w.FlowFilter->Kinds = cfkCash;
    w.ApplyFilter();
    w.Table()->Last();
    const AnsiString row = w.FlowQuery->SID->AsString();
    w.Regenerate();
    EXPECT_EQ(w.FlowQuery->SID->AsString(), row);
    EXPECT_TRUE(w.Table()->Filtered());
    Invoice(Amy, 20, 5);
    w.Regenerate();
    EXPECT_EQ(Column("Balance"), (std::vector<std::string>{Money(100), Money(130), Money(135)}));

    // Closing writes the position and columns; a saved X of -1 centres the next window.
    w.SetBounds(10, 20, 1100, 500);
    window.reset();
    EXPECT_EQ(Lif->rInt("FCashFlow", "W", 0), 1100);
    Lif->wInt("FCashFlow", "X", -1);
    window = std::make_unique<TFCashFlow>(nullptr, CashFlowDefaults);
    EXPECT_EQ(window->Left(), Screen->Width() / 2 - window->Width() / 2);
}

// Picks the pupil it is given.
class TPupilPicker : public TPeopleNeighbour {
public:
    bool PickPupilSID(AnsiString& pupil) override {
        pupil = Pupil;
        return true;
    }
    AnsiString Pupil;
};

// A condition chosen from a column title's menu marks that title with the filter picture in place of its
// title button; the mark goes with the condition.
TEST_F(CashFlowWindow, EachColumnWithAConditionShowsTheFilterMark) {
    TFCashFlow& w = Open();
    w.SetBounds(0, 0, 1024, 500);
    ProcessPendingEvents();
    auto cell = [&w](const char* field) {
        for (int i = 0; i < w.Grid->Columns()->Count(); ++i)
            if ((*w.Grid->Columns())[i]->FieldName() == field) return w.Grid->CellRect(i + 1, 0);
        return TRect{};
    };
    // The title's button corner: the last pixels of the title cell.
    auto corner = [&w, &cell](const char* field) {
        auto pic = GrabControl(w.Grid);
        const TRect r = cell(field);
        std::vector<TColor> pixels;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Right - 20; x < r.Right; ++x) pixels.push_back(picture::At(*pic, x, y));
        return pixels;
    };
    auto clickTitle = [&w, &cell](const char* field, const char* item) {
        const TRect r = cell(field);
        AnswerNextPopup(item);
        SimulateClick(w.Grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        ProcessPendingEvents();
    };
    const auto pupilBefore = corner("PupName"), kindBefore = corner("PayKind"), dateBefore = corner("FlowDate");
    TPupilPicker picker;
    picker.Pupil = Amy;
    InstallPeopleNeighbour(&picker);
    clickTitle("PupName", "Filter Pupil");
    clickTitle("PayKind", "Cash Invoice");
    InstallPeopleNeighbour(nullptr);
    EXPECT_EQ(w.FlowFilter->PupilSID, Amy);
    EXPECT_EQ(w.FlowFilter->Kinds, Cardinal(cfkCash));
    EXPECT_NE(corner("PupName"), pupilBefore) << "the pupil's title is marked";
    EXPECT_NE(corner("PayKind"), kindBefore) << "the kind's title is marked";
    EXPECT_EQ(corner("FlowDate"), dateBefore) << "no period, no mark";
    picture::SaveGallery(*GrabControl(&w), "cash-flow-filtered");
    clickTitle("PupName", "Clear Pupil");
    EXPECT_EQ(corner("PupName"), pupilBefore) << "the mark goes with the condition";
    EXPECT_NE(corner("PayKind"), kindBefore);
}

// The generation dialog's third preset reads on two lines.
TEST_F(CashFlowWindow, TheBypassPresetIsCaptionedOnTwoLines) {
    TCashFlowOptions options{};
    TFCashFlowGenerate dialog(nullptr, options);
    EXPECT_EQ(dialog.SetBypass->Caption(), "Instructor's Income|(bypass invoices)");
    EXPECT_TRUE(dialog.SetBypass->aCaption()->MultiLine());
    EXPECT_GT(dialog.SetBypass->Height(), dialog.SetOVU->Height()) << "two lines high";
}

// A press on a column's title makes that column the selected one, whichever column was selected before.
TEST_F(CashFlowWindow, APressOnATitleSelectsItsColumn) {
    TFCashFlow& w = Open();
    AnswerNextPopup("All Columns");
    w.bColumns->Click();
    ProcessPendingEvents();
    for (const char* field : {"Comment", "Income", "Expenses", "Balance"}) {
        int column = -1;
        for (int i = 0; i < w.Grid->Columns()->Count(); ++i)
            if ((*w.Grid->Columns())[i]->FieldName() == field) column = i;
        ASSERT_GE(column, 0) << field;
        w.Grid->SetSelectedIndex(0);
        w.Grid->SetLeftCol(w.Grid->DataToRawColumn(column));
        ProcessPendingEvents();
        money_test::ClickTitle(w.Grid, column);
        EXPECT_EQ(w.Grid->GetSelectedIndex(), column) << field;
    }
}

// The keys the buttons' hints name: Ctrl+G and Ctrl+V open the invoice of the row, F5 regenerates.
TEST_F(CashFlowWindow, GoToViewAndRefreshKeys) {
    TFCashFlow& w = Open();
    for (const Word key : {Word('G'), Word('V')}) {
        w.Table()->First();
        EXPECT_EQ(money_test::ModalOpenedBy(&w, key, ssCtrl).substr(0, 8), "Invoices") << char(key);
    }
    Invoice(Amy, 20, 5);
    SimulateKey(&w, VK_F5);
    EXPECT_EQ(Column("Balance").size(), 4u) << "F5 regenerates the table";

    // Help: the window's page and the filter's, then the web pages.
    std::vector<std::string> opened;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(std::string(target));
        return 0;
    };
    for (const auto& [caption, page] : {std::pair{"Help on Cash Flow", "Q_4050-Cash_Flow.htm"},
                                        std::pair{"Help on Filter", "Q_4052-Cash_Flow_Filter.htm"}}) {
        opened.clear();
        AnswerNextPopup(caption);
        w.bHelp->Click();
        ASSERT_EQ(opened.size(), 1u) << caption;
        EXPECT_NE(opened[0].find(page), std::string::npos) << opened[0];
    }
    ShellOpenHook = nullptr;
}

TEST_F(CashFlowWindow, WideReportsAskFirstAndTheReportHasEveryRowAndTheTotals) {
    TFCashFlow& w = Open();
    AnswerNextPopup("All Columns");
    w.bColumns->Click();
    int width = 0;
    for (int i = 0; i < w.Grid->Columns()->Count(); ++i) width += (*w.Grid->Columns())[i]->Width();
    ASSERT_GT(width, 1195);
    TPrintStrings text;
    w.Report.ExpoTo = extoPrint;
    w.ReportFontSizeOverride = 5;
    EXPECT_TRUE(w.PrepareReport(text)) << "size 5 never asks";
    w.ReportFontSizeOverride = 6;
    Boxes.Answers.push_back(false);
    EXPECT_FALSE(w.PrepareReport(text)) << "size 6 over 1195 pixels asks";
    EXPECT_TRUE(Boxes.Has("The total width of columns might not fit into the page.\nRecommendation\n  1. Export to "
                          "Microsoft Excel\n  2. Remove some columns\n  3. Reduce width of columns\n  4. Reduce font "
                          "size\n\nWould you like to continue anyway?"));

    TStringList head;
    ASSERT_TRUE(w.FillReport(head, text, ' '));
    const std::string all = std::string(text.Text());
    for (const std::string& part : {std::string("Amy Pond"), std::string("Ben Bell"), std::string("Petrol"),
                                    std::string("Totals:"), Money(80), Money(130)})
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
}

} // namespace
} // namespace data_test
