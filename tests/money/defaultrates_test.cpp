// The default rates window: the defaults loaded from and written to the Defaults table, the conflict with
// a value stored by someone else, the page commands, the table rules it relies on, the rates-changed
// notice only after a change, the publication of the lists in memory, and its report in print and HTML
// with the section options and the postcode letter filter.

#include <memory>
#include <regex>

#include "foundation/fn_paths.h"
#include "mail/templsets.h"
#include "platform/rtl/files.h"

#include "data/dat.h"
#include "data/dm_common.h"
#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/fcgrid.h"
#include "face/pops.h"
#include "face/picture.h"
#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "foundation/fn_system.h"
#include "foundation/fn_dates.h"
#include "mail/exporthtml.h"
#include "money/defaultrates.h"
#include "money/defaultratesprnopt.h"
#include "money/invoice.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/cc_users.h"
#include "shell/export_seam.h"
#include "shell/money_seam.h"

namespace data_test {
namespace {

// Records the rates notices and what a publication would carry: the manual rates list in memory.
class TRatesNet : public TLessonsNet {
public:
    void NotifyRatesChanged() override { ++Notices; }
    bool UploadDefaultRates() override {
        Uploads.push_back(std::string(RatesManu->Text()));
        return true;
    }
    int Notices = 0;
    std::vector<std::string> Uploads;
};

class DefaultRates : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        InstallDataNetNeighbour(&Rates);
        InstallExportHtml();
        Installation = TInstallSettings{};
    }
    void TearDown() override {
        window.reset();
        Installation = TInstallSettings{};
        InstallExportNeighbour(nullptr);
        TLessonsTest::TearDown();
    }
    TFDefaultRates& Open() {
        window = std::make_unique<TFDefaultRates>(Main);
        window->Show();
        return *window;
    }
    void Close() { window.reset(); }
    static TDataSet* Def(TFDefaultRates& w) { return w.TbInmemDef; }
    // A manual rates row with the postcode and the midweek lesson rate.
    static void AddManual(const char* postcode, const char* rate) {
        TDataSet* ds = TbManu->DataSet();
        ds->Insert();
        TbManu->Postcode->SetAsString(postcode);
        TbManu->Rates[0]->SetAsCurrency(NumToMoneyDef(rate, Currency()));
        ASSERT_TRUE(Dat::Post(ds)) << LastJixError;
    }
    // The report as printed, with the print options answered by the boxes ticked.
    static std::string Print(TFDefaultRates& w, bool dura, bool disc, bool manu, bool aut, char letter = 0) {
        AnswerNextModal([=](TCustomForm* f) {
            auto* o = dynamic_cast<TFDefaultRatesPrnOpt*>(f);
            if (!o) return f->SetModalResult(mrCancel);
            o->Dura->SetChecked(dura);
            o->Disc->SetChecked(disc);
            o->Manu->SetChecked(manu);
            o->Auto->SetChecked(aut);
            o->OKClick();
        });
        w.ResetReport();
        if (letter) {
            w.Report.RecordFilter = ftAlpha;
            w.Report.AlphaLetter = letter;
        }
        TStringList head;
        TPrintStrings text;
        if (!w.ProduceReport(head, text, ' ')) return "(no report)";
        return std::string(text.Text());
    }

    TRatesNet Rates;
    std::unique_ptr<TFDefaultRates> window;
};

