// The record menu of the filtered lists window (the main menu's instructor or pupil commands, acting on
// the list's row) and the report of its page: the page's filter as label and value lines, then the two
// grid columns of every row of the page's list, printed, exported or filled into the page's HTML
// template.

#include <algorithm>
#include <memory>

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_filter.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "face/fcmenu.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "people/people_util.h"
#include "people/thelist.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"
#include "shell/money_seam.h"

namespace {

// The main menu's "Show invoices for selected pupil" carries this help context.
constexpr int kPupilInvoicesContext = 999999;

// Print widths of the two columns and the label width of the filter lines, by page.
struct TPageReport {
    const char* suffix;    // after the window caption in the title
    const char* template_; // the HTML template's name between "Filter_List_" and ".htm"
    // The label width leaves room for the page's longest label: "Applied Filter" has 14
    // characters, and "Allocated pupils only" on the pupils page has 21 of its 24.
    int width0, width1, labelWidth;
};
// Indexed by page number, so the order must be that of the list pages. Users clamp the page to 0
// to 3 first, which makes a page of -1 report as the instructors page.
constexpr TPageReport kReports[4] = {{" - Instructors", "Instructors", 41, 20, 14},
                                     {" - Instructor's Lessons", "Instructors_Lessons", 15, 30, 16},
                                     {" - Pupils", "Pupils", 41, 20, 24},
                                     {" - Pupil's Lessons", "Pupils_Lessons", 15, 30, 16}};

// An unknown page gives null here, and the callers treat that as a page without a list.
TTableBase* PageList(int page) {
    if (!DMF) return nullptr;
    switch (page) {
    case ListOvu: return DMF->OvuList;
    case ListLessons: return DMF->LessonList;
    case ListPup: return DMF->PupList;
    case ListPupilLessons: return DMF->PupilLessonList;
    default: return nullptr;
    }
}

TDataSet* PageSet(int page) {
    TTableBase* list = PageList(page);
    TDataSet* ds = list ? list->DataSet() : nullptr;
    // A closed dataset counts as none, so callers may read fields and counts without testing
    // Active again.
    return ds && ds->Active() ? ds : nullptr;
}

// The first item at any depth with the help context.
TMenuItem* FindByHelpContext(TMenuItem* parent, int context) {
    // Searches depth first in menu order: an item is tested before its submenu, and its submenu
    // before the next item. A null parent ends the loop at once, so the result is null.
    for (int i = 0; parent && i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (item->HelpContext() == context) return item;
        if (TMenuItem* deeper = FindByHelpContext(item, context)) return deeper;
    }
    return nullptr;
}

// Takes the name from the list's current row, so it follows the selection. A missing, closed or
// empty list gives an empty string.
AnsiString FullNameOf(TTableBase* list) {
    TDataSet* ds = list ? list->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty()) return AnsiString();
    return FULL_NAME(ds->FieldByName("Name1"), ds->FieldByName("Name2"));
}

// The flag boxes join their names without a space, so "Manual,Automatic" becomes "Manual,
// Automatic" in the report.
AnsiString Spaced(const AnsiString& list) {
    return StringReplace(list, ",", ", ", rfReplaceAll);
}

} // namespace

// ---- The record menu ----

AnsiString TFTheList::PageMenuKeywords(int page) {
    // The lesson pages share the menu of the person they belong to: instructor's lessons use the
    // instructor commands, and pupil's lessons the pupil ones.
    if (page == ListOvu || page == ListLessons) return "ovu";
    if (page == ListPup || page == ListPupilLessons) return "pup1;pup2;pup3";
    return AnsiString();
}

// The caller owns the returned menu. The result is null when there is no main form or its menu is
// not a TfcMainMenu, and both callers then show nothing.
TPopupMenu* TFTheList::BuildPageMenu(bool rightAligned) {
    TCustomForm* main = Application->MainForm();
    auto* menu = main ? dynamic_cast<TfcMainMenu*>(main->Menu()) : nullptr;
    if (!menu) return nullptr;
    TPopupMenu* popup = menu->CreatePopupDrop(PageMenuKeywords(Folio1->PageNumber()), rightAligned ? paRight : paLeft);
    // The copied commands ask the main window for their pupil, which takes this window's pupil on the
    // pupil pages; the invoices command goes to the list's pupil in any case.
    if (TMenuItem* invoices = FindByHelpContext(popup->Items(), kPupilInvoicesContext)) {
        // The action is detached first, because in the VCL an item linked to an action takes its
        // click handler from it.
        invoices->SetAction(nullptr);
        invoices->OnClick = [this](TObject* s) { ShowListPupilInvoices(s); };
    }
    return popup;
}

