#pragma once
// The diary preferences dialog ("Diary Preferences"): on five pages the look of the week grid and of its
// day header, the program's date display, the currency symbol and the first day of the week. Changes act
// on the live diary at once; OK stores them, Cancel puts back the stored look and the date formats.

#include <array>
#include <memory>

#include "platform/rtl/types.h"
#include "shell/basenoprint.h"

class TComboBox;
class TDiary;
class TFolio;
class TFont;
class TfcButton;
class TfcEdit;
class TfcDbEditScroll;
class TfcLink;
class TfcParagraph;
class TfcRadio;

class TFPref : public TFBaseNoPrint {
public:
    TFPref(TComponent* owner, TDiary* diary);
    ~TFPref() override;

    // Page 1: stores the pick lists' choices in Global, sets the separator and rebuilds the formats.
    void ApplyDateSettings();
    void ShowSamples();
    // Stores everything OK stores; the dialog's OK button runs it, then closes.
    void SaveSettings();
    // The number boxes whole and in their ranges; the first that is not is refused on its page.
    bool CheckNumbers();
    // Gives the diary the number boxes' values that are whole and in their ranges.
    void ApplyNumbers();
    // Puts back the stored look and every date and first-day choice kept at opening.
    void RestoreSettings();

    TFolio* Folio1 = nullptr;
    // Page 0
    TComboBox* cbFirstDay = nullptr;
    TComboBox* cbHeadDateFmt = nullptr;
    TComboBox* cbHeadDayFmt = nullptr;
    TfcParagraph* HeadSample = nullptr;
    // Page 1
    TComboBox* cbWODF = nullptr;
    TComboBox* cbShortDate = nullptr;
    TComboBox* cbLongDate = nullptr;
    TfcEdit* eDateSep = nullptr;
    TfcParagraph* DateSample = nullptr;
    // Page 2: currency radios (group 1) and export radios (group 2)
    TfcRadio* rCurrency[6]{};
    TfcRadio* rExport[3]{};
    // Page 3
    TfcDbEditScroll* eRowHeight = nullptr;
    TComboBox* cbTimeInterval = nullptr;
    TComboBox* cbLineStyle[3]{};
    TfcDbEditScroll* eTimeColWidth = nullptr;
    TfcDbEditScroll* eWheelScroll = nullptr;
    // Page 4
    TfcDbEditScroll* eLsnHeadHeight = nullptr;
    TComboBox* cbDefaultCourse = nullptr;

    TfcButton* BtnOK = nullptr;
    TfcButton* CancelBtn = nullptr;

private:
    TComboBox* AddPick(const char* name, const AnsiString& caption, int page, int top, const char* items, int width = 150);
    // A number box with its caption, the name of its value in messages, its range and its unit.
    TfcDbEditScroll* AddNumber(const char* name, const AnsiString& caption, const AnsiString& label, int min, int max,
                               const AnsiString& unit, int page, int top);
    TfcLink* AddLink(const char* name, const AnsiString& caption, int page, int left, int top, std::function<void()> click);
    // Opens the colour dialog on the colour; the colour chosen, or the old one when it was cancelled.
    TColor PickColour(TColor colour);
    void PickFont(TFont& font);
    void ShowValues();

    TDiary* fDiary;
    char fOldSeparator;
    AnsiString fOldShortFormat, fOldLongFormat;
    std::unique_ptr<TFont> fOldClmFont, fOldLsnFont;
    // The first day of the week and the date choices, which the pick lists change at once.
    Byte fOldFirstDay, fOldWODF, fOldSDateOrder, fOldLDateOrder;
    AnsiString fOldShortFmt, fOldLongFmt;
    std::array<AnsiString, 4> fOldDisplayFormats;
    bool fShowing = false;
};

// Opens the dialog on the page, modally, with the diary grid as its owner.
void EditPreferences(TDiary* diary, int page);
