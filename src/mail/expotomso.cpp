// The export options base.

#include "mail/expotomso.h"

#include "foundation/fn_dates.h"
#include "foundation/glob.h"
#include "mail/pageformatmono.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_period.h"
#include "shell/prnexpo.h"

// Asks which records, filter and colour scheme an export takes, and writes the answers into Report
// and Global.ThemePrint. The constructor builds the controls and then presets them from those two.
// Filter and scheme clicks write their change at once; OK goes through ApplyOptions(), which
// settles records, filter and scheme before the dialog closes. Group may be null, and then the
// scheme is neither read nor stored. Report is used without a test, so it must be valid for as
// long as the dialog lives.
TFExpoToMSO::TFExpoToMSO(TComponent* owner, TExpoGroup* group, TReportInfo* report)
    : TFHtmlThemeMan(owner, 2, templPages), Group(group), Report(report) {
    SetHelpTopic("Q_6600-Export.htm");
    SetClientWidth(560);
    SetClientHeight(430);

    Records = Put<TGroupBox>(this, "Records", 170, 60, 370, 120);
    Records->SetCaption("Records");
    TisRec = Put<TRadioButton>(Records, "TisRec", 12, 22, 340, 22);
    TisRec->SetCaption("Current Record");
    TisRec->SetEnabled(false);
    AllRec = Put<TRadioButton>(Records, "AllRec", 12, 46, 340, 22);
    AllRec->SetCaption("All records");
    AllRec->SetEnabled(false);
    FilterHelp = Text(Records, "", 12, 76, 260);
    bFilter = Put<TButton>(Records, "bFilter", 282, 72, 76, 26);
    bFilter->SetCaption("Filter");
    bFilter->OnClick = [this](TObject* s) { bFilterClick(s); };

    Schemes = Put<TGroupBox>(this, "Schemes", 170, 190, 190, 100);
    Schemes->SetCaption("Colour Scheme");
    // Holds the addresses of the members, so the loop can create each button and store it in its
    // own field. Index i stands for scheme i + 1 throughout.
    TRadioButton** radios[] = {&bTheme1, &bTheme2, &bTheme3};
    for (int i = 0; i < 3; ++i) {
        const AnsiString name = "bTheme" + IntToStr(i + 1);
        *radios[i] = Put<TRadioButton>(Schemes, name.c_str(), 12, 20 + 24 * i, 170, 22);
        (*radios[i])->SetCaption("Colour Scheme " + IntToStr(i + 1));
    }
    // This choice stands when there is no Group; otherwise the stored scheme replaces it further
    // down.
    bTheme1->SetChecked(true);

    BtnOK = Put<TButton>(this, "BtnOK", 350, 390, 90, 28);
    BtnOK->SetCaption("OK");
    BtnOK->SetDefault(true);
    // The virtual call is resolved at the click, so a derived dialog's OKBtnClick runs although
    // the base wires it here. BtnOK has no modal result of its own; the handler must set it.
    BtnOK->OnClick = [this](TObject* s) { OKBtnClick(s); };
    CancelBtn = Put<TButton>(this, "CancelBtn", 450, 390, 90, 28);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);

    if (Group) {
        // The setting becomes an array index on the next line, so a value outside 1 to 3 is put
        // back to 1 first: 3 gives radios[2], but 0 would give radios[-1].
        if (Global.ThemePrint < 1 || Global.ThemePrint > 3) Global.ThemePrint = 1;
        (*radios[Global.ThemePrint - 1])->SetChecked(true);
    }
    // Only the user's clicks reload the group, not the selection made here.
    for (int i = 0; i < 3; ++i) (*radios[i])->OnClick = [this, i](TObject*) { bThemeClick(i + 1); };
    // A count of zero or less drops the number from the caption: 25 gives "All 25 records", 0
    // gives "All records".
    const auto counted = [this](const char* known, const char* unknown) {
        return Report->RecordCount > 0 ? Format(known, {Report->RecordCount}) : AnsiString(unknown);
    };
    // Both record buttons were created disabled, and each case enables what the report offers.
    // With any other value both stay disabled and unchecked, which ApplyOptions() turns into
    // oaOne.
    switch (Report->RecordsOffered) {
    case oaOne:
        TisRec->SetEnabled(true);
        TisRec->SetChecked(true);
        break;
    case oaList:
        AllRec->SetEnabled(true);
        AllRec->SetChecked(true);
        AllRec->SetCaption(counted("List of all %d records", "List of all records"));
        break;
    case oaAll:
        TisRec->SetEnabled(true);
        AllRec->SetEnabled(true);
        TisRec->SetChecked(true);
        AllRec->SetCaption(counted("All %d records", "All records"));
        break;
    default: break;
    }
    ShowFilterHelp();
    // Period and letter are the filters bFilterClick() can edit; a local filter is changed on the
    // report's own page.
    bFilter->SetEnabled(Report->HeaderFilter == ftPeriod || Report->HeaderFilter == ftAlpha);
}

