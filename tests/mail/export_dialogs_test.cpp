// The template-set manager, the export option dialogs, the page format dialogs, the e-mail options and
// the hand-off of generated e-mails to the mail program.

#include <algorithm>
#include <filesystem>

#include "export_fixture.h"
#include "face/picture.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "mail/dm_outlook.h"
#include "mail/emailoptions.h"
#include "mail/expohtml.h"
#include "mail/exportoffice.h"
#include "mail/pageformatmono.h"
#include "platform/rtl/files.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/codeprint.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"
#include "support/office_peer.h"

namespace {

// A report window with a page template of its own, recording the generations it is asked for.
class TListReport : public TFCodePrint {
public:
    explicit TListReport(TComponent* owner) : TFCodePrint(owner, 2) { SetName("ListReport"); }
    // Names the template Pupils.htm, which SetUp writes into Pages Set1 only.
    // StyleSheetsOfTheHtmlGenerator still finds it in eTempl while Pages Set2 is chosen, so the
    // dialog proposes the name without the file being in the set.
    AnsiString ReportFileName() override { return "Pupils.htm"; }
    // The base reset runs first and the values of this report are written after it, so they are
    // what the dialog reads whatever the base puts there.
    void ResetReport() override {
        TFCodePrint::ResetReport();
        Report.Title = "Pupils";
        Report.RecordCount = 12;
        Report.RecordsOffered = oaAll;
        Report.HeaderFilter = ftAlpha;
    }
    std::vector<AnsiString> Generated;
    bool MakeEmail = true;
};

// Gives each test a fresh tree of template sets on top of what ExportTest prepares, with helpers
// that open the HTML generator and read its lists. Message boxes, opened files and modal answers
// are checked through members and helpers that are not defined here but come with the base
// fixture.
class ExportDialogTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // Two sets exist only to be left out: ".Pages Hidden" begins with a dot and "Templates"
        // carries neither category word, so neither may turn up in a list. Each set gets a css
        // folder, but only two of them get a style sheet below.
        for (const char* set : {"Emails Set1", "Pages Set1", "Pages Set2", ".Pages Hidden", "Templates"})
            ForceDirectories(PathTemplSet(set) + "css\\");
        SaveToFile(PathTemplSet("Emails Set1") + "Default.htm", "<html>default</html>");
        SaveToFile(PathTemplCss("Pages Set1") + "Page.css", "body{}");
        SaveToFile(PathTemplSet("Pages Set1") + "Pupils.htm", "<html>[Title]</html>");
        SaveToFile(PathTemplCss("Emails Set1") + "Email.css", "body{}");
    }
    // Keeps the order of the list, so the comparisons in the tests check the sorting as well as
    // the content.
    static std::vector<AnsiString> Items(TCustomListBox* list) {
        std::vector<AnsiString> v;
        for (int i = 0; i < list->Items()->Count(); ++i) v.push_back(list->Items()->Strings(i));
        return v;
    }
    // Finds the list by component name, so the same helper serves the HTML generator and the
    // e-mail options. It returns null for a form without LB_Sets, and the callers use the result
    // unchecked.
    TListBox* Sets(TComponent* form) { return dynamic_cast<TListBox*>(form->FindComponent("LB_Sets")); }
    // The messages are processed between Show and the grab, so that pending layout and painting
    // are done before the picture is taken.
    static void Snap(TForm* form, const char* name) {
        form->Show();
        Application->ProcessMessages();
        picture::SaveGallery(*GrabControl(form), name);
        form->Hide();
    }
    // The HTML page generator over a report window of its own.
    std::unique_ptr<TFExpoHtml> Html() {
        // The window is kept in the fixture because the dialog gets plain pointers to it and to
        // its Report. A second call replaces the window, so a dialog from an earlier call must be
        // gone by then.
        window = std::make_unique<TListReport>(nullptr);
        window->Report.ExpoTo = extoHtml;
        window->ResetReport();
        return std::make_unique<TFExpoHtml>(window.get(), &window->Report);
    }
    TReportInfo report;
    std::unique_ptr<TListReport> window;
};

TEST_F(ExportDialogTest, SetListsShowTheirCategoryOnly) {
    {
        auto html = Html();
        EXPECT_EQ(Items(Sets(html.get())), (std::vector<AnsiString>{"Pages Set1", "Pages Set2"}));
        EXPECT_EQ(html->CurrentSet(), "Pages Set1");
        Sets(html.get())->SetItemIndex(1);
    } // closing stores the chosen set, Cancel or not
    // The dialog has to be destroyed before this read, hence the block above: no button was
    // pressed, and the choice is written as the dialog goes.
    EXPECT_EQ(ReadSetsFolder(templPages), "Pages Set2");
    auto options = std::make_unique<TFEmailOptions>(nullptr);
    EXPECT_EQ(Items(Sets(options.get())), (std::vector<AnsiString>{"Emails Set1"}));
}

