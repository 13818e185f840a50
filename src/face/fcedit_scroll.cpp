// Data edits without a dataset, and the rolling edits.

#include <cctype>
#include <cmath>

#include "face/data_seam.h"
#include "face/face_theme.h"
#include "face/fcctrl_calendar.h"
#include "face/fcedit_db.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "foundation/tb.h"
#include "platform/vcl/forms.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"

namespace {
// True while the component's properties are still being streamed in. WKnopkaKind uses it to put
// off building the fake dataset until Loaded, when kind, label and bounds have all arrived.
bool Reading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading) || c->ComponentState().Contains(csReading);
}

// Kinds whose value is held as an integer. The two time kinds belong here because their value is a
// count of minutes.
bool IntKind(TKnopkaKind k) {
    return k == knopRolNumber || k == knopRolYear || k == knopRolHMTime || k == knopRolDuration;
}

// The row of the step table for a knob kind; -1 for kinds that do not roll.
int ScrollRow(TKnopkaKind k) {
    // The numbers returned must keep to the order of the rows in ScrollAmounts. Each row has its
    // own unit: whole numbers, raw Currency units, days, and minutes for the last two. GetDelta,
    // UpdateEditData and DropValuePopup also use -1 as the test for a plain text edit.
    switch (k) {
    case knopRolNumber:
    case knopRolYear:
        return 0;
    case knopRolMoney:
        return 1;
    case knopRolDate:
        return 2;
    case knopRolHMTime:
        return 3;
    case knopRolDuration:
        return 4;
    default:
        return -1;
    }
}
} // namespace

// Columns: Shift+Ctrl, Shift+Alt, Alt+Ctrl, Ctrl, Shift, Alt, the knob without a modifier.
const TScrollAmounts ScrollAmounts = {{
    {10, 50, 100, 1, 2, 5, 1},
    {50000, 100000, 1000000, 10000, 1000, 100, 10000},
    {31, 365, 1461, 1, 7, 14, 1},
    {15, 30, 60, 1, 5, 10, 1},
    {60, 120, 240, 15, 20, 30, 15},
}};

// --------------------------------------------------------------------------------------------- JFakeDb

JFakeDb::JFakeDb(TComponent* owner) : TDBEditCo(owner) {}

// The fake dataset is dropped while the edit is still whole. Left to member destruction, the
// source would be gone before the base class destructor runs, with the edit still linked to it.
JFakeDb::~JFakeDb() {
    Destroying();
    DropFake();
}

// Bounds, label and kind are built into the field when it is made, so a change to any of them goes
// through WKnopkaKind, which makes the field anew. MakeFake then writes fFakeValue back into it.
void JFakeDb::WFakeMax(int v) {
    fFakeMax = v;
    WKnopkaKind(fKnopkaKind);
}

void JFakeDb::WFakeMin(int v) {
    fFakeMin = v;
    WKnopkaKind(fKnopkaKind);
}

void JFakeDb::SetFakeDisplayLabel(const AnsiString& v) {
    fFakeDisplayLabel = v;
    WKnopkaKind(fKnopkaKind);
}

// While loading, the setters stop at the Reading test in WKnopkaKind, so this call is the one that
// builds the fake dataset, once the base class has finished loading.
void JFakeDb::Loaded() {
    TDBEditCo::Loaded();
    WKnopkaKind(fKnopkaKind);
}

// Decides whether the edit has a dataset of its own: it needs a display label and a kind other
// than knopNone and knopPickLookup. An edit without a label is left for a real data source. At
// design time nothing is built or dropped.
void JFakeDb::WKnopkaKind(TKnopkaKind kind) {
    TDBEditCo::WKnopkaKind(kind);
    if (Reading(this) || ComponentState().Contains(csDesigning)) return;
    if (!fFakeDisplayLabel.empty() && kind != knopNone && kind != knopPickLookup)
        MakeFake();
    else
        DropFake();
}

