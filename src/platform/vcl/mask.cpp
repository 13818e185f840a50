// Edit masks.

#include <QLineEdit>
#include <algorithm>

#include "platform/rtl/ansi.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/mask.h"
#include "platform/vcl/qt_private.inl"
#include "platform/vcl/services.h"

TEditMaskEngine::TEditMaskEngine(const AnsiString& editMask) {
    SetMask(editMask);
}

// Works in two passes: the text is first split at semicolons into fields, then the first field is
// turned into one Pos for each character of the edit text. With 00-00;0;* there are five
// positions, literals are left out of the value and * marks an empty position. Settings from an
// earlier mask are reset first, so missing fields get the defaults.
void TEditMaskEngine::SetMask(const AnsiString& editMask) {
    fPositions.clear();
    fSaveLiterals = true;
    fLeadingBlanks = false;
    fBlank = DefaultBlank;
    // Fields: mask ; save-literals ; blank. A backslash makes the next character a literal.
    std::vector<AnsiString> fields(1);
    for (size_t i = 0; i < editMask.size(); ++i) {
        char ch = editMask[i];
        // The backslash is kept here along with its character, because the second pass needs it to
        // make the literal. So 0\;0 is not split and gives three positions, the middle one a
        // semicolon. In the later fields a backslash is an ordinary character.
        if (ch == '\\' && i + 1 < editMask.size() && fields.size() == 1) {
            fields.back() += ch;
            fields.back() += editMask[++i];
        } else if (ch == ';' && fields.size() < 3) {
            fields.emplace_back();
        } else {
            fields.back() += ch;
        }
    }
    if (fields.size() > 1 && !fields[1].empty()) fSaveLiterals = fields[1][0] != '0';
    if (fields.size() > 2 && !fields[2].empty()) fBlank = fields[2][0];
    const TFormatSettings& fs = FormatSettings();
    // Holds for the positions that follow until the next case sign: >L<ll stores the first letter
    // in upper case and the other two in lower case, and <> or >< ends the conversion. These signs
    // and ! use continue, so they add no position and the edit text is shorter than the mask.
    int caseMode = 0;
    const AnsiString& m = fields[0];
    for (size_t i = 0; i < m.size(); ++i) {
        char ch = m[i];
        Pos p;
        switch (ch) {
        case '!':
            fLeadingBlanks = true;
            continue;
        case '>':
            if (i + 1 < m.size() && m[i + 1] == '<') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = 1;
            }
            continue;
        case '<':
            if (i + 1 < m.size() && m[i + 1] == '>') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = -1;
            }
            continue;
        case '\\':
            if (i + 1 < m.size()) {
                p.Literal = true;
                p.Ch = m[++i];
            }
            break;
        case 'L':
        case 'A':
        case 'C':
        case '0':
            p.Ch = ch;
            p.Required = true;
            break;
        case 'l':
        case 'a':
        case 'c':
        case '9':
        case '#':
            p.Ch = ch;
            break;
        case ':':
            p.Literal = true;
            p.Ch = fs.TimeSeparator;
            break;
        case '/':
            p.Literal = true;
            p.Ch = fs.DateSeparator;
            break;
        case '_':
            p.Literal = true;
            p.Ch = ' ';
            break;
        default:
            p.Literal = true;
            p.Ch = ch;
            break;
        }
        p.Case = caseMode;
        fPositions.push_back(p);
    }
}

bool TEditMaskEngine::IsLiteral(int pos) const {
    return pos >= 0 && pos < Length() && fPositions[size_t(pos)].Literal;
}

char TEditMaskEngine::LiteralAt(int pos) const {
    return IsLiteral(pos) ? fPositions[size_t(pos)].Ch : 0;
}

bool TEditMaskEngine::IsRequired(int pos) const {
    return pos >= 0 && pos < Length() && fPositions[size_t(pos)].Required;
}