TEST_F(DefaultRates, DurationsAreLoadedAndAChangeIsWrittenAndAnnouncedOnlyWhenMade) {
    {
        TFDefaultRates& w = Open();
        EXPECT_EQ(Def(w)->FieldByName("Lsn1Duration")->AsInteger(), 60);
        EXPECT_EQ(Def(w)->FieldByName("Lsn2Duration")->AsInteger(), 120);
        EXPECT_EQ(Def(w)->FieldByName("TestDuration")->AsInteger(), 120);
        EXPECT_EQ(Def(w)->FieldByName("TestCentre")->AsString(), "");
        Close();
    }
    EXPECT_EQ(Rates.Notices, 0) << "closing without a change says nothing";

    TFDefaultRates& w = Open();
    ASSERT_TRUE(Dat::Edit(Def(w)));
    Def(w)->FieldByName("Lsn1Duration")->SetAsInteger(90);
    Def(w)->FieldByName("TestCentre")->SetAsString("Hendon");
    Close();
    EXPECT_EQ(Rates.Notices, 1);
    ASSERT_TRUE(TbDef->Open(0));
    EXPECT_EQ(TbDef->ReadInteger("Lsn1Duration", 0), 90);
    EXPECT_EQ(TbDef->ReadString("TestCentre", ""), "Hendon");
    EXPECT_EQ(TbDef->Lsn1Duration, 90) << "the cached value is rebuilt when the window closes";
    EXPECT_EQ(TbDef->TestCentre, "Hendon");
}

TEST_F(DefaultRates, DurationsOutsideFifteenMinutesToTwentyThreeHoursFortyFiveAreRefused) {
    TFDefaultRates& w = Open();
    ASSERT_TRUE(Dat::Edit(Def(w)));
    TField* f = Def(w)->FieldByName("Lsn2Duration");
    struct TCase {
        int minutes;
        bool taken;
    } cases[] = {{14, false}, {15, true}, {1425, true}, {1426, false}};
    for (const TCase& c : cases) {
        f->SetAsInteger(45);
        bool raised = false;
        try {
            f->SetAsInteger(c.minutes);
        } catch (const Exception&) {
            raised = true;
        }
        EXPECT_EQ(!raised && f->AsInteger() == c.minutes, c.taken) << c.minutes;
    }
}

TEST_F(DefaultRates, AValueStoredElsewhereRefusesTheEditUntilRefreshed) {
    TFDefaultRates& w = Open();
    // Another computer stores a test centre after this window loaded the defaults.
    ASSERT_TRUE(TbDef->WriteString("TestCentre", "Mill Hill"));
    Boxes.Shown.clear();
    EXPECT_FALSE(Dat::Edit(Def(w)));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0], "Record has been changed or deleted by another user, session, or table cursor in the "
                              "table '" + TbDef->TableName() + "'\nPlease try again");
    EXPECT_EQ(Def(w)->FieldByName("TestCentre")->AsString(), "");
    w.aRefreshExecute();
    EXPECT_EQ(Def(w)->FieldByName("TestCentre")->AsString(), "Mill Hill");
    Boxes.Shown.clear();
    EXPECT_TRUE(Dat::Edit(Def(w)));
    EXPECT_TRUE(Boxes.Shown.empty());
    Dat::Cancel(Def(w));
}

// Typed into a default's box while another computer has stored a value: the conflict is said once, the
// box's edit is abandoned and every default shows what is stored, so the next key is taken.
TEST_F(DefaultRates, AnAbandonedEditShowsTheStoredDefaults) {
    TFDefaultRates& w = Open();
    w.Show();
    ProcessPendingEvents();
    ASSERT_TRUE(TbDef->WriteString("TestCentre", "Mill Hill"));
    ASSERT_TRUE(TbDef->WriteInteger("Lsn1Duration", 75));
    Boxes.Shown.clear();
    w.eLsnDuration1->SetFocus();
    SimulateKey(w.eLsnDuration1, VK_END);
    SimulateText(w.eLsnDuration1, "5");
    ProcessPendingEvents();
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Def(w)->FieldByName("TestCentre")->AsString(), "Mill Hill");
    EXPECT_EQ(Def(w)->FieldByName("Lsn1Duration")->AsInteger(), 75);
    EXPECT_EQ(w.eTestCentre->Text(), "Mill Hill");
    EXPECT_EQ(w.eLsnDuration1->Text(), MinutesToHours(75));
    // The stored values shown, the next key edits without a word.
    Boxes.Shown.clear();
    SimulateKey(w.eLsnDuration1, VK_END);
    SimulateText(w.eLsnDuration1, "5");
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
    EXPECT_EQ(Def(w)->State(), dsEdit);
    Dat::Cancel(Def(w));
}

