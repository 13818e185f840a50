// The status window and the text report viewer.

#include "shell/dlg_status.h"

#include "face/face_theme.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_files.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"

// Shows progress text in a shared tool window and text reports in a modal viewer, both built on
// TFWinStat, which supplies the memo, the command links, the search and the stored placement.
// WnStat_Start creates or empties the shared window and marks it running; the other WnStat_ calls
// reach it through WinStat, which the window's destructor sets to null. Two flags block closing:
// Running for the caller's operation and BusyCmd for one of the window's own commands. MemoReport
// keeps its viewer on the stack and returns once the user has closed it.
std::function<bool(const AnsiString& head, TStrings& text)> OnStatusPrint;
TFWinStatBar* WinStat = nullptr;

namespace {

constexpr const char* kHelpTopic = "Q_0230-Status_Window.htm";
// TColor keeps red in its lowest byte: 14739691 is hex E0E8EB, so red is EB, green E8 and blue E0.
constexpr TColor kMemoColor = 14739691; // the RGB colour EBE8E0

// The text split at its line breaks (CR LF, CR or LF), one list item per line.
void SplitInto(const AnsiString& text, TStrings& out) {
    TStringList parts;
    parts.SetText(text);
    // An empty text gives a list without items; one empty item is added instead, so that an empty
    // line passed in still appears as a line.
    if (parts.Count() == 0) {
        out.Add(AnsiString());
        return;
    }
    out.AddStrings(parts);
}

bool HasLineBreak(const AnsiString& text) {
    return text.find_first_of("\r\n") != AnsiString::npos;
}

// The name Save As proposes for a window captioned caption, made a valid file name and then one not used
// yet in the output folder for texts: the status window changes the caption's extension to ".txt", a
// report adds ".txt" to its whole caption ("Totals 1.5" is not the file "Totals 1").
AnsiString DefaultName(const AnsiString& caption, bool changeExt) {
    const AnsiString file = changeExt ? ChangeFileExt(caption, ".txt") : caption + ".txt";
    AnsiString name = OutputTo("Text") + MakeValidFilename(file);
    GetUniqueFileName(name, true);
    return name;
}

// Creates one command link at left and moves left past it, so consecutive calls build the row. The
// caption is set before the width is read, because with auto-size the width follows the caption. A
// link 40 pixels wide at 8 puts the next one at 8 + 40 + 14 = 62.
TfcLink* CommandLink(TFWinStat* form, TPanel* box, const char* name, const AnsiString& caption, int& left,
                     void (TFWinStat::*handler)(TObject*)) {
    auto* link = new TfcLink(form);
    link->SetName(name);
    link->SetParent(box);
    link->SetAutoSize(true);
    link->SetCaption(caption);
    link->SetBounds(left, 9, link->Width(), link->Height());
    link->OnClick = [form, handler](TObject* sender) { (form->*handler)(sender); };
    left += link->Width() + 14;
    return link;
}

} // namespace

// ------------------------------------------------------------------------------------------ TFWinStat