TEST_F(ExportDialogTest, NewSetNamesAndTheirRefusals) {
    auto form = Html();
    // An empty second text means the name is refused. "Set2" gains the category word and becomes
    // "Pages Set2", "Pages Mine" already has it and stays as typed, and path separators are
    // refused. "Set2" passes although that set exists: SetNameFor only forms the name, and the
    // duplicate is caught by ThemeMan_SetsDupClick further down.
    const std::pair<const char*, const char*> cases[] = {
        {"Set2", "Pages Set2"}, {"Pages Mine", "Pages Mine"}, {"Templates", ""}, {"a/b", ""}, {"..\\up", ""},
        {"../up", ""}};
    for (const auto& [typed, name] : cases) EXPECT_EQ(form->SetNameFor(typed), name) << typed;
    EXPECT_TRUE(boxes.Has("Directory 'Templates' is reserved by Tarvelix"));

    // Duplicating Pages Set1 as "Copy" copies its files and its style sheets, and selects the copy.
    AnswerNextModal([](TCustomForm* f) {
        dynamic_cast<TFInput*>(f)->Edit1->SetText("Copy");
        f->SetModalResult(mrOk);
    });
    // The input dialog runs modally inside this call, so its answer has to be queued beforehand.
    // The typed "Copy" ends up as "Pages Copy", by the same naming rule as in the table above.
    form->ThemeMan_SetsDupClick(nullptr);
    EXPECT_EQ(form->CurrentSet(), "Pages Copy");
    EXPECT_TRUE(FileExists(PathTemplCss("Pages Copy") + "Page.css"));
    EXPECT_TRUE(FileExists(PathTemplSet("Pages Copy") + "Pupils.htm"));
    // The same name again is refused.
    form->FillSets("Pages Set1");
    // "Set2" turns into "Pages Set2", which SetUp has created, so this name is well formed and
    // fails only because it is taken.
    AnswerNextModal([](TCustomForm* f) {
        dynamic_cast<TFInput*>(f)->Edit1->SetText("Set2");
        f->SetModalResult(mrOk);
    });
    form->ThemeMan_SetsDupClick(nullptr);
    EXPECT_TRUE(boxes.Has("Template with the same name already exists"));
}

TEST_F(ExportDialogTest, TemplateBackupAndRestore) {
    auto form = std::make_unique<TFEmailOptions>(nullptr);
    EXPECT_EQ(form->TemplateFileName(), "Default.htm"); // nothing selected: the first template
    const AnsiString tpl = PathTemplSet("Emails Set1") + "Default.htm";
    const AnsiString backup = PathTemplSet("Emails Set1") + "Default Backup.htm";
    form->ThemeMan_TemplBackupClick(nullptr);
    EXPECT_TRUE(boxes.Has("The Template has been backed up"));
    AnsiString text;
    LoadFromFile(backup, text);
    EXPECT_EQ(text, "<html>default</html>");
    // A second backup asks before replacing; No keeps the first.
    SaveToFile(tpl, "<html>changed</html>");
    // The answers are used from the back: false goes to the backup's question and true to the one
    // of the restore. In the other order the backup would be overwritten with the changed text and
    // the next comparison would fail.
    boxes.Answers = {true, false};
    form->ThemeMan_TemplBackupClick(nullptr);
    LoadFromFile(backup, text);
    EXPECT_EQ(text, "<html>default</html>");
    // The template holds the changed text at this point, so reading the default text afterwards
    // proves that the backup was copied over it.
    form->ThemeMan_TemplRestoreClick(nullptr);
    LoadFromFile(tpl, text);
    EXPECT_EQ(text, "<html>default</html>");
    EXPECT_TRUE(boxes.Has("The Template has been restored"));
    form->ThemeMan_TemplViewClick(nullptr);
    ASSERT_FALSE(Opened.empty());
    // "Default.htm" is no part of "Default Backup.htm", so this also tells the template from its
    // backup.
    EXPECT_NE(Opened.back().find("Default.htm"), AnsiString::npos);
}

