#include "face/fcmemo.h"

#include "face/fcedit_value.h"

#include "face/fcedit_db.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/services.h"

namespace {

// Every line break (CR LF, CR or LF) as CR LF.
AnsiString ToCrLf(const AnsiString& s) {
    AnsiString out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            out += "\r\n";
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Where each line of a CR LF text starts; a text always holds at least one (maybe empty) line.
std::vector<size_t> LineStarts(const AnsiString& text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\r' && text[i + 1] == '\n') starts.push_back(i + 2);
    return starts;
}

// The line's text without its break.
AnsiString LineAt(const AnsiString& text, const std::vector<size_t>& starts, size_t index) {
    const size_t from = starts[index];
    const size_t to = index + 1 < starts.size() ? starts[index + 1] - 2 : text.size();
    return text.substr(from, to - from);
}

constexpr size_t MaxLineRead = 4096;

} // namespace

// ------------------------------------------------------------------------------------ TMemoStringsCo

int TMemoStringsCo::GetCount() const {
    const AnsiString text = fMemo->Text();
    if (text.empty()) return 0;
    const auto starts = LineStarts(text);
    int n = int(starts.size());
    if (LineAt(text, starts, starts.size() - 1).empty()) --n;
    return n;
}

AnsiString TMemoStringsCo::Get(int index) const {
    const AnsiString text = fMemo->Text();
    const auto starts = LineStarts(text);
    if (index < 0 || size_t(index) >= starts.size()) return {};
    AnsiString line = LineAt(text, starts, size_t(index));
    if (line.size() > MaxLineRead) line.resize(MaxLineRead);
    return line;
}

void TMemoStringsCo::Put(int index, const AnsiString& s) {
    AnsiString text = fMemo->Text();
    const auto starts = LineStarts(text);
    if (index < 0 || size_t(index) >= starts.size()) return;
    const size_t from = starts[size_t(index)];
    text.replace(from, LineAt(text, starts, size_t(index)).size(), s);
    fMemo->SetText(text);
}

void TMemoStringsCo::Insert(int index, const AnsiString& s) {
    if (index < 0) return;
    AnsiString text = fMemo->Text();
    const auto starts = LineStarts(text);
    if (size_t(index) < starts.size()) {
        text.insert(starts[size_t(index)], s + "\r\n");
    } else {
        if (size_t(index) > starts.size() || LineAt(text, starts, starts.size() - 1).empty()) return;
        text += "\r\n" + s;
    }
    fMemo->SetText(text);
}

void TMemoStringsCo::Delete(int index) {
    AnsiString text = fMemo->Text();
    const auto starts = LineStarts(text);
    if (index < 0 || size_t(index) >= starts.size()) return;
    const size_t from = starts[size_t(index)];
    const size_t to = size_t(index) + 1 < starts.size() ? starts[size_t(index) + 1] : text.size();
    text.erase(from, to - from);
    fMemo->SetText(text);
}

void TMemoStringsCo::Clear() {
    fMemo->SetText("");
}

AnsiString TMemoStringsCo::GetTextStr() const {
    return fMemo->Text();
}

void TMemoStringsCo::SetTextStr(const AnsiString& text) {
    const AnsiString crlf = ToCrLf(text);
    if (crlf == fMemo->Text()) return;
    if (fMemo->MaxLength() > 0 && int(crlf.size()) > fMemo->MaxLength())
        throw EInvalidOperation("Text exceeds memo capacity");
    fMemo->SetText(crlf);
}

void TMemoStringsCo::SetUpdateState(bool updating) {
    fMemo->SetWindowUpdates(!updating);
    if (!updating) {
        fMemo->SetVisible(fMemo->Visible());
        fMemo->Refresh();
    }
}

// ------------------------------------------------------------------------------------- TCustomMemoCo

TCustomMemoCo::TCustomMemoCo(TComponent* owner)
    : JEditEmptyText(owner), fLines(std::make_unique<TMemoStringsCo>(this)) {
    SetBounds(Left(), Top(), 185, 89);
    SetAutoSelect(false);
}

TCustomMemoCo::~TCustomMemoCo() = default;

QWidget* TCustomMemoCo::CreateQtWidget(QWidget* parent) {
    return CreateMultiLineWidget(parent);
}

void TCustomMemoCo::InitWidget() {
    JEditEmptyText::InitWidget();
    ApplyWindowStyle();
    ShowMultiLineText();
}

// Word wrap, scroll bars, alignment and tabs are window styles: the window takes them anew.
void TCustomMemoCo::ApplyWindowStyle() {
    ApplyMultiLineStyle(fWordWrap, fScrollBars, fWantTabs, fAlignment);
}

AnsiString TCustomMemoCo::GetText() const {
    return fText;
}

void TCustomMemoCo::TextChanged() {
    fText = ToCrLf(fText);
    SetModified(false);
    ++fWindowTextSets;
    ShowMultiLineText();
    Change();
}

void TCustomMemoCo::SetAlignment(TAlignment v) {
    if (v == fAlignment) return;
    fAlignment = v;
    ApplyWindowStyle();
}

void TCustomMemoCo::SetScrollBars(TScrollStyle v) {
    if (v == fScrollBars) return;
    fScrollBars = v;
    ApplyWindowStyle();
}

void TCustomMemoCo::SetWordWrap(bool v) {
    if (v == fWordWrap) return;
    fWordWrap = v;
    ApplyWindowStyle();
}

void TCustomMemoCo::SetWantTabs(bool v) {
    fWantTabs = v;
    ApplyWindowStyle();
}

TPoint TCustomMemoCo::GetCaretPos() const {
    return MultiLineCaret();
}

void TCustomMemoCo::SetCaretPos(const TPoint& p) {
    SetMultiLineCaret(p);
}

void TCustomMemoCo::Loaded() {
    JEditEmptyText::Loaded();
    SetModified(false);
}

int TCustomMemoCo::DialogCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (fWantReturns ? DLGC_WANTRETURN : 0) |
           (fWantTabs ? DLGC_WANTTAB : 0);
}