TFWinStat::TFWinStat(TComponent* owner) : TForm(owner) {
    ProcessMessages();
    SetCaption("Status");
    SetBorderStyle(bsSizeToolWin);
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    SetClientWidth(700);
    SetClientHeight(300);
    Constraints().MinWidth = 320;
    Constraints().MinHeight = 100;
    SetHelpKeyword(kHelpTopic);
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);

    Box1 = new TPanel(this);
    Box1->SetName("Box1");
    Box1->SetParent(this);
    Box1->SetCaption("");
    Box1->SetBevelOuter(bvNone);
    Box1->SetHeight(33);
    Box1->SetAlign(alTop);
    if (THEME) Box1->SetColor(THEME->cFormBk);

    int left = 8;
    LabSave = CommandLink(this, Box1, "LabSave", "&Save As", left, &TFWinStat::SaveAsClick);
    LabPrint = CommandLink(this, Box1, "LabPrint", "&Print", left, &TFWinStat::PrintClick);
    LabFind = CommandLink(this, Box1, "LabFind", "&Find", left, &TFWinStat::FindClick);
    LabFindNext = CommandLink(this, Box1, "LabFindNext", "Find &Next", left, &TFWinStat::FindNextClick);
    LabExit = CommandLink(this, Box1, "LabExit", "E&xit", left, &TFWinStat::ExitClick);
    LabEmail = CommandLink(this, Box1, "LabEmail", "&E-mail", left, &TFWinStat::EmailClick);
    LabHelp = CommandLink(this, Box1, "LabHelp", "&Help", left, &TFWinStat::HelpClick);
    LabHelp->SetHelpKeyword(kHelpTopic);
    LabEmail->SetEnabled(bool(OnEmail));

    BtnColor = new TActiveLabel(this);
    BtnColor->SetName("BtnColor");
    BtnColor->SetParent(Box1);
    BtnColor->SetAutoSize(true);
    BtnColor->SetCaption("&Color");
    BtnColor->SetMenuButton(true);
    BtnColor->SetLeft(left);
    BtnColor->SetTop((33 - BtnColor->Height()) / 2);
    BtnColor->OnPopup = [](TObject*, TStrings* list, TPopupAlignment&) {
        list->Add("Background");
        list->Add("Font");
    };
    BtnColor->MenuItemClick = [this](TMenuItem* item, const AnsiString&) {
        if (item->MenuIndex() == 0)
            BackgroundClick(item);
        else
            FontClick(item);
    };

    Memo1 = new TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(this);
    Memo1->SetAlign(alClient);
    Memo1->SetBorderStyle(bsNoneStyle);
    Memo1->SetScrollBars(ssVertical);
    Memo1->SetWordWrap(true);
    Memo1->SetReadOnly(true);
    Memo1->SetParentFont(false);
    Memo1->Font()->SetName("Courier New");
    Memo1->Font()->SetHeight(-13);
    Memo1->Font()->SetColor(clBlack);
    Memo1->SetColor(kMemoColor);

    // The close box, Close and WnStat_Close all pass this query, so code that wants the window
    // gone must clear Running first.
    OnCloseQuery = [this](TObject*, bool& canClose) { canClose = !Running && !BusyCmd; };
    // A modal form keeps its default action: MemoReport's form lives on the stack and must not be
    // freed here. Otherwise the window frees itself, unless a cancel action is still stored; then
    // it is only hidden and WinStat stays valid.
    OnClose = [this](TObject*, TCloseAction& action) {
        if (!(FormState() & fsModal)) action = fCancel ? caHide : caFree;
    };
}

// Writes the placement only for a window that was shown, under the key BeforeShowing stored; a
// form that never appeared leaves the saved position alone.
TFWinStat::~TFWinStat() {
    if (fPlaced && Lif) Lif->wForm(this, fKey);
}

AnsiString TFWinStat::SettingsSection() const {
    return fKey.empty() ? ClassName() : fKey;
}

// Restores placement, colour and font once, at the first showing; fPlaced keeps a later Show from
// undoing what the user moved or changed. By now the derived constructors have run, so the memo
// colour passed to rCol is that of the actual window class, such as the black of TFWinStatBar.
void TFWinStat::BeforeShowing() {
    TForm::BeforeShowing();
    if (fPlaced) return;
    fPlaced = true;
    fKey = ClassName();
    if (!Lif) return;
    if (Lif->rForm(this, fKey))
        SetPosition(poDesigned);
    else
        PlaceUnsaved();
    Memo1->SetColor(Lif->rCol(fKey, "col", Memo1->Color()));
    Lif->rFont(fKey, "font", Memo1->Font());
}

void TFWinStat::PlaceUnsaved() {
    AlignFormToScreen(d2LeftIN, d2BottomIN, this, 4);
    SetPosition(poDesigned);
}

TStrings* TFWinStat::Lines() const {
    return Memo1->Lines();
}

