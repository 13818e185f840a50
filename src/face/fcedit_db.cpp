// The data-aware themed edit, its field link, the full-name helper and the record search.

#include "face/fcedit_db.h"

#include <cctype>

#include "face/data_seam.h"
#include "face/datctrl.h"
#include "face/face_theme.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/services.h"

bool OrderBy = false;

// ------------------------------------------------------------------------------ the data layer's fields

namespace {
class TStandInFields : public TFaceDataNeighbour {
public:
    TField* NewDateExField(TComponent* owner) override { return new TDateField(owner); }
    TField* NewHMTimeField(TComponent* owner) override {
        auto* f = new TSmallintField(owner);
        f->SetEditMask(GetTimeEditMask());
        f->SetAlignment(taLeftJustify);
        f->OnGetText = [](TField* sender, AnsiString& text, bool) {
            text = sender->IsNull() ? AnsiString() : MinutesToHours(sender->AsInteger());
        };
        f->OnSetText = [](TField* sender, const AnsiString& text) {
            TValueRule rule = DefaultValueRule(vkHMTime, sender->DisplayName());
            rule.AllowEmpty = true;
            TTypedValue value;
            AnsiString message;
            if (!ReadTypedValue(text, rule, value, message)) DatabaseError(message);
            if (value.Empty)
                sender->Clear();
            else
                sender->SetAsInteger(Integer(value.Number));
        };
        return f;
    }
    TClientDataSet* NewSumClientDataSet(TComponent* owner) override { return new TClientDataSet(owner); }
    TField* NewSumHMTimeField(TComponent* owner) override { return NewHMTimeField(owner); }
    TField* NewSumMoneyField(TComponent* owner) override { return new TCurrencyField(owner); }
};

TFaceDataNeighbour* gDataNeighbour = nullptr;
} // namespace

TFaceDataNeighbour& FaceDataNeighbour() {
    static TStandInFields standIn;
    return gDataNeighbour ? *gDataNeighbour : standIn;
}

void InstallFaceDataNeighbour(TFaceDataNeighbour* neighbour) {
    gDataNeighbour = neighbour;
}

// ---------------------------------------------------------------------------------------- full names

AnsiString FULL_NAME(const TField* field, const TField* field2) {
    const AnsiString a = field ? field->DisplayText() : AnsiString();
    const AnsiString b = field2 ? field2->DisplayText() : AnsiString();
    return Trim(OrderBy ? b + " " + a : a + " " + b);
}

// ---------------------------------------------------------------------------------- TFieldDataLinkCo

TFieldDataLinkCo::TFieldDataLinkCo(TDBEditCo* control) : fControl(control) {
    SetVisualControl(true);
}

void TFieldDataLinkCo::SetFieldName(const AnsiString& name) {
    if (fFieldName == name) return;
    fFieldName = name;
    UpdateField();
}

void TFieldDataLinkCo::UpdateField() {
    TField* first = nullptr;
    TField* second = nullptr;
    if (Active() && !fFieldName.empty()) {
        const size_t semi = fFieldName.find(';');
        first = DataSet()->FieldByName(Trim(fFieldName.substr(0, semi)));
        if (semi != AnsiString::npos) {
            const AnsiString rest = Trim(fFieldName.substr(semi + 1));
            if (!rest.empty()) second = DataSet()->FieldByName(rest);
        }
    }
    if (first == fField && second == fField2) return;
    fField = first;
    fField2 = second;
    EditingChanged();
    RecordChanged(nullptr);
}

bool TFieldDataLinkCo::CanModify() const {
    return !ReadOnly() && fField && fField->CanModify();
}

bool TFieldDataLinkCo::Edit() {
    if (CanModify()) {
        TShownRecord shown(DataSet());
        try {
            TDataLink::Edit();
            // Read again with values another computer saved since they were shown: the edit is given up.
            if (fEditing && shown.ChangedMeanwhile()) return false;
        } catch (const EAbort&) {
            if (fControl->OnEditAbort) fControl->OnEditAbort(fControl);
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        } catch (const std::exception& e) {
            ErrorMsg(e.what());
        }
    }
    return fEditing;
}

void TFieldDataLinkCo::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLinkCo::SetEditing(bool v) {
    if (fEditing == v) return;
    fEditing = v;
    fModified = false;
    fControl->EditingChange();
}

void TFieldDataLinkCo::ActiveChanged() {
    UpdateField();
    fControl->ActiveChange();
}