// Writes stored only when it returns true, so callers must not read it after a refusal. Literal
// positions refuse every character; callers step over them first.
bool TEditMaskEngine::Accepts(int pos, char ch, char& stored) const {
    if (pos < 0 || pos >= Length()) return false;
    const Pos& p = fPositions[size_t(pos)];
    if (p.Literal) return false;
    bool ok = false;
    switch (p.Ch) {
    case 'L':
    case 'l':
        ok = IsCharAlpha(ch);
        break;
    case 'A':
    case 'a':
        ok = IsCharAlphaNumeric(ch);
        break;
    case 'C':
    case 'c':
        ok = (unsigned char)ch >= 0x20;
        break;
    case '0':
    case '9':
        ok = ch >= '0' && ch <= '9';
        break;
    case '#':
        ok = (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == ' ';
        break;
    default:
        break;
    }
    if (!ok) return false;
    stored = p.Case > 0 ? AnsiUpperCase(ch) : p.Case < 0 ? AnsiLowerCase(ch) : ch;
    return true;
}

AnsiString TEditMaskEngine::EmptyText() const {
    AnsiString out;
    for (const Pos& p : fPositions)
        out += p.Literal ? p.Ch : fBlank;
    return out;
}

// Lays the value over the empty text from left to right. Each input position uses up one character
// even when it is refused, so a bad character leaves a gap and does not shift the rest. With 00-00
// and literals not saved, 1x34 gives a blank at position 1 and 34 after the dash.
AnsiString TEditMaskEngine::FormatText(const AnsiString& value) const {
    AnsiString out = EmptyText();
    size_t v = 0;
    for (int pos = 0; pos < Length() && v < value.size(); ++pos) {
        const Pos& p = fPositions[size_t(pos)];
        if (p.Literal) {
            // A literal missing from the value is tolerated: with literals saved, both 12-34 and
            // 1234 fill 00-00 alike.
            if (fSaveLiterals && value[v] == p.Ch) ++v;
            continue;
        }
        char stored;
        char ch = value[v++];
        if (ch == ' ') continue; // a space stands for an empty position
        if (Accepts(pos, ch, stored)) out[size_t(pos)] = stored;
    }
    return out;
}

// Blanks inside the text become spaces so that later characters keep their places: under 00-00;0;*
// the text 1*-3* gives "1 3", and FormatText turns that back into 1*-3*. Text shorter than the
// mask counts as blank from its end on.
AnsiString TEditMaskEngine::ValueOf(const AnsiString& editText) const {
    AnsiString out;
    for (int pos = 0; pos < Length(); ++pos) {
        const Pos& p = fPositions[size_t(pos)];
        char ch = pos < int(editText.size()) ? editText[size_t(pos)] : fBlank;
        if (p.Literal) {
            if (fSaveLiterals) out += p.Ch;
            continue;
        }
        out += ch == fBlank ? ' ' : ch;
    }
    // Just one end is trimmed: the front when the mask holds !, otherwise the back.
    if (fLeadingBlanks) {
        size_t first = out.find_first_not_of(' ');
        out = first == std::string::npos ? AnsiString() : out.substr(first);
    } else {
        size_t last = out.find_last_not_of(' ');
        out = last == std::string::npos ? AnsiString() : out.substr(0, last + 1);
    }
    // A value of nothing but literals and blanks is empty.
    bool onlyLiterals = true;
    // The trimmed result cannot answer this, since saved literals survive in it: an empty 00-00
    // would still give two spaces and a dash. The edit text is therefore checked again at its
    // input positions.
    for (int pos = 0; pos < Length() && onlyLiterals; ++pos)
        if (!fPositions[size_t(pos)].Literal && pos < int(editText.size()) &&
            editText[size_t(pos)] != fBlank && editText[size_t(pos)] != ' ')
            onlyLiterals = false;
    return onlyLiterals ? AnsiString() : out;
}

bool TEditMaskEngine::Validate(const AnsiString& editText, int& errorPos) const {
    for (int pos = 0; pos < Length(); ++pos) {
        const Pos& p = fPositions[size_t(pos)];
        if (p.Literal) continue;
        char ch = pos < int(editText.size()) ? editText[size_t(pos)] : fBlank;
        // A space counts as unfilled except at a C position, where it is a character like others
        // and satisfies the requirement, unless the space is itself the blank.
        bool blank = ch == fBlank || (ch == ' ' && p.Ch != 'C');
        char stored;
        if ((blank && p.Required) || (!blank && !Accepts(pos, ch, stored))) {
            errorPos = pos;
            return false;
        }
    }
    errorPos = -1;
    return true;
}

// Returns Length() when no input position is left, which callers must test before using it as an
// index. The search includes pos itself, while PriorInput starts one before it and returns -1 for
// none.
int TEditMaskEngine::NextInput(int pos) const {
    for (int i = std::max(0, pos); i < Length(); ++i)
        if (!fPositions[size_t(i)].Literal) return i;
    return Length();
}

int TEditMaskEngine::PriorInput(int pos) const {
    for (int i = std::min(pos, Length()) - 1; i >= 0; --i)
        if (!fPositions[size_t(i)].Literal) return i;
    return -1;
}

int TEditMaskEngine::FindLiteral(int pos, char ch) const {
    for (int i = std::max(0, pos); i < Length(); ++i)
        if (fPositions[size_t(i)].Literal && fPositions[size_t(i)].Ch == ch) return i;
    return -1;
}

// Overwrites from pos on and reports in end the place after the last position handled. Into an
// empty 00-00, 1234 from 0 fills both halves and ends at 5; 12 ends at 2, before the dash, as the
// loop stops once the input is used up.
AnsiString TEditMaskEngine::Feed(const AnsiString& editText, int pos, const AnsiString& input, int& end) const {
    AnsiString out = editText;
    if (int(out.size()) < Length()) out += EmptyText().substr(out.size());
    end = std::max(0, pos);
    size_t v = 0;
    for (; pos < Length() && v < input.size(); ++pos) {
        const Pos& p = fPositions[size_t(pos)];
        if (p.Literal) {
            if (input[v] == p.Ch) ++v;
            end = pos + 1;
            continue;
        }
        char stored;
        // A refused character is used up and blanks its position, even if that held a character
        // before.
        out[size_t(pos)] = Accepts(pos, input[v++], stored) ? stored : fBlank;
        end = pos + 1;
    }
    return out;
}

AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value) {
    return TEditMaskEngine(editMask).FormatText(value);
}