// The rates grids' columns at their widths, and the publication link's caption on two lines.
TEST_F(DefaultRates, ColumnWidthsAndTheTwoLinePublicationLink) {
    TFDefaultRates& w = Open();
    const int widths[] = {80, 140, 140, 65, 65, 65, 65, 65, 91};
    for (TfcDbGrid* grid : {w.GridManu, w.GridAuto})
        for (int i = 0; i < 9; ++i) EXPECT_EQ((*grid->Columns())[i]->Width(), widths[i]) << grid->Name() << " " << i;
    EXPECT_EQ(w.UpdateDiaryEx->Caption(), "Update Diary|Exchange");
    EXPECT_TRUE(w.UpdateDiaryEx->aCaption()->MultiLine());
}

// The help link and the maker's pages stand beside every page, clear of the pages, and open their pages.
TEST_F(DefaultRates, TheHelpLinkAndTheWebLinksStandBesideEveryPage) {
    TFDefaultRates& w = Open();
    ProcessPendingEvents();
    ASSERT_NE(w.HelpTopic, nullptr);
    EXPECT_EQ(w.HelpTopic->Caption(), "Help on|Default Rates");
    std::vector<TfcLink*> links;
    for (int i = 0; i < w.InternalLinks->ControlCount(); ++i)
        if (auto* l = dynamic_cast<TfcLink*>(w.InternalLinks->Controls(i))) links.push_back(l);
    ASSERT_EQ(links.size(), 7u) << "the help link and six web links";
    const TRect panel = w.InternalLinks->BoundsRect();
    EXPECT_GE(panel.Left, w.Folio1->Left() + w.Folio1->Width()) << "the links stand clear of the pages";
    EXPECT_GE(panel.Left, w.CancelBtn->Left() + w.CancelBtn->Width());
    EXPECT_LE(panel.Right, w.ClientWidth());
    for (int page : {TFDefaultRates::pgDuration, TFDefaultRates::pgManual, TFDefaultRates::pgAutomatic,
                     TFDefaultRates::pgDiscount}) {
        w.SetPage(page);
        ProcessPendingEvents();
        for (TfcLink* l : links) {
            EXPECT_TRUE(l->Showing()) << l->Caption() << " on page " << page;
            EXPECT_LE(l->Top() + l->Height(), w.InternalLinks->Height()) << l->Caption();
        }
    }
    std::vector<std::string> opened;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(std::string(target));
        return 0;
    };
    SimulateClick(w.HelpTopic, 5, 5);
    ProcessPendingEvents();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Q_0120-Default_Rates.htm"), std::string::npos) << opened[0];
    opened.clear();
    for (TfcLink* l : links)
        if (l->Caption() == "Support") SimulateClick(l, 5, 5);
    ProcessPendingEvents();
    EXPECT_EQ(opened, std::vector<std::string>{std::string(web_Support())});
    ShellOpenHook = nullptr;
}