TEST_F(ExportDialogTest, ApplyOptionsTable) {
    // The first five fields are what the report offers and what the user picks; the last two are
    // what ApplyOptions has to write back into the report.
    struct TCase {
        Byte offered;
        bool all;
        Byte filterKind;
        bool period;
        char letter;
        Byte chosen;
        Byte inForce;
    };
    // A filter comes into force only with all records chosen and a value to filter by. With oaAll
    // and the box set, ftAlpha with 'K' or '9' stays ftAlpha, while letter 0 gives ftNoFilt.
    // ftPeriod without dates gives ftNoFilt as well, and a single record (oaOne) is never
    // filtered.
    const TCase cases[] = {
        {oaAll, false, ftNoFilt, false, 0, oaOne, ftNoFilt},   {oaAll, true, ftPeriod, true, 0, oaAll, ftPeriod},
        {oaList, true, ftPeriod, false, 0, oaList, ftNoFilt},  {oaAll, true, ftAlpha, false, 'K', oaAll, ftAlpha},
        {oaAll, true, ftAlpha, false, '9', oaAll, ftAlpha},    {oaAll, true, ftAlpha, false, 0, oaAll, ftNoFilt},
        {oaOne, false, ftLocal, false, 0, oaOne, ftNoFilt},
    };
    for (const TCase& c : cases) {
        TReportInfo r;
        r.RecordsOffered = c.offered;
        r.HeaderFilter = c.filterKind;
        // Rows without a period leave the default of TReportInfo in place, which has to count as
        // no period chosen.
        if (c.period) r.Period = {EncodeDate(2010, 1, 1), EncodeDate(2010, 1, 31)};
        r.AlphaLetter = c.letter;
        // The dialog works on r through a pointer, so the results are read from r itself. Being
        // declared later, the form is destroyed before the report it points to.
        TFExpoToMSO form(nullptr, nullptr, &r);
        form.AllRec->SetChecked(c.all);
        form.ApplyOptions();
        EXPECT_EQ(r.RecordsChosen, c.chosen) << int(c.offered) << c.all;
        EXPECT_EQ(r.RecordFilter, c.inForce) << int(c.filterKind) << int(c.letter);
    }
    // A report that offers no records at all: both choices are disabled and neither is checked, so
    // the dialog does not suggest a choice that cannot be made.
    TReportInfo none;
    TFExpoToMSO form(nullptr, nullptr, &none);
    EXPECT_FALSE(form.TisRec->Enabled());
    EXPECT_FALSE(form.AllRec->Enabled());
    EXPECT_FALSE(form.TisRec->Checked() || form.AllRec->Checked());
    EXPECT_EQ(form.FilterHelp->Caption(), "No filter available for this data");
    TReportInfo list;
    list.RecordsOffered = oaList;
    list.RecordCount = 7;
    // A list report has no single record to choose, so the dialog opens with the whole list
    // checked and puts the record count into the caption.
    TFExpoToMSO listed(nullptr, nullptr, &list);
    EXPECT_EQ(listed.AllRec->Caption(), "List of all 7 records");
    EXPECT_TRUE(listed.AllRec->Checked());
}

// The letter filter of a report is told in the export dialog's own words, on opening and after a letter
// is picked with the Filter button.
TEST_F(ExportDialogTest, TheLetterFilterIsToldAsAllRecordsStartingWithTheLetter) {
    auto g = Group(extoExcel);
    TReportInfo r;
    r.HeaderFilter = ftAlpha;
    TFExportExcel excel(nullptr, g.get(), &r);
    // No letter has been set yet, and the dialog words that as 'All records' inside the same
    // sentence instead of leaving the quotes empty.
    EXPECT_EQ(excel.FilterHelp->Caption(), "All records starting with letter: 'All records'");
    // The order matters: LabAll comes last, after two real picks, so it shows that a letter once
    // chosen can be taken back.
    const struct {
        const char* label;
        const char* shown;
    } picks[] = {{"LabK", "All records starting with letter: 'K'"},
                 {"Lab09", "All records starting with letter: '0..9'"},
                 {"LabAll", "All records starting with letter: 'All records'"}};
    for (const auto& pick : picks) {
        // This answer sets no modal result, unlike the others in these tests: the click on the
        // letter is the whole reply. A failed ASSERT leaves only this callback, not the test, so
        // the caption check after it still runs.
        AnswerNextModal([&](TCustomForm* f) {
            auto* letter = dynamic_cast<TControl*>(f->FindComponent(pick.label));
            ASSERT_NE(letter, nullptr) << pick.label;
            SimulateClick(letter, 5, 5);
        });
        SimulateClick(excel.bFilter, 5, 5);
        EXPECT_EQ(excel.FilterHelp->Caption(), pick.shown) << pick.label;
    }
}