// -------------------------------------------------------------------------------------- TCustomMaskEdit

namespace {
QLineEdit* Line(QWidget* w) {
    return dynamic_cast<QLineEdit*>(w);
}
} // namespace

void TCustomMaskEdit::SetEditMask(const AnsiString& v) {
    // Read before the engine changes, since GetText takes the literals and blanks out by the old
    // mask.
    AnsiString value = GetText();
    fEditMask = v;
    fEngine.SetMask(v);
    if (QLineEdit* e = Line(fWidget))
        e->setMaxLength(IsMasked() ? fEngine.Length() : (MaxLength() > 0 ? MaxLength() : 32767));
    SetText(value);
    TextChanged();
}

void TCustomMaskEdit::InitWidget() {
    TCustomEdit::InitWidget();
    if (IsMasked()) {
        Line(fWidget)->setMaxLength(fEngine.Length());
        PutEditText(fEngine.FormatText(fText), 0);
    }
}

// While a widget exists its text is the truth; before that, the text is built from fText.
AnsiString TCustomMaskEdit::EditText() const {
    if (!IsMasked()) return TCustomEdit::GetText();
    if (QLineEdit* e = Line(fWidget)) return detail::FromQ(e->text());
    return fEngine.FormatText(fText);
}

void TCustomMaskEdit::SetEditText(const AnsiString& v) {
    if (!IsMasked()) {
        SetText(v);
        return;
    }
    // fText keeps the bare value while the widget gets the text as given, literals and blanks
    // included.
    fText = fEngine.ValueOf(v);
    PutEditText(v, 0);
}

AnsiString TCustomMaskEdit::GetText() const {
    if (!IsMasked()) return TCustomEdit::GetText();
    return fEngine.ValueOf(EditText());
}