TEST_F(DefaultRates, PagesNewRowsAndTheDefaultRow) {
    TFDefaultRates& w = Open();
    EXPECT_FALSE(w.fcHelp1->Visible()) << "page 0 hides the Ctrl+N note";
    w.SetPage(TFDefaultRates::pgDiscount);
    EXPECT_TRUE(w.fcHelp1->Visible());
    EXPECT_EQ(w.ActiveControl(), w.GridDiscLesn);

    // Ctrl+N on the discount page: the Pass Plus list when its grid has the focus, else the prepaid one.
    const int lessons = TbDiscLsn->DataSet()->RecordCount(), plus = TbDiscPls->DataSet()->RecordCount();
    w.SetActiveControl(w.GridDiscPlus);
    w.aNewExecute();
    EXPECT_EQ(TbDiscPls->DataSet()->State(), dsInsert);
    EXPECT_EQ(TbDiscPls->Discount->AsCurrency(), Currency(1));
    TbDiscPls->Hours->SetAsInteger(600);
    ASSERT_TRUE(w.SaveAll()) << LastJixError;
    w.SetActiveControl(w.CancelBtn);
    w.aNewExecute();
    EXPECT_EQ(TbDiscLsn->DataSet()->State(), dsInsert);
    w.aUndoExecute();
    EXPECT_EQ(TbDiscLsn->DataSet()->State(), dsBrowse);
    EXPECT_EQ(TbDiscLsn->DataSet()->RecordCount(), lessons);
    EXPECT_EQ(TbDiscPls->DataSet()->RecordCount(), plus + 1);

    // The manual page: a new row starts with the default rates; "(DEFAULT)" cannot be deleted.
    w.SetPage(TFDefaultRates::pgManual);
    w.aNewExecute();
    EXPECT_EQ(TbManu->DataSet()->State(), dsInsert);
    EXPECT_EQ(TbManu->Rates[rkLesnMidweek]->AsCurrency(), RatesManu->Defaults[rkLesnMidweek]);
    TbManu->Postcode->SetAsString("ab1");
    ASSERT_TRUE(w.SaveAll());
    EXPECT_TRUE(TbManu->DataSet()->Locate("Postcode", Variant(AnsiString("AB1")), {})) << "postcodes are kept in capitals";
    ASSERT_TRUE(TbManu->DataSet()->Locate("Postcode", Variant(AnsiString("(DEFAULT)")), {}));
    Boxes.Shown.clear();
    EXPECT_FALSE(Dat::DeleteRecord(TbManu->DataSet()));
    EXPECT_TRUE(TbManu->DataSet()->Locate("Postcode", Variant(AnsiString("(DEFAULT)")), {}));
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back(), "Cannot delete (DEFAULT) record");
    picture::SaveGallery(*GrabControl(&w), "default-rates-manual");
    w.SetPage(TFDefaultRates::pgDuration);
    picture::SaveGallery(*GrabControl(&w), "default-rates-duration");
    w.SetPage(TFDefaultRates::pgDiscount);
    picture::SaveGallery(*GrabControl(&w), "default-rates-discounts");
}

TEST_F(DefaultRates, PublicationIsForTheRatesAccountsAdministratorAndCarriesTheListsAsLastBuilt) {
    struct TCase {
        const char* account;
        const char* ratesAccount;
        bool shown;
    } cases[] = {{"school_ann", "", false}, {"school_ann", "school_bob", false}, {"school_ann", "SCHOOL_ANN", true}};
    for (const TCase& c : cases) {
        Installation.UserAccount = c.account;
        Installation.RatesAccount = c.ratesAccount;
        EXPECT_EQ(Open().UpdateDiaryEx->Visible(), c.shown) << c.ratesAccount;
        Close();
    }

    TDbUsers users;
    users.FreeAccess = false;
    users.CurrentLevel = ulOperator;
    TDbUsers* saved = DbUsers;
    DbUsers = &users;
    TFDefaultRates& w = Open();
    Boxes.Shown.clear();
    w.UpdateDiaryExClick();
    EXPECT_TRUE(Rates.Uploads.empty());
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Access Denied. This operation can only be done by Administrator"});

    // Published in the same opening: the rate saved here is not in the lists yet.
    users.CurrentLevel = ulAdmin;
    AddManual("BX1", "31.00");
    Boxes.Answers.push_back(true);
    w.UpdateDiaryExClick();
    ASSERT_EQ(Rates.Uploads.size(), 1u);
    EXPECT_EQ(Rates.Uploads[0].find("BX1="), std::string::npos);
    Close();
    TFDefaultRates& again = Open();
    Boxes.Answers.push_back(true);
    again.UpdateDiaryExClick();
    ASSERT_EQ(Rates.Uploads.size(), 2u);
    EXPECT_NE(Rates.Uploads[1].find("BX1=31.00"), std::string::npos) << Rates.Uploads[1];
    // Declined: nothing goes out.
    Boxes.Answers.push_back(false);
    again.UpdateDiaryExClick();
    EXPECT_EQ(Rates.Uploads.size(), 2u);
    Close();
    DbUsers = saved;
}