void TCustomMemoCo::KeyPress(char& key) {
    if (key == '\r' && !fWantReturns) {
        key = 0;
        return;
    }
    JEditEmptyText::KeyPress(key);
}

void TCustomMemoCo::DoExit() {
    JEditEmptyText::DoExit();
    // The empty-text label shows again.
    Invalidate();
}

void TCustomMemoCo::Dispatch(TMessage& m) {
    JEditEmptyText::Dispatch(m);
}

// ---------------------------------------------------------------------------------------- TDBMemoCo

TDBMemoCo::TDBMemoCo(TComponent* owner) : JFieldBound(owner) {
    TCustomEdit::SetReadOnly(true);
    SetControlStyle(ControlStyle() | csReplicatable);
    DataLink()->OnEditingChange = [this](TObject*) { EditingChange(); };
}

TDBMemoCo::~TDBMemoCo() = default;

AnsiString TDBMemoCo::CopyText() const {
    TField* f = Field();
    if (!f) return {};
    if (!f->IsBlob()) return f->DisplayText();
    if (fAutoDisplay) return ToCrLf(f->AsString());
    return "(" + f->DisplayLabel() + ")";
}

bool TDBMemoCo::PaintInstead(TCanvas* canvas) {
    if (!(ControlState() & csPaintCopy)) return JFieldBound::PaintInstead(canvas);
    // A copy shows the field's text for the record current now, through a window of the memo's kind,
    // whatever the memo's own window holds.
    if (!fPaintWindow) fPaintWindow = std::make_unique<TEditPainter>(this);
    fPaintWindow->Paint(canvas, CopyText());
    DrawFrame(*canvas);
    return true;
}

void TDBMemoCo::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_CUT:
    case WM_PASTE:
    case WM_UNDO:
        // The clipboard and undo change the text only of a record that may be edited.
        if (!BeginEdit()) return;
        break;
    default:
        break;
    }
    JFieldBound::Dispatch(m);
}

void TDBMemoCo::SetAutoDisplay(bool v) {
    if (v == fAutoDisplay) return;
    fAutoDisplay = v;
    if (v) LoadMemo();
}

