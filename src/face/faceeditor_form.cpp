// The theme editor window: the property grid, selecting pages and faces, applying typed and chosen
// values, the File menu, closing, and opening the editor from a themed control.

#include "face/faceeditor.h"

#include <algorithm>

#include "face/face_text.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "face/fcmenu.h"
#include "face/gridex.h"
#include "face/pops.h"
#include "foundation/fn_drawing.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_text.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "platform/vcl/extctrls.h"
#include "platform/dataset/db.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

const char* const kFormName = "FFaceEditor";
// The window position is stored under the class name, which a form being destroyed no longer knows.
const char* const kPositionKey = "TFFaceEditor";
const char* const kThemeHelp = "Q_0400-Theme.htm";
constexpr int kEditorWidth = 386;

} // namespace

// The casts are tried from top to bottom and the first match decides. Calendars and data grids
// return the face held by the theme, so two calendars give the same pointer; FindSample relies on
// such pointer equality. Without a theme these two kinds give null, as does a TVistaBox that has
// no inner edit.
TFaceSet* FaceOfControl(const TControl* control) {
    if (!control) return nullptr;
    if (auto* c = dynamic_cast<const JFaceGrfControl*>(control)) return c->GetFace();
    if (auto* c = dynamic_cast<const JFaceWinControl*>(control)) return c->GetFace();
    if (auto* c = dynamic_cast<const JButtonBase*>(control)) return c->GetFace();
    if (auto* c = dynamic_cast<const JListBox*>(control)) return c->GetFace();
    if (dynamic_cast<const TCalendar*>(control)) return THEME ? THEME->Calendar : nullptr;
    if (auto* c = dynamic_cast<const JEdit*>(control)) return c->GetFace();
    if (auto* c = dynamic_cast<const TVistaBox*>(control)) return c->GetJEdit() ? c->GetJEdit()->GetFace() : nullptr;
    if (dynamic_cast<const TCustomDBGridCo*>(control)) return THEME ? THEME->Grid : nullptr;
    return nullptr;
}

// ------------------------------------------------------------------------------------- construction