TEST_F(ExportDialogTest, OfficeDialogsStoreTheirSettings) {
    auto g = Group(extoWord);
    // 9 is the stored number of the paper shown as "A5". The list works with positions, so the
    // dialog has to translate in both directions, and the reread group below must hold 9 again.
    g->Paper = 9;
    {
        TFExportWord word(nullptr, g.get(), &report);
        EXPECT_EQ(word.ePaper->Items()->Strings(word.ePaper->ItemIndex()), "A5");
        word.eSpell->SetItemIndex(2);
        word.MarginL->SetText("20");
        word.Landscape->SetChecked(true);
        word.OKBtnClick(nullptr);
    }
    // A group made anew reads what was stored, so these checks cover the saving and not just the
    // object the dialog has changed in memory.
    auto reread = Group(extoWord);
    EXPECT_EQ(reread->Spell, msoSpellOFF);
    EXPECT_EQ(reread->PageInfo.MsoMargins.Left, 20);
    EXPECT_EQ(reread->PageInfo.MsoOrientation, 1);
    EXPECT_EQ(reread->Paper, 9);
    TFExportWord again(nullptr, reread.get(), &report);
    EXPECT_EQ(again.eSpell->ItemIndex(), 0); // opens on "Spellchecker Default" whatever is stored
    // A paper number that the list does not know must not leave the box without a selection: 99
    // falls back to "A4".
    reread->Paper = 99;
    TFExportWord unknown(nullptr, reread.get(), &report);
    EXPECT_EQ(unknown.ePaper->Items()->Strings(unknown.ePaper->ItemIndex()), "A4");

    auto x = Group(extoExcel);
    TFExportExcel excel(nullptr, x.get(), &report);
    // With no column selected the index is -1, and it must be stored as 'A' rather than as a
    // character computed from -1.
    excel.eCol->SetItemIndex(-1);
    excel.eRow->SetText("3");
    excel.OKBtnClick(nullptr);
    EXPECT_EQ(Group(extoExcel)->StartColumn, 'A');
    EXPECT_EQ(Group(extoExcel)->StartRow, 3);
    EXPECT_EQ(excel.ModalResult(), mrOk);
}