// Does nothing when there is no fake dataset, so it can be called repeatedly. The edit is unlinked
// before the objects are freed, and only if it still points at the fake source: a real source set
// in the meantime stays connected.
void JFakeDb::DropFake() {
    if (!fFakeDataSet) return;
    if (DataSource() == fFakeSource.get()) {
        SetDataField("");
        SetDataSource(nullptr);
    }
    fFakeDataSet.reset();
    fFakeSource.reset();
}

// Builds a one-field dataset of the type the knob kind needs and links the edit to it, so that the
// rest of the class can work through Field() and fDataLink just as with a real table. Any earlier
// fake is dropped first.
void JFakeDb::MakeFake() {
    DropFake();
    fFakeSource = std::make_unique<TDataSource>();
    fFakeDataSet = std::make_unique<TFieldDataSet>();
    fFakeDataSet->SetName(Name().empty() ? AnsiString() : Name() + "FakeTB");
    TDataSet* ds = fFakeDataSet.get();
    TField* f = nullptr;
    switch (fKnopkaKind) {
    case knopRolNumber:
    case knopRolYear: {
        auto* n = new TIntegerField(ds);
        if (BoundsSet()) {
            n->SetMinValue(fFakeMin);
            n->SetMaxValue(fFakeMax);
        }
        f = n;
        break;
    }
    case knopRolMoney: {
        auto* m = new TCurrencyField(ds);
        if (BoundsSet()) {
            m->SetMinValue(fFakeMin);
            m->SetMaxValue(fFakeMax);
        }
        f = m;
        break;
    }
    case knopRolDate:
        f = FaceDataNeighbour().NewDateExField(ds);
        // The display format is set only if the neighbour's field is a TDateTimeField; the edit
        // mask is set on whatever field it returned.
        if (auto* d = dynamic_cast<TDateTimeField*>(f)) d->SetDisplayFormat(FetchDateFormat(dfMedium));
        f->SetEditMask(GetDateEditMask());
        break;
    case knopRolHMTime:
    case knopRolDuration:
        f = FaceDataNeighbour().NewHMTimeField(ds);
        // Bounds are in minutes here, and are passed on only if the field made is an integer
        // field.
        if (auto* n = dynamic_cast<TIntegerField*>(f); n && BoundsSet()) {
            n->SetMinValue(fFakeMin);
            n->SetMaxValue(fFakeMax);
        }
        break;
    default: {
        auto* s = new TStringField(ds);
        // For text kinds fFakeMax is the longest text allowed, not a value: 40 gives a field of 40
        // characters, 0 or less gives 100.
        s->SetSize(fFakeMax < 1 ? 100 : fFakeMax);
        f = s;
        break;
    }
    }
    // The field needs its name and dataset before the edit can find it as "Fake". The value goes
    // in last, because WFakeValue only stores it while Field() is null.
    f->SetFieldName("Fake");
    f->SetDisplayLabel(fFakeDisplayLabel);
    f->SetDataSet(ds);
    fFakeSource->SetDataSet(ds);
    SetDataSource(fFakeSource.get());
    SetDataField("Fake");
    ds->Open();
    WFakeValue(fFakeValue);
}

// Keeps the text as given and writes a checked form of it to the field. With bounds 1..10, "25"
// puts 10 in the field while fFakeValue stays "25", so raising the maximum to 50 later brings 25
// back when the field is rebuilt.
void JFakeDb::WFakeValue(const AnsiString& v) {
    fFakeValue = v;
    if (!fFakeDataSet || !Field()) return;
    TField* f = Field();
    // Equal bounds, such as 0..0, mean no limit. The test also keeps std::clamp from being called
    // with a minimum above the maximum, which is undefined.
    const bool ranged = fFakeMin < fFakeMax;
    if (IntKind(fKnopkaKind)) {
        // Unreadable text becomes 0. The time kinds expect plain minutes here: "90" is an hour and
        // a half, while "1:30" is not an integer and gives 0.
        int n = StrToIntDef(Trim(v), 0);
        if (ranged) n = std::clamp(n, fFakeMin, fFakeMax);
        f->SetAsInteger(n);
    } else if (fKnopkaKind == knopRolMoney) {
        double d = NumToFloatDef(v, 0);
        if (ranged) d = std::clamp(d, double(fFakeMin), double(fFakeMax));
        f->SetAsFloat(d);
    } else {
        f->SetAsString(v);
    }
}