TEST_F(DefaultRates, TheReportHoldsTheTickedSectionsAndFiltersPostcodesByLetter) {
    {
        TFDefaultRates& w = Open();
        AddManual("BA1", "30.00");
        AddManual("CB2", "28.00");
        ASSERT_TRUE(Dat::Edit(Def(w)));
        Def(w)->FieldByName("TestCentre")->SetAsString("Barnet");
        Close();
    }
    TFDefaultRates& w = Open();
    struct TCase {
        bool dura, disc, manu, aut;
        std::vector<const char*> present, absent;
    } cases[] = {
        {true, false, false, false, {"Default Duration", "Lesson Duration 1:", "1:00", "Default Test Centre:", "Barnet"},
         {"Discount List", "Rates by Postcode"}},
        {false, true, false, false, {"Discount List (Prepaid)", "Discount List (Pass Plus)", "per hour"},
         {"Default Duration", "Rates by Postcode"}},
        {false, false, true, false, {"Rates by Postcode (Manual)", "Lesson Rates", "Pass Plus Rates", "BA1", "CB2", "(DEFAULT)"},
         {"Automatic", "Discount List"}},
        {false, false, false, true, {"Rates by Postcode (Automatic)", "(DEFAULT)"}, {"BA1", "Manual)"}},
    };
    for (const TCase& c : cases) {
        const std::string text = Print(w, c.dura, c.disc, c.manu, c.aut);
        for (const char* p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
        for (const char* a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
    }
    // The letter filter: B keeps BA1 only; "9" (digits and punctuation) keeps "(DEFAULT)" only.
    std::string text = Print(w, false, false, true, false, 'B');
    EXPECT_NE(text.find("BA1"), std::string::npos) << text;
    EXPECT_EQ(text.find("CB2"), std::string::npos);
    EXPECT_EQ(text.find("(DEFAULT)"), std::string::npos);
    text = Print(w, false, false, true, false, '9');
    EXPECT_NE(text.find("(DEFAULT)"), std::string::npos) << text;
    EXPECT_EQ(text.find("BA1"), std::string::npos);

    // Nothing ticked: the options ask again; Cancel then makes no report.
    Boxes.Shown.clear();
    AnswerNextModal([](TCustomForm* f) {
        auto* o = dynamic_cast<TFDefaultRatesPrnOpt*>(f);
        for (TCheckBox* b : {o->Dura, o->Disc, o->Manu, o->Auto}) b->SetChecked(false);
        o->OKClick();
        EXPECT_NE(f->ModalResult(), mrOk);
        picture::SaveGallery(*GrabControl(f), "default-rates-print-options");
        f->SetModalResult(mrCancel);
    });
    TPrintStrings none;
    EXPECT_FALSE(w.PrepareReport(none));
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Please make your selection"});
}

TEST_F(DefaultRates, TheHtmlPageFillsTheChosenBlocksAndLeavesNoHookBehind) {
    {
        TFDefaultRates& w = Open();
        AddManual("BA1", "30.00");
        AddManual("CB2", "28.00");
        ASSERT_TRUE(Dat::Edit(Def(w)));
        Def(w)->FieldByName("TestCentre")->SetAsString("Barnet & Finchley");
        Close();
    }
    TFDefaultRates& w = Open();
    const AnsiString templ =
        "<!--DEFAULT_DURATION_BLOCK-->[Lsn1Duration]/[TestCenter]/[TestCenter]<!--DEFAULT_DURATION_END-->"
        "<!--DISCOUNT_LIST_PREPAID_BLOCK-->P<!--DISCOUNT_LIST_PREPAID_END-->"
        "<!--POSTCODE_RATES_MANUAL_BLOCK--><table><!--DATA REPEAT--><tr>[Postcode]</tr><!--UNTIL-->"
        "</table><!--POSTCODE_RATES_MANUAL_END-->"
        "<!--POSTCODE_RATES_AUTOMATIC_BLOCK-->A<!--POSTCODE_RATES_AUTOMATIC_END-->";
    w.IncDuration = true;
    w.IncManual = true;
    w.ResetReport();
    w.Report.RecordFilter = ftAlpha;
    w.Report.AlphaLetter = 'B';
    AnsiString page = templ, link;
    w.FillHtmlTemplate(page, link);
    EXPECT_NE(page.find("<!--DEFAULT_DURATION_BLOCK-->01:00/Barnet &amp; Finchley/[TestCenter]<!--DEFAULT_DURATION_END-->"),
              AnsiString::npos)
        << page;
    EXPECT_NE(page.find("<!--DISCOUNT_LIST_PREPAID_BLOCK--><!--DISCOUNT_LIST_PREPAID_END-->"), AnsiString::npos);
    EXPECT_NE(page.find("<!--POSTCODE_RATES_AUTOMATIC_BLOCK--><!--POSTCODE_RATES_AUTOMATIC_END-->"), AnsiString::npos);
    EXPECT_NE(page.find("<tr>BA1</tr>"), AnsiString::npos) << page;
    EXPECT_EQ(page.find("CB2"), AnsiString::npos);
    EXPECT_EQ(page.find("(DEFAULT)"), AnsiString::npos);
    EXPECT_FALSE(bool(Exporthtml::OnAskLookup)) << "the letter filter stays with this window's fill";

    // The shipped page of the report: every section filled, no field placeholder left over.
    RegisterTemplateSets();
    WriteMissingTemplateSets();
    EXPECT_EQ(std::string(w.ReportFileName()), "Default_Rates.htm");
    AnsiString shipped;
    ASSERT_GE(LoadFromFile(PathTemplSet("Pages Set1") + w.ReportFileName(), shipped), 0);
    w.IncDuration = w.IncDiscount = w.IncManual = w.IncAuto = true;
    w.ResetReport();
    w.FillHtmlTemplate(shipped, link);
    for (const char* part : {"Default Duration", "01:00", "Barnet &amp; Finchley", "Discount List (Prepaid)",
                             "Discount List (Pass Plus)", "Rates by Postcode (Manual)", "Rates by Postcode (Automatic)",
                             ">BA1<", ">CB2<"})
        EXPECT_NE(shipped.find(part), AnsiString::npos) << part << "\n" << shipped;
    const std::regex leftover(R"(\[\+?[A-Za-z][A-Za-z0-9_]*(:[^\]]*)?\])");
    std::smatch m;
    const std::string html = shipped;
    EXPECT_FALSE(std::regex_search(html, m, leftover)) << m.str() << "\n" << html;
}

// Typed key by key into each default duration box as a user does (everything selected, the new text, Tab),
// then the window closed: the hours and minutes meant are stored, or the reason shows under the box, the
// focus stays and the stored default is kept.
TEST_F(DefaultRates, TypedDurationsAreStoredAsMeantOrRefusedWithTheirReason) {
    struct TCase {
        const char* typed;
        int stored; // -1: refused
        const char* message;
    } cases[] = {
        {"1:30", 90, ""},
        {"0:45", 45, ""},
        {"7.30", 450, ""},
        {"12:05", 725, ""},
        {"2", -1, "Invalid value for the field %s\r'2:' is not a duration (hh:mm)"},
        {"0:10", -1, "Invalid value for the field %s\rThe allowed range is 00:15 to 23:45"},
        {"24:00", -1, "Invalid value for the field %s\rThe allowed range is 00:15 to 23:45"},
        {"1:75", -1, "Invalid value for the field %s\r'1:75' is not a duration (hh:mm)"},
        {"", -1, "Field '%s' must have a value"},
    };
    const char* const fields[] = {"Lsn1Duration", "Lsn2Duration", "TestDuration"};
    const char* const labels[] = {"Lesson Duration 1", "Lesson Duration 2", "Test Duration"};
    TfcDbEdit* TFDefaultRates::*const boxes[] = {&TFDefaultRates::eLsnDuration1, &TFDefaultRates::eLsnDuration2,
                                                 &TFDefaultRates::eTestDuration};
    for (int b = 0; b < 3; ++b)
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(fields[b]) + " '" + c.typed + "'");
            ASSERT_TRUE(TbDef->Open(0));
            const int before = TbDef->ReadInteger(fields[b], 0);
            ErrHint->HideHint();
            TFDefaultRates& w = Open();
            ProcessPendingEvents();
            TfcDbEdit* box = w.*boxes[b];
            box->SetFocus();
            SimulateKey(box, 'A', ssCtrl);
            if (*c.typed)
                SimulateText(box, c.typed);
            else
                SimulateKey(box, VK_DELETE);
            const unsigned refusals = ValueRefusals;
            SimulateKey(box, VK_TAB);
            ProcessPendingEvents();
            const bool refused = c.stored < 0;
            EXPECT_EQ(ValueRefusals > refusals, refused);
            EXPECT_EQ(box->Focused(), refused);
            EXPECT_EQ(ErrHint->ErrShowing(), refused);
            if (refused) EXPECT_EQ(ErrHint->HintText(), Format(c.message, {labels[b]}));
            ErrHint->HideHint();
            // The window closed as it stands: a refused text is not stored on the way out either.
            Close();
            ASSERT_TRUE(TbDef->Open(0));
            EXPECT_EQ(TbDef->ReadInteger(fields[b], 0), refused ? before : c.stored);
            // Opened again, the box shows what is stored.
            TFDefaultRates& again = Open();
            EXPECT_EQ((again.*boxes[b])->Text(), MinutesToHours(refused ? before : c.stored));
            Close();
        }
}