// A start row, an underline height, a margin or a word wrap that is no whole number of its range is
// refused: the dialog stays open and nothing is stored.
TEST_F(ExportDialogTest, NumbersThatAreNoneOrOutOfTheirRangeAreRefused) {
    // Each text goes into a margin, the underline height and the word wrap in turn. The texts
    // cover words, a letter before a digit, nothing, fractions with point and comma, a negative
    // number, and one value on either side of the range.
    const char* const wrong[] = {"abc", "x7", "", "2.5", "-1", "0", "51", "12,5"};
    for (const char* text : wrong) {
        SCOPED_TRACE(text);
        auto word = Group(extoWord);
        {
            TFExportWord dialog(nullptr, word.get(), &report);
            dialog.MarginT->SetText(text);
            dialog.OKBtnClick(nullptr);
            EXPECT_EQ(dialog.ModalResult(), mrNone);
        }
        // Compares the stored margin with the one in the group the dialog was given, so a value
        // written to just one of the two is noticed.
        EXPECT_EQ(Group(extoWord)->PageInfo.MsoMargins.Top, word->PageInfo.MsoMargins.Top);
        auto excel = Group(extoExcel);
        {
            TFExportExcel dialog(nullptr, excel.get(), &report);
            // The column is a valid choice and only the underline height is wrong. If OKBtnClick
            // stored field by field while checking, the column would already be saved when the
            // refusal comes.
            dialog.eCol->SetItemIndex(3);
            dialog.eLines->SetText(text);
            dialog.OKBtnClick(nullptr);
            EXPECT_EQ(dialog.ModalResult(), mrNone);
        }
        EXPECT_EQ(Group(extoExcel)->StartColumn, excel->StartColumn) << "nothing of the dialog stored";
        EXPECT_EQ(Group(extoExcel)->Underline, excel->Underline);
        auto print = Group(extoPrint);
        const int wrap = print->rWrap();
        {
            TFPageFormatMono dialog(nullptr, print.get());
            // The word wrap allows larger numbers than the other fields, so 51 would be accepted
            // here; 501 takes its place as the value above the range.
            dialog.eWordWrap->SetText(std::string(text) == "51" ? "501" : text);
            // Marks the form as edited by hand, so that the OK click has something to save and the
            // refusal is really put to the test.
            dialog.Modified = true;
            dialog.BtnOKClick(nullptr);
            EXPECT_EQ(dialog.ModalResult(), mrNone);
        }
        EXPECT_EQ(Group(extoPrint)->rWrap(), wrap);
    }
    // The ends of the ranges are taken.
    auto excel = Group(extoExcel);
    TFExportExcel dialog(nullptr, excel.get(), &report);
    dialog.eRow->SetText("5");
    dialog.eLines->SetText("20");
    dialog.OKBtnClick(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(Group(extoExcel)->StartRow, 5);
    EXPECT_EQ(Group(extoExcel)->Underline, 20);
}

TEST_F(ExportDialogTest, StyleSheetsOfTheHtmlGenerator) {
    // Surrounding blanks are cut, a missing extension is added and a foreign one is replaced:
    // "Blue.txt" becomes "Blue.css", not "Blue.txt.css".
    const std::pair<const char*, const char*> names[] = {{"Blue", "Blue.css"}, {"Blue.txt", "Blue.css"}, {" Red ", "Red.css"}};
    for (const auto& [typed, file] : names) EXPECT_EQ(TFExpoHtml::StyleFileName(typed), file);

    SaveToFile(PathTemplCss("Pages Set2") + "Email.css", "a{}");
    // Has to come before Html(), because the dialog picks its set from the stored folder when it
    // opens.
    WriteSetsFolder(templPages, "Pages Set2");
    auto form = Html();
    TFExpoHtml& html = *form;
    EXPECT_EQ(html.eTempl->Text(), "Pupils.htm");
    EXPECT_EQ(html.StyleSheetName(), "Email.css");
    // The copies are numbered from 2 and never replace an existing sheet: the first click gives
    // Email2.css, the second Email3.css.
    html.stylesDupClick(nullptr);
    html.stylesDupClick(nullptr);
    EXPECT_EQ(Items(html.LB_Styles), (std::vector<AnsiString>{"Email.css", "Email2.css", "Email3.css"}));
    AnswerNextModal([](TCustomForm* f) {
        // "Blue.txt" alone would be accepted and become Blue.css, as the table above shows; it is
        // the path in front that makes the rename fail.
        dynamic_cast<TFInput*>(f)->Edit1->SetText("../Blue.txt");
        f->SetModalResult(mrOk);
    });
    html.styleRenameClick(nullptr);
    EXPECT_TRUE(boxes.Has("may not hold"));
    // A set without style sheets: the style commands and the generate links rest.
    ForceDirectories(PathTemplCss("Pages Set3"));
    html.FillSets("Pages Set3");
    // The click handler is called by hand after FillSets, so that the style list and the links are
    // brought into line with the newly selected set.
    html.LB_SetsClick(nullptr);
    EXPECT_EQ(html.StyleSheetName(), "");
    EXPECT_FALSE(dynamic_cast<TControl*>(html.FindComponent("GenerateHTMLtempl"))->Enabled());
    EXPECT_FALSE(html.PrepareGeneration(html.StyleSheetName(), false));
}

TEST_F(ExportDialogTest, PageFormatSamplesCancelSwitchAndCopyToAll) {
    auto g = Group(extoPrint);
    // 16 points is above the 12 that the print dialog shows at most and so tells the two dialogs
    // apart: the same group gives a sample of 12 in TFPageFormatMono and of 16 in TFPageFormatMso.
    g->rExpos(expoiTitle)->rFont()->SetSize(16);
    {
        TFPageFormatMono mono(nullptr, g.get());
        EXPECT_EQ(mono.Title->Font()->Size(), 12);
        EXPECT_EQ(mono.Partner(mono.Value1), mono.Value2);
    }
    {
        TFPageFormatMso mso(nullptr, g.get());
        EXPECT_EQ(mso.Title->Font()->Size(), 16);
        EXPECT_FALSE(mso.eTableAlignment->Visible());
    }
    // Cancel after a change reloads the group from its scheme file.
    g->Save();
    // Read after the save, so it equals the colour in the scheme file that Cancel goes back to.
    const TColor saved = g->rExpos(expoiGridLnTop)->rColor();
    {
        TFPageFormatMono mono(nullptr, g.get());
        // The group is changed directly, without the colour dialog, so Modified has to be set by
        // hand for Cancel to see an edit to undo.
        g->rExpos(expoiGridLnTop)->wColor(0x00123456);
        mono.Modified = true;
        mono.BtnCancelClick(nullptr);
    }
    EXPECT_EQ(g->rExpos(expoiGridLnTop)->rColor(), saved);
    // Switching the scheme saves the edits of the old one first.
    {
        TFPageFormatMono mono(nullptr, g.get());
        g->rExpos(expoiGridLnTop)->wColor(0x00654321);
        mono.Modified = true;
        // Three things happen in order: the edits go to the old scheme's file, the group is loaded
        // from scheme 2, and Modified is cleared. Loading first would lose the edit, which the way
        // back to scheme 1 below would reveal.
        mono.Theme1Click(2);
        EXPECT_FALSE(mono.Modified);
        EXPECT_EQ(Global.ThemePrint, 2);
        EXPECT_NE(g->rExpos(expoiGridLnTop)->rColor(), TColor(0x00654321));
        EXPECT_EQ(mono.ThemeBtn->Caption(), "Click here to change Colour Scheme #2");
        mono.Theme1Click(1);
        // The blocks build on each other: this colour stays in the group and is what Copy to All
        // hands on to the other reports below.
        EXPECT_EQ(g->rExpos(expoiGridLnTop)->rColor(), TColor(0x00654321));
    }
    // Copy to All gives the other reports the colours and alignments, not the fonts.
    {
        TFPageFormatMono mono(nullptr, g.get());
        // For a text element the font's colour is the element's colour: it is set through rFont
        // here and read through rColor in the other reports.
        g->rExpos(expoiGridText)->rFont()->SetColor(0x000000AA);
        g->rExpos(expoiGridText)->rFont()->SetName("Liberation Serif");
        mono.bCopyAllClick(nullptr);
    }
    for (const char* name : {"FWanup", "FCashFlow", "FEditTestCentre"}) {
        // Each group is built after the copying under another report's name, so it shows what that
        // report would load.
        TExpoGroup other(name, nullptr, extoPrint, false);
        EXPECT_EQ(other.rExpos(expoiGridText)->rColor(), TColor(0x000000AA)) << name;
        EXPECT_EQ(other.rExpos(expoiGridLnTop)->rColor(), TColor(0x00654321)) << name;
        EXPECT_NE(other.rExpos(expoiGridText)->rFont()->Name(), "Liberation Serif") << name;
    }
}

TEST_F(ExportDialogTest, PageFormatSampleClicksChangeTheAlignment) {
    // The font dialog offers the alignment of the element clicked; the choice restyles the sample and
    // its partner and is saved with the group. An element without an alignment of its own (the table's
    // text) is offered none and keeps its left alignment.
    struct Case {
        bool office;
        TExpoIndex element;
        const char* radio; // nullptr: no alignment offered
        TPrintAlignment after;
    } cases[] = {{false, expoiTitle, "RadioCenter", pnCenter},
                 {true, expoiFoot, "RadioLeft", pnLeft},
                 {true, expoiGridText, nullptr, pnLeft}};
    for (const Case& c : cases) {
        auto g = Group(c.office ? extoWord : extoPrint);
        // The Office dialog is held through a pointer to the print dialog's type, so one loop body
        // can drive both.
        std::unique_ptr<TFPageFormatMono> form(c.office ? new TFPageFormatMso(nullptr, g.get())
                                                        : new TFPageFormatMono(nullptr, g.get()));
        TLabel* sample = nullptr;
        // Takes the first label that shows the wanted element. An element can have two samples,
        // and the second one is reached through Partner below.
        for (TLabel* l : form->Samples)
            if (!sample && form->ElementOf(l) == g->rExpos(c.element)) sample = l;
        ASSERT_NE(sample, nullptr);
        bool offered = false;
        AnswerNextModal([&](TCustomForm* f) {
            // Where no alignment is expected, RadioLeft is looked up instead, so that the check
            // can tell a hidden or absent radio from a visible one.
            auto* radio = dynamic_cast<TRadioButton*>(f->FindComponent(c.radio ? c.radio : "RadioLeft"));
            offered = radio && radio->Visible();
            if (radio && c.radio) radio->Click();
            f->SetModalResult(mrOk);
        });
        form->SetSampleColorClick(sample);
        EXPECT_EQ(offered, c.radio != nullptr) << int(c.element);
        // Holds for the table text as well: confirming the font dialog marks the group as changed
        // even when no alignment was on offer.
        EXPECT_TRUE(form->Modified);
        EXPECT_EQ(g->rExpos(c.element)->rAlignment(), c.after) << int(c.element);
        const TAlignment shown = c.after == pnCenter ? taCenter : c.after == pnRight ? taRightJustify : taLeftJustify;
        EXPECT_EQ(sample->Alignment(), shown);
        if (TLabel* partner = form->Partner(sample)) EXPECT_EQ(partner->Alignment(), shown);
        form->BtnOKClick(nullptr);
        auto reread = Group(c.office ? extoWord : extoPrint);
        EXPECT_EQ(reread->rExpos(c.element)->rAlignment(), c.after) << int(c.element);
    }
}

TEST_F(ExportDialogTest, PageFormatFontSizeAndTableAlignment) {
    auto g = Group(extoPrint);
    TFPageFormatMono mono(nullptr, g.get());
    // "Font Size": the page's fixed-pitch font dialog; its size goes to every text element, the samples
    // show it up to 12 points.
    bool fixedOnly = true;
    AnswerNextModal([&](TCustomForm* f) {
        auto* faces = dynamic_cast<TListBox*>(f->FindComponent("ListFace"));
        for (int i = 0; faces && i < faces->Items()->Count(); ++i)
            fixedOnly = fixedOnly && Screen->IsFixedPitch(faces->Items()->Strings(i));
        // 14 is above the sample limit of 12, so the elements must take 14 while the sample label
        // stays at 12.
        dynamic_cast<TEdit*>(f->FindComponent("EditSize"))->SetText("14");
        f->SetModalResult(mrOk);
    });
    mono.bPageFont->Click();
    EXPECT_TRUE(fixedOnly);
    EXPECT_TRUE(mono.Modified);
    for (TExpoIndex e : {expoiTitle, expoiText, expoiGridText, expoiFoot})
        EXPECT_EQ(g->rExpos(e)->rFont()->Size(), 14) << int(e);
    EXPECT_EQ(mono.Text1->Font()->Size(), 12);
    // The table alignment places the sample table in its panel: right, then centred.
    const int free = mono.GridPan->Width() - mono.GridTable->Width();
    // The item number is also the value stored in TableAlign. With a panel of 300 and a table of
    // 200, free is 100: item 1 puts the left edge at 100, item 2 at 50 and item 0 back at 0.
    for (const auto& [item, left] : {std::pair{1, free}, std::pair{2, free / 2}, std::pair{0, 0}}) {
        mono.eTableAlignment->SetItemIndex(item);
        // In the VCL, setting ItemIndex from code does not raise OnChange, so the handler is
        // called here as a user's choice would.
        mono.eTableAlignment->OnChange(mono.eTableAlignment);
        EXPECT_EQ(g->TableAlign, item);
        EXPECT_EQ(mono.GridTable->Left(), left) << item;
    }
    // The loop ended on 0, so the alignment is moved to 2 once more; finding 2 in the reread group
    // then proves that OK saved it.
    mono.eTableAlignment->SetItemIndex(2);
    mono.eTableAlignment->OnChange(mono.eTableAlignment);
    mono.BtnOKClick(nullptr);
    EXPECT_EQ(Group(extoPrint)->TableAlign, 2);
}

TEST_F(ExportDialogTest, ResetNeedsTheDefaultSchemeFile) {
    auto g = Group(extoPrint);
    // A marker colour that no reset would produce: it must survive the failed resets and be gone
    // after the one that works.
    g->rExpos(expoiTitle)->wColor(0x00010203);
    {
        TFPageFormatMono mono(nullptr, g.get());
        mono.bResetClick(nullptr);
        mono.bResetAllClick(nullptr);
    }
    EXPECT_TRUE(boxes.Has("Unable to reset. The default Theme file is missing."));
    EXPECT_EQ(g->rExpos(expoiTitle)->rColor(), TColor(0x00010203));

    WriteMissingDefaultSchemes();
    // ThemeFname(true) names the file of the defaults and ThemeFname(false) the one in use; Reset
    // All makes the second equal to the first.
    const std::string file = Host(TExpoGroup::ThemeFname(true));
    const auto lines = test_support::OfficeFactLines(file);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "section=FEditTestCentre"), 1) << file;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "key:FInvoices_List:paper=7"), 1);
    TFPageFormatMono mono(nullptr, g.get());
    mono.bResetClick(nullptr);
    EXPECT_NE(g->rExpos(expoiTitle)->rColor(), TColor(0x00010203));
    // The reset changes only the group in memory, so it counts as an edit that still has to be
    // saved.
    EXPECT_TRUE(mono.Modified);
    g->Save();
    mono.bResetAllClick(nullptr);
    EXPECT_EQ(test_support::ReadWholeFile(Host(TExpoGroup::ThemeFname(false))),
              test_support::ReadWholeFile(file));
}