// Reads the bound from the field actually linked, which may belong to a real dataset. Money bounds
// lose their decimals, and 0 is also the answer for a field that is neither integer nor currency.
int JFakeDb::RFieldMinValue() const {
    if (auto* n = dynamic_cast<const TIntegerField*>(Field())) return int(n->MinValue());
    if (auto* m = dynamic_cast<const TCurrencyField*>(Field())) return int(m->MinValue());
    return 0;
}

int JFakeDb::RFieldMaxValue() const {
    if (auto* n = dynamic_cast<const TIntegerField*>(Field())) return int(n->MaxValue());
    if (auto* m = dynamic_cast<const TCurrencyField*>(Field())) return int(m->MaxValue());
    return 0;
}

// --------------------------------------------------------------------------------------- JDbEditScroll

JDbEditScroll::JDbEditScroll(TComponent* owner) : JFakeDb(owner) {}

// Leaves 0..0 when the field is not an integer field. ScrollNumber and ValueRule therefore test
// min < max before they apply the result.
void JDbEditScroll::GetMinMaxNumber(int& min, int& max) const {
    min = max = 0;
    if (auto* n = dynamic_cast<const TIntegerField*>(Field())) {
        min = int(n->MinValue());
        max = int(n->MaxValue());
    }
}

// Unlike GetMinMaxNumber, this gives a range to apply as it stands: a field that is neither float
// nor BCD gets the full MoneyMin..MoneyMax, so callers clamp without testing first.
void JDbEditScroll::GetMinMaxMoney(Currency& min, Currency& max) const {
    if (auto* f = dynamic_cast<const TFloatField*>(Field())) {
        min = Currency::FromDouble(f->MinValue());
        max = Currency::FromDouble(f->MaxValue());
    } else if (auto* b = dynamic_cast<const TBCDField*>(Field())) {
        min = b->MinValue();
        max = b->MaxValue();
    } else {
        min = MoneyMin;
        max = MoneyMax;
    }
    // A field of a dataset bounded 0..0 takes any amount (only the edit's own field is bound by its
    // settings even then).
    if (min == Currency() && max == Currency() && Field() && Field()->DataSet() != FakeDataSet()) {
        min = MoneyMin;
        max = MoneyMax;
    }
}

void JDbEditScroll::GetMinMaxTime(int& min, int& max) const {
    GetMinMaxNumber(min, max);
    // Without bounds on the field the limit is the last minute that can be shown: 1439 is 23:59
    // for a time of day, 5999 is 99:59 for a duration.
    if (min == 0 && max == 0) max = fKnopkaKind == knopRolDuration ? 5999 : 1439;
}

// Turns a key and its modifiers into a signed step in the unit of the kind's row, or 0 when
// nothing should roll. KnopkaKeyBit marks a key sent by the knob. Ctrl+Up on a number gives 1, and
// Shift+Down on money gives -1000 raw units. A plain arrow from the keyboard gives 0, so the key
// keeps its usual meaning.
int JDbEditScroll::GetDelta(Word key, TShiftState shift) const {
    const bool fromKnob = key & KnopkaKeyBit;
    const Word k = Word(key & ~KnopkaKeyBit);
    const int sign = k == VK_UP ? 1 : k == VK_DOWN ? -1 : 0;
    const int row = ScrollRow(fKnopkaKind);
    if (sign == 0 || row < 0) return 0;
    int column = -1;
    switch (shift & (ssShift | ssAlt | ssCtrl)) {
    case ssShift | ssCtrl:
        column = 0;
        break;
    case ssShift | ssAlt:
        column = 1;
        break;
    case ssAlt | ssCtrl:
        column = 2;
        break;
    case ssCtrl:
        column = 3;
        break;
    case ssShift:
        column = 4;
        break;
    case ssAlt:
        column = 5;
        break;
    default:
        // No modifier, or all three: only the knob rolls.
        if (fromKnob) column = 6;
        break;
    }
    return column < 0 ? 0 : sign * ScrollAmounts[size_t(row)][size_t(column)];
}

