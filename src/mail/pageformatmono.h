#pragma once
// The page format dialogs: a report's export settings group edited on a sample page whose labels stand
// for the fourteen export elements, for printed pages (TFPageFormatMono) and for the office export
// (TFPageFormatMso); both switch, reset and copy the three colour schemes.

#include <array>
#include <vector>

#include "shell/basenoprint.h"
#include "shell/prnexpo.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TMenuItem;
class TPanel;
class TPopupMenu;

class TFPageFormatMono : public TFBaseNoPrint {
public:
    TFPageFormatMono(TComponent* owner, TExpoGroup* group, bool office = false);

    virtual void ShowElement(TLabel* label);
    virtual void StyleLabel(TLabel* label, TExportBas* element);
    // Every sample in its element's font (printed pages cap the size at 12 points), then styled.
    void FormShow();
    void SetSampleColorClick(TLabel* label);
    void bPageFontClick(TObject* sender);
    void eTableAlignmentChange(TObject* sender);
    void BtnOKClick(TObject* sender);
    void BtnCancelClick(TObject* sender);
    void bCopyAllClick(TObject* sender);
    void bResetClick(TObject* sender);
    void bResetAllClick(TObject* sender);
    void PopThemePopup();
    // Switches the colour scheme; a word wrap that is refused keeps the scheme.
    void Theme1Click(int scheme);
    void PlaceTable();

    TLabel* Partner(TLabel* label) const;
    TExportBas* ElementOf(const TLabel* label) const;

    bool Office;
    bool Modified = false;
    TButton* ThemeBtn = nullptr;
    TPopupMenu* PopTheme = nullptr;
    std::array<TMenuItem*, 3> Themes{};
    TEdit* eWordWrap = nullptr;
    TComboBox* eTableAlignment = nullptr;
    TLabel* LabTableAlignment = nullptr;
    TButton *bPageFont = nullptr, *bReset = nullptr, *bCopyAll = nullptr, *bResetAll = nullptr, *BtnOK = nullptr,
            *CancelBtn = nullptr;
    TPanel *Sample = nullptr, *GridPan = nullptr, *GridTable = nullptr;
    TLabel *HeadLine = nullptr, *Title = nullptr, *Subtitle = nullptr, *Company = nullptr, *Label1 = nullptr,
           *ParaHead = nullptr, *Text1 = nullptr, *Text2 = nullptr, *Title1 = nullptr, *Title2 = nullptr,
           *GTLine1 = nullptr, *GTLine2 = nullptr, *Value1 = nullptr, *Value2 = nullptr, *GBLine1 = nullptr,
           *GBLine2 = nullptr, *Total1 = nullptr, *Total2 = nullptr, *MonoFootLine = nullptr, *MonoFoot = nullptr;
    std::vector<TLabel*> Samples;

private:
    // The word wrap typed, a number of characters from 20 to 500; false after the refusal under its box.
    bool ReadWordWrap(int& wrap);
    TLabel* AddSample(TWinControl* parent, const char* name, int element, const AnsiString& caption, int left,
                      int top, int width, int height);
    void ShowAll();
    void ShowThemeCaption();
    TExpoGroup* fGroup;
    std::vector<std::pair<TLabel*, TLabel*>> fPairs;
};

class TFPageFormatMso : public TFPageFormatMono {
public:
    TFPageFormatMso(TComponent* owner, TExpoGroup* group) : TFPageFormatMono(owner, group, true) {}
};

// The reports whose settings "Copy to All" sets, ";" separated.
extern const char* const CopyAllReports;

bool EditPageFormatMono(TExpoGroup* group);
bool EditPageFormatMso(TExpoGroup* group);
// Writes "Default Colour Scheme 1.ini" to "3.ini" of "Print and Export" where missing: every report of
// CopyAllReports with its built-in values, for printing and for the office export.
void WriteMissingDefaultSchemes();