// One window, the three duration boxes typed into one after another as a user goes down the page (each
// value stored as the box is left, Enter in the last), then a refused text undone with Esc: every box
// takes its keys after the one before stored its value, and the window closed and opened again shows
// what was stored.
TEST_F(DefaultRates, EachDurationBoxTakesItsKeysAfterTheOneBeforeStoredItsValue) {
    TFDefaultRates& w = Open();
    ProcessPendingEvents();
    TfcDbEdit* const boxes[] = {w.eLsnDuration1, w.eLsnDuration2, w.eTestDuration};
    const char* const typed[] = {"1:30", "0:45", "2:15"};
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(typed[b]);
        boxes[b]->SetFocus();
        SimulateKey(boxes[b], 'A', ssCtrl);
        SimulateText(boxes[b], typed[b]);
        SimulateKey(boxes[b], b < 2 ? Word(VK_TAB) : Word(VK_RETURN));
        ProcessPendingEvents();
        EXPECT_FALSE(ErrHint->ErrShowing()) << ErrHint->HintText();
    }
    // "5" lacks its minutes: Enter refuses it under the box, Esc shows the stored 02:15 again and the
    // window stays open.
    TfcDbEdit* test = w.eTestDuration;
    test->SetFocus();
    SimulateKey(test, 'A', ssCtrl);
    SimulateText(test, "5");
    const unsigned refusals = ValueRefusals;
    SimulateKey(test, VK_RETURN);
    EXPECT_GT(ValueRefusals, refusals);
    EXPECT_TRUE(ErrHint->ErrShowing());
    EXPECT_TRUE(test->Focused());
    SimulateKey(test, VK_ESCAPE);
    ProcessPendingEvents();
    EXPECT_TRUE(w.Visible()) << "Esc closed the window instead of undoing the refused text";
    EXPECT_EQ(test->Text(), "02:15");
    EXPECT_FALSE(ErrHint->ErrShowing());
    Close();
    ASSERT_TRUE(TbDef->Open(0));
    EXPECT_EQ(TbDef->ReadInteger("Lsn1Duration", 0), 90);
    EXPECT_EQ(TbDef->ReadInteger("Lsn2Duration", 0), 45);
    EXPECT_EQ(TbDef->ReadInteger("TestDuration", 0), 135);
    TFDefaultRates& again = Open();
    EXPECT_EQ(again.eLsnDuration1->Text(), "01:30");
    EXPECT_EQ(again.eLsnDuration2->Text(), "00:45");
    EXPECT_EQ(again.eTestDuration->Text(), "02:15");
    Close();
}

