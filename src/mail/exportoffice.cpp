// The spreadsheet and word-processor export dialogs.

#include "mail/exportoffice.h"

#include <algorithm>
#include <memory>

#include "face/fcedit_value.h"
#include "foundation/fn_numbers.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/prnexpo.h"

// The list box in TFExportWord is filled in this order, so its item index is also the index here.
// "A4" must stay first because index 0 is the fallback, and the count of 12 is repeated in the
// loop and the check below.
const TPaperEntry PaperEntries[12] = {{"A4", 7},      {"A5", 9},      {"B4", 10},     {"B5", 11},
                                      {"Executive", 5}, {"Folio", 18}, {"Ledger", 19}, {"Legal", 4},
                                      {"Letter", 2},  {"Note", 20},   {"Quarto", 21}, {"Statement", 22}};

// ---- Spreadsheet ---------------------------------------------------------------------------------------

TFExportExcel::TFExportExcel(TComponent* owner, TExpoGroup* group, TReportInfo* report)
    : TFExpoToMSO(owner, group, report) {
    SetName("FExportExcel");
    SetCaption("Microsoft Excel Export");
    auto* start = Put<TGroupBox>(this, "StartFrom", 370, 190, 170, 130);
    start->SetCaption("Start From");
    Text(start, "Column:", 10, 22, 70);
    eCol = Put<TComboBox>(start, "eCol", 90, 22, 60, 24);
    // A drop-down list takes no typed text, so the column can only be one of the letters added
    // below.
    eCol->SetStyle(csDropDownList);
    for (const char* c : {"A", "B", "C", "D", "E"}) eCol->Items()->Add(c);
    Text(start, "Row:", 10, 52, 70);
    eRow = Put<TEdit>(start, "eRow", 90, 52, 60, 24);
    Text(start, "Table Underline Height:", 10, 82, 80);
    eLines = Put<TEdit>(start, "eLines", 90, 90, 60, 24);
    AddOfficeButtons();
    if (Group) {
        // A stored column outside A to E is not found and leaves the box without a selection; OK
        // then stores 'A'.
        eCol->SetItemIndex(eCol->Items()->IndexOf(AnsiString(1, Group->StartColumn)));
        eRow->SetText(IntToStr(Group->StartRow));
        eLines->SetText(IntToStr(Group->Underline));
    }
    PlaceBesideLinks(this, "Export to Microsoft Excel", "Help on Export", true);
}

// Works in the order read, store, save, then the inherited handler. Without a group there is
// nothing to store and only the inherited handler runs.
void TFExportExcel::OKBtnClick(TObject* sender) {
    if (Group) {
        // A number that is none, or outside its range, is refused under its box and nothing is stored.
        int row = 0, lines = 0;
        // Both numbers go into local variables first, so a bad second box cannot leave a
        // half-changed group. The test stops at the first refused box, so the second is not read
        // after a refusal.
        if (!ReadEditInteger(eRow, "Row", 1, 5, row) || !ReadEditInteger(eLines, "Table Underline Height", 1, 20, lines))
            return;
        const AnsiString letter = eCol->ItemIndex() >= 0 ? eCol->Items()->Strings(eCol->ItemIndex()) : AnsiString();
        // With nothing selected the letter is empty, and column A is taken.
        Group->StartColumn = letter.empty() ? 'A' : letter[0];
        Group->StartRow = row;
        Group->Underline = lines;
        Group->Save();
    }
    TFExpoToMSO::OKBtnClick(sender);
}

// ---- Word processor ------------------------------------------------------------------------------------