int JDbEditScroll::TextAsInteger() const {
    return StrToIntDef(Trim(Text()), 0);
}

// Text that cannot be read counts as zero, so rolling starts from zero. The strict reading that
// refuses such text is ReadValue.
Currency JDbEditScroll::TextAsMoney() const {
    return NumToMoneyDef(Text(), Currency());
}

int JDbEditScroll::TextAsShortTime() const {
    return StrToShortTime(Text());
}

bool JDbEditScroll::TextAsDate(TDateTime& date) const {
    return MaskedDateToDate(Text(), date);
}

void JDbEditScroll::ScrollNumber(Word& key, TShiftState shift) {
    const int step = GetDelta(key, shift);
    if (step == 0) return;
    // The key is marked as used before Edit() is asked, so an arrow that rolls never reaches the
    // base class, even when the dataset refuses editing.
    key = 0;
    if (!fDataLink->Edit()) return;
    int min, max;
    GetMinMaxNumber(min, max);
    // Added in 64 bits, so that a value near the limit of int meets the clamp as its true sum
    // instead of overflowing first.
    long long v = (long long)TextAsInteger() + step;
    if (min < max) v = std::clamp<long long>(v, min, max);
    SetText(IntToStr(int(v)));
}

void JDbEditScroll::ScrollMoney(Word& key, TShiftState shift) {
    const int step = GetDelta(key, shift);
    if (step == 0) return;
    key = 0;
    if (!fDataLink->Edit()) return;
    Currency min, max;
    GetMinMaxMoney(min, max);
    const Currency now = TextAsMoney();
    // The step is added to the raw value, the unit in which the money row of ScrollAmounts is
    // written, so no rounding through a double takes place.
    Currency v = Currency::FromRaw(now.Raw() + step);
    if (v < min) v = min;
    if (v > max) v = max;
    SetText(CurrToStr(v));
}

// Rolls in minutes. The remainder v % step takes the sign of v, not of step, so one formula snaps
// in both directions. Rolling down from 00:07 by 15 gives -15, which the clamp turns into 00:00.
void JDbEditScroll::ScrollHMTime(Word& key, TShiftState shift) {
    const int step = GetDelta(key, shift);
    if (step == 0) return;
    key = 0;
    if (!fDataLink->Edit()) return;
    int min, max;
    GetMinMaxTime(min, max);
    const int v = TextAsShortTime();
    // An off-step time snaps to the step's grid: up by 15 from 07:07 gives 07:15, down gives 06:45.
    const int value = std::clamp(v + step - v % step, min, max);
    SetText(MinutesToHours(value));
}

void JDbEditScroll::ScrollDate(Word& key, TShiftState shift) {
    int step = GetDelta(key, shift);
    if (step == 0) return;
    key = 0;
    if (!fDataLink->Edit()) return;
    TDateTime d;
    if (!TextAsDate(d)) {
        // No valid date typed: the step starts from the field's date, or from today.
        d = Field() && !Field()->IsNull() ? Field()->AsDateTime() : NullDate;
        // NullDate and 0 both stand for no date, so the roll starts from today.
        if (d == NullDate || d == 0) d = Date();
    }
    Word y, m, day;
    DecodeDate(d, y, m, day);
    // An upward step of 31 stands for one month and is replaced by the length of the month being
    // left: 15 February 2023 moves 28 days, to 15 March.
    if (step == 31) step = DaysInMonth(y, m);
    if (step == 365) step = IsLeapYear(y) ? 366 : 365;
    // The time of day is cut off, so the step counts whole days.
    d = std::floor(d) + step;
    SetText(FormatDateTime(FetchDateFormat(dfLittle), d));
}