// "Prepaid|Hours" of both discount lists, typed into a new row's cell: 1:30 is an hour and a half and 5 is
// refused for its missing minutes, as the duration boxes read them; a refused row is not stored.
TEST_F(DefaultRates, TypedPrepaidHoursOfTheDiscountListsAreStoredAsMeant) {
    struct TCase {
        const char* typed;
        int stored; // -1: refused
    } cases[] = {{"1:30", 90}, {"0:45", 45}, {"12.00", 720}, {"5", -1}, {"99:30", -1}, {"1:7", -1}};
    for (const bool lessons : {true, false}) {
        CTbCommon* table = lessons ? static_cast<CTbCommon*>(TbDiscLsn) : static_cast<CTbCommon*>(TbDiscPls);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(lessons ? "prepaid " : "pass plus ") + c.typed);
            TFDefaultRates& w = Open();
            w.SetPage(TFDefaultRates::pgDiscount);
            ProcessPendingEvents();
            TfcDbGrid* grid = lessons ? w.GridDiscLesn : w.GridDiscPlus;
            const int rows = table->DataSet()->RecordCount();
            grid->SetFocus();
            SimulateKey(grid, 'N', ssCtrl);
            ASSERT_EQ(table->DataSet()->State(), dsInsert);
            grid->SetSelectedIndex(0);
            SimulateText(grid, AnsiString(1, c.typed[0]));
            ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
            SimulateText(grid->InplaceEditor(), c.typed + 1);
            const unsigned refusals = ValueRefusals;
            SimulateKey(grid->InplaceEditor(), VK_RETURN);
            ProcessPendingEvents();
            const bool refused = c.stored < 0;
            EXPECT_EQ(ValueRefusals > refusals, refused);
            EXPECT_EQ(ErrHint->ErrShowing(), refused);
            if (refused) {
                EXPECT_TRUE(grid->InplaceEditor()->Focused());
                EXPECT_NE(ErrHint->HintText().find("Hours"), AnsiString::npos) << ErrHint->HintText();
                ErrHint->HideHint();
                EXPECT_TRUE(table->DataSet()->FieldByName("Hours")->IsNull()) << "nothing written";
                // The user drops the new row.
                table->DataSet()->Cancel();
            }
            Close();
            TFDefaultRates& again = Open();
            TDataSet* ds = table->DataSet();
            EXPECT_EQ(ds->RecordCount(), rows + (refused ? 0 : 1));
            if (!refused) {
                EXPECT_TRUE(ds->Locate("Hours", Variant(c.stored), {})) << c.stored;
                ASSERT_TRUE(Dat::DeleteRecord(ds));
            }
            (void)again;
            Close();
        }
    }
}

TEST(MoneySeam, SelectsAndEditsThroughTheInstalledObject) {
    InstallMoney();
    EXPECT_FALSE(MoneyNeighbour().IsDefaultRatesOpen());
    InstallMoneyNeighbour(nullptr);
    SmallInt kind = 7;
    EXPECT_EQ(MoneyNeighbour().SelectInvoice("X", kind, Currency(10)), "");
    EXPECT_EQ(kind, 7);
}

} // namespace
} // namespace data_test