// Splits items that contain line breaks before appending, so each memo line is one list entry and
// the indexes used by WnStat_Get and WnStat_Set stay line numbers.
void TFWinStat::AddLines(const TStrings& lines) {
    TStringList split;
    for (int i = 0; i < lines.Count(); ++i)
        SplitInto(lines[i], split);
    Memo1->AppendLines(split);
}

// The caption change alters the width of LabExit, so the row is laid out again. Passing nullptr
// removes the action and turns the link back into Exit.
void TFWinStat::WantCancel(TStatCancel cancel) {
    fCancel = std::move(cancel);
    LabExit->SetCaption(fCancel ? "&Cancel" : "E&xit");
    LayoutCommands();
}

// Repeats the start of 8 and the gap of 14 used when the links were created. A new command link
// has to be added to this list in its place, or it keeps its old position when LabExit changes
// width.
void TFWinStat::LayoutCommands() {
    int left = 8;
    for (TControl* c : std::initializer_list<TControl*>{LabSave, LabPrint, LabFind, LabFindNext, LabExit, LabEmail,
                                                        LabHelp}) {
        c->SetLeft(left);
        left += c->Width() + 14;
    }
    BtnColor->SetLeft(left);
}

// Commands open dialogs that handle messages, so a second command could arrive while the first
// still runs; it is dropped, not queued. BusyCmd is also cleared when the command throws, since
// otherwise the window could neither close nor run another command.
void TFWinStat::RunCommand(const std::function<void()>& command) {
    if (BusyCmd) return;
    BusyCmd = true;
    try {
        command();
    } catch (...) {
        BusyCmd = false;
        throw;
    }
    BusyCmd = false;
}

// The base class sees the key first, and the key is read afterwards, so a key it has set to 0
// matches nothing here. Ctrl must be the only modifier: Ctrl+Shift+S does not save. A key handled
// here is set to 0 to stop further processing; others pass on unchanged.
void TFWinStat::KeyDown(Word& key, TShiftState shift) {
    TForm::KeyDown(key, shift);
    const bool ctrl = (shift & (ssCtrl | ssShift | ssAlt)) == ssCtrl;
    const Word pressed = key;
    if (pressed == VK_ESCAPE && shift == 0)
        ExitClick(this);
    else if (pressed == VK_F3 && shift == 0)
        FindNextClick(this);
    else if (ctrl && pressed == 'S')
        SaveAsClick(this);
    else if (ctrl && pressed == 'P')
        PrintClick(this);
    else if (ctrl && pressed == 'E')
        EmailClick(this);
    else if (ctrl && pressed == 'F')
        FindClick(this);
    else
        return;
    key = 0;
}

void TFWinStat::SaveAsClick(TObject*) {
    RunCommand([this] {
        TSaveDialog dialog(this);
        // The dialog opens in the folder of the name it offers; one not made yet would leave it in the
        // folder the program was started from.
        if (const AnsiString folder = ExtractFilePath(DefaultFileName); !folder.empty()) ForceDirectory(folder);
        dialog.SetFileName(DefaultFileName);
        dialog.SetFilter("Text files (*.txt)|*.txt|All files (*.*)|*.*");
        dialog.SetDefaultExt("txt");
        dialog.SetOptions(dialog.Options() | ofOverwritePrompt);
        if (!dialog.Execute()) return;
        // The default extension is applied to the chosen name before writing; a failed write shows
        // LastJixError.
        if (!SaveToFileEx(dialog.WithDefaultExt(dialog.FileName()), *Lines())) ErrorMsg(LastJixError);
    });
}

// The print hook gets a copy of the lines, so changes it makes to the list do not reach the memo.
// Save As is started only after RunCommand has returned: inside the command BusyCmd is still set
// and the nested call would be dropped.
void TFWinStat::PrintClick(TObject*) {
    if (!OnStatusPrint) return;
    bool saveAs = false;
    RunCommand([&] {
        TStringList text;
        text.Assign(*Lines());
        saveAs = OnStatusPrint(Caption(), text);
    });
    if (saveAs) SaveAsClick(this);
}