// The roll methods set key to 0 when they use it, and only a key left over goes to the base class.
// A refusal hint disappears at the next key, except Enter.
void JDbEditScroll::KeyDown(Word& key, TShiftState s) {
    if (key != VK_RETURN && ErrHint && ErrHint->ErrShowing()) ErrHint->HideHint();
    switch (fKnopkaKind) {
    case knopRolNumber:
    case knopRolYear:
        ScrollNumber(key, s);
        break;
    case knopRolMoney:
        ScrollMoney(key, s);
        break;
    case knopRolDate:
        ScrollDate(key, s);
        break;
    case knopRolHMTime:
    case knopRolDuration:
        ScrollHMTime(key, s);
        break;
    default:
        break;
    }
    if (key) JFakeDb::KeyDown(key, s);
}

// Returns whether the edit had the focus, not whether its value was accepted: a refusal raised in
// UpdateEditData by AbortRefusedValue ends here and the result is still true.
bool JDbEditScroll::CheckTrim() {
    if (!Focused()) return false;
    try {
        fDataLink->UpdateRecord();
    } catch (const EAbort&) {
        // Refused: the reason shows under the edit, which keeps the focus.
    }
    return true;
}

// ----------------------------------------------------------------------------------- checked values

namespace {
// Kinds that do not roll also come out as vkNumber. UpdateEditData therefore tests ScrollRow
// before it applies a rule.
TValueKind ValueKindOf(TKnopkaKind k) {
    switch (k) {
    case knopRolYear:
        return vkYear;
    case knopRolMoney:
        return vkMoney;
    case knopRolDate:
        return vkDate;
    case knopRolHMTime:
        return vkHMTime;
    case knopRolDuration:
        return vkDuration;
    default:
        return vkNumber;
    }
}
} // namespace

// Builds the limits in layers: the defaults of the kind, then the smallint range, then the field's
// own bounds if they form a range. A smallint field bounded 0..0 takes -32768..32767, one bounded
// 1..12 takes 1..12, and a year without bounds keeps 1..9999. Dates keep the default range.
TValueRule JDbEditScroll::ValueRule() const {
    const TValueKind kind = ValueKindOf(fKnopkaKind);
    AnsiString label = Field() ? Field()->DisplayName() : FakeDisplayLabel();
    if (label.empty()) label = Name();
    TValueRule rule = DefaultValueRule(kind, label);
    switch (kind) {
    case vkNumber:
    case vkYear: {
        if (kind == vkNumber && dynamic_cast<const TSmallintField*>(Field())) {
            rule.Min = Currency(-32768);
            rule.Max = Currency(32767);
        }
        int min, max;
        GetMinMaxNumber(min, max);
        if (min < max) {
            rule.Min = Currency(min);
            rule.Max = Currency(max);
        }
        break;
    }
    case vkMoney:
        GetMinMaxMoney(rule.Min, rule.Max);
        break;
    case vkHMTime:
    case vkDuration: {
        int min, max;
        GetMinMaxTime(min, max);
        rule.Min = Currency(min);
        rule.Max = Currency(max);
        break;
    }
    case vkDate:
        break;
    }
    rule.AllowEmpty = fAllowEmpty;
    return rule;
}

// Reads without side effects on the screen; ReadChecked adds the refusal. A value taken from the
// field is turned into text and read like typed text, so it too must pass the range and the rule
// on empty values.
bool JDbEditScroll::ReadValue(TTypedValue& value, AnsiString& message) const {
    const TValueRule rule = ValueRule();
    AnsiString text = Text();
    TField* f = Field();
    if (f && !fDataLink->IsModified()) {
        // Nothing typed since the field's value was shown: the field's value, whatever form shows it.
        if (f->IsNull())
            text.clear();
        else if (rule.Kind == vkMoney)
            text = CurrToStr(f->AsCurrency());
        else if (rule.Kind == vkDate)
            text = TypedValueText(vkDate, Currency(static_cast<long long>(std::floor(f->AsDateTime()))));
        else if (rule.Kind == vkHMTime || rule.Kind == vkDuration)
            text = MinutesToHours(f->AsInteger());
        else
            text = IntToStr(f->AsInteger());
    }
    return ReadTypedValue(text, rule, value, message);
}