void TCustomMaskEdit::TextChanged() {
    if (!IsMasked()) {
        TCustomEdit::TextChanged();
        return;
    }
    SetModified(false);
    PutEditText(fEngine.FormatText(fText), 0);
    Change();
}

void TCustomMaskEdit::PutEditText(const AnsiString& t, int caret) {
    QLineEdit* e = Line(fWidget);
    if (!e) return;
    // setText emits its change signal before it returns, so the flag must be up around it. It also
    // moves the cursor to the end, so the caret is placed afterwards.
    fSettingText = true;
    e->setText(detail::ToQ(t));
    e->setCursorPosition(caret);
    fSettingText = false;
}

void TCustomMaskEdit::ValidateEdit() {
    if (!IsMasked()) return;
    int pos;
    if (!fEngine.Validate(EditText(), pos)) {
        // The caret goes to the first position that fails, so the user sees where to go on once
        // the exception is shown.
        if (QLineEdit* e = Line(fWidget)) e->setCursorPosition(pos);
        throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
    }
}

// Erasing puts blanks in place of characters, so nothing moves and the literals stay. The key is
// set to 0 once handled, which keeps the line edit from deleting characters itself.
void TCustomMaskEdit::KeyDown(Word& key, TShiftState s) {
    TCustomEdit::KeyDown(key, s);
    QLineEdit* e = Line(fWidget);
    if (!IsMasked() || !e || key == 0 || ReadOnly()) return;
    if (key != VK_BACK && key != VK_DELETE) return;
    AnsiString t = EditText();
    int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    int end = e->hasSelectedText() ? start + int(e->selectedText().size()) : start;
    if (start == end) {
        if (key == VK_BACK) {
            // Backspace skips literals: in 12-34 with the caret at 3, position 2 is the dash, so
            // position 1 is blanked and the caret lands there. With no input position to the left
            // the key is swallowed and nothing changes.
            start = fEngine.PriorInput(start);
            if (start < 0) {
                key = 0;
                return;
            }
        } else {
            start = fEngine.NextInput(start);
        }
        end = start + 1;
    }
    for (int i = start; i < end && i < int(t.size()); ++i)
        if (!fEngine.IsLiteral(i)) t[size_t(i)] = fEngine.Blank();
    PutEditText(t, start);
    SetModified(true);
    Change();
    key = 0;
}

// The base runs first and may clear the key. Control characters pass through untouched; every
// other key ends as 0, so the line edit never inserts text on its own.
void TCustomMaskEdit::KeyPress(char& key) {
    TCustomEdit::KeyPress(key);
    QLineEdit* e = Line(fWidget);
    if (!IsMasked() || !e || key == 0 || (unsigned char)key < 0x20 || ReadOnly()) return;
    AnsiString t = EditText();
    int pos = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    // Typing a literal moves past it.
    if (fEngine.IsLiteral(pos) && fEngine.LiteralAt(pos) == key) {
        PutEditText(t, fEngine.NextInput(pos + 1));
        key = 0;
        return;
    }
    // A caret on a literal moves on to the next input position: typing 3 at the dash of 12-**
    // stores it at 3 and leaves the caret at 4.
    pos = fEngine.NextInput(pos);
    char stored;
    if (pos < fEngine.Length() && fEngine.Accepts(pos, key, stored)) {
        if (e->hasSelectedText()) {
            int a = e->selectionStart(), b = a + int(e->selectedText().size());
            // Done only once the key is accepted, so a refused key leaves the selected text as it
            // was. It must come before the new character is stored, which lies inside the same
            // range when the selection covers an input position.
            for (int i = a; i < b && i < int(t.size()); ++i)
                if (!fEngine.IsLiteral(i)) t[size_t(i)] = fEngine.Blank();
        }
        t[size_t(pos)] = stored;
        PutEditText(t, fEngine.NextInput(pos + 1));
        SetModified(true);
        Change();
    } else {
        Beep();
    }
    key = 0;
}