// Ctrl+E arrives here without passing the link's enabled state, hence the test of OnEmail.
// Escaping keeps characters such as "<" as text, and PRE keeps the line breaks and column spacing.
void TFWinStat::EmailClick(TObject*) {
    if (!OnEmail) return;
    RunCommand([this] {
        OnEmail(Caption(), "<div style=\"font-size:12px;\"><PRE>" + HtmlEscape(Lines()->Text()) + "</PRE></div>");
    });
}

// Ignores case by comparing lower-case copies. fFindPos holds the 1-based position of the last
// hit, 0 for none, and is raised by one before searching. At first it becomes 1 and the search
// starts at index 0; a hit at index 4 stores 5, and the next call raises it to 6 and starts at
// index 5, so overlapping hits are found too.
int TFWinStat::SearchText(const AnsiString& what) {
    AnsiString text;
    for (int i = 0; i < Lines()->Count(); ++i) {
        if (i) text += '\n';
        text += Lines()->Strings(i);
    }
    const AnsiString low = LowerCase(text), find = LowerCase(what);
    ++fFindPos;
    // Also reached when the last hit was on the final character: in a text of 5 characters, 5
    // becomes 6 and the search ends. The reset to 0 makes the next call start again at the top.
    if (find.empty() || fFindPos > int(low.size())) {
        fFindPos = 0;
        return 0;
    }
    const size_t hit = low.find(find, size_t(std::max(fFindPos - 1, 0)));
    if (hit == AnsiString::npos) {
        fFindPos = 0;
        return 0;
    }
    fFindPos = int(hit) + 1;
    Memo1->SetSelStart(int(hit));
    Memo1->SetSelLength(int(find.size()));
    if (Memo1->CanFocus()) Memo1->SetFocus();
    return fFindPos;
}

// Asks for the text on a plain Find, or on Find Next when nothing was searched yet. A cancelled
// input keeps the earlier text and position. A new input restarts at the top, even if the text is
// the same.
void TFWinStat::Find(bool again) {
    RunCommand([this, again] {
        if (!again || fLastFind.empty()) {
            AnsiString what = fLastFind;
            if (!InputString(what, "Find Text", "Q_3100-Find_Text.htm")) return;
            fLastFind = what;
            fFindPos = 0;
        }
        if (SearchText(fLastFind) == 0) Inform("Not found");
    });
}

void TFWinStat::FindClick(TObject*) {
    Find(false);
}

void TFWinStat::FindNextClick(TObject*) {
    Find(true);
}

void TFWinStat::HelpClick(TObject*) {
    GotoTopicHelp(kHelpTopic);
}

// Running is cleared first, or the close query would refuse the Close below. With a cancel action
// stored the window stays open and only the action runs. The action is copied and removed before
// the call, so a second press cannot run it again and the action may store a new one.
void TFWinStat::ExitClick(TObject*) {
    Running = false;
    if (fCancel) {
        const TStatCancel cancel = fCancel;
        WantCancel(nullptr);
        cancel();
        return;
    }
    Close();
}

void TFWinStat::BackgroundClick(TObject*) {
    RunCommand([this] {
        TColor color = Memo1->Color();
        if (!SelectColor(color)) return;
        Memo1->SetColor(color);
        if (Lif) Lif->wCol(SettingsSection(), "col", color);
    });
}

// The dialog edits a copy, so cancelling leaves the memo's font as it was; an accepted font goes
// to the memo and, when Lif exists, to the settings that BeforeShowing reads.
void TFWinStat::FontClick(TObject*) {
    RunCommand([this] {
        TFont font;
        font.Assign(*Memo1->Font());
        if (!SelectFont(&font, 8, 16, false, Memo1->Color())) return;
        Memo1->Font()->Assign(font);
        if (Lif) Lif->wFont(SettingsSection(), "font", &font);
    });
}

// --------------------------------------------------------------------------------------- TFWinStatBar

