#pragma once
// The booking display format dialog ("Booking Display Format"): what each of the seven text lines of a
// booking cell shows, a caption and an item, separately for lessons and for driving tests.

#include <array>

#include "data/dm_lesson.h"
#include "shell/basenoprint.h"

class TComboBox;
class TDiaryDlg;
class TFolio;
class TfcButton;
class TfcEdit;

class TFCellFormat : public TFBaseNoPrint {
public:
    TFCellFormat(TComponent* owner, const TCellFormat& lessonFormat, const TCellFormat& testFormat);

    // The rows show the format / are read back into it.
    void ShowFormat(const TCellFormat& format);
    void ReadFormat(TCellFormat& format) const;
    void FolioAfterPageChange(int oldPage, int newPage);
    void BtnOKClick(TObject* sender);

    TFolio* Folio1 = nullptr;
    std::array<TfcEdit*, CellFormatItems> Labels{};
    std::array<TComboBox*, CellFormatItems> Fields{};
    TfcButton* BtnOK = nullptr;
    TfcButton* CancelBtn = nullptr;
    // The two private copies: page 0 the lesson format, page 1 the test format.
    TCellFormat Formats[2];
};

// The cell item names in the order of their codes ("[None]", "Pupil" ... "Vehicle").
const char* const* CellItemNames();
constexpr int CellItemCount = 18;

// Runs the dialog on the diary's formats; true when it closed with OK and the formats were taken. A user
// without edit rights is refused after OK: nothing is stored and the answer is false.
bool EditCellFormats(TDiaryDlg* diary, TCellFormat& lessonFormat, TCellFormat& testFormat);