TFFaceEditor::TFFaceEditor(TComponent* owner) : TForm(owner) {
    SetName(kFormName);
    SetCaption("Tarvelix Theme Editor");
    SetHelpKeyword(kThemeHelp);
    SetBorderStyle(bsSizeToolWin);
    SetBorderIcons(biSystemMenu);
    SetFormStyle(fsStayOnTop);
    SetBounds(0, 0, kEditorWidth, 640);
    // Equal minimum and maximum widths fix the width at 386, so the user can change only the
    // height, down to 330.
    Constraints().MinWidth = Constraints().MaxWidth = kEditorWidth;
    Constraints().MinHeight = 330;
    if (HW) HW->HideHint();
    SetColor(THEME->cFormBk);

    FR = new TFaceReader(this);
    DSReader = new TDataSource(this);
    DSReader->SetName("DSReader");
    FR->Value->OnSetText = [this](TField* f, const AnsiString& text) { ValueSetText(f, text); };

    BuildMenu();
    BuildPanel();
    LabScheme = new TfcLabel(this);
    LabScheme->SetName("LabScheme");
    LabScheme->SetParent(this);
    // The top starts at the panel's height so that, with both aligned to the top, the label comes
    // below the panel. BuildPanel must have run first.
    LabScheme->SetBounds(0, Leafs->Height(), ClientWidth(), 20);
    LabScheme->SetAlign(alTop);
    LabScheme->aCaption()->SetAlignHorz(aCenter);
    LabScheme->SetCaption("To change control's color scheme, hold Ctrl + right click");
    LabScheme->SetVisible(false);

    Grid = new TDBGridEx(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    Grid->SetAlign(alClient);
    Grid->SetDBOptions(dgoEditing | dgoTitles | dgoColumnResize | dgoColLines | dgoRowLines | dgoTabs |
                       dgoAlwaysShowSelection);
    ColName = Grid->Columns()->Add();
    ColName->SetFieldName("Display");
    ColName->Title()->Caption = "  Property Name";
    ColName->SetReadOnly(true);
    ColName->SetWidth(214);
    ColValue = Grid->Columns()->Add();
    ColValue->SetFieldName("Value");
    ColValue->Title()->Caption = "  Value";
    ColValue->DropDownRows = 26;
    ColValue->SetWidth(148);
    Grid->SetDataSource(DSReader);
    Grid->OnEditButtonClick = [this](TObject* s) { EditButtonClick(s); };

    // The fallback placement is used when there is no settings store or when rForm reports that it
    // restored nothing.
    if (!Lif || !Lif->rForm(this, kPositionKey)) AlignFormToScreen(d2RightIN, d2TopIN, this, 8);
    SetAltered(false);
    SelectPage(0);
    // SelectPage makes the panel visible, so the stored choice is applied only after it. Without a
    // stored value the panel starts hidden.
    Leafs->SetVisible(Lif && Lif->rBool("user", "SkinPage", false));
}

TFFaceEditor::~TFFaceEditor() {
    // Closing frees the form, so writing these here covers both a close by the user and
    // FreeFaceEditor. The key and section must match those read in the constructor.
    if (Lif) {
        Lif->wBool("user", "SkinPage", Leafs->Visible());
        Lif->wForm(this, kPositionKey);
    }
    // The reader's handlers point here; they must not run while the components go.
    FR->AfterScroll = nullptr;
    FR->AfterPost = nullptr;
}

void TFFaceEditor::BuildMenu() {
    MainMenu1 = new TfcMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    // Adds one item under the parent, and the order of the calls is the order in the menu. A key
    // of 0 means no shortcut. A null handler leaves OnClick unset, for separators and for items
    // that get their own lambda afterwards. The form owns the items.
    auto add = [this](TMenuItem* parent, const char* name, const char* caption, TShortCut key,
                      void (TFFaceEditor::*handler)(TObject*)) {
        auto* item = new TfcMenuItem(this);
        item->SetName(name);
        item->SetCaption(caption);
        if (key) item->WShortCut(key);
        if (handler) item->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        parent->Add(item);
        return item;
    };
    TMenuItem* root = MainMenu1->Items();
    File1 = add(root, "File1", "&File", 0, &TFFaceEditor::File1Click);
    NewTheme1 = add(File1, "NewTheme1", "New Theme", ShortCut('N', ssCtrl), &TFFaceEditor::NewTheme1Click);
    OpenTheme1 = add(File1, "OpenTheme1", "Open Theme", ShortCut('O', ssCtrl), &TFFaceEditor::OpenTheme1Click);
    SaveAs1 = add(File1, "SaveAs1", "Save As...", ShortCut('A', ssCtrl), &TFFaceEditor::SaveAs1Click);
    Save1 = add(File1, "Save1", "Save", ShortCut('S', ssCtrl), &TFFaceEditor::Save1Click);
    DeleteTheme1 = add(File1, "DeleteTheme1", "Delete Theme", 0, &TFFaceEditor::DeleteTheme1Click);
    add(File1, "N1", "-", 0, nullptr);
    PresetThemes1 = add(File1, "PresetThemes1", "Preset Themes", ShortCut('P', ssCtrl), &TFFaceEditor::PresetThemes1Click);
    Reset1 = add(File1, "Reset1", "Reset", 0, &TFFaceEditor::Reset1Click);
    Refresh1 = add(File1, "Refresh1", "Refresh", ShortCut(VK_F5, 0), &TFFaceEditor::Refresh1Click);
    add(File1, "N2", "-", 0, nullptr);
    HidePanel1 = add(File1, "HidePanel1", "Hide Controls Panel", 0, &TFFaceEditor::HidePanel1Click);
    Transparency1 = add(File1, "Transparency1", "Editor Transparency", 0, &TFFaceEditor::Transparency1Click);
    add(File1, "N3", "-", 0, nullptr);
    Help1 = add(File1, "Help1", "Help", ShortCut(VK_F1, 0), nullptr);
    Help1->OnClick = [](TObject*) { GotoTopicHelp(kThemeHelp); };
    Exit1 = add(File1, "Exit1", "Exit", 0, nullptr);
    Exit1->OnClick = [this](TObject*) { Close(); };
    Controls1 = add(root, "Controls1", "&Controls", ShortCut(VK_F6, 0), nullptr);
    Controls1->OnClick = [this](TObject*) {
        // Popup returns the index of the chosen page, and a negative result means that nothing was
        // chosen, so the page stays.
        const int chosen = Popup(Leafs->PageNames(), Leafs->PageNumber());
        if (chosen >= 0) SelectPage(chosen);
    };
    Previous1 = add(root, "Previous1", "Previous", ShortCut(VK_LEFT, ssCtrl), nullptr);
    Previous1->OnClick = [this](TObject*) {
        if (Leafs->PageNumber() > 0) SelectPage(Leafs->PageNumber() - 1);
    };
    Next1 = add(root, "Next1", "Next", ShortCut(VK_RIGHT, ssCtrl), nullptr);
    Next1->OnClick = [this](TObject*) {
        // Page numbers run from 0 to 18. Without this check SelectPage would clamp 19 back to 18
        // and list the last page again, losing the face selected there.
        if (Leafs->PageNumber() < PageCount - 1) SelectPage(Leafs->PageNumber() + 1);
    };
    SetMenu(MainMenu1);
}

// ---------------------------------------------------------------------------------------------- state

void TFFaceEditor::SetAltered(bool altered) {
    SetTag(altered ? 1 : 0);
    SetCaption(CaptionText());
}

AnsiString TFFaceEditor::CaptionText() const {
    // For a theme named Blue this gives "Opened Theme: Blue - Altered" or, with the second part
    // empty, "Opened Theme: Blue " whose last space Trim removes.
    return Trim(Format("Opened Theme: %s %s", {GetThemeName(), AnsiString(Altered() ? "- Altered" : "")}));
}

TControl* TFFaceEditor::FindSample(const TFaceBase* face) {
    // Without this test a null face would match the first sample for which FaceOfControl gives
    // null.
    if (!face) return nullptr;
    for (TControl* c : fSamples)
        if (FaceOfControl(c) == face) return c;
    return nullptr;
}

// Either branch must end in PageChanged. Setting the number the panel already has is no page
// change, so that case calls it directly; this is how the constructor lists page 0 and how
// Dispatch lists the current page anew.
void TFFaceEditor::SelectPage(int page) {
    page = std::clamp(page, 0, PageCount - 1);
    Leafs->SetVisible(true);
    if (Leafs->PageNumber() != page)
        Leafs->SetPageNumber(page); // the page change selects the face
    else
        PageChanged(page);
}

void TFFaceEditor::PageChanged(int page) {
    LabTitle->SetCaption(Leafs->PageNames()->Strings(page));
    TControl* sample = MainSample(page);
    TFaceBase* face = nullptr;
    // Pages 1 to 3 take their face from the theme whatever their main sample is. On the other
    // pages a missing sample gives a null face, which SelectFace lists as the general settings.
    switch (page) {
    case 1: face = THEME->Hint; break;
    case 2: face = THEME->MessageBox; break;
    case 3: face = THEME->MenuItem; break;
    default: face = FaceOfControl(sample); break;
    }
    SelectFace(sample, face);
    Previous1->SetEnabled(page > 0);
    Next1->SetEnabled(page < PageCount - 1);
}

// The grid is detached and the two record handlers are cleared before Load, so filling the records
// neither redraws the grid nor counts as an edit that would mark the theme altered. Keep that
// order: clear, load, attach, then set the handlers.
void TFFaceEditor::SelectFace(TControl* sample, TFaceBase* face) {
    THourglass busy;
    DSReader->SetDataSet(nullptr);
    FR->AfterScroll = nullptr;
    FR->AfterPost = nullptr;
    fFace = face;
    fSample = sample;
    FR->Load(sample, face);
    DSReader->SetDataSet(FR);
    FR->AfterScroll = [this](TDataSet* ds) { ReaderAfterScroll(ds); };
    FR->AfterPost = [this](TDataSet* ds) { ReaderAfterPost(ds); };
    // The handler was off during loading, so it is called once by hand to give the first record
    // its drop-down list and button.
    ReaderAfterScroll(FR);
    ColName->Title()->Caption = face ? "  " + VarNameToStr(face->GetFaceName()) : AnsiString("  General settings");
    Grid->Invalidate();
    const bool twoSchemes = face && ((face->IsJanus() && face->FaceID != J_GridPick) ||
                                     face->FaceID == I_Accordion || face->FaceID == I_Portfolio);
    LabScheme->SetVisible(twoSchemes);
}

// --------------------------------------------------------------------------------------- grid events

void TFFaceEditor::GridPick(TColumn* column, const TStrings* names) {
    if (names)
        column->PickList()->Assign(*names);
    else if (column->HasPickList())
        column->PickList()->Clear();
}

// Sets up the value column for the current record. A font name offers the screen's fonts, a
// Boolean or enumeration its names, and an integer no list. Colours, patterns and bitmaps get the
// ellipsis button that leads to EditButtonClick, and a bitmap's text cannot be typed over.
void TFFaceEditor::ReaderAfterScroll(TDataSet*) {
    const TFacePropType kind = FR->RecType();
    ColValue->SetReadOnly(kind == ftpBitmap);
    if (kind == fptFontName) {
        TStringList fonts;
        if (Screen)
            for (const AnsiString& f : Screen->Fonts())
                fonts.Add(f);
        GridPick(ColValue, &fonts);
    } else {
        GridPick(ColValue, FR->NameList(kind));
    }
    const bool ellipsis = kind == fptColor || kind == fptPattern || kind == ftpBitmap;
    ColValue->SetButtonStyle(ellipsis ? cbsEllipsis : cbsAuto);
    // An editor showing on the new record takes the new drop-down or button.
    if (Grid->EditorMode() && Grid->InplaceEditor()) Grid->InplaceEditor()->UpdateContents();
}

// Runs when text is entered in the grid, before the record is posted. The text goes to the face in
// stored form, is read back, and the field shows what the face really took. For a Boolean, the
// name at index 1 is applied as "1", read back as "1" and shown as that name again.
void TFFaceEditor::ValueSetText(TField* sender, const AnsiString& text) {
    const TFacePropType kind = FR->RecType();
    const AnsiString obj = FR->Obj->AsString(), tag = FR->Tag->AsString();
    const AnsiString previous = sender->AsString();
    FR->Apply(FR->StoredForm(kind, text));
    // Starting from the previous text covers a property that is not listed after the lines are
    // built again: ReadBack then returns false and the old text is what TypedForm works on.
    AnsiString stored = previous;
    FR->ReadBack(obj, tag, stored);
    sender->SetAsString(FR->TypedForm(kind, stored, previous));
}

void TFFaceEditor::ReaderAfterPost(TDataSet*) {
    const AnsiString stored = FR->StoredForm(FR->RecType(), FR->Value->AsString());
    // A value of the portfolio's sample was applied as it was typed and is not applied a second time.
    if (dynamic_cast<TFolio*>(fSample)) {
        SetAltered(true);
        return;
    }
    if (fFace) {
        const AnsiString prop = FR->Prop->AsString();
        // This is only a notice: the value is still applied below and takes its place in the
        // theme.
        if (fFace->RCorners() != 0 && FR->Obj->AsString() == "Brush" &&
            (prop.find("Grad") != AnsiString::npos || prop == "HatchColor"))
            Inform("Gradient and Hatch Color is not applicable if 'Corners Radius' is not equals to 0");
        FR->Apply(stored);
        // Must follow Apply, so that the sample menu is dealt with when its face already has the
        // new value.
        if (fFace->FaceID == M_MenuInfo || fFace->FaceID == M_MenuItem) DropSampleMenu();
    } else {
        FR->Apply(stored);
        // A general colour belongs to no single face that could tell its controls, so the whole
        // program is told instead.
        ThemeChanged();
    }
    SetAltered(true);
}

void TFFaceEditor::EditButtonClick(TObject*) {
    switch (FR->RecType()) {
    case fptColor: {
        // The dialog starts at grey, 0x808080, when the text does not read as a colour.
        // OnSelectColor changes the variable in place, and its result decides whether it is used.
        // A form at Left -500 passes 0 for that coordinate.
        TColor color = StrToColor(FR->Value->AsString(), 0x808080);
        Hide();
        if (OnSelectColor && OnSelectColor(color, std::max(0, Left()), std::max(0, Top()))) {
            FR->Edit();
            FR->Value->SetAsString(ThemeColorText(color));
            // Post fires ReaderAfterPost, which applies the colour and marks the theme altered, so
            // nothing else is needed here.
            FR->Post();
        }
        Show();
        break;
    }
    case fptPattern: {
        AnsiString pattern = FR->Value->AsString();
        // Patterns are edited only for a TFaceSet; with the general settings fFace is null, the
        // cast gives null and the button does nothing.
        auto* face = dynamic_cast<TFaceSet*>(fFace);
        if (face && OnEditBrushPattern && OnEditBrushPattern(face, pattern)) {
            // Applied directly because ReaderAfterPost skips applying when the sample is a TFolio.
            // For other samples Post applies the same pattern once more, which changes nothing.
            FR->Apply(pattern);
            FR->Edit();
            FR->Value->SetAsString(pattern);
            FR->Post();
        }
        break;
    }
    case ftpBitmap: {
        const TFaceBitmap* bitmap = nullptr;
        // The bitmap comes from the selected sample, not from the face. An edit whose kind is
        // knopNone falls through to the button test, fails it, and ends in the message below.
        if (auto* edit = dynamic_cast<JEditVista*>(fSample); edit && edit->KnopkaKind() != knopNone)
            bitmap = KnopkaBitmap(edit->KnopkaKind());
        else if (auto* button = dynamic_cast<JButtonBase*>(fSample))
            bitmap = button->GetFaceBitmap();
        if (bitmap)
            ShowKnopku(bitmap);
        else
            Inform("Please select a bitmap control");
        break;
    }
    default: break;
    }
}

// ------------------------------------------------------------------------------------------ File menu

void TFFaceEditor::File1Click(TObject*) {
    HidePanel1->SetCaption(Leafs->Visible() ? "Hide Controls Panel" : "Show Controls Panel");
    Save1->SetEnabled(Altered());
    Reset1->SetEnabled(Altered());
}

// A false result, such as a cancelled operation, leaves both the altered flag and the listed
// values alone. The editor is shown again in either case.
void TFFaceEditor::HiddenRun(const std::function<bool()>& operation) {
    Hide();
    const bool ok = operation();
    Show();
    if (ok) {
        SetAltered(false);
        RefreshPage();
    }
}

// Lists the same sample and face again, with values from the theme as it is now. It reuses the
// stored pointers, so a theme operation that precedes it must keep the face objects in place.
void TFFaceEditor::RefreshPage() {
    SetColor(THEME->cFormBk);
    SelectFace(fSample, fFace);
}

void TFFaceEditor::NewTheme1Click(TObject*) {
    HiddenRun([] { return THEME->NewTheme(); });
}

void TFFaceEditor::OpenTheme1Click(TObject*) {
    HiddenRun([] { return THEME->OpenCustom(); });
}

void TFFaceEditor::SaveAs1Click(TObject*) {
    HiddenRun([] { return THEME->SaveAs(); });
}

void TFFaceEditor::Save1Click(TObject*) {
    // The flag is cleared only when Save reports success. The grid needs no refresh, as its values
    // are the ones just saved.
    if (THEME->Save()) SetAltered(false);
}

void TFFaceEditor::DeleteTheme1Click(TObject*) {
    if (!THEME->Delete()) return;
    SetAltered(false);
    RefreshPage();
}

void TFFaceEditor::PresetThemes1Click(TObject*) {
    AnsiString names;
    int current = -1;
    for (size_t i = 0; i < DesignThemes.size(); ++i) {
        // The names are joined as "A;B;C" in the order of DesignThemes, so the index that Popup
        // returns also indexes that list. If the current theme is not among them, current stays -1
        // and no entry is marked.
        names += (i ? ";" : "") + GetThemeName(DesignThemes[i]);
        if (DesignThemes[i] == ThemeID) current = int(i);
    }
    const int chosen = Popup(names, current);
    if (chosen < 0) return;
    THEME->ChangeTheme(DesignThemes[size_t(chosen)]);
    ThemeChanged();
    SetAltered(false);
    RefreshPage();
}

void TFFaceEditor::Reset1Click(TObject*) {
    if (Altered() && !AskYN("Reset Theme?")) return;
    // The order counts: the theme is read again first, then the controls are told, and the grid is
    // filled last from the reloaded values.
    THEME->Reload();
    SetColor(THEME->cFormBk);
    ThemeChanged();
    SetAltered(false);
    RefreshPage();
}

void TFFaceEditor::Refresh1Click(TObject*) {
    if (!SaveQuestion()) return;
    THEME->Reload();
    ThemeChanged();
    SetAltered(false);
    RefreshPage();
}

void TFFaceEditor::HidePanel1Click(TObject*) {
    Leafs->SetVisible(!Leafs->Visible());
}

void TFFaceEditor::Transparency1Click(TObject*) {
    int value = AlphaBlendValue();
    if (!OnInputNumber || !OnInputNumber(value, "Edit forms transparency", "Q_0150-Alpha_Blend.htm", true, 255, 1))
        return;
    // The clamp comes before the cast to a byte, where 300 would otherwise wrap to 44. The lower
    // limit of 1 keeps the window from becoming fully transparent.
    SetAlphaBlendValue(Byte(std::clamp(value, 1, 255)));
    SetAlphaBlend(true);
}

bool TFFaceEditor::SaveQuestion() {
    if (!Altered()) return false;
    if (!AskYN(Format("%s has been modified\rSave the changes?", {AnsiString("The Theme")}))) return false;
    Save1Click(this);
    return true;
}

// ------------------------------------------------------------------------------- messages and closing

void TFFaceEditor::Dispatch(TMessage& m) {
    // The form handles the message first. The check for THEME matters because the message can
    // arrive while no theme is loaded.
    TForm::Dispatch(m);
    if (m.Msg != UM_THEMECHANGED || !THEME) return;
    if (PanFormBack) PanFormBack->SetColor(THEME->cFormBk);
    // A sample's colour scheme was switched: the grid lists the page's face as it is now.
    if (m.WParam == 2) SelectPage(Leafs->PageNumber());
}

void TFFaceEditor::DoClose(TCloseAction& action) {
    TForm::DoClose(action);
    // Unless the user saves now, every unsaved edit is dropped.
    if (!SaveQuestion()) {
        THEME->Reload();
        ThemeChanged();
    }
    // Set after the base class has had its say, so the form is freed whatever that chose. The next
    // ShowFaceEditor then builds a new editor.
    action = caFree;
}

// -------------------------------------------------------------------------------------------- opening

TFFaceEditor* FindFaceEditor() {
    // The form is found by the name set in the constructor, hence the shared constant. The cast
    // also gives null for a form of another class with that name.
    return dynamic_cast<TFFaceEditor*>(FindForm(kFormName));
}

void ShowFaceEditor(TControl* control) {
    TFFaceEditor* editor = FindFaceEditor();
    if (!editor) editor = new TFFaceEditor(Application);
    if (TFaceSet* face = FaceOfControl(control))
        if (TControl* sample = editor->FindSample(face)) {
            // SelectPage comes first because it selects the page's own face; SelectFace then
            // replaces that with the face asked for. In the other order the choice would be lost.
            // When the control has no face or no sample matches, an open editor keeps its page and
            // a new one stays on page 0.
            editor->SelectPage(editor->SamplePage(sample));
            editor->SelectFace(sample, face);
        }
    editor->Show();
}

void FreeFaceEditor() {
    // Deleting skips DoClose, so there is no question and no theme reload, yet the destructor
    // still stores the window position. With no editor open this deletes null, which does nothing.
    delete FindFaceEditor();
}