TFWinStatBar::TFWinStatBar(TComponent* owner) : TFWinStat(owner) {
    Memo1->SetColor(clBlack);
    Memo1->Font()->SetColor(clLime);
    PBar = new TProgressBar(this);
    PBar->SetName("PBar");
    PBar->SetParent(Box1);
    PBar->SetBounds(4, 40, 503, 17);
    PBar->SetSmooth(true);
    PBar->SetVisible(false);
    BoxHeight = Box1->Height();
}

// The user can close the window at any time the flags allow, so the shared pointer is emptied here
// and later WnStat_ calls see that no window exists.
TFWinStatBar::~TFWinStatBar() {
    if (WinStat == this) WinStat = nullptr;
}

// --------------------------------------------------------------------------------------- TFMemoReport

TFMemoReport::TFMemoReport(TComponent* owner) : TFWinStat(owner) {
    SetCaption("Report");
    SetBorderStyle(bsSizeable);
    SetFormStyle(fsNormal);
    SetPosition(poScreenCenter);
    LabWeb = new TfcLink(this);
    LabWeb->SetName("LabWeb");
    LabWeb->SetParent(Box1);
    LabWeb->SetCaption("View as web page");
    LabWeb->SetVisible(false);
}

// ------------------------------------------------------------------------------------ the WnStat_ calls

void WnStat_Start(const AnsiString& caption) {
    if (WinStat) {
        WinStat->Memo1->Clear();
    } else {
        TComponent* owner = Application->MainForm() ? static_cast<TComponent*>(Application->MainForm())
                                                    : static_cast<TComponent*>(Application);
        WinStat = new TFWinStatBar(owner);
        WinStat->BoxHeight = WinStat->Box1->Height();
    }
    WinStat->WantCancel(nullptr);
    WinStat->Running = true;
    WinStat->SetCaption(caption);
    WinStat->DefaultFileName = DefaultName(caption, true);
    WnStat_Add(caption, true);
    WinStat->Show();
    WinStat->Repaint();
}

void WnStat_StartIfNot(const AnsiString& caption) {
    if (!WinStat) WnStat_Start(caption);
}

// Tests for existence: a window that was only hidden because a cancel action was stored also
// counts.
bool IsWnStart_Visible() {
    return WinStat != nullptr;
}

int WnStat_Add(const AnsiString& text, bool force) {
    if (!WinStat || (!force && !GetAPLO(VerboseStatus))) return -1;
    const AnsiString lines = StringReplace(text, "<br>", "\r\n", rfReplaceAll);
    TStringList list;
    if (HasLineBreak(lines))
        SplitInto(lines, list);
    else
        list.Add(lines);
    WinStat->Memo1->AppendLines(list);
    return WinStat->Lines()->Count() - 1;
}

// The break tags become CR LF inside the caller's items, and AddLines then splits those items, so
// the window can gain more lines than the list has.
int WnStat_Add(TStrings& lines, bool force) {
    if (!WinStat || (!force && !GetAPLO(VerboseStatus)) || lines.Count() == 0) return -1;
    for (int i = 0; i < lines.Count(); ++i)
        lines.SetStrings(i, StringReplace(lines[i], "<br>", "\r\n", rfReplaceAll));
    WinStat->AddLines(lines);
    return WinStat->Lines()->Count() - 1;
}

// Dropping the cancel action makes the exit link close the window instead of stopping an
// operation. Running stays set, so the close box is refused and the message remains until Exit is
// pressed or the program ends the run.
void WnStat_Error(const AnsiString& text) {
    if (!WinStat) WnStat_Start("Errors");
    WnStat_Add(text, true);
    WinStat->WantCancel(nullptr);
    WinStat->Running = true;
}

void WnStat_End() {
    if (!WinStat) return;
    WnStat_Add("END", true);
    WnStat_Add("", true);
    WinStat->WantCancel(nullptr);
    WinStat->Running = false;
}