// The base of the TryGet methods and CheckValue. On failure it brings up the page holding the
// edit, moves the focus there and shows the reason.
bool JDbEditScroll::ReadChecked(TTypedValue& value) {
    AnsiString message;
    if (ReadValue(value, message)) return true;
    // Entering the edit shows its field's value again: the refused text is put back for mending.
    const AnsiString typed = Text();
    const bool changed = fDataLink->IsModified();
    ShowPagesOf(this);
    if (CanFocus() && !Focused()) SetFocus();
    if (changed && Text() != typed && fDataLink->Edit()) SetText(typed);
    RefuseEditValue(this, message);
    return false;
}

// The result depends on the kind: money is cut to its whole part, 12.75 giving 12, and a date
// gives its day number, or 0 when empty. When the value is refused, the caller's variable is left
// untouched.
bool JDbEditScroll::TryGetAsInteger(int& value) {
    TTypedValue v;
    if (!ReadChecked(v)) return false;
    value = fKnopkaKind == knopRolMoney ? int(v.Money.Trunc())
            : fKnopkaKind == knopRolDate ? (v.Empty ? 0 : int(std::floor(v.Date)))
                                          : int(v.Number);
    return true;
}

bool JDbEditScroll::TryGetAsMoney(Currency& value) {
    TTypedValue v;
    if (!ReadChecked(v)) return false;
    value = fKnopkaKind == knopRolMoney ? v.Money : Currency(static_cast<long long>(v.Number));
    return true;
}

// Gives minutes: "7:30" is 450, and "7" without a separator is read as whole hours, 420.
bool JDbEditScroll::TryGetAsShortTime(int& minutes) {
    TTypedValue v;
    if (!ReadChecked(v)) return false;
    minutes = int(v.Number);
    return true;
}

bool JDbEditScroll::TryGetAsDate(TDateTime& date) {
    TTypedValue v;
    if (!ReadChecked(v)) return false;
    // An empty date, possible only when fAllowEmpty is set, is handed back as NullDate.
    date = v.Empty ? NullDate : v.Date;
    return true;
}

bool JDbEditScroll::CheckValue() {
    TTypedValue v;
    return ReadChecked(v);
}

// The silent counterpart of CheckValue: no hint, no change of focus or page.
bool JDbEditScroll::HasValidValue() const {
    TTypedValue v;
    AnsiString message;
    return ReadValue(v, message);
}

// True only where an empty value is allowed. With fAllowEmpty off, ReadValue refuses empty text
// and the answer is false.
bool JDbEditScroll::IsValueEmpty() const {
    TTypedValue v;
    AnsiString message;
    return ReadValue(v, message) && v.Empty;
}

// Decides only which characters may be typed; whether the text makes sense is settled later by
// ReadTypedValue.
bool JDbEditScroll::TakesChar(char c) const {
    if (fKnopkaKind == knopRolNumber || fKnopkaKind == knopRolYear || fKnopkaKind == knopRolMoney) {
        const TFormatSettings& fs = FormatSettings();
        // The separators are tested apart from the punctuation below, as a locale may use a blank
        // to group thousands.
        if (c == fs.ThousandSeparator || c == fs.DecimalSeparator) return true;
        if (fKnopkaKind == knopRolMoney && !fs.CurrencyString.empty() && c == fs.CurrencyString[0]) return true;
        // Other punctuation too (":", "/"): the whole text is then refused with its reason, where
        // dropping the character would change the value ("1:30" would become 130).
        if (std::ispunct(static_cast<unsigned char>(c))) return true;
    }
    return JFakeDb::TakesChar(c);
}