TEST_F(ExportDialogTest, EmailOptionsRadiosAndTheStoredMethod) {
    struct TCase {
        Word stored;
        const char* group1;
        const char* group2;
        bool outlookOn;
    };
    // The first group picks the mail program, the second what Outlook does with the e-mail.
    // Methods 3, 4 and 5 share the Outlook radio and differ in the second group; 1 and 2 leave
    // that group on preview and disabled.
    const TCase cases[] = {{1, "bSEO_OVU_SMTP", "bSEO_MS_OUTLOOK_PREVIEW", false},
                           {2, "bSEO_OUTLOOK_EXPRESS", "bSEO_MS_OUTLOOK_PREVIEW", false},
                           {3, "bSEO_MS_OUTLOOK", "bSEO_MS_OUTLOOK_PREVIEW", true},
                           {4, "bSEO_MS_OUTLOOK", "bSEO_MS_OUTLOOK_OUTBOX", true},
                           {5, "bSEO_MS_OUTLOOK", "bSEO_MS_OUTLOOK_SEND", true}};
    for (const TCase& c : cases) {
        // Set before the form is built, because the constructor takes the radios from it.
        SEO = c.stored;
        TFEmailOptions form(nullptr);
        EXPECT_TRUE(dynamic_cast<TRadioButton*>(form.FindComponent(c.group1))->Checked()) << c.stored;
        EXPECT_TRUE(dynamic_cast<TRadioButton*>(form.FindComponent(c.group2))->Checked()) << c.stored;
        EXPECT_EQ(form.bSEO_MS_OUTLOOK_OUTBOX->Enabled(), c.outlookOn);
        // Pressing OK without a change has to give back the same number, in the variable and in
        // the settings file alike.
        form.BtnOKClick(nullptr);
        EXPECT_EQ(SEO, c.stored);
        EXPECT_EQ(Lif->rInt("user", "SEO", 0), c.stored);
    }
    SEO = 4;
    TFEmailOptions form(nullptr);
    // Method 4 has left the second group on the outbox radio. With Outlook Express chosen that
    // group must be ignored, so OK gives 2.
    form.bSEO_OUTLOOK_EXPRESS->SetChecked(true);
    form.OptionsClick(2);
    EXPECT_FALSE(form.bSEO_MS_OUTLOOK_SEND->Enabled());
    form.BtnOKClick(nullptr);
    EXPECT_EQ(SEO, 2);
}