TLabel* TFExpoToMSO::Text(TWinControl* parent, const AnsiString& caption, int left, int top, int width) {
    auto* l = new TLabel(this);
    l->SetParent(parent);
    l->SetWordWrap(true);
    l->SetCaption(caption);
    // The text starts 3 pixels below the given top: the filter line asked for at 76 runs from 79
    // to 115, inside its group box of height 120.
    l->SetBounds(left, top + 3, width, 36);
    return l;
}

// Reads the filter afresh from Report, so it has to be called again after each change of period or
// letter.
void TFExpoToMSO::ShowFilterHelp() {
    switch (Report->HeaderFilter) {
    case ftLocal: FilterHelp->SetCaption(Format("Please use the filter on the %s page", {Report->Title})); break;
    case ftPeriod:
        FilterHelp->SetCaption(IsPeriodNull(Report->Period) ? AnsiString("Click filter to select a period")
                                                            : TFCodePrint::PeriodText(Report->Period));
        break;
    case ftAlpha: FilterHelp->SetCaption(Rs::FormatAlphaFilter(Report->AlphaLetter)); break;
    default: FilterHelp->SetCaption("No filter available for this data");
    }
}

void TFExpoToMSO::AddOfficeButtons() {
    FormatBtn = Put<TButton>(this, "FormatBtn", 170, 390, 110, 28);
    FormatBtn->SetCaption("Page Format");
    FormatBtn->OnClick = [this](TObject* s) { FormatBtnClick(s); };
    // Changes the caption alone; the click handler from the base constructor stays.
    BtnOK->SetCaption("Export");
}

int TFExpoToMSO::SelectedScheme() const { return bTheme3->Checked() ? 3 : bTheme2->Checked() ? 2 : 1; }

void TFExpoToMSO::bFilterClick(TObject*) {
    if (Report->HeaderFilter == ftPeriod) {
        // The choice is made on a copy, so that answer 2 can leave the report's period as it was.
        // Answer 5 stores a pair of null dates in place of a range.
        TPeriod period = Report->Period;
        const int answer = SelectPeriod(period, "", HelpKeyword(), "All");
        if (answer == 2) return;
        Report->Period = answer == 5 ? TPeriod{NullDate, NullDate} : period;
        ShowFilterHelp();
    } else if (Report->HeaderFilter == ftAlpha) {
        char letter = Report->AlphaLetter;
        if (!SelectAlpha(letter)) return;
        Report->AlphaLetter = letter;
        ShowFilterHelp();
    }
}

void TFExpoToMSO::bThemeClick(int scheme) {
    if (!Group) return;
    // The scheme is set before Init(), so that the reloaded group can already see it.
    Global.ThemePrint = scheme;
    Group->Init();
}

void TFExpoToMSO::FormatBtnClick(TObject*) {
    if (Group) EditPageFormatMso(Group);
}

void TFExpoToMSO::OKBtnClick(TObject*) {
    ApplyOptions();
    SetModalResult(mrOk);
}

void TFExpoToMSO::ApplyOptions() {
    if (Group) {
        Global.ThemePrint = SelectedScheme();
        SaveCurrentTheme();
        Group->Init();
    }
    // AllRec stands for two requests: oaAll when the report offered oaAll, and oaList otherwise.
    // Offered oaAll with TisRec checked gives oaOne.
    if (!AllRec->Checked())
        Report->RecordsChosen = oaOne;
    else
        Report->RecordsChosen = Report->RecordsOffered == oaAll ? oaAll : oaList;
    // A period filter without a period chosen ends as ftNoFilt, so the report is not limited to an
    // empty range.
    const bool period = Report->HeaderFilter == ftPeriod && !IsPeriodNull(Report->Period);
    const bool alpha = Report->HeaderFilter == ftAlpha && static_cast<unsigned char>(Report->AlphaLetter) >= '9';
    Report->RecordFilter = period ? ftPeriod : alpha ? ftAlpha : ftNoFilt;
}