// Clearing Running lets the close query pass, though a window command in progress still refuses
// it. Freeing a form through caFree is completed by a posted message in the VCL, so messages are
// handled here to let the destructor run and empty WinStat before returning.
void WnStat_Close() {
    if (!WinStat) return;
    WinStat->Running = false;
    WinStat->Close();
    ProcessMessages();
}

void WnStat_WantCancel(TStatCancel cancel) {
    if (WinStat) WinStat->WantCancel(std::move(cancel));
}

void WnStat_Clear() {
    if (WinStat) WinStat->Memo1->Clear();
}

void WnStat_Get(TStrings& lines) {
    if (WinStat) lines.AddStrings(*WinStat->Lines());
}

AnsiString WnStat_Get(int index) {
    if (!WinStat || index < 0 || index >= WinStat->Lines()->Count()) return "";
    return WinStat->Lines()->Strings(index);
}

void WnStat_Set(int index, const AnsiString& text) {
    if (!WinStat || index < 0 || index >= WinStat->Lines()->Count()) return;
    WinStat->Lines()->SetStrings(index, text);
}

// Replaces the last line in place, which suits a counter that keeps changing; an empty window has
// no line to replace and gets a new one.
void WnStat_SetLast(const AnsiString& text) {
    if (!WinStat) return;
    const int n = WinStat->Lines()->Count();
    if (n == 0)
        WnStat_Add(text, true);
    else
        WinStat->Lines()->SetStrings(n - 1, text);
}

void WnStat_Save(const AnsiString& fileName) {
    if (!WinStat) return;
    if (!SaveToFileEx(fileName, *WinStat->Lines())) WnStat_Add(LastJixError, true);
}

// The command bar grows to the bar's bottom edge plus 8, that is 40 + 17 + 8 = 65, and the
// client-aligned memo gives up the space. Position returns to 0 before the new maximum is set, so
// an old position never exceeds a smaller maximum. With 0 the height stored in BoxHeight comes
// back.
void WnStat_Max(int n) {
    if (!WinStat) return;
    TProgressBar* bar = WinStat->PBar;
    if (n != 0) {
        WinStat->Box1->SetHeight(bar->Top() + bar->Height() + 8);
        bar->SetPosition(0);
        bar->SetMax(n);
        bar->SetVisible(true);
    } else {
        bar->SetVisible(false);
        WinStat->Box1->SetHeight(WinStat->BoxHeight);
    }
}

void WnStat_Position(int n) {
    if (WinStat) WinStat->PBar->SetPosition(n);
}

void WnStat_AddPosition(int delta) {
    if (WinStat) WinStat->PBar->SetPosition(WinStat->PBar->Position() + delta);
}

// ------------------------------------------------------------------------------------------ MemoReport

namespace {

// The handler refers to the caller's form, which is valid because ShowModal returns before that
// form goes out of scope. The caret moves when the form is shown, so a long report opens at its
// first line.
void RunReport(TFMemoReport& form, const AnsiString& caption, const AnsiString& fileName) {
    form.SetCaption(caption);
    form.DefaultFileName = fileName;
    form.OnShow = [&form](TObject*) { form.Memo1->CaretToTop(); };
    form.ShowModal();
}

} // namespace

void MemoReport(const AnsiString& caption, TStrings& lines, const AnsiString& fileName) {
    TFMemoReport form(Application);
    form.Memo1->Lines()->Assign(lines);
    RunReport(form, caption, fileName.empty() ? DefaultName(caption, false) : fileName);
}

// An empty fileName means the caption with ".txt", used unchanged for loading and for Save As,
// without the output folder or the search for an unused name. If the file is absent or cannot be
// loaded, the report still opens, with no text.
void MemoReport(const AnsiString& caption, const AnsiString& fileName) {
    TFMemoReport form(Application);
    const AnsiString name = fileName.empty() ? caption + ".txt" : fileName;
    if (FileExists(name)) {
        TStringList lines;
        if (LoadFromFileEx(name, lines)) form.Memo1->Lines()->Assign(lines);
    }
    RunReport(form, caption, name);
}