// Moves the typed text into the field. The text is read in full before anything is written, and a
// refusal leaves by the exception of AbortRefusedValue, so the field never gets a value outside
// the rule.
bool JDbEditScroll::UpdateEditData() {
    if (ScrollRow(fKnopkaKind) < 0 || !Field()) return JFakeDb::UpdateEditData();
    TTypedValue v;
    AnsiString message;
    if (!ReadTypedValue(Text(), ValueRule(), v, message)) {
        // A window being cancelled drops what was typed; otherwise nothing is written and what was
        // being done (leaving the edit, a Post) stops.
        if (Cancelling()) return true;
        RefuseEditValue(this, message);
        AbortRefusedValue();
    }
    ValidateEdit();
    TField* f = Field();
    // A field with its own reader of typed text (a payment that also stamps its date) gets the value
    // as text, so that it does what it does for any typed value.
    if (f->OnSetText) {
        const TValueKind kind = ValueRule().Kind;
        const Currency value = kind == vkMoney  ? v.Money
                               : kind == vkDate ? Currency(static_cast<long long>(std::floor(v.Date)))
                                                : Currency(static_cast<long long>(v.Number));
        f->SetText(v.Empty ? AnsiString() : TypedValueText(kind, value));
        return true;
    }
    if (v.Empty)
        f->Clear();
    else if (fKnopkaKind == knopRolMoney)
        f->SetAsCurrency(v.Money);
    else if (fKnopkaKind == knopRolDate)
        f->SetAsDateTime(v.Date);
    else
        f->SetAsInteger(int(v.Number));
    return true;
}

// The calendar opens on the typed date, else the field's, else today. Editing starts only after a
// date is chosen, so closing the calendar leaves the dataset as it was. The choice is posted at
// once, which also posts other pending changes of that record.
void JDbEditScroll::KnopkaClicked(TObject* sender) {
    if (fKnopkaKind != knopRolDate || !Field()) {
        JFakeDb::KnopkaClicked(sender);
        return;
    }
    TDateTime d;
    if (!TextAsDate(d)) d = Field()->IsNull() ? NullDate : Field()->AsDateTime();
    if (d == 0 || d == NullDate) d = Date();
    if (!DropCalendar(d, this, nullptr)) return;
    if (!fDataLink->Edit()) return;
    Field()->SetAsDateTime(d);
    Field()->DataSet()->Post();
}

// Most kinds hand back text, which goes into the edit and is checked later by UpdateEditData like
// typed text. A date is written straight to the field, without a Post.
void JDbEditScroll::DropValuePopup(TControl* control) {
    if (ScrollRow(fKnopkaKind) < 0 && fKnopkaKind != knopRolYear) return;
    if (!Field() || !fDataLink->Edit()) return;
    AnsiString text;
    bool chosen = false;
    switch (fKnopkaKind) {
    case knopRolNumber: {
        int min, max;
        // A field without bounds passes 0 and 0 to the popup.
        GetMinMaxNumber(min, max);
        chosen = SPopupNumbers(control, min, max, text, paRight);
        break;
    }
    case knopRolMoney:
        chosen = SPopupMoney(control, paRight, text);
        break;
    case knopRolHMTime:
        chosen = SPopupTime(control, paRight, text);
        break;
    case knopRolDuration:
        chosen = SPopupDuration(control, paRight, text);
        break;
    case knopRolYear:
        chosen = SPopupYear(control, paRight, text);
        break;
    case knopRolDate: {
        TDateTime d = Field()->IsNull() ? NullDate : Field()->AsDateTime();
        if (d == NullDate || d == 0) d = Date();
        if (!PopupDate(control, d, paRight)) return;
        // EmptyDate is the popup's answer for clearing the date, unlike a false result, which
        // changes nothing.
        if (d == EmptyDate)
            Field()->Clear();
        else
            Field()->SetAsDateTime(d);
        return;
    }
    default:
        return;
    }
    if (chosen) SetText(text);
}

void JDbEditScroll::Dispatch(TMessage& m) {
    JFakeDb::Dispatch(m);
}
