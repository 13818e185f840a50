/*
 * Runs a modal dialog that sets a caption and an item for each line of a booking cell, separately
 * for lessons and for tests. It works on two private copies, and one set of row controls serves
 * both pages: on a page change the rows are read into the copy of the page left, then filled from
 * the copy of the page entered. OK reads the open page last. EditCellFormats then hands both
 * copies to the caller, stores them and refreshes the diary; after any other close the caller's
 * formats stay as they were.
 */
#include "diary/diarycellformat.h"

#include "diary/diary.h"
#include "diary/diarybase.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cc_users.h"
#include "shell/dlg_parts.h"

namespace {

constexpr int kRowTop = 52;
constexpr int kRowHeight = 30;

template <class T> T* PlaceOn(TWinControl* parent, TComponent* owner, const AnsiString& name, int l, int t, int w, int h) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

} // namespace

// The position in this list is the code kept in a format's Items and also the index in the combo
// boxes, so reordering the names would change what saved formats mean.
const char* const* CellItemNames() {
    static const char* const names[CellItemCount] = {
        "[None]",        "Pupil",    "Start time", "Test time",   "Duration", "Subject",
        "Charge",        "Hours counter", "Home Tel", "Work Tel", "Cell Phone", "Address",
        "Street",        "Town",     "County",     "Postcode",    "Pickup Address", "Vehicle"};
    return names;
}

TFCellFormat::TFCellFormat(TComponent* owner, const TCellFormat& lessonFormat, const TCellFormat& testFormat)
    : TFBaseNoPrint(owner, BsWin_MODAL) {
    Formats[0] = lessonFormat;
    Formats[1] = testFormat;
    SetName("FCellFormat");
    SetCaption("Booking Display Format");
    Head1->SetCaption("Booking Display Format");
    SetHelpTopic("Q_0140-Booking_Format.htm");
    // The pages and, on their right, the side menu's column.
    SetClientWidth(640 + InternalLinks->Width());
    SetClientHeight(400);
    if (HelpTopic) HelpTopic->SetCaption("Help on Booking Format");

    Folio1 = PlaceOn<TFolio>(this, this, "Folio1", 8, 44, 400, 348);
    Folio1->SetLabPosition(tpTop);
    Folio1->SetLabWidth(120);
    TStringList pages;
    pages.Add("Lesson Format");
    pages.Add("Test Format");
    Folio1->SetPageNames(pages);
    MakeCaptioned<TfcLabel>(Folio1, "lLabels", "Labels", 70, kRowTop - 4);
    MakeCaptioned<TfcLabel>(Folio1, "lFields", "Fields", 220, kRowTop - 4);
    for (int i = 0; i < CellFormatItems; ++i) {
        // Row i starts at 52 + 16 + i * 30: the first at 68, the second at 98.
        const int top = kRowTop + 16 + i * kRowHeight;
        MakeCaptioned<TfcLabel>(Folio1, ("lLine" + IntToStr(i + 1)).c_str(), "Line " + IntToStr(i + 1), 10, top + 3);
        Labels[i] = PlaceOn<TfcEdit>(Folio1, this, "eLabel" + IntToStr(i + 1), 70, top, 140, 22);
        Fields[i] = PlaceOn<TComboBox>(Folio1, this, "cbField" + IntToStr(i + 1), 220, top, 160, 22);
        Fields[i]->SetStyle(csDropDownList);
        for (int k = 0; k < CellItemCount; ++k) Fields[i]->Items()->Add(CellItemNames()[k]);
    }
    Folio1->AfterPageChange = [this](TObject*, int oldPage, int newPage) { FolioAfterPageChange(oldPage, newPage); };

    auto* note = PlaceOn<TfcParagraph>(this, this, "Note", 420, 60, 210, 200);
    note->Lines()->Add("Please note:");
    note->Lines()->Add("The test start time applies to the test only.");
    note->Lines()->Add("Blank lines are not displayed.");
    note->Lines()->Add("Hours counter and pupil's details may slowdown the screen drawing.");

    BtnOK = PlaceOn<TfcButton>(this, this, "BtnOK", 420, 310, 97, 33);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = PlaceOn<TfcButton>(this, this, "CancelBtn", 526, 310, 97, 33);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);

    Folio1->SetPageNumber(0);
    ShowFormat(Formats[0]);
}

// A code outside 1..17 is shown as "[None]" with no caption, so a damaged stored value cannot
// select a missing item. Code 5 selects "Subject"; 18 or -1 selects entry 0.
void TFCellFormat::ShowFormat(const TCellFormat& format) {
    for (int i = 0; i < CellFormatItems; ++i) {
        const int code = format.Items[i];
        const bool shown = code >= 1 && code < CellItemCount;
        Labels[i]->SetText(shown ? format.Captions[i] : AnsiString());
        Fields[i]->SetItemIndex(shown ? code : 0);
    }
}

void TFCellFormat::ReadFormat(TCellFormat& format) const {
    for (int i = 0; i < CellFormatItems; ++i) {
        // With nothing selected the index is -1, which is stored as 0 like "[None]".
        const int code = Fields[i]->ItemIndex();
        const bool shown = code >= 1 && code < CellItemCount;
        format.Items[i] = shown ? code : 0;
        // A caption typed beside "[None]" is dropped.
        format.Captions[i] = shown ? Labels[i]->Text() : AnsiString();
    }
}

void TFCellFormat::FolioAfterPageChange(int oldPage, int newPage) {
    // The old page must be read before the new one is shown, because both use the same rows. Page
    // numbers other than 0 and 1 are passed over.
    if (oldPage >= 0 && oldPage < 2) ReadFormat(Formats[oldPage]);
    if (newPage >= 0 && newPage < 2) ShowFormat(Formats[newPage]);
}

void TFCellFormat::BtnOKClick(TObject*) {
    const int page = Folio1->PageNumber();
    // Only the open page needs reading; the other was read when the user left it.
    if (page >= 0 && page < 2) ReadFormat(Formats[page]);
    SetModalResult(mrOk);
}

bool EditCellFormats(TDiaryDlg* diary, TCellFormat& lessonFormat, TCellFormat& testFormat) {
    TComponent* owner = Application->MainForm() ? static_cast<TComponent*>(Application->MainForm()) : Application;
    TFCellFormat dialog(owner, lessonFormat, testFormat);
    if (dialog.ShowModal() != mrOk) return false;
    // A user who may not edit was told so: nothing changes and the edit did not happen.
    if (DbUsers && DbUsers->rAccessDenied()) return false;
    lessonFormat = dialog.Formats[0];
    testFormat = dialog.Formats[1];
    // Without a diary the caller still gets the new formats, but they are not written to the
    // settings.
    if (!diary) return true;
    // The first call leaves the file unsaved and the second flushes it, so both sections go out in
    // one save.
    CellFormatIni(lessonFormat, false, "LF", false, Lif);
    CellFormatIni(testFormat, false, "TF", true, Lif);
    // The old needs are kept for comparison: the week is loaded again only when one of them
    // changed, otherwise a repaint is enough.
    const bool hours = diary->NeedHoursCount, details = diary->NeedPupilDetails;
    diary->UpdateFormatNeeds();
    if (hours != diary->NeedHoursCount || details != diary->NeedPupilDetails)
        diary->LoadWeekData();
    diary->InvalidatePage();
    return true;
}