TFExportWord::TFExportWord(TComponent* owner, TExpoGroup* group, TReportInfo* report)
    : TFExpoToMSO(owner, group, report) {
    SetName("FExportWord");
    SetCaption("Microsoft Word Export");
    auto* paper = Put<TGroupBox>(this, "Paper", 370, 190, 170, 110);
    paper->SetCaption("Paper");
    Text(paper, "Orientation", 10, 18, 150);
    Portrait = Put<TRadioButton>(paper, "Portrait", 10, 40, 150, 22);
    Portrait->SetCaption("Portrait");
    Landscape = Put<TRadioButton>(paper, "Landscape", 10, 62, 150, 22);
    Landscape->SetCaption("Landscape");
    ePaper = Put<TComboBox>(paper, "ePaper", 10, 84, 150, 24);
    ePaper->SetStyle(csDropDownList);
    for (const TPaperEntry& p : PaperEntries) ePaper->Items()->Add(p.Name);

    auto* margins = Put<TGroupBox>(this, "Margins", 170, 300, 190, 80);
    margins->SetCaption("Page Margins (mm)");
    // The three arrays run in parallel. Holding the addresses of the member pointers lets the loop
    // create each box and store it in its own member.
    TEdit** edits[] = {&MarginL, &MarginR, &MarginT, &MarginB};
    const char* names[] = {"MarginL", "MarginR", "MarginT", "MarginB"};
    const char* captions[] = {"Left:", "Right:", "Top:", "Bottom:"};
    for (int i = 0; i < 4; ++i) {
        // The remainder gives the column and the quotient the row. "Bottom:" is number 3, so its
        // caption stands at 8 + 92 = 100 across and 20 + 28 = 48 down, and its box at 144 across.
        Text(margins, captions[i], 8 + 92 * (i % 2), 20 + 28 * (i / 2), 44);
        *edits[i] = Put<TEdit>(margins, names[i], 52 + 92 * (i % 2), 20 + 28 * (i / 2), 36, 24);
    }
    eSpell = Put<TComboBox>(this, "eSpell", 370, 310, 170, 24);
    eSpell->SetStyle(csDropDownList);
    // The position in this list is the number stored in the group's Spell, so the order must not
    // change.
    for (const char* s : {"Spellchecker Default", "Spellchecker ON", "Spellchecker OFF"}) eSpell->Items()->Add(s);
    eSpell->SetItemIndex(0);
    AddOfficeButtons();

    int index = 0; // "A4" when the group's code is not in the list
    // Without a group the margins stay empty, neither orientation is preset and the paper is "A4".
    if (Group) {
        const TMargin& m = Group->PageInfo.MsoMargins;
        MarginL->SetText(IntToStr(m.Left));
        MarginR->SetText(IntToStr(m.Right));
        MarginT->SetText(IntToStr(m.Top));
        MarginB->SetText(IntToStr(m.Bottom));
        (Group->PageInfo.MsoOrientation == 1 ? Landscape : Portrait)->SetChecked(true);
        for (int i = 0; i < 12; ++i)
            if (PaperEntries[i].Code == Group->Paper) index = i;
    }
    ePaper->SetItemIndex(index);
    PlaceBesideLinks(this, "Export to Microsoft Word", "Help on Export", true);
}

// Turns the selected item into its code: "Legal" is item 7 and gives 4. With nothing selected the
// index is -1 and the code of "A4", 7, is returned.
int TFExportWord::PaperCode() const {
    const int i = ePaper->ItemIndex();
    return i >= 0 && i < 12 ? PaperEntries[i].Code : 7;
}

void TFExportWord::OKBtnClick(TObject* sender) {
    if (Group) {
        // Each margin a number of millimetres from 1 to 50; a refused one stores nothing.
        int left = 0, right = 0, top = 0, bottom = 0;
        // The test stops at the first refused margin. All four are read into local variables
        // before the group is touched, so margins from two different entries never mix.
        if (!ReadEditInteger(MarginL, "Left", 1, 50, left) || !ReadEditInteger(MarginR, "Right", 1, 50, right) ||
            !ReadEditInteger(MarginT, "Top", 1, 50, top) || !ReadEditInteger(MarginB, "Bottom", 1, 50, bottom))
            return;
        TMargin& m = Group->PageInfo.MsoMargins;
        m.Left = left;
        m.Right = right;
        m.Top = top;
        m.Bottom = bottom;
        Group->PageInfo.MsoOrientation = Landscape->Checked() ? 1 : 0;
        Group->Paper = Byte(PaperCode());
        // An empty selection gives -1, which would become 255 as a Byte, so it is raised to 0, the
        // default entry.
        Group->Spell = Byte(std::max(0, eSpell->ItemIndex()));
        Group->Save();
    }
    TFExpoToMSO::OKBtnClick(sender);
}

bool AskExportToExcel(TComponent* owner, TExpoGroup* group, TReportInfo* report) {
    // The dialog is freed when the function returns, whichever button closed it. The choices
    // outlive it because OKBtnClick has already put them into the group.
    auto form = std::make_unique<TFExportExcel>(owner, group, report);
    return form->ShowModal() == mrOk;
}

bool AskExportToWord(TComponent* owner, TExpoGroup* group, TReportInfo* report) {
    auto form = std::make_unique<TFExportWord>(owner, group, report);
    // True only when the dialog was closed with OK; a null group is allowed, and the dialog then
    // stores nothing.
    return form->ShowModal() == mrOk;
}
