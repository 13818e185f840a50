#pragma once
// The three small questions and reports of the diary: a pupil dropped on a booked cell joins the booking
// or makes a separate one ("Double Booking"); an overlap is accepted or refused ("Overlap"); and the
// bookings the week load could not place are listed, each one opened on the booking page ("Diary Errors").

#include <memory>

#include "face/fcedit.h"
#include "foundation/glob.h"
#include "shell/basenoprint.h"

class TfcButton;
class TfcDbEditScroll;
class TfcLink;
class TfcLabel;
class TfcListBox;
class TfcRadio;
class TBitmap;
class TLabel;
class TStrings;

class TFPupilDragOp : public TFBaseNoPrint {
public:
    explicit TFPupilDragOp(TComponent* owner);
    TfcRadio* RbGroup = nullptr;    // "Insert as a group member in the existing lesson"
    TfcRadio* RbSeparate = nullptr; // "Make a separate lesson"
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
};

class TFOverlapBooking : public TFBaseNoPrint {
public:
    explicit TFOverlapBooking(TComponent* owner);
    TLabel* LabDate = nullptr;
    TLabel* LabBookedStart = nullptr;
    TLabel* LabBookedEnd = nullptr;
    TLabel* LabNewStart = nullptr;
    TLabel* LabNewEnd = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
};

class TFDiaryErrors : public TFBaseWinCpp {
public:
    explicit TFDiaryErrors(TComponent* owner);
    // Opens the booking page for the selected line's lesson; the list stays as it is.
    void EditClick();
    TfcListBox* List = nullptr;
    TfcButton* BtnEdit = nullptr;
    TfcButton* BtnClose = nullptr;
};

// Cancel, the pupil joins the booking, or a separate (double) booking.
TPupDragOp AskPupilDropChoice();
// True when the user accepts the overlap of the new period with the booked one.
bool AskAcceptOverlap(const AnsiString& date, const AnsiString& bookedStart, const AnsiString& bookedEnd,
                      const AnsiString& newStart, const AnsiString& newEnd);
void ShowDiaryErrors(TStrings* errors);

// The parts the three windows share: a dialog button closing with its result (OK the default, Cancel the
// Esc button) and a plain text.
namespace diary_dialogs {
TfcButton* DialogButton(TCustomForm* form, const char* name, const char* caption, int left, int top,
                        TModalResult result);
// A plain text on the parent (a form or a panel of one), owned by the parent.
TLabel* DialogText(TWinControl* parent, const AnsiString& caption, int left, int top, int width = 200);
// An auto-sized link on the parent at left, top.
TfcLink* DialogLink(TWinControl* parent, const char* name, const char* caption, int left, int top);
// A rolling edit without a dataset: the kind, its bounds and the label of its private field.
TfcDbEditScroll* RollingEdit(TWinControl* parent, const char* name, const char* label, TKnopkaKind kind, int min,
                             int max, int left, int top, int width);
// The masked date edit shows its date in the digits its mask holds.
void ShowMaskedDate(TfcDbEditScroll* edit);
// The help glyph: a question mark in a blue disc, size pixels square, on a transparent ground.
std::unique_ptr<TBitmap> HelpGlyph(int size);
} // namespace diary_dialogs