void TDBMemoCo::DataChange() {
    TField* f = Field();
    fShowing = true;
    if (!f) {
        SetText(ComponentState().Contains(csDesigning) ? Name() : AnsiString());
        fLoaded = false;
    } else if (!f->IsBlob()) {
        // A memo on a text field of a fixed size stops at that size while it is typed.
        if (!ComponentState().Contains(csDesigning) && (f->DataType() == ftString || f->DataType() == ftWideString) &&
            MaxLength() == 0)
            SetMaxLength(f->Size());
        SetText(fFocused && DataLink()->CanModify() ? f->Text() : f->DisplayText());
        fLoaded = true;
    } else if (fAutoDisplay || (DataLink()->Editing() && fLoaded)) {
        fLoaded = false;
        fShowing = false;
        LoadMemo();
    } else {
        SetText("(" + f->DisplayLabel() + ")");
        fLoaded = false;
    }
    fShowing = false;
    Invalidate();
}

void TDBMemoCo::LoadMemo() {
    TField* f = Field();
    if (fLoaded || !f || !f->IsBlob()) return;
    fShowing = true;
    try {
        Lines()->SetText(f->AsString());
        fLoaded = true;
    } catch (const EInvalidOperation& e) {
        Lines()->SetText("(" + AnsiString(e.what()) + ")");
    }
    fShowing = false;
    EditingChange();
}

void TDBMemoCo::EditingChange() {
    TCustomEdit::SetReadOnly(!(DataLink()->Editing() && fLoaded));
}

bool TDBMemoCo::BeginEdit() {
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    const bool starting = ds && ds->State() == dsBrowse;
    const AnsiString shown = Text();
    if (!DataLink()->Edit()) {
        // Refused (the reason was told): the memo shows what is stored, nothing typed stays.
        DataLink()->Reset();
        return false;
    }
    if (starting && Text() != shown && ds->State() == dsEdit) {
        // Going into editing read the record again: another computer saved it since it was shown, with
        // another text. What is stored now shows first; what was about to be typed over the old text
        // is not.
        ds->Cancel();
        TellRecordChangedMeanwhile();
        return false;
    }
    return true;
}

void TDBMemoCo::UpdateData() {
    TField* f = Field();
    if (!f) return;
    // Characters the diary cannot store are refused rather than stored as "?".
    if (RefuseUnmappedChars(this)) AbortRefusedValue();
    f->SetAsString(Text());
}

void TDBMemoCo::KeyDown(Word& key, TShiftState s) {
    JFieldBound::KeyDown(key, s);
    if (fLoaded && (key == VK_DELETE || (key == VK_INSERT && (s & ssShift))) && !BeginEdit()) key = 0;
}

void TDBMemoCo::KeyPress(char& key) {
    JFieldBound::KeyPress(key);
    if (key == 0) return;
    if (!fLoaded) {
        if (key == '\r') LoadMemo();
        key = 0;
        return;
    }
    const unsigned char k = static_cast<unsigned char>(key);
    if (k >= 32 && Field() && !Field()->IsValidChar(key)) {
        Beep();
        key = 0;
        return;
    }
    const bool changes = k == 8 || k == 9 || k == 10 || k == 13 || k == 22 || k == 24 || k >= 32;
    if (k == 27) {
        DataLink()->Reset();
    } else if (changes && !BeginEdit()) {
        // The record cannot be changed now, or it was changed elsewhere since it was shown: the key is
        // refused and the memo shows what is stored.
        key = 0;
    }
}

void TDBMemoCo::Change() {
    // Only what the user changes in the window counts (the window's text is also set when it is made).
    if (!fShowing && Modified()) {
        if (fLoaded) DataLink()->Modified();
        fLoaded = true;
    }
    JFieldBound::Change();
}

void TDBMemoCo::DblClick() {
    if (!fLoaded) LoadMemo();
    JFieldBound::DblClick();
}

void TDBMemoCo::SetFocused(bool v) {
    if (fFocused == v) return;
    fFocused = v;
    if (!Field() || !Field()->IsBlob()) DataLink()->Reset();
}

void TDBMemoCo::DoEnter() {
    SetFocused(true);
    JFieldBound::DoEnter();
}

void TDBMemoCo::DoExit() {
    try {
        DataLink()->UpdateRecord();
    } catch (...) {
        SetFocus();
        throw;
    }
    SetFocused(false);
    JFieldBound::DoExit();
}

int TDBMemoCo::SearchText(const AnsiString& text) {
    if (!CancelSearch) {
        CancelSearch = true;
        return -1;
    }
    return SearchFieldRecords(this, Field(), text);
}
