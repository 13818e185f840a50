// The overlap question.

#include "diary/overlapbooking.h"

#include <memory>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "diary/celledit.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"

namespace diary_dialogs {

// Builds the small controls that the diary's dialogs share, and from them the window that asks
// whether an overlap is accepted. Each builder makes the form or parent the owner of the new
// control, so callers hold plain pointers and do not free them. AskAcceptOverlap creates the
// window, fills its labels with texts that are already formatted, and turns the modal result into
// yes or no. The window does not compare or compute times itself.
TfcButton* DialogButton(TCustomForm* form, const char* name, const char* caption, int left, int top,
                        TModalResult result) {
    auto* b = new TfcButton(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, top, 97, 33);
    b->SetModalResult(result);
    // Both key roles follow from the result: mrOk answers Enter, mrCancel answers Esc, and a
    // button with another result gets neither.
    b->SetDefault(result == mrOk);
    b->SetCancel(result == mrCancel);
    return b;
}

TLabel* DialogText(TWinControl* parent, const AnsiString& caption, int left, int top, int width) {
    auto* l = new TLabel(parent);
    l->SetParent(parent);
    l->SetCaption(caption);
    // The height fits one line; a caller with longer text must enlarge the label, as the overlap
    // note does.
    l->SetBounds(left, top, width, 18);
    return l;
}

TfcLink* DialogLink(TWinControl* parent, const char* name, const char* caption, int left, int top) {
    auto* l = new TfcLink(parent);
    l->SetName(name);
    l->SetParent(parent);
    // The link sizes itself to its caption, so only its position is set below.
    l->SetAutoSize(true);
    l->SetCaption(caption);
    l->SetLeft(left);
    l->SetTop(top);
    return l;
}

TfcDbEditScroll* RollingEdit(TWinControl* parent, const char* name, const char* label, TKnopkaKind kind, int min,
                             int max, int left, int top, int width) {
    auto* e = new TfcDbEditScroll(parent);
    e->SetName(name);
    e->SetParent(parent);
    e->SetBounds(left, top, width, 22);
    e->WFakeMin(min);
    e->WFakeMax(max);
    e->SetFakeDisplayLabel(label);
    e->SetKnopkaKind(kind);
    return e;
}

void ShowMaskedDate(TfcDbEditScroll* edit) {
    edit->OnDisplayText = [edit](TObject*, AnsiString& text) {
        TField* f = edit->Field();
        // An unset date gives an empty text; formatting it would show the zero date instead.
        text = f && !f->IsNull() ? FormatDateTime(MaskDateFormat(), f->AsDateTime()) : AnsiString();
    };
}

std::unique_ptr<TBitmap> HelpGlyph(int size) {
    // The key colour marks what becomes transparent: the corners outside the disc keep it, so the
    // disc and the letter must not use it.
    constexpr TColor key = 0x00FF00FF;
    auto glyph = std::make_unique<TBitmap>();
    glyph->SetSize(size, size);
    TCanvas& c = *glyph->Canvas();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(key);
    c.FillRect(TRect{0, 0, size, size});
    // TColor holds blue, green, red from high to low, so this is blue B0, green 60, red 20.
    c.Brush()->SetColor(TColor(0x00B06020));
    c.Pen()->SetColor(TColor(0x00B06020));
    c.Ellipse(0, 0, size, size);
    // With a clear brush the letter is drawn without a filled box behind it.
    c.Brush()->SetStyle(bsClear);
    c.Font()->SetName("Arial");
    // A negative height sets the size of the characters without their leading. Multiplying first
    // keeps the integer division useful: size 16 gives 160 / 13 = 12, while 10 / 13 alone would be
    // 0.
    c.Font()->SetHeight(-(size * 10 / 13));
    c.Font()->SetStyle(fsBold);
    c.Font()->SetColor(clWhite);
    TRect r{0, 0, size, size};
    c.DrawText("?", r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    glyph->SetTransparentColor(key);
    glyph->SetTransparent(true);
    return glyph;
}

} // namespace diary_dialogs

using namespace diary_dialogs;

TFOverlapBooking::TFOverlapBooking(TComponent* owner) : TFBaseNoPrint(owner, 2) {
    SetName("FOverlapBooking");
    SetCaption("Overlap");
    Head1->SetCaption("The time of lessons overlaps");
    SetHelpTopic("Q_2090-Overlaped_Bookings.htm");
    HelpTopic->SetCaption("Help on Overlaps");
    SetClientWidth(520);
    SetClientHeight(260);
    auto* title = DialogText(this, "Overlapped Lesson", 16, 46);
    title->Font()->SetStyle(fsBold);
    DialogText(this, "Date:", 16, 72, 50);
    LabDate = DialogText(this, "", 70, 72, 260);
    DialogText(this, "Booked Lesson", 16, 100, 140)->Font()->SetStyle(fsBold);
    DialogText(this, "New lesson", 190, 100, 140)->Font()->SetStyle(fsBold);
    for (int column = 0; column < 2; ++column) {
        // The columns start at 16 and 190; the value labels below stand 48 further right, at 64
        // and 238.
        const int left = 16 + column * 174;
        DialogText(this, "Start:", left, 124, 44);
        DialogText(this, "End:", left, 146, 44);
    }
    LabBookedStart = DialogText(this, "", 64, 124, 100);
    LabBookedEnd = DialogText(this, "", 64, 146, 100);
    LabNewStart = DialogText(this, "", 238, 124, 100);
    LabNewEnd = DialogText(this, "", 238, 146, 100);
    DialogText(this, "Please note:", 16, 176, 90)->Font()->SetStyle(fsBold);
    auto* note = DialogText(this, "If you choose 'OK' then the lesson will be\rdouble booked.", 104, 176, 260);
    // The note takes two lines, twice the usual 18 pixels.
    note->SetHeight(36);
    note->SetWordWrap(true);
    BtnOK = DialogButton(this, "BtnOK", "&OK", 132, 218, mrOk);
    BtnCancel = DialogButton(this, "BtnCancel", "&Cancel", 240, 218, mrCancel);
}

bool AskAcceptOverlap(const AnsiString& date, const AnsiString& bookedStart, const AnsiString& bookedEnd,
                      const AnsiString& newStart, const AnsiString& newEnd) {
    std::unique_ptr<TFOverlapBooking> form(new TFOverlapBooking(Application));
    form->LabDate->SetCaption(date);
    form->LabBookedStart->SetCaption(bookedStart);
    form->LabBookedEnd->SetCaption(bookedEnd);
    form->LabNewStart->SetCaption(newStart);
    form->LabNewEnd->SetCaption(newEnd);
    // Closing the window in any way other than OK counts as a refusal.
    return form->ShowModal() == mrOk;
}