void TFTheList::bMenuClick(TObject*) {
    std::unique_ptr<TPopupMenu> popup(BuildPageMenu(true));
    if (!popup) return;
    popup->SetPopupComponent(bMenu);
    // The button's position is relative to Panel2, so that panel converts it. The point is the
    // button's lower right corner, which suits the right-aligned menu.
    const TPoint at = Panel2->ClientToScreen(TPoint{bMenu->Left() + bMenu->Width(), bMenu->Top() + bMenu->Height()});
    popup->Popup(at.X, at.Y);
}

void TFTheList::bPrintClick(TObject*) {
    // Set on every click because PopExport is a lasting menu, unlike the record menu, which is
    // built anew each time.
    PopExport->SetAlignment(paRight);
    PopExport->SetPopupComponent(bPrint);
    const TPoint at = Panel2->ClientToScreen(TPoint{bPrint->Left() + bPrint->Width(), bPrint->Top() + bPrint->Height()});
    PopExport->Popup(at.X, at.Y);
}

void TFTheList::GridMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbRight) return;
    std::unique_ptr<TPopupMenu> popup(BuildPageMenu(false));
    if (!popup) return;
    popup->SetPopupComponent(Grid);
    // The mouse position is relative to the grid, while Popup expects screen coordinates.
    const TPoint at = Grid->ClientToScreen(TPoint{x, y});
    popup->Popup(at.X, at.Y);
}

void TFTheList::ShowListPupilInvoices(TObject*) {
    // The two warnings concern the pupils and invoices tables as a whole, not the filtered list.
    // The pupil itself comes from the list, and an empty identifier ends the command silently.
    if (!TbPup || TbPup->DataSet()->IsEmpty()) {
        Warning("Pupils list is empty");
        return;
    }
    if (!TbInv || TbInv->DataSet()->IsEmpty()) {
        Warning("Invoices list is empty");
        return;
    }
    if (!DMF || !DMF->PupList) return;
    const AnsiString pupil = DMF->GetListPupSID();
    if (!pupil.empty()) MoneyNeighbour().ShowPupilInvoices(pupil, 1);
}

// ---- Reports ----

AnsiString TFTheList::ReportFileName() {
    const int page = std::clamp(Folio1->PageNumber(), 0, 3);
    // The pupils page, for example, gives "Filter_List_Pupils.htm".
    return AnsiString("Filter_List_") + kReports[page].template_ + ".htm";
}

AnsiString TFTheList::PageFileName() {
    const int page = Folio1->PageNumber();
    // A lesson page's file carries whose lessons it lists, run together with the template's name.
    if (page == ListLessons || page == ListPupilLessons) return InsertBeforeExt(ReportFileName(), LocatorLabel(page));
    return ReportFileName();
}

void TFTheList::ResetReport() {
    // The inherited reset goes first, so that the settings below are not overwritten by it.
    TFCodePrint::ResetReport();
    const int page = std::clamp(Folio1->PageNumber(), 0, 3);
    // The list writes its own filter lines.
    PrintFilterLine = false;
    // The suffix brings its own dash, so the caption is followed by " - Pupils" on the pupils
    // page.
    Report.Title = Caption() + kReports[page].suffix;
    TDataSet* ds = PageSet(page);
    Report.RecordCount = ds ? ds->RecordCount() : 0;
    // The people pages are narrowed by first letter and the lesson pages by period.
    // AlphaFilterTest and RecordDate supply the matching value for the same pairs of pages.
    Report.HeaderFilter = page == ListOvu || page == ListPup ? ftAlpha : ftPeriod;
}

AnsiString TFTheList::FilterBoxValue(const JEditEmptyText* box) {
    if (!box) return AnsiString();
    const AnsiString text = box->Text();
    // Splits at the first " = ", so "Grade = A" gives "A", and a value that contains the sign
    // itself stays whole. Text without it gives an empty value.
    const size_t at = text.find(" = ");
    return at == AnsiString::npos ? AnsiString() : text.substr(at + 3);
}

AnsiString TFTheList::FilterBoxLabel(const JEditEmptyText* box) {
    if (!box) return AnsiString();
    const AnsiString label = box->EmptyTextLabel();
    // Reads the fixed label and not the current text, so the name is the same whether or not a
    // condition is set. A label without " = " is returned whole.
    return label.substr(0, label.find(" = "));
}