void TFieldDataLinkCo::EditingChanged() {
    SetEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLinkCo::LayoutChanged() {
    UpdateField();
}

void TFieldDataLinkCo::RecordChanged(TField* field) {
    if (field && field != fField && field != fField2) return;
    fControl->DataChange();
    fModified = false;
}

void TFieldDataLinkCo::UpdateData() {
    if (!fModified) return;
    if (fField) fControl->UpdateEditData();
    fModified = false;
}

// ----------------------------------------------------------------------------------------- TDBEditCo

TDBEditCo::TDBEditCo(TComponent* owner)
    : TCustomMaskEditCo(owner), fDataLink(std::make_unique<TFieldDataLinkCo>(this)) {
    TCustomMaskEditCo::SetReadOnly(true);
}

TDBEditCo::~TDBEditCo() {
    Destroying();
    fDataLink.reset();
}

void TDBEditCo::SetDataSource(TDataSource* source) {
    if (fDataLink->DataSourceFixed() && ComponentState().Contains(csLoading)) return;
    if (DataSource()) DataSource()->RemoveFreeNotification(this);
    fDataLink->SetDataSource(source);
    if (source) source->FreeNotification(this);
}

void TDBEditCo::SetDataField(const AnsiString& name) {
    if (!ComponentState().Contains(csDesigning)) ResetMaxLength();
    fDataLink->SetFieldName(name);
    if (!ComponentState().Contains(csDesigning)) ResetMaxLength();
}

void TDBEditCo::SetReadOnly(bool v) {
    fDataLink->SetReadOnly(v);
}

void TDBEditCo::Notification(TComponent* c, TOperation op) {
    TCustomMaskEditCo::Notification(c, op);
    if (op == opRemove && fDataLink && c == DataSource()) fDataLink->SetDataSource(nullptr);
}

void TDBEditCo::Loaded() {
    TCustomMaskEditCo::Loaded();
    ResetMaxLength();
    if (ComponentState().Contains(csDesigning)) DataChange();
}

void TDBEditCo::ResetMaxLength() {
    if (MaxLength() <= 0 || !DataSource() || !DataSource()->DataSet()) return;
    TField* f = DataSource()->DataSet()->FindField(DataField());
    if (f && (f->DataType() == ftString || f->DataType() == ftWideString) && f->Size() == MaxLength())
        SetMaxLength(0);
}

int TDBEditCo::GetTextMargins() const {
    const int border = BorderStyle() == bsNoneStyle ? 0 : OwnFrame() > 0 ? OwnFrame() : 1;
    return border + (fBox ? 0 : KnopkaWidth());
}

void TDBEditCo::ActiveChange() {
    ResetMaxLength();
}

void TDBEditCo::EditingChange() {
    TCustomMaskEditCo::SetReadOnly(!fDataLink->Editing());
}

void TDBEditCo::DataChangeGetText(AnsiString& text) {
    text.clear();
    if (OnGetText) {
        OnGetText(this, text);
    } else if (fDataLink->Field2()) {
        text = FULL_NAME(Field(), fDataLink->Field2());
    } else if (Field()) {
        text = Field()->Text();
    }
}

void TDBEditCo::DataChangeGetDisplayText(AnsiString& text) {
    text.clear();
    if (OnDisplayText) {
        OnDisplayText(this, text);
    } else if (fDataLink->Field2()) {
        text = FULL_NAME(Field(), fDataLink->Field2());
    } else if (Field()) {
        text = Field()->DisplayText();
    }
}

void TDBEditCo::DataChange() {
    TField* f = Field();
    if (!f) {
        fAlignment = taLeftJustify;
        SetEditMask("");
        SetText(ComponentState().Contains(csDesigning) ? Name() : AnsiString());
        return;
    }
    // A plain box over a date offers the date knob and its calendar, as a grid cell over a date does; the
    // rolling edits choose their own knob.
    if (KnopkaKind() == knopNone && f->DataType() == ftDate && f->FieldKind() == fkData &&
        !dynamic_cast<JFakeDb*>(this))
        SetKnopkaKind(knopRolDate);
    if (fAlignment != f->Alignment()) {
        SetEditText("");
        fAlignment = f->Alignment();
    }
    // The mask lays out what the user types; a box that only shows the value (not focused, or read-only)
    // shows the field's display text as it stands, which the mask would cut and overwrite.
    const bool editing = fFocused && fDataLink->CanModify();
    SetEditMask(editing ? f->EditMask() : AnsiString());
    if (!ComponentState().Contains(csDesigning) &&
        (f->DataType() == ftString || f->DataType() == ftWideString) && MaxLength() == 0)
        SetMaxLength(f->Size());
    AnsiString text;
    if (editing) {
        DataChangeGetText(text);
        fDataSetting = true;
        try {
            SetText(text);
        } catch (...) {
            fDataSetting = false;
            throw;
        }
        fDataSetting = false;
    } else {
        DataChangeGetDisplayText(text);
        const bool pending = fDataLink->Editing() && fDataLink->IsModified();
        PutEditText(text);
        if (pending) SetModified(true);
    }
}

bool TDBEditCo::UpdateEditData() {
    // A pasted text holding characters the diary cannot store is refused rather than stored with "?".
    if (RefuseUnmappedChars(this)) AbortRefusedValue();
    ValidateEdit();
    TField* f = Field();
    if (!f) return true;
    // A window being cancelled drops a refused text without a word and writes nothing; otherwise the
    // reason shows under the edit and what was being done (leaving the edit, a Post) stops.
    auto refuse = [this](const AnsiString& message) {
        if (Cancelling()) return;
        RefuseEditValue(this, message);
        AbortRefusedValue();
    };
    // Money is read as the money edits read it ("12,50" is no amount), so the reason given is theirs.
    if (auto* money = dynamic_cast<const TFloatField*>(f); money && money->Currency()) {
        TValueRule rule = DefaultValueRule(vkMoney, f->DisplayName());
        if (money->MinValue() != 0 || money->MaxValue() != 0) {
            rule.Min = Currency::FromDouble(money->MinValue());
            rule.Max = Currency::FromDouble(money->MaxValue());
        }
        rule.AllowEmpty = true;
        TTypedValue value;
        AnsiString message;
        if (!ReadTypedValue(Text(), rule, value, message)) {
            refuse(message);
            return true;
        }
    }
    // A text the field's own reader refuses (no item of an enumeration, no amount) is refused the same
    // way, and nothing is written.
    try {
        f->SetText(Text());
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        refuse(e.Message());
    }
    return true;
}

bool TDBEditCo::Cancelling() const {
    if (ErrHint && !ErrHint->CanShow()) return true;
    const TCustomForm* form = GetParentForm();
    return form && (form->ModalResult() == mrCancel || form->ModalResult() == mrAbort);
}


bool TDBEditCo::TakesChar(char c) const {
    TField* f = Field();
    if (!f) return false;
    if (f->IsValidChar(c)) return true;
    // A box of numbers or money without a mask also types the punctuation its field does not take
    // (":", ",", "/"): the whole text is then refused with its reason, where dropping the character
    // would change the value ("1:30" would become 130, "12,50" 1250). Letters are not typed.
    const bool number = dynamic_cast<const TIntegerField*>(f) || dynamic_cast<const TFloatField*>(f) ||
                        dynamic_cast<const TBCDField*>(f);
    return number && !IsMasked() && std::ispunct(static_cast<unsigned char>(c));
}

bool TDBEditCo::EditCanModify() {
    return fDataLink->Edit();
}

void TDBEditCo::TextRefused() {
    fRefused = true;
    fRefusedText = Text();
}

bool TDBEditCo::ShowsRefusedText() const {
    return fRefused && Text() == fRefusedText;
}

void TDBEditCo::KeyDown(Word& key, TShiftState s) {
    if (key == VK_ESCAPE && (s & (ssShift | ssAlt | ssCtrl)) == 0 && ShowsRefusedText()) {
        // The refused text goes: the box shows what the field holds (the text was never written to it).
        fRefused = false;
        fDataLink->Reset();
        if (Text() == fRefusedText) DataChange();
        SetModified(false);
        SelectAll();
        if (ErrHint) ErrHint->HideHint();
        key = 0;
        return;
    }
    const Word original = key;
    TCustomMaskEditCo::KeyDown(key, s);
    const TShiftState mods = s & (ssShift | ssAlt | ssCtrl);
    if (original == VK_DELETE || (original == VK_INSERT && mods == ssShift)) fDataLink->Edit();
}

void TDBEditCo::KeyPress(char& key) {
    TCustomMaskEditCo::KeyPress(key);
    if (key == 0) return;
    const unsigned char c = (unsigned char)key;
    TField* f = Field();
    if (c >= 32 && f && (!TakesChar(key) || f->FieldKind() != fkData)) {
        Beep();
        key = 0;
        return;
    }
    if (c == 8 || c == 22 || c == 24 || c >= 32) {
        fDataLink->Edit();
    } else if (c == 27) {
        fDataLink->Reset();
        SelectAll();
        key = 0;
    }
}

void TDBEditCo::SetFocused(bool v) {
    if (fFocused == v) return;
    fFocused = v;
    if (fAlignment != taLeftJustify && !IsMasked()) Invalidate();
    fDataLink->Reset();
}

void TDBEditCo::DoEnter() {
    SetFocused(true);
    TCustomMaskEditCo::DoEnter();
}

void TDBEditCo::DoExit() {
    try {
        fDataLink->UpdateRecord();
    } catch (...) {
        SelectAll();
        if (CanFocus()) SetFocus();
        throw;
    }
    fRefused = false;
    SetFocused(false);
    CheckCursor();
    JEditButton::DoExit();
}

void TDBEditCo::Change() {
    fDataLink->Modified();
    if (Visible()) TCustomMaskEditCo::Change();
}

bool TDBEditCo::PaintInstead(TCanvas* canvas) {
    if (TCustomMaskEditCo::PaintInstead(canvas)) return true;
    if (fAlignment == taLeftJustify || fFocused) return false;
    // A right- or centre-aligned value is drawn by the edit itself while it has no focus.
    TCanvas& c = *canvas;
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(TRect{0, 0, Width(), Height()});
    c.Font()->Assign(*Font());
    if (!Enabled() && THEME) c.Font()->SetColor(THEME->cDisabledTx);
    AnsiString text = EditText();
    if (PasswordChar()) text = AnsiString(text.size(), PasswordChar());
    const int margin = GetTextMargins();
    const int tw = c.TextWidth(text);
    const int cw = Width();
    int x = fAlignment == taRightJustify ? cw - tw - margin - 1 : (cw - tw - (fBox ? 0 : KnopkaWidth())) / 2;
    const int y = (Height() - c.TextHeight("Wg")) / 2;
    c.SetTextTransparent(true);
    c.TextOut(x, y, text);
    DrawFrame(c);
    return true;
}

void TDBEditCo::Dispatch(TMessage& m) {
    // Enter makes the check of leaving the box: a text the field does not take is refused under the box
    // (and the window's default button does not click), one it takes is written.
    if (m.Msg == CM_DIALOGKEY && Word(m.WParam) == VK_RETURN && Focused()) fDataLink->UpdateRecord();
    switch (m.Msg) {
    case CM_WANTSPECIALKEY:
        if (Word(m.WParam) == VK_ESCAPE && ShowsRefusedText()) {
            m.Result = 1;
            return;
        }
        break;
    case WM_PASTE:
    case WM_CUT:
    case WM_UNDO:
        if (!fDataLink->Edit()) return;
        break;
    case CM_GETDATALINK:
        m.Result = LRESULT(fDataLink.get());
        return;
    default:
        break;
    }
    TCustomMaskEditCo::Dispatch(m);
}

bool TDBEditCo::RequiresValue() const {
    // Only a record being changed is held to it: a stored record that lacks the value (a fresh diary's
    // nameless own instructor) never keeps its window from closing.
    if (!fNeedValue || Field() == nullptr || Field()->DataSet() == nullptr) return false;
    const TDataSetState state = Field()->DataSet()->State();
    return state == dsEdit || state == dsInsert;
}

AnsiString TDBEditCo::RequiredFieldLabel() const {
    return Field() ? Field()->DisplayLabel() : AnsiString();
}

AnsiString TDBEditCo::RequiredText() const {
    return Text();
}

// -------------------------------------------------------------------------------- search in records

int TDBEditCo::SearchText(const AnsiString& text) {
    if (!CancelSearch) {
        CancelSearch = true;
        return -1;
    }
    return SearchFieldRecords(this, Field(), text);
}

int SearchFieldRecords(TCustomEdit* edit, TField* f, const AnsiString& text) {
    if (!f || !f->DataSet()) return 0;
    TDataSet* ds = f->DataSet();
    const TCursor keep = Screen ? Screen->Cursor() : TCursor(crDefault);
    if (Screen) Screen->SetCursor(crHourGlass);
    Searching = true;
    CancelSearch = false;
    int result = 0;
    try {
        for (bool searching = true; searching;) {
            while (!ds->Eof()) {
                if (Application) Application->ProcessMessages();
                if (CancelSearch || (Application && Application->Terminated())) {
                    result = -1;
                    searching = false;
                    break;
                }
                const AnsiString content = f->IsBlob() ? f->AsString() : f->DisplayText();
                SearchPosition = MatchText(content, text, SearchPosition);
                if (SearchPosition > 0) {
                    if (edit->CanFocus() && !edit->Focused()) edit->SetFocus();
                    edit->SetSelStart(SearchPosition - 1);
                    edit->SetSelLength(int(text.size()));
                    result = SearchPosition;
                    searching = false;
                    break;
                }
                ds->Next();
            }
            if (!searching) break;
            if (!AskYN("End of records reached.\rContinue to search from the beginning?")) {
                result = -1;
                break;
            }
            ds->First();
        }
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
        SearchPosition = 0;
    }
    if (Screen) Screen->SetCursor(keep);
    CancelSearch = true;
    Searching = false;
    return result;
}
