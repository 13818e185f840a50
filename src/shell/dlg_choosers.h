#pragma once
// The colour, font and folder choosers and the transparency setting.

#include <vector>

#include "foundation/fn_paths.h"
#include "shell/prnexpo.h"
#include "platform/vcl/forms.h"

class TFont;

// One entry of the colour chooser's list of named colours.
struct TNamedColor {
    const char* Name;
    TColor Color; // clNone for "[None]"
};
// "[None]", the 30 system colours and the 22 fixed colours, in list order.
const std::vector<TNamedColor>& NamedColors();
// The index of the last entry whose colour equals the colour (system colours by their value now), else
// 0 ("[None]").
int NamedColorIndex(TColor color);

// The colour dialog with the list of named colours, moved to left, top (kept inside the screen) unless
// a coordinate is negative. The sixteen custom colours live in "CDlg.ini" of the program home. On OK the
// colour becomes the listed colour, or the palette's when the list shows "[None]"; true on OK.
bool SelectColor(TColor& color, int left = -1, int top = -1);
// The same on a control's colour, which is set on OK.
bool SelectColor(TControl* control, int left = -1, int top = -1);

enum TFontDlgTemplate { fdtNormal, fdtStyleOnly, fdtFontOnly };
// The font dialog's alignment choice is a report text alignment (TPrintAlignment of the export
// settings): pnJustify offers no alignment choice, pnLeftOnly shows the left sample.

// The font dialog: the whole dialog, the styles alone or the face and size alone, with a colour button
// in the effects and three alignment samples.
class TFontDlg : public TComponent {
public:
    explicit TFontDlg(TComponent* owner);
    ~TFontDlg() override;
    TFont* Font() const { return fFont.get(); }
    TFontDlgTemplate ResTemplate() const { return fTemplate; }
    void SetResTemplate(TFontDlgTemplate v) { fTemplate = v; }
    TPrintAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TPrintAlignment v) { fAlignment = v; }
    // Size range offered (0 and 0: any), fixed-pitch faces only, the samples' background.
    int MinFontSize = 0;
    int MaxFontSize = 0;
    bool FixedPitchOnly = false;
    bool ShowEffects = true;
    TColor SampleBackground = clWindow;
    // Runs the dialog modally; on OK the font (and the alignment) take the choice.
    bool Execute();
    // Told when the user presses Apply.
    TNotifyEvent OnApply;

private:
    std::unique_ptr<TFont> fFont;
    TFontDlgTemplate fTemplate = fdtNormal;
    TPrintAlignment fAlignment = pnJustify;
};

// The font dialog on a copy of the font; a range applies when either size is not 0. On OK the font takes
// the choice and its colour.
bool SelectFont(TFont* font, int minSize = 0, int maxSize = 0, bool fixedOnly = false,
                TColor background = clWindow);

// The folder chooser titled title, starting at path; on OK path becomes the folder chosen.
bool SelectPath(const AnsiString& title, AnsiString& path);
// The folder chooser for a backup, snapshot or audit folder: OK only for a folder that holds one of
// this program's backups of that kind, with the reason in a hint beside the mouse.
bool SelectBackup(AnsiString& path, TBackupType kind);

// Asks for the window transparency (50 to 255), stores it, tells every form and writes local.ini.
void EditAlphaBlend();