AnsiString TFTheList::LetterFilterText() const {
    const char letter = Report.AlphaLetter;
    // Zero means that no letter is chosen, and '9' stands for the whole group of digits and
    // punctuation.
    if (letter == 0) return AnsiString();
    if (letter == '9') return "Starting with '0..9' and punctuation";
    return Format("Starting with '%s'", {AnsiString(1, letter)});
}

// Writes a rule, the filter lines, a second rule, the column titles and the rows, in that order.
// The result is true even after a cancel, when the text holds the rows written so far.
bool TFTheList::FillReport(TStrings&, TPrintStrings& text, char separator) {
    const int page = std::clamp(Folio1->PageNumber(), 0, 3);
    const TPageReport& settings = kReports[page];
    // An empty line whose index is kept; it is turned into a rule at the end, once the text is
    // complete.
    const int top = text.AddIndexed("", expoiNone);
    text.LabelWidth = settings.labelWidth;

    // The filter of the page: a label and a value per line; a box without a condition gives its line too.
    const auto filterLine = [&](const AnsiString& label, const AnsiString& value) { text.AddFilter(label, value, separator); };
    const auto tabLine = [&](const AnsiString& label, const AnsiString& value) {
        text.AddTabStr(label, value, separator, 0, expoiParaHead);
    };
    // The filter flag picks the line layout, and spaced adds a blank after each comma, which
    // matters for boxes that can list several names.
    const auto boxLine = [&](JEditEmptyText* box, bool filter, bool spaced) {
        const AnsiString value = spaced ? Spaced(FilterBoxValue(box)) : FilterBoxValue(box);
        if (filter)
            filterLine(FilterBoxLabel(box), value);
        else
            tabLine(FilterBoxLabel(box), value);
    };
    switch (page) {
    case ListOvu:
        filterLine("Applied Filter", LetterFilterText());
        boxLine(eOvu_Active, true, false);
        boxLine(eOvu_Grade, true, false);
        boxLine(eOvu_MotoCat, true, true);
        boxLine(eOvu_WorkDays, true, true);
        boxLine(eOvu_CarModel, true, false);
        boxLine(eOvu_WorkZip, true, false);
        break;
    case ListLessons:
        // Two lines with the same label: the first is the report's own period, the second the one
        // set in the page's filter box.
        tabLine("Applied Period", PeriodToStr(Report.Period, dfSmall));
        tabLine("Applied Period", PeriodToStr(eLsn_Period->Period(), dfSmall));
        for (JEditEmptyText* box : {static_cast<JEditEmptyText*>(eLsn_Kind), static_cast<JEditEmptyText*>(eLsn_Status),
                                    static_cast<JEditEmptyText*>(eLsn_Course)})
            boxLine(box, false, false);
        break;
    case ListPup:
        filterLine("Applied Filter", LetterFilterText());
        // The casts give the braced list a single element type, since the boxes are declared with
        // a class derived from JEditEmptyText.
        for (JEditEmptyText* box :
             {static_cast<JEditEmptyText*>(ePup_AllocPup), static_cast<JEditEmptyText*>(ePup_Waiting),
              static_cast<JEditEmptyText*>(ePup_MotoCat), static_cast<JEditEmptyText*>(ePup_Status),
              static_cast<JEditEmptyText*>(ePup_Course), static_cast<JEditEmptyText*>(ePup_PostCode)})
            boxLine(box, false, false);
        break;
    case ListPupilLessons:
        tabLine("Applied Period", PeriodToStr(Report.Period, dfSmall));
        tabLine("Pupil", FullNameOf(DMF ? DMF->PupList : nullptr));
        break;
    default: break;
    }
    const int middle = text.AddIndexed("", expoiNone);
    text.Add("");

    // The grid: the page's two columns over every row of the page's list.
    TGdbColumns& columns = *Grid->Columns();
    // One row format serves the titles and the rows, so the columns line up. The grid must have at
    // least two columns, as indexes 0 and 1 are used unchecked.
    const AnsiString row = RowFormat(separator, "%s | %s");
    text.AddTitle1(Format(row, {columns[0]->Title()->PrintCaption1(settings.width0, ' '),
                                columns[1]->Title()->PrintCaption1(settings.width1, ' ')}));
    TDataSet* ds = PageSet(page);
    const int count = ds ? ds->RecordCount() : 0;
    // The range leaves a third on top of the rows, at least 3 steps, for the work after the loop:
    // 30 rows give 40 and 6 rows give 9. The callback just raises a flag, which the loop tests.
    MakeProgress(Caption(), "Processing...", count + std::max(3, count / 3), [this] { Report.Cancelled = true; });
    text.InitGrid(ds);
    text.StartGrid();
    // Without an open dataset the loop is skipped and the report has its filter lines and titles
    // but no rows.
    while (ds && !ds->Eof()) {
        // Lets a click on the progress window through; without it the cancel flag could not change
        // while the loop runs.
        Application->ProcessMessages();
        if (Report.Cancelled) break;
        // An answer of 0 ends the report, 1 prints the row, and any other value skips it and goes
        // on.
        const Byte test = FilterRecord();
        if (test == 0) {
            SetProgress(Report.RecordCount);
            break;
        }
        if (test == 1)
            text.AddRow(Format(row, {columns[0]->PrintText(settings.width0, ' '), columns[1]->PrintText(settings.width1, ' ')}));
        // Also reached for skipped rows; otherwise the loop would test the same row for ever.
        ds->Next();
        StepProgress(1);
    }
    text.FinishGrid();
    // The first line and the one after the filter lines become rules as wide as the page.
    for (int at : {top, middle}) {
        text.SetStrings(at, MakeLine(text.rWrap()));
        // The lines were added with the plain style, so they need the filter style as well as the
        // new text.
        text.SetObjects(at, text.rExpos(expoiFilter));
    }
    // Leaving the loop by cancel or by an answer of 0 also comes through here, so the progress
    // window is closed in those cases too.
    EndProgress(150);
    return true;
}