TEST_F(ExportDialogTest, MailProgramHandOff) {
    SaveToFile(home / "att.txt", "attached");
    TStringList attachments;
    attachments.Add((home / "att.txt").c_str());
    ASSERT_TRUE(SendMailThroughOutlook("ann@example.com; bob@example.com", "Lessons 2/11 and 3/11",
                                       "<html><body>Hello</body></html>", 3, &attachments));
    const AnsiString first = OLOOK ? OLOOK->LastFile : AnsiString();
    TOLOOK module(nullptr);
    ASSERT_TRUE(module.SendOutlookMail("ann@example.com", "Lessons 2/11 and 3/11", 3, nullptr, "<p>Hi</p>"));
    const std::string file = Host(module.LastFile);
    EXPECT_EQ(std::filesystem::path(file).parent_path().filename(), "Emails_Outlook");
    const std::string name = std::filesystem::path(file).filename();
    // The slashes of the subject cannot stand in a file name and become blanks, so the 21
    // characters of "Lessons 2/11 and 3/11" begin the name as "Lessons 2 11 and 3 11". The Subject
    // inside the e-mail keeps its slashes.
    EXPECT_EQ(name.substr(0, 21), "Lessons 2 11 and 3 11");
    EXPECT_EQ(name.substr(name.size() - 4), ".eml");
    ASSERT_TRUE(module.SendOutlookMail("ann@example.com", "Lessons 2/11 and 3/11", 3, nullptr, "<p>Hi</p>"));
    EXPECT_NE(Host(module.LastFile), file); // the same second, another name
    auto facts = test_support::OfficeFacts(file);
    EXPECT_EQ(facts["To"], "ann@example.com");
    EXPECT_EQ(facts["Subject"], "Lessons 2/11 and 3/11");
    EXPECT_NE(facts["body"].find("<p>Hi</p>"), std::string::npos);
    EXPECT_TRUE(boxes.Has("handed to the mail program"));
    EXPECT_FALSE(boxes.Has("E-mail has been sent"));
    // One from SendMailThroughOutlook and two from the module: each preview opens its own file.
    EXPECT_EQ(Opened.size(), 3u);

    // "Save e-mails in Inbox" keeps the e-mail in the Drafts folder; "Send immediately" needs the
    // program's SMTP account, which is not set here.
    EXPECT_TRUE(module.SendOutlookMail("ann@example.com", "x", 4, nullptr, "x"));
    EXPECT_EQ(std::filesystem::path(Host(module.LastFile)).parent_path().filename(), "Emails_Drafts");
    // Cleared so that the texts expected next can only come from the calls that follow.
    boxes.Shown.clear();
    EXPECT_FALSE(module.SendOutlookMail("ann@example.com", "x", 5, nullptr, "x"));
    EXPECT_TRUE(boxes.Has("Tarvelix requires default SMTP account to send e-mail."));
    EXPECT_FALSE(module.SendOutlookMail("", "x", 3, nullptr, "x"));
    EXPECT_TRUE(boxes.Has("Recipient e-mail address is not set"));

    // A file where the preview folder should be: the failure is an error and the answer false.
    std::filesystem::remove_all(Host(OutputEmailOutlook()));
    // The path ends in a separator; cutting it off gives the folder's own name to a file, so the
    // folder cannot be created and saving fails.
    SaveToFile(OutputEmailOutlook().substr(0, OutputEmailOutlook().size() - 1), "x");
    boxes.Shown.clear();
    EXPECT_FALSE(module.SendOutlookMail("ann@example.com", "x", 3, nullptr, "x"));
    EXPECT_TRUE(boxes.Has("The e-mail could not be saved"));
    EXPECT_FALSE(boxes.Has("handed to the mail program"));
    (void)first;
}

TEST_F(ExportDialogTest, Gallery) {
    auto g = Group(extoWord);
    // Filled in so that the pictures show the record choices and the period filter in use rather
    // than the disabled state of an empty report.
    report.RecordsOffered = oaAll;
    report.RecordCount = 12;
    report.HeaderFilter = ftPeriod;
    report.Title = "Pupils";
    {
        TFPageFormatMono mono(nullptr, g.get());
        Snap(&mono, "export_page_format_print");
    }
    {
        TFPageFormatMso mso(nullptr, g.get());
        Snap(&mso, "export_page_format_office");
    }
    {
        TFExportExcel excel(nullptr, g.get(), &report);
        Snap(&excel, "export_dialog_spreadsheet");
    }
    {
        TFExportWord word(nullptr, g.get(), &report);
        Snap(&word, "export_dialog_word");
    }
    {
        auto html = Html();
        Snap(html.get(), "export_dialog_html");
    }
    // Method 4 selects Outlook, so the second group of radios is enabled in the picture.
    SEO = 4;
    TFEmailOptions options(nullptr);
    Snap(&options, "export_email_options_send");
    options.Folio1->SetActivePageIndex(1);
    Snap(&options, "export_email_options_templates");
}

} // namespace