void TFTheList::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    const int kind = Folio1->PageNumber();
    // Replaces each occurrence of the tag in the page text and leaves the page alone when the
    // template lacks it. Values are escaped, so a "<" in a name cannot turn into markup.
    const auto tag = [&page](const char* name, const AnsiString& value) {
        page = StringReplace(page, name, HtmlEscape(value), rfReplaceAll);
    };
    switch (kind) {
    case ListOvu:
        tag("[/FActive]", FilterBoxValue(eOvu_Active));
        tag("[/FGrade]", FilterBoxValue(eOvu_Grade));
        tag("[/FMotoCat]", Spaced(FilterBoxValue(eOvu_MotoCat)));
        tag("[/FWorkDays]", Spaced(FilterBoxValue(eOvu_WorkDays)));
        tag("[/FCarModel]", FilterBoxValue(eOvu_CarModel));
        tag("[/FWorkZip]", FilterBoxValue(eOvu_WorkZip));
        break;
    case ListLessons:
        tag("[/FPeriod]", PeriodToStr(eLsn_Period->Period(), dfSmall));
        tag("[/FLsnKind]", FilterBoxValue(eLsn_Kind));
        tag("[/FLsnStatus]", FilterBoxValue(eLsn_Status));
        tag("[/FCourse]", FilterBoxValue(eLsn_Course));
        break;
    case ListPup:
        tag("[/FAllocPup]", FilterBoxValue(ePup_AllocPup));
        tag("[/FWaiting]", FilterBoxValue(ePup_Waiting));
        tag("[/FMotoCat]", FilterBoxValue(ePup_MotoCat));
        tag("[/FStatus]", FilterBoxValue(ePup_Status));
        tag("[/FCourse]", FilterBoxValue(ePup_Course));
        tag("[/FPostcode]", FilterBoxValue(ePup_PostCode));
        break;
    case ListPupilLessons: tag("[/FName]", FullNameOf(DMF ? DMF->PupList : nullptr)); break;
    default: break;
    }
    if (TDataSet* ds = PageSet(kind)) {
        // Keeps the grid from following the cursor while the export walks through the rows. It
        // must be paired with EnableControls, or the grid would stay frozen.
        ds->DisableControls();
        ds->First();
        ExportNeighbour().TableToHTML(ds, page, nullptr);
        // Puts the cursor on the first row, so the row that was selected before the export is not
        // restored.
        ds->First();
        ds->EnableControls();
    }
}

TDateTime TFTheList::RecordDate() {
    const int page = Folio1->PageNumber();
    TDataSet* ds = page == ListLessons || page == ListPupilLessons ? PageSet(page) : nullptr;
    // The people pages and an empty lesson list have no date and give zero; otherwise it is the
    // date of the current lesson.
    return ds && !ds->IsEmpty() ? ds->FieldByName("LsnDate")->AsDateTime() : TDateTime(0);
}

Byte TFTheList::AlphaFilterTest() {
    const int page = Folio1->PageNumber();
    TDataSet* ds = page == ListOvu || page == ListPup ? PageSet(page) : nullptr;
    // The letter is tested against Name1 of the current row. Pages without a letter filter, and
    // lists that are not open, answer 1, the same value on which FillReport prints a row.
    return ds ? MatchAlphaFilter(ds->FieldByName("Name1")->AsString()) : 1;
}
